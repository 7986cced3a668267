// AddressLookup: which records' ranges hold an address.
//
// The address space is cut at every first address of a range and every
// address after a last one, into segments in which the same records hold
// every address; a lookup finds its segment by the address's high 16 bits
// and a short binary search. Should ranges nest so deeply that the
// segments' lists of records would take more than a few times the records'
// own number, it looks through the ranges sorted by their first address
// instead: as exact, and slower only for such files.
#pragma once

#include <cstdint>
#include <vector>

#include "range_index/address_range.h"
#include "range_index/record_list.h"

namespace kavrel {

class AddressLookup {
 public:
  // Indexes the ranges of all records of `records`; records whose range is
  // no range (see address_range.h) are left out. Keeps no reference to
  // `records`.
  explicit AddressLookup(const RecordList& records);

  // Appends to `positions` the positions in the record list of the records
  // whose range holds `address`, ascending (in record order).
  void Find(std::uint32_t address, std::vector<std::uint32_t>& positions) const;

  // The number of records indexed: those whose range was read.
  std::size_t size() const { return indexed_; }

 private:
  struct Span {
    AddressRange range;
    std::uint32_t position;
  };
  void BuildSegments(const std::vector<Span>& spans);
  void BuildScan(std::vector<Span> spans);

  std::size_t indexed_ = 0;
  // Segments: segment i runs from starts_[i] up to starts_[i + 1]; its
  // records are covers_[cover_begin_[i]] up to covers_[cover_begin_[i + 1]].
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> cover_begin_;
  std::vector<std::uint32_t> covers_;
  // By the high 16 bits of an address: the first segment that starts at or
  // after that value with zero low bits.
  std::vector<std::uint32_t> segment_of_high_;
  // Instead, for deeply nested ranges: sorted by their first address, with
  // the largest last address of each prefix.
  std::vector<Span> by_first_;
  std::vector<std::uint32_t> max_last_;
};

}  // namespace kavrel

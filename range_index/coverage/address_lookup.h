// AddressLookup: which records' ranges hold an IPv4 address (Ipv6Lookup
// answers for the IPv6 ranges, kept apart from the records).
//
// The ranges are kept sorted by their first address, with the largest last
// address of every prefix of them; a lookup finds the last range that
// begins at or before the address (by the address's high 16 bits and a
// short binary search) and walks back while earlier ranges may still hold
// it. Where ranges overlap so much that such walks would be long, the
// address space is cut instead at every first address and every address
// after a last one, into segments in which the same records hold every
// address, each with its list of records. Should even those lists grow to
// more than a few times the records' own number (ranges nested thousands
// deep), the walks are kept: as exact, and slower only for such files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/coverage/ranges_by_first.h"
#include "range_index/records/record_list.h"

namespace kavrel {

class AddressLookup {
 public:
  // Indexes the ranges of all records of `records`, reading them in two
  // threads; records whose range is no range (see address_range.h) are
  // left out. Keeps no reference to `records`.
  explicit AddressLookup(const RecordList& records);

  // Appends to `positions` the positions in the record list of the records
  // whose range holds `address`, ascending (in record order).
  void Find(std::uint32_t address, std::vector<std::uint32_t>& positions) const;

  // The number of records indexed: those whose range was read.
  std::size_t size() const { return indexed_; }

 private:
  // Builds the segments; false, building nothing, when their lists would
  // be too long.
  bool BuildSegments(std::span<const IndexedRange> by_first);
  void FindInSegments(std::uint32_t address,
                      std::vector<std::uint32_t>& positions) const;
  void FindByWalking(std::uint32_t address,
                     std::vector<std::uint32_t>& positions) const;

  std::size_t indexed_ = 0;
  // By the high bits of an address (above index_shift_), into starts_ (or
  // by_first_): the first whose address is at or after that value with
  // zero low bits.
  UnfilledLargeVector<std::uint32_t> index_of_high_;
  int index_shift_ = 16;
  // The walks: the ranges sorted by first address, and the largest last
  // address of each prefix.
  UnfilledLargeVector<IndexedRange> by_first_;
  UnfilledLargeVector<std::uint32_t> max_last_;
  // The segments: segment i runs from starts_[i] up to starts_[i + 1]; its
  // records are covers_[cover_begin_[i]] up to covers_[cover_begin_[i + 1]].
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> cover_begin_;
  std::vector<std::uint32_t> covers_;
};

}  // namespace kavrel

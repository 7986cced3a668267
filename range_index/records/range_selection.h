// RangeList: the ranges of a picked district, region or city.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/records/record_list.h"
#include "range_index/text/code_page.h"

namespace kavrel {

// The range texts of a selection, in record order. A view: it holds no
// texts of its own, only the runs of the selected records in the block of
// the RecordList it was selected from. It stays valid when that list is
// moved, and not once the list is destroyed or assigned anew.
class RangeList {
 public:
  // An empty selection.
  RangeList() = default;
  RangeList(const RecordList& records, std::span<const RecordRun> runs);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The range text at `index`, which must be below size(). Takes time
  // growing with the number of runs; ForEachPosition goes through all at
  // once.
  std::string operator[](std::size_t index) const;

  // Calls visit(position) with the record position of each selected
  // record, in order.
  template <typename Visit>
  void ForEachPosition(Visit visit) const {
    ForEachPositionIn(0, size_, visit);
  }

  // The same for the selected records from index `begin` up to `end` (at
  // most size()), so that parts of a large pick can go to several threads.
  template <typename Visit>
  void ForEachPositionIn(std::size_t begin, std::size_t end,
                         Visit visit) const {
    std::size_t index = 0;
    for (const RecordRun& run : runs_) {
      if (index >= end) break;
      const std::size_t run_end = index + run.length;
      if (run_end > begin) {
        const std::uint32_t from =
            run.start +
            static_cast<std::uint32_t>(begin > index ? begin - index : 0);
        const std::uint32_t to =
            run.start +
            static_cast<std::uint32_t>(std::min(run_end, end) - index);
        for (std::uint32_t i = from; i < to; ++i) visit(i);
      }
      index = run_end;
    }
  }

  // The range text of the record at `position` (from ForEachPosition): a
  // view into `buffer` or into the records, valid while both are.
  std::string_view RangeOf(std::uint32_t position, RangeBuffer& buffer) const {
    return contents_->RangeOf(position, buffer);
  }

  // The packed range of the record at `position`, or nullptr when its text
  // does not pack.
  const PackedRange* PackedRangeOf(std::uint32_t position) const {
    return contents_->PackedRangeOf(position);
  }

  // The addresses of the range of the record at `position`: as
  // RecordList::AddressRangeOf.
  std::optional<AddressRange> AddressRangeOf(std::uint32_t position,
                                             RangeBuffer& buffer,
                                             std::string* why = nullptr) const {
    return contents_->AddressRangeOf(position, buffer, why);
  }

  // The record at `position` (from ForEachPosition): its names and range.
  RecordView RecordAt(std::uint32_t position) const {
    return contents_->View(position);
  }

  // The runs of consecutive records that make up the selection, in order.
  std::span<const RecordRun> runs() const { return runs_; }

  // The code page of the range texts.
  CodePage code_page() const {
    return contents_ != nullptr ? contents_->lines.code_page : CodePage::kUtf8;
  }

  // All range texts, each followed by a line feed, as one text.
  std::string JoinLines() const { return JoinLines(0, size_); }
  // The same of the ranges from index `begin` up to `end` (at most size()).
  std::string JoinLines(std::size_t begin, std::size_t end) const;

 private:
  const RecordList::Contents* contents_ = nullptr;
  std::span<const RecordRun> runs_;
  std::size_t size_ = 0;
};

// The ranges of the records whose `segment` is exactly (byte for byte)
// `value`, in record order. Takes no time that grows with the number of
// records.
RangeList SelectRanges(const RecordList& records, Segment segment,
                       std::string_view value);

// The IPv6 ranges (RecordList::ipv6) of the places whose `segment` is
// exactly `value`, in the order of their addresses. Takes time that grows
// with the number of places, and none where the records have no IPv6
// range.
std::vector<Ipv6Range> SelectIpv6Ranges(const RecordList& records,
                                        Segment segment,
                                        std::string_view value);

}  // namespace kavrel

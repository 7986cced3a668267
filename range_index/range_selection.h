// RangeList: the ranges of a picked district, region or city.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "range_index/code_page.h"
#include "range_index/record_list.h"

namespace kavrel {

// The range texts of a selection, in record order. A view into the
// RecordList it was selected from, which must outlive it.
class RangeList {
 public:
  // An empty selection.
  RangeList() = default;
  RangeList(const RecordList& records, std::span<const RecordRun> runs);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The range text at `index`, which must be below size(). Takes time
  // growing with the number of runs; ForEach goes through all at once.
  std::string operator[](std::size_t index) const;

  // Calls visit(position) with the position in records() of each selected
  // record, in order.
  template <typename Visit>
  void ForEachPosition(Visit visit) const {
    for (const RecordRun& run : runs_) {
      for (std::uint32_t i = run.start; i < run.start + run.length; ++i) {
        visit(i);
      }
    }
  }

  // The RecordList selected from; only for positions from ForEachPosition.
  const RecordList& records() const { return *records_; }

  // The code page of the range texts.
  CodePage code_page() const {
    return records_ != nullptr ? records_->code_page() : CodePage::kUtf8;
  }

  // All range texts, each followed by a line feed, as one text.
  std::string JoinLines() const;

 private:
  const RecordList* records_ = nullptr;
  std::span<const RecordRun> runs_;
  std::size_t size_ = 0;
};

// The ranges of the records whose `segment` is exactly (byte for byte)
// `value`, in record order. Takes no time that grows with the number of
// records.
RangeList SelectRanges(const RecordList& records, Segment segment,
                       std::string_view value);

}  // namespace kavrel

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
  RangeList(const RecordList& records, std::span<const std::uint32_t> positions)
      : records_(&records), positions_(positions) {}

  std::size_t size() const { return positions_.size(); }
  bool empty() const { return positions_.empty(); }

  // The range text at `index`, which must be below size().
  std::string operator[](std::size_t index) const {
    RangeBuffer buffer;
    return std::string(At(index, buffer));
  }

  // As operator[], without allocating: a view into `buffer` or into the
  // RecordList, valid while both are.
  std::string_view At(std::size_t index, RangeBuffer& buffer) const {
    return records_->RangeOf(positions_[index], buffer);
  }

  // The packed range at `index`, or nullptr when its text does not pack.
  const PackedRange* PackedAt(std::size_t index) const {
    return records_->PackedRangeOf(positions_[index]);
  }

  // The code page of the range texts.
  CodePage code_page() const {
    return records_ != nullptr ? records_->code_page() : CodePage::kUtf8;
  }

  // All range texts, each followed by a line feed, as one text.
  std::string JoinLines() const;

 private:
  const RecordList* records_ = nullptr;
  std::span<const std::uint32_t> positions_;
};

// The ranges of the records whose `segment` is exactly (byte for byte)
// `value`, in record order. Takes no time that grows with the number of
// records.
RangeList SelectRanges(const RecordList& records, Segment segment,
                       std::string_view value);

}  // namespace kavrel

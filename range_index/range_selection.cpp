/*
 * Selects ranges by a segment's value and joins their texts, measuring first so that the result is
 * allocated once.
 */
#include "range_index/range_selection.h"

namespace kavrel {

std::string RangeList::JoinLines() const {
  RangeBuffer buffer;
  std::size_t length = 0;
  // The 1 is for the line feed: texts of 7 and 9 characters need 18.
  for (std::size_t i = 0; i < size(); ++i) length += At(i, buffer).size() + 1;
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < size(); ++i) {
    text.append(At(i, buffer)).push_back('\n');
  }
  return text;
}

RangeList SelectRanges(const RecordList& records, Segment segment,
                       std::string_view value) {
  return RangeList(records, records.PositionsOf(segment, value));
}

}  // namespace kavrel

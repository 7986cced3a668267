/*
 * Turns the runs that a RecordList keeps for a value into range texts, copying no records. A
 * RangeList adds up the run lengths on construction, and indexes then count through its runs as if
 * they were joined. IPv6 ranges are picked by place instead, through a flag for each place.
 */
#include "range_index/records/range_selection.h"

#include "range_index/base/vector_state.h"

namespace kavrel {

RangeList::RangeList(const RecordList& records, std::span<const RecordRun> runs)
    : contents_(records.contents_.get()), runs_(runs) {
  for (const RecordRun& run : runs_) size_ += run.length;
}

std::string RangeList::operator[](std::size_t index) const {
  for (const RecordRun& run : runs_) {
    if (index < run.length) {
      RangeBuffer buffer;
      return std::string(RangeOf(run.start + index, buffer));
    }
    // The index is now counted from the next run: with runs of 3 and 5 records, index 4 becomes 1
    // in the second.
    index -= run.length;
  }
  return std::string();
}

std::string RangeList::JoinLines(std::size_t begin, std::size_t end) const {
  ClearUpperVectorState();
  RangeBuffer buffer;
  std::size_t length = 0;
  // This pass only measures, so that the second appends into one allocation.
  ForEachPositionIn(begin, end, [&](std::uint32_t position) {
    length += RangeOf(position, buffer).size() + 1;
  });
  std::string text;
  text.reserve(length);
  ForEachPositionIn(begin, end, [&](std::uint32_t position) {
    text.append(RangeOf(position, buffer)).push_back('\n');
  });
  return text;
}

RangeList SelectRanges(const RecordList& records, Segment segment,
                       std::string_view value) {
  return RangeList(records, records.RunsOf(segment, value));
}

std::vector<Ipv6Range> SelectIpv6Ranges(const RecordList& records,
                                        Segment segment,
                                        std::string_view value) {
  const std::optional<std::uint32_t> index = records.ValueIndex(segment, value);
  if (records.ipv6().empty() || !index) return {};
  // Comparing value ids spares comparing texts for each place.
  std::vector<bool> places(records.place_count());
  for (std::uint32_t place = 0; place < places.size(); ++place) {
    places[place] = records.ValueOfPlace(segment, place) == *index;
  }
  return records.ipv6().RangesOfPlaces(places);
}

}  // namespace kavrel

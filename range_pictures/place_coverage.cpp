/*
 * Turns spans held by records into spans held by the values of one segment, and counts each
 * value's addresses. It first maps every place to a value number through the record runs, then
 * clips, counts and joins the spans in one pass, which relies on their ascending order.
 */
#include "range_pictures/place_coverage.h"

#include <algorithm>

#include "range_index/text/code_page.h"

namespace kavrel {

PlaceCoverage CoverageByValue(const RecordList& records,
                              std::span<const RecordSpan> spans,
                              Segment segment, AddressRange within,
                              const std::vector<bool>& drawn) {
  const std::vector<std::string_view>& values = records.Values(segment);
  // The value of each place, by its number.
  std::vector<std::uint32_t> value_of_place(records.place_count(), kNoPlace);
  for (std::uint32_t value = 0; value < values.size(); ++value) {
    for (const RecordRun& run : records.RunsOf(segment, values[value])) {
      for (std::uint32_t i = run.start; i < run.start + run.length; ++i) {
        value_of_place[records.PlaceOf(i)] = value;
      }
    }
  }
  PlaceCoverage coverage;
  coverage.places.resize(values.size());
  for (const RecordSpan& span : spans) {
    if (!drawn.empty() && !drawn[span.position]) continue;
    const std::uint32_t first = std::max(span.first, within.first);
    const std::uint32_t last = std::min(span.last, within.last);
    if (first > last) continue;
    const std::uint32_t value = value_of_place[records.PlaceOf(span.position)];
    // Widened before the subtraction, so that 0..UINT32_MAX counts as 2^32 and not 0.
    coverage.places[value].addresses += std::uint64_t{last} - first + 1;
    std::vector<PlaceSpan>& joined = coverage.spans;
    // Only spans that touch are joined: 10..14 and 15..20 of one value become 10..20, while a gap
    // or another value between them starts a new entry.
    if (!joined.empty() && joined.back().place == value &&
        std::uint64_t{joined.back().range.last} + 1 == first) {
      joined.back().range.last = last;
    } else {
      joined.push_back({{first, last}, value});
    }
  }
  for (std::uint32_t value = 0; value < values.size(); ++value) {
    coverage.places[value].name =
        DecodeToUtf8(values[value], records.code_page());
  }
  return coverage;
}

}  // namespace kavrel

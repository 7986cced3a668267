/*
 * Merges the sorted values of three segments into one list of distinct texts, decodes each to
 * UTF-8 and has the whole list transliterated in one call. The constructor starts this on another
 * thread, and the result passes through a future into names_ on the first wait.
 */
#include "range_export/mmdb/english_names.h"

#include <optional>
#include <span>
#include <string_view>

#include "range_index/base/in_parallel.h"
#include "range_index/text/code_page.h"

namespace kavrel {

EnglishNames::EnglishNames(const RecordList& records,
                           LatinNameProcesses* helpers)
    : making_(std::async(std::launch::async, [&records, helpers] {
        return Make(records, helpers);
      })) {}

EnglishNames::~EnglishNames() {
  // WaitUntilMade's get() leaves the future invalid, and waiting on an invalid one is undefined.
  if (making_.valid()) making_.wait();
}

EnglishNames::Names EnglishNames::Make(const RecordList& records,
                                       LatinNameProcesses* helpers) {
  // TextOf indexes text_of_value by segment number minus one, so this order must match the
  // enumerators.
  constexpr std::array<Segment, 3> kSegments = {
      Segment::kDistrict, Segment::kRegion, Segment::kCity};
  // Each segment's values are in the order of their bytes: merged, a text
  // that is a value of several segments is numbered, and made, once.
  Names names;
  std::array<std::span<const std::string_view>, 3> values;
  for (std::size_t i = 0; i < kSegments.size(); ++i) {
    values[i] = records.Values(kSegments[i]);
    names.text_of_value[i].resize(values[i].size());
  }
  // Districts {A, C}, regions {B} and cities {A, B} give texts A, B, C and numbers {0, 2}, {1},
  // {0, 1}.
  std::array<std::size_t, 3> next{};
  std::vector<std::string>& texts = names.utf8;
  for (;;) {
    std::optional<std::string_view> least;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (next[i] < values[i].size() &&
          (!least || values[i][next[i]] < *least)) {
        least = values[i][next[i]];
      }
    }
    if (!least) break;
    const auto number = static_cast<std::uint32_t>(texts.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (next[i] < values[i].size() && values[i][next[i]] == *least) {
        names.text_of_value[i][next[i]++] = number;
      }
    }
    texts.push_back(DecodeToUtf8(*least, records.code_page()));
  }
  names.latin = helpers != nullptr ? helpers->LatinNames(texts, ParallelWidth())
                                   : LatinNameProcesses::LatinNamesHere(texts);
  return names;
}

void EnglishNames::WaitUntilMade() {
  if (!made_) {
    // get() can be called only once, hence made_.
    names_ = making_.get();
    made_ = true;
  }
}

}  // namespace kavrel

#include "main_window/edited_ranges.h"

#include <string>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/ipv6_address.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// A line as a range text, its blanks removed, as the database's ranges are
// read.
std::string RangeText(const QString& line) {
  std::string text = line.toStdString();
  std::erase_if(text, [](char c) { return c == ' ' || c == '\t'; });
  return text;
}

}  // namespace

EditedRanges::EditedRanges(TextSnapshot text, const RangeList& pick)
    : text_(std::move(text)), pick_(pick) {}

std::optional<std::pair<int, QString>> EditedRanges::FirstLineThatIsNoRange()
    const {
  std::optional<std::pair<int, QString>> found;
  text_.ForEachEditedLine([&found](int line, const QString& text) {
    if (found || text.trimmed().isEmpty()) return;
    const std::string range = RangeText(text);
    if (!ReadAddressRange(range, CodePage::kUtf8) && !ReadIpv6Range(range)) {
      found.emplace(line, text);
    }
  });
  return found;
}

void EditedRanges::ForEachRow(
    const std::function<void(const TableRow&)>& visit) const {
  // The source's line i is the pick's i-th record.
  std::vector<std::uint32_t> positions;
  positions.reserve(pick_.size());
  pick_.ForEachPosition(
      [&positions](std::uint32_t position) { positions.push_back(position); });
  const CodePage code_page = pick_.code_page();
  // The names of the place last met, decoded once for each run of lines
  // of one place (whose names are the same bytes).
  std::string district;
  std::string region;
  std::string city;
  const char* names_of = nullptr;
  const auto take_place_of = [&](std::uint32_t position) {
    const RecordView record = pick_.RecordAt(position);
    if (record.city.data() == names_of && names_of != nullptr) return;
    names_of = record.city.data();
    district = DecodeToUtf8(record.district, code_page);
    region = DecodeToUtf8(record.region, code_page);
    city = DecodeToUtf8(record.city, code_page);
  };
  if (!positions.empty()) take_place_of(positions.front());
  std::string range;
  text_.ForEachLine([&](int, const QString& text, int source_line) {
    if (source_line >= 0 &&
        static_cast<std::size_t>(source_line) < positions.size()) {
      take_place_of(positions[static_cast<std::size_t>(source_line)]);
    }
    if (text.trimmed().isEmpty()) return;
    range = RangeText(text);
    visit({std::nullopt, range, district, region, city});
  });
}

}  // namespace kavrel

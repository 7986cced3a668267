#include "query/pick.h"

#include "range_index/code_page.h"
#include "range_index/error.h"

namespace kavrel::query {

void Pick::AddOptionsTo(CLI::App& command) {
  CLI::Option_group* place = command.add_option_group(
      "place", "The district, region or city to pick, as `lists` prints it");
  district_option_ = place->add_option("--district", district_, "A district");
  region_option_ = place->add_option("--region", region_, "A region");
  place->add_option("--city", city_, "A city");
  place->require_option(1);
}

RangeList Pick::Select(const RecordList& records) const {
  const auto [segment, value, kind] =
      district_option_->count() > 0
          ? std::tuple(Segment::kDistrict, district_, "district")
      : region_option_->count() > 0
          ? std::tuple(Segment::kRegion, region_, "region")
          : std::tuple(Segment::kCity, city_, "city");
  // The lists show the values decoded; the records hold the file's bytes.
  for (std::string_view entry : records.Values(segment)) {
    if (DecodeToUtf8(entry, records.code_page()) == value) {
      return SelectRanges(records, segment, entry);
    }
  }
  RaiseError(std::string("No ") + kind + " \"" + value + "\" in the database");
}

}  // namespace kavrel::query

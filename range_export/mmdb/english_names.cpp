#include "range_export/mmdb/english_names.h"

#include "range_index/text/ascii_name.h"
#include "range_index/text/code_page.h"

namespace kavrel {

EnglishNames::EnglishNames(const RecordList& records)
    : making_(std::async(std::launch::async, [&records] {
        Names names;
        for (const Segment segment :
             {Segment::kDistrict, Segment::kRegion, Segment::kCity}) {
          for (const std::string_view value : records.Values(segment)) {
            const auto [it, added] =
                names.try_emplace(DecodeToUtf8(value, records.code_page()));
            if (added) it->second = LatinName(it->first);
          }
        }
        return names;
      })) {}

EnglishNames::~EnglishNames() {
  if (making_.valid()) making_.wait();
}

const std::string& EnglishNames::Of(std::string_view utf8) {
  if (!made_) {
    names_ = making_.get();
    made_ = true;
  }
  auto it = names_.find(utf8);
  if (it == names_.end()) {
    it = names_.emplace(std::string(utf8), LatinName(utf8)).first;
  }
  return it->second;
}

}  // namespace kavrel

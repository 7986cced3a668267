// Fuzzes the reading of a few places' lines straight from the file against
// the load: for arbitrary bytes as a database, each district, region and
// city that the load lists, taken alone or less a place of another segment,
// must give either no answer (left to the load) or the addresses that loading
// and selecting give, and for IPv6 alone the same IPv6 addresses. The
// first byte picks the place excepted.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_reach.h"
#include "fuzz/scratch_file.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/base/error.h"
#include "range_index/place_scan/picked_lines.h"
#include "range_index/records/record_list.h"
#include "range_index/records/record_selection.h"
#include "range_index/text/code_page.h"

namespace {

using namespace kavrel;

constexpr Segment kSegments[] = {Segment::kDistrict, Segment::kRegion,
                                 Segment::kCity};

std::vector<AddressRange> RangesOf(const RangeList& list) {
  std::vector<AddressRange> ranges;
  RangeBuffer buffer;
  list.ForEachPosition([&](std::uint32_t position) {
    if (auto range = list.AddressRangeOf(position, buffer)) {
      ranges.push_back(*range);
    }
  });
  return ranges;
}

void Compare(const std::string& path, const RecordList& records,
             const std::vector<PlaceChoice>& taken,
             const std::vector<PlaceChoice>& excepted, const PlacePick& pick) {
  const std::optional<PickedLines> picked =
      ReadPickedLines(path, pick, AddressFamilies::kBoth, 2);
  if (!picked) return;
  const RecordSelection selection = SelectRecords(records, taken, excepted);
  fuzzing::Require(
      picked->ipv4_taken == MergeAddressRanges(RangesOf(selection.Taken())),
      "the IPv4 addresses taken");
  fuzzing::Require(picked->ipv4_excepted ==
                       MergeAddressRanges(RangesOf(selection.Excepted())),
                   "the IPv4 addresses excepted");
  fuzzing::Require(picked->ipv6_taken == MergeIpv6Ranges(selection.Ipv6Taken()),
                   "the IPv6 addresses taken");
  fuzzing::Require(picked->ipv6_lines_taken == selection.Ipv6Taken().size(),
                   "the IPv6 lines taken");
  fuzzing::Require(
      picked->ipv6_excepted == MergeIpv6Ranges(selection.Ipv6Excepted()),
      "the IPv6 addresses excepted");
  fuzzing::Require(picked->file_has_ipv6 == !records.ipv6().empty(),
                   "whether the file has IPv6 ranges");
  // IPv6 alone: the same IPv6 addresses, the IPv4 lines passed over.
  const std::optional<PickedLines> ipv6 =
      ReadPickedLines(path, pick, AddressFamilies::kIpv6, 2);
  if (ipv6) {
    fuzzing::Require(ipv6->ipv4_taken.empty() && ipv6->ipv4_excepted.empty(),
                     "no IPv4 addresses of an IPv6 pick");
    fuzzing::Require(ipv6->ipv6_taken == picked->ipv6_taken &&
                         ipv6->ipv6_excepted == picked->ipv6_excepted,
                     "the IPv6 addresses of an IPv6 pick");
  }
  fuzzing::Reached();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = fuzzing::WriteScratchFile(bytes);
  RecordList records;
  try {
    records = LoadRecordList(path, Collator("C"));
  } catch (const Error&) {
    return 0;
  }
  for (int i = 0; i < 3; ++i) {
    for (const std::string_view value : records.Values(kSegments[i])) {
      PlacePick pick;
      pick.taken[i].push_back(DecodeToUtf8(value, records.code_page()));
      Compare(path, records, {{kSegments[i], value}}, {}, pick);
      // Less a place of the next segment, by the first byte.
      const int other = (i + 1) % 3;
      const auto& others = records.Values(kSegments[other]);
      if (others.empty()) continue;
      const std::string_view out = others[data[0] % others.size()];
      pick.excepted[other].push_back(DecodeToUtf8(out, records.code_page()));
      Compare(path, records, {{kSegments[i], value}}, {{kSegments[other], out}},
              pick);
    }
  }
  return 0;
}

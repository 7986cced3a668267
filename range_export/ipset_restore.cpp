#include "range_export/ipset_restore.h"

#include <algorithm>
#include <array>
#include <string>

#include "range_export/range_writer.h"
#include "range_index/addresses/interval_union.h"

namespace kavrel {
namespace {

constexpr std::size_t kMaxSetNameLength = 31;
constexpr std::string_view kTemporarySuffix = "-new";

bool IsWholeSpace(std::span<const AddressRange> merged) {
  return merged.size() == 1 && merged[0].first == 0 &&
         merged[0].last == ~std::uint32_t{0};
}

std::string CreateLine(std::string_view name,
                       std::string_view family = "inet") {
  return "create " + std::string(name) + " hash:net family " +
         std::string(family) + " maxelem " + std::to_string(kIpsetMaxElements) +
         " -exist";
}

}  // namespace

std::string IpsetTemporaryName(std::string_view name) {
  // Leaves room for the suffix: a 30-character name keeps its first 27.
  const std::size_t kept =
      std::min(name.size(), kMaxSetNameLength - kTemporarySuffix.size());
  return std::string(name.substr(0, kept)) + std::string(kTemporarySuffix);
}

namespace {

// The two sets of one family and how its blocks are written.
struct FamilySets {
  std::string live;
  std::string temporary;
  std::string_view family;  // "inet", "inet6"
  // The whole space, which hash:net takes as its two halves (no /0).
  bool whole_space;
  std::array<std::string_view, 2> halves;
};

// Writes the replacement of `sets.live` by blocks that `write_blocks`
// writes, each line beginning with the text it is given.
template <typename WriteBlocks>
void WriteReplacement(const FamilySets& sets, const WriteBlocks& write_blocks,
                      Output& output) {
  output.Line(CreateLine(sets.live, sets.family));
  // A temporary set left by a restore that was stopped is emptied.
  output.Line(CreateLine(sets.temporary, sets.family));
  output.Line("flush " + sets.temporary);
  const std::string add = "add " + sets.temporary + " ";
  if (sets.whole_space) {
    for (const std::string_view half : sets.halves) {
      output.Line(add + std::string(half));
    }
  } else {
    write_blocks(add);
  }
  output.Line("swap " + sets.temporary + " " + sets.live);
  output.Line("destroy " + sets.temporary);
}

}  // namespace

void WriteIpsetReplacement(std::span<const AddressRange> merged,
                           std::string_view name, Output& output) {
  WriteReplacement(
      {std::string(name),
       IpsetTemporaryName(name),
       "inet",
       IsWholeSpace(merged),
       {"0.0.0.0/1", "128.0.0.0/1"}},
      [&](const std::string& add) { WriteBlockLines(merged, add, "", output); },
      output);
}

void WriteIpv6IpsetReplacement(std::span<const Ipv6Range> merged,
                               std::string_view name, Output& output) {
  const std::string live = Ipv6SetName(name);
  constexpr std::string_view kIpv6TemporarySuffix = "-new6";
  const bool whole_space =
      merged.size() == 1 && merged[0].first == Ipv6Address{} &&
      merged[0].last == Ipv6Address::FromNumber(kMaxUint128);
  WriteReplacement(
      {live,
       live.substr(0, kMaxSetNameLength - kIpv6TemporarySuffix.size()) +
           std::string(kIpv6TemporarySuffix),
       "inet6",
       whole_space,
       {"::/1", "8000::/1"}},
      [&](const std::string& add) {
        WriteIpv6BlockLines(merged, add, "", output);
      },
      output);
}

}  // namespace kavrel

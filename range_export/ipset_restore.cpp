#include "range_export/ipset_restore.h"

#include <algorithm>

#include "range_index/addresses/interval_union.h"

namespace kavrel {
namespace {

constexpr std::size_t kMaxSetNameLength = 31;
constexpr std::string_view kTemporarySuffix = "-new";

bool IsWholeSpace(std::span<const AddressRange> merged) {
  return merged.size() == 1 && merged[0].first == 0 &&
         merged[0].last == ~std::uint32_t{0};
}

std::string CreateLine(std::string_view name) {
  return "create " + std::string(name) + " hash:net family inet maxelem " +
         std::to_string(kIpsetMaxElements) + " -exist";
}

}  // namespace

std::string IpsetTemporaryName(std::string_view name) {
  const std::size_t kept =
      std::min(name.size(), kMaxSetNameLength - kTemporarySuffix.size());
  return std::string(name.substr(0, kept)) + std::string(kTemporarySuffix);
}

void WriteIpsetReplacement(std::span<const AddressRange> merged,
                           std::string_view name, Output& output) {
  const std::string live(name);
  const std::string temporary = IpsetTemporaryName(name);
  output.Line(CreateLine(live));
  // A temporary set left by a restore that was stopped is emptied.
  output.Line(CreateLine(temporary));
  output.Line("flush " + temporary);
  if (IsWholeSpace(merged)) {
    output.Line("add " + temporary + " 0.0.0.0/1");
    output.Line("add " + temporary + " 128.0.0.0/1");
  } else {
    WriteBlockLines(merged, "add " + temporary + " ", "", output);
  }
  output.Line("swap " + temporary + " " + live);
  output.Line("destroy " + temporary);
}

}  // namespace kavrel

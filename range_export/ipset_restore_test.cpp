#include "range_export/ipset_restore.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "range_export/change_report.h"
#include "range_export/line_output.h"

namespace kavrel {
namespace {

TEST(IpsetRestoreTest, TemporaryNamesFitIpsetsLimit) {
  EXPECT_EQ(IpsetTemporaryName("s"), "s-new");
  EXPECT_EQ(IpsetTemporaryName("abcdefghijklmnopqrstuvwxyz01234"),
            "abcdefghijklmnopqrstuvwxyz0-new");
}

// `count` single addresses, none next to another: as many blocks.
std::vector<AddressRange> Singles(std::uint32_t count) {
  std::vector<AddressRange> ranges;
  for (std::uint32_t i = 0; i < count; ++i) {
    ranges.push_back({0x0A000000 + 2 * i, 0x0A000000 + 2 * i});
  }
  return ranges;
}

// The lines that `ranges --format ipset` writes for `ranges`.
std::string RangesFile(const std::vector<AddressRange>& ranges) {
  RangeWriterOptions options;
  options.set_name = "s";
  std::ostringstream out;
  Output output(out);
  WriteIpsetReplacement(ranges, options.set_name, output);
  output.Flush();
  return out.str();
}

// A live set made with another maxelem stopped `ipset restore` at its first
// line ("set with the same name already exists") as soon as a place crossed
// a size step, and at every refresh after: every file makes its sets alike.
TEST(IpsetRestoreTest, EveryFileMakesItsSetsAlikeWhateverTheirSize) {
  std::string first_lines;
  for (const std::uint32_t count : {30'000u, 70'000u, 20'000u, 0u}) {
    SCOPED_TRACE(count);
    const std::string text = RangesFile(Singles(count));
    const std::string lines = text.substr(0, text.find("flush"));
    EXPECT_EQ(lines,
              "create s hash:net family inet maxelem 4294967295 -exist\n"
              "create s-new hash:net family inet maxelem 4294967295 -exist\n");
    EXPECT_TRUE(text.ends_with("swap s-new s\ndestroy s-new\n"));
  }
}

TEST(IpsetRestoreTest, ADiffIsADeltaUnlessLargerThanTheNewSet) {
  RangeWriterOptions options;
  options.set_name = "s";
  struct Case {
    const char* name;
    std::vector<AddressRange> old_ranges, new_ranges;
    SetUpdate update;
  };
  std::vector<AddressRange> shifted = Singles(100);
  for (AddressRange& range : shifted) ++range.first, ++range.last;
  const std::vector<Case> cases = {
      {"a set that grows past any size step", Singles(30'000), Singles(70'000),
       SetUpdate::kDelta},
      {"one more", Singles(30'000), Singles(30'001), SetUpdate::kDelta},
      {"all of it moved", Singles(100), shifted, SetUpdate::kReplacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    EXPECT_EQ(WriteSetChanges(c.old_ranges, c.new_ranges, RangeFormat::kIpset,
                              options, out),
              c.update);
    if (c.update == SetUpdate::kReplacement) {
      EXPECT_EQ(out.str(), RangesFile(c.new_ranges));
    }
  }
  std::ostringstream one_more;
  WriteSetChanges(Singles(30'000), Singles(30'001), RangeFormat::kIpset,
                  options, one_more);
  EXPECT_EQ(one_more.str(), "add s 10.0.234.96/32\n");
}

}  // namespace
}  // namespace kavrel

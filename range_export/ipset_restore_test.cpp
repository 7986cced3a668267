#include "range_export/ipset_restore.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "range_export/change_report.h"

namespace kavrel {
namespace {

TEST(IpsetRestoreTest, MaxElementsLeaveRoomToGrow) {
  const struct {
    std::uint64_t blocks;
    std::uint32_t max_elements;
  } kCases[] = {
      {0, 65536},
      {32768, 65536},
      {32769, 131072},
      {357426, 1048576},
      {366053, 1048576},
      {std::uint64_t{1} << 30, 1u << 31},
      {std::uint64_t{1} << 31, ~std::uint32_t{0}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IpsetMaxElements(c.blocks), c.max_elements) << c.blocks;
  }
}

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

// A delta that would overflow the live set's maxelem, or leave it with
// another maxelem than the next version reckons from this one, stopped
// `ipset restore` halfway ("Hash is full"): such a set is replaced whole.
TEST(IpsetRestoreTest, SetThatOutgrowsItsRoomIsReplacedNotUpdated) {
  RangeWriterOptions options;
  options.set_name = "s";
  std::ostringstream out;
  EXPECT_EQ(WriteSetChanges(Singles(30'000), Singles(40'000),
                            RangeFormat::kIpset, options, out),
            SetUpdate::kReplacement);
  const std::string text = out.str();
  // The live set as OLD's set was made, then the new one with more room.
  EXPECT_TRUE(text.starts_with(
      "create s hash:net family inet maxelem 65536 -exist\n"
      "create s-new hash:net family inet maxelem 131072 -exist\n"
      "flush s-new\nadd s-new 10.0.0.0/32\n"))
      << text.substr(0, 200);
  EXPECT_TRUE(
      text.ends_with("add s-new 10.1.56.126/32\n"
                     "swap s-new s\n"
                     "destroy s-new\n"))
      << text.substr(text.size() - 100);

  std::ostringstream delta;
  EXPECT_EQ(WriteSetChanges(Singles(30'000), Singles(30'001),
                            RangeFormat::kIpset, options, delta),
            SetUpdate::kDelta);
  EXPECT_EQ(delta.str(), "add s 10.0.234.96/32\n");
}

}  // namespace
}  // namespace kavrel

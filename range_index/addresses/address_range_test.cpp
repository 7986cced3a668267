/*
 * Tests address parsing and formatting against a table of accepted and refused texts, then the
 * sizes of ranges read from text, from one address to the whole IPv4 space.
 */
#include "range_index/addresses/address_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavrel {
namespace {

TEST(AddressRangeTest, FormatsAndParsesAddresses) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> address;
  } kCases[] = {
      {"0.0.0.0", 0u},
      {"10.0.0.1", 0x0A000001u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"  192.168.1.7\t\n", 0xC0A80107u},
      {"010.0.0.1", 0x0A000001u},  // decimal, as the database reads it
      {"256.0.0.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.0004", std::nullopt},
      {"1..2.3", std::nullopt},
      {"a.b.c.d", std::nullopt},
      {"1.2.3.4x", std::nullopt},
      {"", std::nullopt},
      {"-1.2.3.4", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseAddress(c.text), c.address);
    if (c.address) {
      EXPECT_EQ(ParseAddress(FormatAddress(*c.address)), c.address);
    }
  }
  EXPECT_EQ(FormatAddress(0x0A000001u), "10.0.0.1");
}

TEST(AddressRangeTest, SizesCountBothEnds) {
  EXPECT_EQ(ReadAddressRange("1.0.0.0-1.0.0.255", CodePage::kUtf8)->size(),
            256u);
  // 2^32 does not fit in 32 bits, so this fails if size() adds its one before widening.
  EXPECT_EQ(
      ReadAddressRange("0.0.0.0-255.255.255.255", CodePage::kUtf8)->size(),
      std::uint64_t{1} << 32);
  EXPECT_EQ(ReadAddressRange("9.9.9.9-9.9.9.9", CodePage::kUtf8)->size(), 1u);
}

}  // namespace
}  // namespace kavrel

/*
 * Checks the reading and writing of IPv6 addresses and ranges in three ways. A table of fixed
 * texts pins down each accepted form, its printed form and the refusals. Generated texts, some of
 * them damaged, go through the parser and formatter and are compared with the output of a
 * reference script. A second table covers ranges, where spaces are ignored but order and the
 * single hyphen matter.
 */
#include "range_index/addresses/ipv6_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

// Takes the halves as the parser fills them, the first group in the top 16 bits of `high`:
// 2001:db8::1 is 0x20010db800000000 and 1.
constexpr Ipv6Address Address(std::uint64_t high, std::uint64_t low) {
  return {high, low};
}

TEST(Ipv6AddressTest, ParsesAndPrintsTheTableOfForms) {
  const struct {
    const char* text;
    std::optional<Ipv6Address> address;
    const char* printed;  // RFC 5952's form, where it differs from text
  } kCases[] = {
      {"::", Address(0, 0), nullptr},
      {"::1", Address(0, 1), nullptr},
      {"1::", Address(0x0001000000000000, 0), nullptr},
      {"2001:db8::", Address(0x20010db800000000, 0), nullptr},
      {"2001:DB8:0:0:0:0:0:1", Address(0x20010db800000000, 1), "2001:db8::1"},
      {"2001:0db8:0000:0000:0001:0000:0000:0001",
       Address(0x20010db800000000, 0x0001000000000001), "2001:db8::1:0:0:1"},
      {"1:0:0:1:0:0:0:1", Address(0x0001000000000001, 1), "1:0:0:1::1"},
      {"1:0:1:0:1:0:1:0", Address(0x0001000000010000, 0x0001000000010000),
       nullptr},  // no run of one group is compressed
      {"1:2:3:4:5:6:7::", Address(0x0001000200030004, 0x0005000600070000),
       "1:2:3:4:5:6:7:0"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", Address(~0ull, ~0ull),
       nullptr},
      {"::ffff:10.0.0.1", Address(0, 0x0000ffff0a000001), "::ffff:a00:1"},
      {"::1.2.3.4", Address(0, 0x01020304), "::102:304"},
      {"1:2:3:4:5:6:1.2.3.4", Address(0x0001000200030004, 0x0005000601020304),
       "1:2:3:4:5:6:102:304"},
      {"", std::nullopt, nullptr},
      {":", std::nullopt, nullptr},
      {":::", std::nullopt, nullptr},
      {"1::2::3", std::nullopt, nullptr},
      {":1::2", std::nullopt, nullptr},
      {"1::2:", std::nullopt, nullptr},
      {"1:2:3:4:5:6:7:8:9", std::nullopt, nullptr},
      {"1:2:3:4:5:6:7:8::", std::nullopt, nullptr},
      {"1:2:3:4:5:6::7:8", std::nullopt, nullptr},  // "::" of no group
      {"1:2:3:4:5:6:7", std::nullopt, nullptr},
      {"12345::", std::nullopt, nullptr},
      {"g::", std::nullopt, nullptr},
      {" ::1", std::nullopt, nullptr},
      {"::1 ", std::nullopt, nullptr},
      {"fe80::1%eth0", std::nullopt, nullptr},
      {"2001:db8::/32", std::nullopt, nullptr},
      {"[::1]", std::nullopt, nullptr},
      {"::1.2.3.04", std::nullopt, nullptr},
      {"::1.2.3.256", std::nullopt, nullptr},
      {"::1.2.3", std::nullopt, nullptr},
      {"1.2.3.4::", std::nullopt, nullptr},
      {"::1.2.3.4:1", std::nullopt, nullptr},
      {"1:2:3:4:5:6:7:1.2.3.4", std::nullopt, nullptr},
      {"1.2.3.4", std::nullopt, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // A refused text has an empty optional in its row, so this one comparison checks refusals as
    // well as values.
    EXPECT_EQ(ParseIpv6Address(c.text), c.address);
    if (c.address) {
      // A null `printed` means that the text is already in the printed form and must come back
      // unchanged.
      EXPECT_EQ(FormatIpv6Address(*c.address),
                c.printed != nullptr ? c.printed : c.text);
    }
  }
}

TEST(Ipv6AddressTest, AgreesWithPythonOnRandomAndMangledTexts) {
  // Texts of random addresses with zero groups in runs, in forms that
  // compress, expand, change case and embed a dotted quad, and mangled
  // copies of them: the accepted ones parse and print as Python's
  // ipaddress does, the refused ones are refused by both.
  std::mt19937_64 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    Ipv6Address address{random(), random()};
    for (int group = 0; group < 8; ++group) {
      if (random() % 3 == 0) {
        std::uint64_t& half = group < 4 ? address.high : address.low;
        // Clears one 16-bit group, counted from the left within its half: group 5 is bits 32 to 47
        // of `low`. Clearing about a third of the groups makes runs of zeros common, which random
        // bits alone would almost never give.
        half &= ~(std::uint64_t{0xFFFF} << (16 * (3 - group % 4)));
      }
    }
    std::string text = FormatIpv6Address(address);
    // Cases 4 and 5 fall to the default, so about a third of the texts stay as the formatter wrote
    // them.
    switch (random() % 6) {
      case 0:
        // Only the digits a to f change; the address must still parse, and prints in lower case
        // again.
        for (char& c : text) c = static_cast<char>(std::toupper(c));
        break;
      case 1:
        // The shortest text is "::", so the size is never zero here. What is left may be valid, as
        // when one digit of a longer group goes.
        text.erase(random() % text.size(), 1);
        break;
      case 2:
        // The position may equal the size, which appends the character.
        text.insert(random() % (text.size() + 1), 1, "0:.f"[random() % 4]);
        break;
      case 3:
        if (address.low >> 32 != 0 || address.high != 0) {
          text = FormatIpv6Address({address.high, address.low >> 32 << 32});
          text += text.ends_with("::") ? "" : ":";
          text += std::to_string(address.low >> 24 & 255) + "." +
                  std::to_string(address.low >> 16 & 255) + "." +
                  std::to_string(address.low >> 8 & 255) + "." +
                  std::to_string(address.low & 255);
        }
        break;
      default:
        break;
    }
    texts.push_back(text);
  }
  std::string input;
  for (const std::string& text : texts) input += text + "\n";
  const std::string expected = testing::ReferenceOutput(
      "range_index/addresses/ipv6_reference.py parse", input);
  std::string actual;
  for (const std::string& text : texts) {
    const std::optional<Ipv6Address> address = ParseIpv6Address(text);
    // A refusal writes a line too, so the lines of both outputs stay in step with the texts.
    actual += (address ? FormatIpv6Address(*address) : "bad") + "\n";
  }
  EXPECT_EQ(actual, expected);
}

// Both ways through ReadIpv6Range are covered: " :: 1 - :: 1 " has spaces inside its addresses and
// is read again without them. A tab is not a space and makes the address invalid, and equal ends
// are a range of one address.
TEST(Ipv6AddressTest, ReadsRangesWithBlanksAndRefusesOthers) {
  const struct {
    const char* text;
    std::optional<Ipv6Range> range;
  } kCases[] = {
      {"2001:db8:: - 2001:db8::ffff",
       Ipv6Range{{0x20010db800000000, 0}, {0x20010db800000000, 0xffff}}},
      {"::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
       Ipv6Range{{0, 0}, {~0ull, ~0ull}}},
      {" :: 1 - :: 1 ", Ipv6Range{{0, 1}, {0, 1}}},
      {"::2-::1", std::nullopt},
      {"::1", std::nullopt},
      {"::1-::2-::3", std::nullopt},
      {"::1-", std::nullopt},
      {"10.0.0.0-10.0.0.255", std::nullopt},
      {"::1\t-::2", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadIpv6Range(c.text), c.range);
  }
}

}  // namespace
}  // namespace kavrel

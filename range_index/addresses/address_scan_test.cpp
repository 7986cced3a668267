/*
 * Runs the scanners of free text over tables of short texts and compares what they find with what
 * each row expects. A found IPv4 address is checked by cutting the text at its offset and length,
 * and with the default bounds by its value too; IPv6 rows compare value, offset and length.
 * Further tables cover the reading of a whole text as one address and the edges of the private
 * blocks. The tests share no state, so a new case is just a new row.
 */
#include "range_index/addresses/address_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrel {
namespace {

// A row without a `found` text demands that the scan finds nothing.
struct ScanCase {
  std::string text;
  std::optional<std::string> found;  // the address's text, where it is
};

class AddressScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(AddressScanTest, FindsTheFirstAddressOfTheText) {
  const ScanCase& c = GetParam();
  const std::optional<FoundAddress> found = FindIpv4Address(c.text);
  // Fails on a miss and on a false find alike, and ends the test before either optional is
  // dereferenced.
  ASSERT_EQ(found.has_value(), c.found.has_value()) << c.text;
  if (!found) return;
  EXPECT_EQ(c.text.substr(found->offset, found->length), *c.found);
  const std::string& text = *c.found;
  std::uint32_t expected = 0;
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    // After the fourth number there is no dot, so `end` is npos; substr then cuts at the end of
    // the text, and the wrapped `pos` is not used again.
    const std::size_t end = text.find('.', pos);
    expected = expected << 8 | std::stoul(text.substr(pos, end - pos));
    pos = end + 1;
  }
  EXPECT_EQ(found->address, expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AddressScanTest,
    ::testing::Values(
        ScanCase{"", std::nullopt}, ScanCase{"no address here", std::nullopt},
        ScanCase{"203.0.113.7 - - [16/Dec/2026:10:00:00 +0000] \"GET /\"",
                 "203.0.113.7"},
        ScanCase{"GET http://198.51.100.2:8080/x", "198.51.100.2"},
        ScanCase{"[10.0.0.1]", "10.0.0.1"},
        ScanCase{"0.0.0.0 and 255.255.255.255", "0.0.0.0"},
        ScanCase{"a 1.2.3.4 b 5.6.7.8", "1.2.3.4"},
        ScanCase{"version 1.2.3.4.5 then 9.9.9.9", "9.9.9.9"},
        ScanCase{"311.2.3.4 or 256.1.1.1 or 1.2.3.256", std::nullopt},
        ScanCase{"1.2.3 and 1.2.3.", std::nullopt},
        ScanCase{"0001.2.3.4", std::nullopt}, ScanCase{"1.2.3.4.", "1.2.3.4"},
        ScanCase{"x=01.02.003.4;", "01.02.003.4"},
        ScanCase{"1..2.3.4 5.6.7.8", "5.6.7.8"},
        // The tail of an IPv6 address is no IPv4 address; a colon alone
        // before one is no IPv6.
        ScanCase{"2001:db8::1.2.3.4 from 5.6.7.8", "5.6.7.8"},
        ScanCase{"[::ffff:10.0.0.1]", std::nullopt},
        ScanCase{"a:b:c:d:e:f:1.2.3.4", std::nullopt},
        ScanCase{"client:192.0.2.1", "192.0.2.1"}));

// Addresses standing alone: what a log's browser versions, URLs and
// key=value pairs hold is none.
TEST(AddressScanTest, TakesOnlyAddressesStandingAlone) {
  // "1.2.3.4." gives an address under the default bounds but none here.
  const struct {
    std::string text;
    std::optional<std::string> found;
  } kCases[] = {
      {"Chrome/124.0.0.0 Safari/537.36", std::nullopt},
      {"GET /?ip=10.1.2.3 HTTP/1.1", std::nullopt},
      {"client:192.0.2.1 and x1.2.3.4", std::nullopt},
      {"ends 1.2.3.4.", std::nullopt},
      {"Chrome/124.0.0.0 from 198.51.100.7", "198.51.100.7"},
      {"[10.0.0.1]:443", "10.0.0.1"},
      {"(192.0.2.1), 192.0.2.2", "192.0.2.1"},
      {"1.2.3.4:8080", "1.2.3.4"},
      {"\"203.0.113.9\"", "203.0.113.9"},
  };
  for (const auto& c : kCases) {
    const std::optional<FoundAddress> found =
        FindIpv4Address(c.text, AddressBounds::kStandalone);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.text;
    if (found) {
      EXPECT_EQ(c.text.substr(found->offset, found->length), *c.found);
    }
  }
}

TEST(AddressScanTest, ParsesOnlyAWholeAddress) {
  EXPECT_EQ(ParseIpv4Address("192.0.2.1"), 0xC0000201u);
  EXPECT_EQ(ParseIpv4Address("0.0.0.0"), 0u);
  for (const char* text : {"", "192.0.2.1 ", " 192.0.2.1", "192.0.2.1:80",
                           "192.0.2", "192.0.2.256", "2a02:6b8::1", "-"}) {
    EXPECT_FALSE(ParseIpv4Address(text)) << text;
  }
}

TEST(AddressScanTest, KnowsThePrivateRanges) {
  const struct {
    const char* address;
    bool is_private;
  } kCases[] = {
      {"10.0.0.0", true},        {"10.255.255.255", true},
      {"11.0.0.0", false},       {"172.15.255.255", false},
      {"172.16.0.0", true},      {"172.31.255.255", true},
      {"172.32.0.0", false},     {"192.168.1.1", true},
      {"192.169.0.0", false},    {"127.0.0.1", true},
      {"169.254.3.4", true},     {"100.64.0.0", true},
      {"100.127.255.255", true}, {"100.128.0.0", false},
      {"8.8.8.8", false},
  };
  for (const auto& c : kCases) {
    // The optional is dereferenced unchecked, so every address in the table must parse.
    EXPECT_EQ(IsPrivateIpv4Address(*ParseIpv4Address(c.address)), c.is_private)
        << c.address;
  }
}

// IPv6 addresses in free text: only where they can be nothing else.
TEST(AddressScanTest, FindsIpv6AddressesOnlyWhereUnambiguous) {
  const struct {
    const char* text;
    const char* address;  // null: none
    std::size_t offset;
  } kCases[] = {
      {"client 2001:db8::1 GET /", "2001:db8::1", 7},
      {"[2001:db8::1]:443", "2001:db8::1", 1},
      {"from=2001:db8::1", nullptr, 0},            // part of a key=value
      {"at 12:30:45 today", nullptr, 0},           // a time
      {"mac 00:1a:2b:3c:4d:5e seen", nullptr, 0},  // a MAC address
      {"std::move(x)", nullptr, 0},                // a C++ name
      {"1:2:3:4:5:6:7:8 full", "1:2:3:4:5:6:7:8", 0},
      {"peer 2001:db8::1: refused", "2001:db8::1", 5},
      {"mapped ::ffff:1.2.3.4.", "::ffff:1.2.3.4", 7},
      {"prefix 2001:db8::.", "2001:db8::", 7},
      {"/ip/2001:db8::1", nullptr, 0},
      {"deadbeef cafe::babe", "cafe::babe", 9},
      {"12:30 then fe80::1%eth0", nullptr, 0},  // a zone follows
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::optional<FoundIpv6Address> found = FindIpv6Address(c.text);
    if (c.address == nullptr) {
      EXPECT_FALSE(found);
      // A null address must not reach the parser or the string_view below.
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address, *ParseIpv6Address(c.address));
    EXPECT_EQ(found->offset, c.offset);
    // Holds only while a row spells its address exactly as its text does.
    EXPECT_EQ(found->length, std::string_view(c.address).size());
  }
}

}  // namespace
}  // namespace kavrel

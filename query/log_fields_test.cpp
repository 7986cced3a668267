/*
 * Checks how a log line is cut into fields and how the client's address is taken from one field.
 * Each test runs a table of inputs through one function, LogField or ClientAddressIn, and names
 * the failing input in its message. The two are tested apart, so no case passes a field cut from a
 * line on to the address step.
 */
#include "query/log_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "range_index/addresses/address_scan.h"

namespace kavrel::query {
namespace {

// nginx's combined format with "$http_x_forwarded_for" appended.
constexpr std::string_view kProxied =
    "10.0.0.5 - - [16/Dec/2026:10:00:00 +0000] \"GET /?ip=1.2.3.4 HTTP/1.1\" "
    "200 512 \"-\" \"Mozilla/5.0 (X11) Chrome/124.0.0.0 Safari/537.36\" "
    "\"203.0.113.7, 10.0.0.1\"";

// kProxied has ten fields, so -10 becomes -10 + 10 + 1 = 1, the first, while -11 becomes 0 and
// gives an empty field, as 11 does by running past the end. Backslashes stay in the text, and an
// empty quoted field still counts, which makes b the third.
TEST(LogFieldsTest, SplitsAsLogToolsDo) {
  const struct {
    std::string_view line;
    int number;
    std::string_view field;
  } kCases[] = {
      {kProxied, 1, "10.0.0.5"},
      {kProxied, 4, "16/Dec/2026:10:00:00 +0000"},
      {kProxied, 5, "GET /?ip=1.2.3.4 HTTP/1.1"},
      {kProxied, 6, "200"},
      {kProxied, 8, "-"},
      {kProxied, -1, "203.0.113.7, 10.0.0.1"},
      {kProxied, -2, "Mozilla/5.0 (X11) Chrome/124.0.0.0 Safari/537.36"},
      {kProxied, -10, "10.0.0.5"},
      {kProxied, 11, ""},
      {kProxied, -11, ""},
      {"  a\t\tb  ", 2, "b"},
      {"a \"say \\\"hi\\\" [x]\" b", 2, "say \\\"hi\\\" [x]"},
      {"a \"say \\\"hi\\\" [x]\" b", 3, "b"},
      {"a [open to the end", 2, "open to the end"},
      {"a \"\" b", 3, "b"},
      {"", 1, ""},
      {"", -1, ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LogField(c.line, c.number), c.field)
        << c.line << " field " << c.number;
  }
}

// An element that is no address ends the search: "unknown" hides the good address after it. With
// skip_private, a field of private addresses alone gives nullopt.
TEST(LogFieldsTest, TakesTheClientOfAField) {
  const struct {
    std::string_view field;
    bool skip_private;
    std::optional<std::string_view> address;
  } kCases[] = {
      {"203.0.113.7", false, "203.0.113.7"},
      {"203.0.113.7, 10.0.0.1", false, "203.0.113.7"},
      {"10.0.0.1, 203.0.113.7", false, "10.0.0.1"},
      {"10.0.0.1, 192.168.1.1,203.0.113.7", true, "203.0.113.7"},
      {"10.0.0.5", true, std::nullopt},
      {"198.51.100.2:5123", false, "198.51.100.2"},
      {"2a02:6b8::1", false, "2a02:6b8::1"},
      {"2a02:6b8::1, 203.0.113.7", false, "2a02:6b8::1"},
      {"[2a02:6b8::1]:443", false, "2a02:6b8::1"},
      {"[2a02:6b8::1]", false, "2a02:6b8::1"},
      {"::ffff:203.0.113.7", false, "203.0.113.7"},
      {"::1, fe80::1, fd00::7, 2001:db8::5", true, "2001:db8::5"},
      {"fc00::1", true, std::nullopt},
      {"[2a02:6b8::1]x", false, std::nullopt},
      {"[2a02:6b8::1", false, std::nullopt},
      {"2a02:6b8::1:443x", false, std::nullopt},
      {"-", false, std::nullopt},
      {"", false, std::nullopt},
      {"unknown, 203.0.113.7", false, std::nullopt},
      {"1.2.3.4x", false, std::nullopt},
  };
  for (const auto& c : kCases) {
    const std::optional<IpAddress> address =
        ClientAddressIn(c.field, c.skip_private);
    const std::optional<IpAddress> expected =
        c.address ? ParseIpAddress(*c.address) : std::nullopt;
    EXPECT_EQ(address, expected) << c.field;
  }
}

}  // namespace
}  // namespace kavrel::query

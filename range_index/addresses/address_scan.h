// Finding IPv4 addresses in free text: access logs, CSV, any line a tool
// wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavrel {

// An address found in a text, and where its text is.
struct FoundAddress {
  std::uint32_t address;
  std::size_t offset;
  std::size_t length;
};

// The first IPv4 address in `text`: four decimal numbers of one to three
// digits, each at most 255, joined by dots, that are not part of a longer
// run of digits and dots (so neither "1.2.3.4.5", "11.2.3.4" within
// "311.2.3.4", nor a version "1.2.3" is one), nor the end of an IPv6
// address in IPv4 form ("2001:db8::1.2.3.4", "::ffff:1.2.3.4": a colon
// before it in a run of hex digits and colons that holds two). Anything
// else may stand around it: "[1.2.3.4]", "host=1.2.3.4:80", "/1.2.3.4/x",
// "client:1.2.3.4". nullopt when there is none.
std::optional<FoundAddress> FindIpv4Address(std::string_view text);

}  // namespace kavrel

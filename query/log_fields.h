// The fields of an access log's line, as log tools split them, and the
// client address that one of them names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavrel::query {

// Field `number` of `line`: counted from 1, or from the end when negative
// (-1 the last). Fields are split at runs of blanks and tabs; a field in
// double quotes ("GET / HTTP/1.1", a backslash escaping the next character)
// or in brackets ([16/Dec/2026:10:00:00 +0000]) is one field, given
// without its quotes or brackets; one left open runs to the line's end.
// Empty when the line has fewer fields; `number` is not 0.
std::string_view LogField(std::string_view line, int number);

// The client's IPv4 address in `field`: its first element, elements being
// separated by commas and blanks as X-Forwarded-For lists them
// ("203.0.113.7, 10.0.0.1"), each an address with or without ":port".
// With `skip_private`, the first element that is not a private address
// (see IsPrivateIpv4Address). nullopt when that element is an IPv6
// address, "-" or anything else but an IPv4 address.
std::optional<std::uint32_t> ClientAddressIn(std::string_view field,
                                             bool skip_private);

}  // namespace kavrel::query

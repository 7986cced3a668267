// The fields of an access log's line, as log tools split them, and the
// client address that one of them names.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "range_index/addresses/ip_address.h"

namespace kavrel::query {

// Field `number` of `line`: counted from 1, or from the end when negative
// (-1 the last). Fields are split at runs of blanks and tabs; a field in
// double quotes ("GET / HTTP/1.1", a backslash escaping the next character)
// or in brackets ([16/Dec/2026:10:00:00 +0000]) is one field, given
// without its quotes or brackets; one left open runs to the line's end.
// Empty when the line has fewer fields; `number` is not 0.
std::string_view LogField(std::string_view line, int number);

// The client's address in `field`: its first element, elements being
// separated by commas and blanks as X-Forwarded-For lists them
// ("203.0.113.7, 2001:db8::7, 10.0.0.1"), each an IPv4 address with or
// without ":port", or an IPv6 address, bare or in brackets with or without
// ":port" ("[2001:db8::1]:443"); ::ffff:a.b.c.d is a.b.c.d. With
// `skip_private`, the first element that is not a private address (see
// IsPrivateAddress). nullopt when that element is "-" or anything else but
// an address.
std::optional<IpAddress> ClientAddressIn(std::string_view field,
                                         bool skip_private);

}  // namespace kavrel::query

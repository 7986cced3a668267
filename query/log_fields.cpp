#include "query/log_fields.h"

#include "range_index/addresses/address_scan.h"

namespace kavrel::query {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The field that starts at `line[at]`, which is no blank: its text (without
// quotes or brackets) and where the line goes on after it.
struct Field {
  std::string_view text;
  std::size_t end;
};

Field FieldAt(std::string_view line, std::size_t at) {
  const char open = line[at];
  if (open == '"' || open == '[') {
    const char close = open == '"' ? '"' : ']';
    std::size_t pos = at + 1;
    while (pos < line.size() && line[pos] != close) {
      // A backslash escapes the next character in quotes ("\"").
      pos += open == '"' && line[pos] == '\\' ? 2 : 1;
    }
    pos = std::min(pos, line.size());
    return {line.substr(at + 1, pos - at - 1), std::min(pos + 1, line.size())};
  }
  std::size_t pos = at;
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  return {line.substr(at, pos - at), pos};
}

// Calls visit(text) for each field of `line` until it returns true.
template <typename Visit>
void ForEachField(std::string_view line, Visit visit) {
  for (std::size_t pos = 0;;) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) return;
    const Field field = FieldAt(line, pos);
    if (visit(field.text)) return;
    pos = field.end;
  }
}

bool IsPort(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The address of one element of a list: "a.b.c.d", "a.b.c.d:port", an
// IPv6 address, or one in brackets with or without ":port".
std::optional<IpAddress> ElementAddress(std::string_view element) {
  if (element.starts_with('[')) {
    const std::size_t close = element.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = element.substr(close + 1);
    if (!after.empty() && !(after[0] == ':' && IsPort(after.substr(1)))) {
      return std::nullopt;
    }
    const std::optional<Ipv6Address> address =
        ParseIpv6Address(element.substr(1, close - 1));
    if (!address) return std::nullopt;
    return IpAddress::Ipv6(*address);
  }
  const std::size_t colon = element.find(':');
  if (colon != std::string_view::npos &&
      element.find(':', colon + 1) == std::string_view::npos) {
    // One colon and digits after it are a port; more colons, IPv6.
    if (!IsPort(element.substr(colon + 1))) return std::nullopt;
    element = element.substr(0, colon);
  }
  return ParseIpAddress(element);
}

}  // namespace

std::string_view LogField(std::string_view line, int number) {
  if (number < 0) {
    int count = 0;
    ForEachField(line, [&](std::string_view) { return ++count, false; });
    number += count + 1;
    if (number <= 0) return {};
  }
  std::string_view found;
  int index = 0;
  ForEachField(line, [&](std::string_view text) {
    if (++index < number) return false;
    found = text;
    return true;
  });
  return found;
}

std::optional<IpAddress> ClientAddressIn(std::string_view field,
                                         bool skip_private) {
  for (std::size_t pos = 0; pos < field.size();) {
    const std::size_t begin = field.find_first_not_of(", \t", pos);
    if (begin == std::string_view::npos) break;
    std::size_t end = field.find_first_of(", \t", begin);
    if (end == std::string_view::npos) end = field.size();
    const std::optional<IpAddress> address =
        ElementAddress(field.substr(begin, end - begin));
    if (!address || !skip_private || !IsPrivateAddress(*address)) {
      return address;
    }
    pos = end;
  }
  return std::nullopt;
}

}  // namespace kavrel::query

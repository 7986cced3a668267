// AddressRange: the addresses of a range text as one 32-bit interval, read
// exactly as the address count reads the text.
//
// A range text is read as eight decimal numbers: a run of digits each, with
// exactly one character of any kind skipped after each of the first seven,
// and anything after the eighth ignored. Numbers 1 to 4 are the first
// address, 5 to 8 the last, the first number of each the most significant
// byte. A number that is empty or above 2147483647, or that is above 255,
// or a last address before the first, makes the text no range: the count
// stops there, and everything built on ranges leaves it out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "range_index/addresses/packed_range.h"
#include "range_index/text/code_page.h"

namespace kavrel {

struct AddressRange {
  std::uint32_t first;
  std::uint32_t last;

  // The number of addresses, from 1 to 2^32.
  std::uint64_t size() const { return std::uint64_t{last} - first + 1; }
  friend bool operator==(const AddressRange&, const AddressRange&) = default;
};

// Reads `text`, given in `code_page`. When it is no range, returns nullopt
// and, if `why` is given, sets it to the message that tells why (UTF-8):
// "'<number>' is not a valid integer value" or "'<range>' is not a valid
// address range", a quoted text of more than 100 characters cut to its first
// 100 followed by "…".
std::optional<AddressRange> ReadAddressRange(std::string_view text,
                                             CodePage code_page,
                                             std::string* why = nullptr);

// Reads a packed range text quickly when it is well formed; nullopt for any
// other, which ReadAddressRange then reads (or rejects) from its text.
std::optional<AddressRange> ReadWellFormedPackedRange(
    const PackedRange& packed);

// An address in dotted-decimal form: "a.b.c.d".
std::string FormatAddress(std::uint32_t address);

// Reads an IPv4 address typed by a user: four decimal numbers of 0 to 255
// with up to three digits each, joined by dots, blanks around the whole
// allowed. Nullopt for anything else.
std::optional<std::uint32_t> ParseAddress(std::string_view text);

}  // namespace kavrel

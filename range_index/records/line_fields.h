// Finding the fields of one whole line at once: the common case of a line
// that lies within one piece of the text, which LineParser then reads
// without going through it byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrel {

// Where the fields of one line lie, as offsets from the line's start.
struct LineFields {
  // Tabs counted: those that end fields 1 to 9. Later ones are not needed.
  static constexpr int kMaxTabs = 9;

  std::size_t end = 0;  // of the line's text, at its CR or LF
  int tabs = 0;         // tabs before `end`, at most kMaxTabs
  std::uint32_t tab[kMaxTabs] = {};
  // The first and the last byte of 0x80 and above before `end`, or `end`
  // for both when all are ASCII.
  std::size_t first_non_ascii = 0;
  std::size_t last_non_ascii = 0;

  // Whether the line has field `number` (from 1): it has one more field
  // than tabs.
  bool Has(int number) const { return number <= tabs + 1; }
  // Where field `number` (from 1 to kMaxTabs) starts and ends; the field
  // must be one the line has.
  std::size_t StartOf(int number) const {
    return number == 1 ? 0 : tab[number - 2] + 1;
  }
  std::size_t EndOf(int number) const {
    return number <= tabs ? tab[number - 1] : end;
  }
  // Whether every byte of 0x80 and above lies in [from, to).
  bool NonAsciiWithin(std::size_t from, std::size_t to) const {
    return first_non_ascii == end ||
           (first_non_ascii >= from && last_non_ascii < to);
  }
};

// Finds the first CR or LF in `text`, and the tabs and non-ASCII bytes
// before it, into `fields`. False, leaving `fields` unspecified, when there
// is none within the first `max_length` bytes (nor within the text).
bool FindLineFields(std::string_view text, std::size_t max_length,
                    LineFields& fields);

}  // namespace kavrel

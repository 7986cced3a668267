// Numbering the distinct texts of several parts at once, as one InternTable
// fed the parts one after another would number them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kavrel {

// The numbers of the texts of several parts, numbered together.
struct NumberedParts {
  // numbers[p][i]: the number of text i of part p.
  std::vector<std::vector<std::uint32_t>> numbers;
  // firsts[p]: the texts of part p that came there first, ascending; they
  // take the numbers after those of the parts before, in their order.
  std::vector<std::vector<std::uint32_t>> firsts;
};

// For texts[p][i], text i of part p, where the texts of each part are
// distinct: the number the text takes when the texts of all parts, part by
// part, are numbered in the order they first come, equal texts one number.
// The texts are interned on several threads, each thread those whose hash
// falls to it, in tables that defend themselves from flooding as
// InternTable does; then numbered on this one, in a pass without hashing.
// Throws Error when there are 2^32 - 1 distinct texts or more.
NumberedParts NumberAcrossParts(
    const std::vector<std::vector<std::string_view>>& texts);

}  // namespace kavrel

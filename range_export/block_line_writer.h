// Writing CIDR blocks as lines of text, fast: millions of them for a large
// pick, each into room that the caller has made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "range_index/addresses/address_text.h"
#include "range_index/coverage/range_union.h"

namespace kavrel {

// Writes blocks as lines: `before`, "a.b.c.d/n", `after`, a line end.
class BlockLineWriter {
 public:
  // `before` and `after` must outlive the writer.
  BlockLineWriter(std::string_view before, std::string_view after)
      : before_(before), after_(after) {}

  // The room that Write needs: the longest line, and what it may
  // overwrite beyond the line's end.
  std::size_t line_room() const {
    return before_.size() + kWriteAddressRoom + kPrefixRoom + after_.size() + 1;
  }

  // Writes the line of `block` at `out`, which has room for line_room()
  // characters, and returns the end of the line.
  char* Write(char* out, const CidrBlock& block) const {
    if (!before_.empty()) out = std::copy(before_.begin(), before_.end(), out);
    out = WriteAddress(out, block.address);
    *out++ = '/';
    // "/8", not "/08".
    if (block.prefix_length >= 10) *out++ = '0' + block.prefix_length / 10;
    *out++ = '0' + block.prefix_length % 10;
    if (!after_.empty()) out = std::copy(after_.begin(), after_.end(), out);
    *out++ = '\n';
    return out;
  }

 private:
  static constexpr std::size_t kPrefixRoom = 3;  // "/nn"

  std::string_view before_;
  std::string_view after_;
};

}  // namespace kavrel

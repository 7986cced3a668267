// Writing CIDR blocks as lines of text, fast: millions of them for a large
// pick, each into room that the caller has made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "range_index/address_text.h"
#include "range_index/range_union.h"

namespace kavrel {

// Writes blocks as lines: `before`, "a.b.c.d/n", `after`, a line end.
// Keeps the text of the last block's first three numbers, which the next
// block mostly shares when blocks come in ascending order.
class BlockLineWriter {
 public:
  // `before` and `after` must outlive the writer.
  BlockLineWriter(std::string_view before, std::string_view after)
      : before_(before), after_(after) {}

  // The room that Write needs: the longest line, and what it may
  // overwrite beyond the line's end.
  std::size_t line_room() const {
    return before_.size() + sizeof upper_text_ + kLastNumberRoom +
           after_.size() + 1;
  }

  // Writes the line of `block` at `out`, which has room for line_room()
  // characters, and returns the end of the line.
  char* Write(char* out, const CidrBlock& block) {
    if (block.address >> 8 != upper_bytes_) RememberUpperBytes(block.address);
    if (!before_.empty()) out = std::copy(before_.begin(), before_.end(), out);
    std::memcpy(out, upper_text_, sizeof upper_text_);
    out = WriteByte(out + upper_length_,
                    static_cast<std::uint8_t>(block.address));
    *out++ = '/';
    // "/8", not "/08".
    if (block.prefix_length >= 10) *out++ = '0' + block.prefix_length / 10;
    *out++ = '0' + block.prefix_length % 10;
    if (!after_.empty()) out = std::copy(after_.begin(), after_.end(), out);
    *out++ = '\n';
    return out;
  }

 private:
  // The fourth number and the prefix length: "ddd/nn".
  static constexpr std::size_t kLastNumberRoom = 6;
  static constexpr std::uint32_t kNoBytes = ~std::uint32_t{0};

  void RememberUpperBytes(std::uint32_t address) {
    upper_bytes_ = address >> 8;
    char* end = upper_text_;
    for (int shift = 24; shift > 0; shift -= 8) {
      end = WriteByte(end, static_cast<std::uint8_t>(address >> shift));
      *end++ = '.';
    }
    upper_length_ = static_cast<std::size_t>(end - upper_text_);
  }

  std::string_view before_;
  std::string_view after_;
  std::uint32_t upper_bytes_ = kNoBytes;  // the address >> 8 of upper_text_
  char upper_text_[16] = {};              // "a.b.c.": at most 12, copied as 16
  std::size_t upper_length_ = 0;
};

}  // namespace kavrel

/*
 * Quotes a text in a single pass that stops at the character limit, so a very long text costs no
 * more than its first characters. Each turn of the loop adds one character to the output and moves
 * the index past the bytes it took.
 */
#include "range_index/text/message_text.h"

#include <unicode/utf8.h>

namespace kavrel {
namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  // The high half goes first: 0x1B gives 1, then B.
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string QuoteForMessage(std::string_view text, CodePage code_page,
                            char quote) {
  std::string quoted(1, quote);
  std::size_t characters = 0;
  // U8_NEXT works with signed 32-bit indexes; the clamp loses nothing, as the loop ends after a
  // hundred characters.
  const auto length =
      static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < length) {
    // Tested only while bytes remain, so exactly 100 characters get no ellipsis.
    if (characters == kMaxQuotedCharacters) {
      quoted += "\u2026";
      break;
    }
    ++characters;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsControl(byte)) {
      AppendEscaped(quoted, byte);
      ++i;
    } else if (code_page == CodePage::kWindows1251) {
      quoted +=
          DecodeToUtf8(text.substr(static_cast<std::size_t>(i), 1), code_page);
      ++i;
    } else {
      const std::int32_t start = i;
      UChar32 c = 0;
      U8_NEXT(text.data(), i, length, c);
      if (c < 0) {
        // Each byte of a broken sequence on its own.
        i = start + 1;
        AppendEscaped(quoted, byte);
      } else {
        quoted.append(text.substr(static_cast<std::size_t>(start),
                                  static_cast<std::size_t>(i - start)));
      }
    }
  }
  quoted += quote;
  return quoted;
}

}  // namespace kavrel

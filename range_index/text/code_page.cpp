/*
 * Tells UTF-8 from windows-1251 and converts between these and UTF-16. Utf8Validator is a small
 * state machine whose state outlives each Feed, and DetectCodePage runs it over a whole text.
 * Windows-1251 goes through a table of 256 entries built on first use, UTF-8 through ICU.
 * DecodeToUtf8 and EncodeFromUtf8 both pass through UTF-16, except that UTF-8 to UTF-8 is a plain
 * copy.
 */
#include "range_index/text/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// windows-1251 is a single-byte code page, so one table lookup decodes a byte.
// The table is filled once from ICU's converter.
const std::array<char16_t, 256>& Windows1251Table() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> result{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open("windows-1251", &status), &ucnv_close);
    if (U_FAILURE(status)) {
      RaiseError("The windows-1251 code page is not available");
    }
    for (int byte = 0; byte < 256; ++byte) {
      const char in = static_cast<char>(byte);
      UChar out[4];
      status = U_ZERO_ERROR;
      const int32_t length =
          ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
      // A result of U+001A for any byte but 0x1A itself is taken as ICU's substitute for an
      // unmapped byte, and the table gets U+FFFD instead.
      const bool mapped = U_SUCCESS(status) && length == 1 && out[0] != 0x1A;
      result[byte] = mapped || byte == 0x1A ? out[0] : kReplacement;
    }
    return result;
  }();
  return table;
}

}  // namespace

// Once valid_ is false the loop stops and later pieces are ignored. A sequence cut between pieces
// resumes from pending_, low_ and high_: D0 at the end of one piece leaves pending_ at 1, and 9C
// at the start of the next brings it back to 0.
void Utf8Validator::Feed(std::string_view piece) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data());
  const auto* end = p + piece.size();
  while (valid_ && p < end) {
    if (pending_ == 0) {
      // Most of a database is ASCII: skip it eight bytes at a time.
      while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // The mask picks the top bit of each of the eight bytes; if one is set, the block is left
        // to the bytewise code below. memcpy is used because p may be unaligned.
        if (word & 0x8080808080808080ull) break;
        p += 8;
      }
      if (p == end) break;
      const std::uint8_t lead = *p++;
      low_ = 0x80;
      high_ = 0xBF;
      if (lead < 0x80) {
        continue;
      } else if (lead >= 0xC2 && lead <= 0xDF) {
        pending_ = 1;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        pending_ = 2;
        // The second byte has narrower bounds after some leads. E0 80 would be an overlong form of
        // a character below U+0800, and ED A0 would start a surrogate.
        if (lead == 0xE0) low_ = 0xA0;
        if (lead == 0xED) high_ = 0x9F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        pending_ = 3;
        // Likewise F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within
        // U+10FFFF.
        if (lead == 0xF0) low_ = 0x90;
        if (lead == 0xF4) high_ = 0x8F;
      } else {
        // 80 to C1 and F5 to FF cannot start a sequence.
        valid_ = false;
      }
    } else {
      const std::uint8_t next = *p++;
      if (next < low_ || next > high_) {
        valid_ = false;
      } else {
        --pending_;
        // Only the second byte of a sequence is restricted further, so the full range returns for
        // the rest.
        low_ = 0x80;
        high_ = 0xBF;
      }
    }
  }
}

char16_t DecodeWindows1251(unsigned char byte) {
  return Windows1251Table()[byte];
}

CodePage DetectCodePage(std::string_view text) {
  Utf8Validator validator;
  validator.Feed(text);
  return validator.IsValid() ? CodePage::kUtf8 : CodePage::kWindows1251;
}

std::size_t DecodeToUtf16(std::string_view bytes, CodePage code_page,
                          char16_t* out) {
  if (code_page == CodePage::kWindows1251) {
    const auto& table = Windows1251Table();
    for (size_t i = 0; i < bytes.size(); ++i) {
      out[i] = table[static_cast<std::uint8_t>(bytes[i])];
    }
    return bytes.size();
  }
  if (bytes.size() > INT32_MAX) RaiseError("Text too long to decode");
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The room is enough because no sequence gives more units than it has bytes: four bytes become
  // two units. When the output fills it exactly, ICU only warns that no NUL fitted, which is not a
  // failure.
  u_strFromUTF8WithSub(out, static_cast<int32_t>(bytes.size()), &length,
                       bytes.data(), static_cast<int32_t>(bytes.size()),
                       kReplacement, nullptr, &status);
  if (U_FAILURE(status)) RaiseError("Cannot decode UTF-8 text");
  return static_cast<size_t>(length);
}

std::u16string DecodeToUtf16(std::string_view bytes, CodePage code_page) {
  std::u16string result(bytes.size(), u'\0');
  result.resize(DecodeToUtf16(bytes, code_page, result.data()));
  return result;
}

std::optional<std::string> EncodeFromUtf8(std::string_view utf8,
                                          CodePage code_page) {
  if (code_page == CodePage::kUtf8) return std::string(utf8);
  const std::u16string wide = DecodeToUtf16(utf8, CodePage::kUtf8);
  std::string bytes;
  bytes.reserve(wide.size());
  for (const char16_t c : wide) {
    // The byte that decodes to c: ASCII as it is, the rest by the table.
    int byte = c < 0x80 ? c : -1;
    // Searches the upper half of the table for c: U+041C is found at 0xCC. A half of a surrogate
    // pair matches nothing, so characters beyond the BMP give nullopt.
    for (int b = 0x80; byte < 0 && b < 0x100; ++b) {
      if (DecodeWindows1251(static_cast<unsigned char>(b)) == c) byte = b;
    }
    if (byte < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(byte));
  }
  return bytes;
}

std::string DecodeToUtf8(std::string_view bytes, CodePage code_page) {
  if (code_page == CodePage::kUtf8) return std::string(bytes);
  const std::u16string wide = DecodeToUtf16(bytes, code_page);
  // Keeps the buffer size below within ICU's 32-bit lengths. One UTF-16 unit needs at most three
  // bytes of UTF-8; a surrogate pair needs four for its two units.
  if (wide.size() > INT32_MAX / 3) RaiseError("Text too long to decode");
  std::string result(wide.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &length,
              wide.data(), static_cast<int32_t>(wide.size()), &status);
  if (U_FAILURE(status)) RaiseError("Cannot encode UTF-8 text");
  result.resize(static_cast<size_t>(length));
  return result;
}

}  // namespace kavrel

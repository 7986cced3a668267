#include "range_index/address_range.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavrel {
namespace {

constexpr std::uint64_t kLargestInteger = 2147483647;
constexpr std::uint64_t kLargestByte = 255;
// A text quoted in a message shows at most this many characters: a range of
// millions of characters would make the message unreadable, and slow to
// show.
constexpr std::size_t kMaxQuotedCharacters = 100;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `text`, in `code_page`, quoted for a message in UTF-8: cut to its first
// kMaxQuotedCharacters characters followed by "…" when it is longer.
std::string Quoted(std::string_view text, CodePage code_page) {
  std::size_t cut = text.size();
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A UTF-8 character starts at any byte but a continuation byte.
    const bool starts = code_page == CodePage::kWindows1251 ||
                        (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (!starts) continue;
    if (characters == kMaxQuotedCharacters) {
      cut = i;
      break;
    }
    ++characters;
  }
  std::string quoted = "'" + DecodeToUtf8(text.substr(0, cut), code_page);
  if (cut < text.size()) quoted += "\u2026";
  return quoted + "'";
}

}  // namespace

std::optional<AddressRange> ReadAddressRange(std::string_view text,
                                             CodePage code_page,
                                             std::string* why) {
  std::array<std::string_view, 8> texts;
  std::string_view rest = text;
  for (size_t i = 0; i < texts.size(); ++i) {
    size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    texts[i] = rest.substr(0, digits);
    rest.remove_prefix(digits);
    if (i + 1 < texts.size() && !rest.empty()) rest.remove_prefix(1);
  }
  std::array<std::uint64_t, 8> numbers;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::uint64_t value = 0;
    for (char digit : texts[i]) {
      value = value * 10 + static_cast<std::uint64_t>(digit - '0');
      if (value > kLargestInteger) break;
    }
    if (texts[i].empty() || value > kLargestInteger) {
      if (why != nullptr) {
        *why = Quoted(texts[i], code_page) + " is not a valid integer value";
      }
      return std::nullopt;
    }
    numbers[i] = value;
  }
  bool bytes = true;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  for (size_t i = 0; i < 4; ++i) {
    bytes =
        bytes && numbers[i] <= kLargestByte && numbers[i + 4] <= kLargestByte;
    first = first << 8 | numbers[i];
    last = last << 8 | numbers[i + 4];
  }
  if (!bytes || last < first) {
    if (why != nullptr) {
      *why = Quoted(text, code_page) + " is not a valid address range";
    }
    return std::nullopt;
  }
  return AddressRange{static_cast<std::uint32_t>(first),
                      static_cast<std::uint32_t>(last)};
}

namespace {

// The value of up to three digit codes of a packed text, given as the low
// 12 bits with the last digit lowest; zero nibbles above the digits stand
// for no digit.
constexpr std::array<std::uint16_t, 4096> kDigitValues = [] {
  std::array<std::uint16_t, 4096> values{};
  for (unsigned index = 0; index < values.size(); ++index) {
    unsigned value = 0;
    for (int shift = 8; shift >= 0; shift -= 4) {
      const unsigned code = index >> shift & 15u;
      value =
          value * 10 + (code >= kFirstDigitCode ? code - kFirstDigitCode : 0);
    }
    values[index] = static_cast<std::uint16_t>(value);
  }
  return values;
}();
// The nibbles of a number of 0 to 3 digits.
constexpr std::array<std::uint64_t, 4> kDigitMasks = {0, 0xF, 0xFF, 0xFFF};

// Four numbers of one to three digits each read as an address, from a word
// of packed characters (first character in the highest nibble) and the
// characters that end a number in it (bit i: character i is "-", "." or
// past the end; some bit is set for every position up to 63).
struct FourNumbers {
  std::uint32_t address;
  unsigned fourth_stop;  // the character after the fourth
};
inline __attribute__((always_inline)) bool ReadFourNumbers(
    std::uint64_t word, std::uint64_t stops, FourNumbers& numbers) {
  // Each stop is found apart from the numbers' values, which then are read
  // side by side rather than one after another.
  const auto stop0 = static_cast<unsigned>(__builtin_ctzll(stops));
  stops &= stops - 1;
  const auto stop1 = static_cast<unsigned>(__builtin_ctzll(stops));
  stops &= stops - 1;
  const auto stop2 = static_cast<unsigned>(__builtin_ctzll(stops));
  stops &= stops - 1;
  const auto stop3 = static_cast<unsigned>(__builtin_ctzll(stops));
  const unsigned length0 = stop0;
  const unsigned length1 = stop1 - stop0 - 1;
  const unsigned length2 = stop2 - stop1 - 1;
  const unsigned length3 = stop3 - stop2 - 1;
  // Empty numbers and longer ones (leading zeros) go the long way, through
  // the text.
  if ((length0 - 1 > 2) | (length1 - 1 > 2) | (length2 - 1 > 2) |
      (length3 - 1 > 2)) {
    return false;
  }
  const auto value = [word](unsigned stop, unsigned length) -> unsigned {
    return kDigitValues[(word >> (64 - 4 * stop)) & kDigitMasks[length]];
  };
  const unsigned value0 = value(stop0, length0);
  const unsigned value1 = value(stop1, length1);
  const unsigned value2 = value(stop2, length2);
  const unsigned value3 = value(stop3, length3);
  if ((value0 | value1 | value2 | value3) > kLargestByte) return false;
  numbers.address = value0 << 24 | value1 << 16 | value2 << 8 | value3;
  numbers.fourth_stop = stop3;
  return true;
}

}  // namespace

std::optional<AddressRange> ReadWellFormedPackedRange(
    const PackedRange& packed) {
  // Bit i: character i ends a number ("-", "." or past the end).
  std::uint32_t number_ends = 0;
#if defined(__SSE2__)
  // Each byte of the words, most significant first, holds two codes.
  const __m128i bytes =
      _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(packed.low)),
                     static_cast<long long>(__builtin_bswap64(packed.high)));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
  const __m128i low = _mm_and_si128(bytes, nibble);
  const __m128i halves[2] = {_mm_unpacklo_epi8(high, low),
                             _mm_unpackhi_epi8(high, low)};
  for (int half = 0; half < 2; ++half) {
    const __m128i stop =
        _mm_cmplt_epi8(halves[half], _mm_set1_epi8(kFirstDigitCode));
    number_ends |= static_cast<std::uint32_t>(_mm_movemask_epi8(stop))
                   << (16 * half);
  }
#else
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned code = CodeAt(packed, i);
    number_ends |= std::uint32_t{code < kFirstDigitCode} << i;
  }
#endif
  // Past the 32 characters every position ends a number too, so a text
  // cut short leaves an empty number, which is not read.
  const std::uint64_t stops =
      std::uint64_t{number_ends} | (~std::uint64_t{0} << 32);
  // The first address lies within the first word.
  FourNumbers first;
  if (!ReadFourNumbers(packed.high, stops, first)) return std::nullopt;
  const unsigned second = first.fourth_stop + 1;  // 2 to 16
  const std::uint64_t word =
      packed.high << (4 * second - 4) << 4 | packed.low >> (64 - 4 * second);
  FourNumbers last;
  if (!ReadFourNumbers(word, stops >> second, last) ||
      last.address < first.address) {
    return std::nullopt;
  }
  return AddressRange{first.address, last.address};
}

namespace {

// The decimal text of each byte value, for writing millions of addresses.
struct ByteText {
  char digits[3];
  std::uint8_t length;
};
constexpr std::array<ByteText, 256> kByteTexts = [] {
  std::array<ByteText, 256> texts{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    ByteText& text = texts[byte];
    if (byte >= 100)
      text.digits[text.length++] = static_cast<char>('0' + byte / 100);
    if (byte >= 10)
      text.digits[text.length++] = static_cast<char>('0' + byte / 10 % 10);
    text.digits[text.length++] = static_cast<char>('0' + byte % 10);
  }
  return texts;
}();

}  // namespace

void AppendAddress(std::string& out, std::uint32_t address) {
  char text[16];  // four numbers of up to three digits, each with a dot
  char* end = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const ByteText& byte = kByteTexts[address >> shift & 0xFF];
    std::memcpy(end, byte.digits, 3);
    end += byte.length;
    *end++ = '.';
  }
  out.append(text, end - 1);  // without the last dot
}

std::string FormatAddress(std::uint32_t address) {
  std::string text;
  AppendAddress(text, address);
  return text;
}

std::optional<std::uint32_t> ParseAddress(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' ||
                           text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  std::uint32_t address = 0;
  for (int number = 0; number < 4; ++number) {
    if (number > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    std::uint32_t value = 0;
    while (digits < text.size() && digits < 4 && IsDigit(text[digits])) {
      value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > kLargestByte) return std::nullopt;
    text.remove_prefix(digits);
    address = address << 8 | value;
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

}  // namespace kavrel

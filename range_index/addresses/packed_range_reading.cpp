#include "range_index/addresses/packed_range_reading.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kavrel {
namespace {

constexpr unsigned kLargestByte = 255;

#if defined(__x86_64__)
// The codes of a packed text's 32 characters, a byte each, characters 0 to
// 15 in the first vector and 16 to 31 in the second.
struct Codes {
  __m128i first;
  __m128i second;
};
Codes CodesOf(const PackedRange& packed) {
  // Each byte of the words, most significant first, holds two codes.
  const __m128i bytes =
      _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(packed.low)),
                     static_cast<long long>(__builtin_bswap64(packed.high)));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
  const __m128i low = _mm_and_si128(bytes, nibble);
  return {_mm_unpacklo_epi8(high, low), _mm_unpackhi_epi8(high, low)};
}
#endif

// Bit i: character i of a packed text ends a number: it is "-", "." or
// past the end. Every position past the 32 characters ends one too, so a
// text cut short leaves an empty number, which is not read.
#if defined(__x86_64__)
std::uint64_t NumberEnds(const Codes& codes) {
  const __m128i digit = _mm_set1_epi8(kFirstDigitCode);
  const auto number_ends = static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmplt_epi8(codes.first, digit)) |
      _mm_movemask_epi8(_mm_cmplt_epi8(codes.second, digit)) << 16);
  return std::uint64_t{number_ends} | (~std::uint64_t{0} << 32);
}
std::uint64_t NumberEnds(const PackedRange& packed) {
  return NumberEnds(CodesOf(packed));
}
#else
std::uint64_t NumberEnds(const PackedRange& packed) {
  std::uint32_t number_ends = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    number_ends |= std::uint32_t{CodeAt(packed, i) < kFirstDigitCode} << i;
  }
  return std::uint64_t{number_ends} | (~std::uint64_t{0} << 32);
}
#endif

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

#if defined(__x86_64__)
// For the lengths of an address's four numbers, 1 to 3 digits each, which
// of its characters hold each number's hundreds, tens and ones, lined up
// four bytes a number as [none, hundreds, tens, ones]; kNoCharacter where
// the number has no such digit. kNoCharacter keeps its highest bit, which
// makes a byte shuffle give zero, when up to 16 is added or taken away.
constexpr std::uint8_t kNoCharacter = 0xC0;
struct alignas(16) DigitPlaces {
  std::array<std::uint8_t, 16> characters;
};
// The lengths of four numbers, 1 to 3 digits each, are keyed as the
// number (l0 - 1)(l1 - 1)(l2 - 1)(l3 - 1) in base 3.
constexpr unsigned kLengthsKeys = 127;  // takes a key from a shape
constexpr std::array<DigitPlaces, 81> kDigitPlaces = [] {
  std::array<DigitPlaces, 81> places{};
  for (unsigned key = 0; key < 81; ++key) {
    const unsigned lengths[4] = {key / 27 + 1, key / 9 % 3 + 1, key / 3 % 3 + 1,
                                 key % 3 + 1};
    unsigned end = 0;  // the character after the number
    for (unsigned number = 0; number < 4; ++number) {
      end += lengths[number] + (number > 0 ? 1 : 0);
      for (unsigned place = 0; place < 4; ++place) {
        const unsigned from_end = 3 - place;  // 0: the ones
        places[key].characters[4 * number + place] =
            from_end < lengths[number]
                ? static_cast<std::uint8_t>(end - 1 - from_end)
                : kNoCharacter;
      }
    }
  }
  return places;
}();

// The shape of an address that begins a run of 16 characters, by which of
// them end a number (bit i: character i): the key of its numbers' lengths
// in the low 7 bits and the character after its fourth number in bits 8
// to 11; kNoAddress where one of its numbers is empty or longer than 3
// digits.
constexpr unsigned kNoAddress = 0x8000;
using AddressShapes = std::array<std::uint16_t, 65536>;
AddressShapes BuildAddressShapes() {
  AddressShapes shapes;
  for (std::uint32_t ends = 0; ends < shapes.size(); ++ends) {
    std::uint32_t later = ends | 0xFFFF0000u;  // past them, all end one
    unsigned start = 0;
    unsigned stop = 0;
    unsigned key = 0;
    bool numbers = true;
    for (int number = 0; number < 4; ++number) {
      stop = static_cast<unsigned>(__builtin_ctz(later));
      later &= later - 1;
      const unsigned length = stop - start;
      numbers = numbers && length >= 1 && length <= 3;
      key = key * 3 + (length - 1);
      start = stop + 1;
    }
    shapes[ends] =
        static_cast<std::uint16_t>(numbers ? key | stop << 8 : kNoAddress);
  }
  return shapes;
}
// Built when a range is first read so, in well under a millisecond, and
// not by programs that read none.
const AddressShapes& AddressShapeTable() {
  static const AddressShapes shapes = BuildAddressShapes();
  return shapes;
}

// The four numbers of each address as 32-bit lanes, from the digits of the
// characters that `places` picks.
__attribute__((target("ssse3"))) __m128i NumbersAt(__m128i digits) {
  // [none, hundreds, tens, ones] times [0, 100, 10, 1], summed in pairs
  // and then the pairs.
  const __m128i weights = _mm_set1_epi32(0x010A6400);
  return _mm_madd_epi16(_mm_maddubs_epi16(digits, weights), _mm_set1_epi16(1));
}
#endif

}  // namespace

std::optional<AddressRange> ReadPackedRangeWithTables(
    const PackedRange& packed) {
  const std::uint64_t stops = NumberEnds(packed);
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

#if defined(__x86_64__)
bool CanReadWithShuffles() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

__attribute__((target("ssse3"))) std::optional<AddressRange>
ReadPackedRangeWithShuffles(const PackedRange& packed) {
  const Codes codes = CodesOf(packed);
  // The shape of each address: where its numbers end, found apart from
  // their values.
  const AddressShapes& shapes = AddressShapeTable();
  const std::uint64_t stops = NumberEnds(codes);
  const unsigned first_shape = shapes[stops & 0xFFFF];
  const unsigned second_start = (first_shape >> 8 & 15) + 1;
  const unsigned second_shape = shapes[stops >> second_start & 0xFFFF];
  if (((first_shape | second_shape) & kNoAddress) != 0) return std::nullopt;
  const __m128i digit = _mm_set1_epi8(kFirstDigitCode);
  const __m128i first_digits = _mm_subs_epu8(codes.first, digit);
  const __m128i second_digits = _mm_subs_epu8(codes.second, digit);
  // The first address lies within characters 0 to 15.
  const __m128i first_places = _mm_load_si128(reinterpret_cast<const __m128i*>(
      &kDigitPlaces[first_shape & kLengthsKeys]));
  const __m128i first = NumbersAt(_mm_shuffle_epi8(first_digits, first_places));
  // The second begins at character 2 to 16 and may reach both vectors.
  const __m128i second_places =
      _mm_add_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(
                       &kDigitPlaces[second_shape & kLengthsKeys])),
                   _mm_set1_epi8(static_cast<char>(second_start)));
  const __m128i in_second_vector =
      _mm_cmpgt_epi8(second_places, _mm_set1_epi8(15));
  const __m128i second = NumbersAt(_mm_or_si128(
      _mm_shuffle_epi8(first_digits,
                       _mm_or_si128(second_places, in_second_vector)),
      _mm_shuffle_epi8(second_digits,
                       _mm_sub_epi8(second_places, _mm_set1_epi8(16)))));
  const __m128i numbers = _mm_packs_epi32(first, second);
  if (_mm_movemask_epi8(_mm_cmpgt_epi16(
          numbers, _mm_set1_epi16(static_cast<short>(kLargestByte)))) != 0) {
    return std::nullopt;
  }
  // Byte i: number i.
  const auto bytes = static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm_packus_epi16(numbers, numbers)));
  const std::uint32_t first_address =
      __builtin_bswap32(static_cast<std::uint32_t>(bytes));
  const std::uint32_t last_address =
      __builtin_bswap32(static_cast<std::uint32_t>(bytes >> 32));
  if (last_address < first_address) return std::nullopt;
  return AddressRange{first_address, last_address};
}
#endif

std::optional<AddressRange> ReadWellFormedPackedRange(
    const PackedRange& packed) {
#if defined(__x86_64__)
  static const bool with_shuffles = CanReadWithShuffles();
  if (with_shuffles) return ReadPackedRangeWithShuffles(packed);
#endif
  return ReadPackedRangeWithTables(packed);
}

}  // namespace kavrel

#include "range_index/place_scan/byte_scan.h"

#include <algorithm>
#include <cstring>

#include "range_index/text/code_page.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KAVREL_BYTE_SCAN_AVX2 1
#endif

namespace kavrel {
namespace {

bool IsFieldEnd(char c) { return c == '\t' || c == '\n' || c == '\r'; }

LineEndsAndUtf8 ScanOneByOne(std::string_view text, Utf8Check utf8) {
  LineEndsAndUtf8 result;
  for (const char c : text) result.line_ends += c == '\n' || c == '\r';
  if (utf8 == Utf8Check::kChecked) {
    Utf8Validator validator;
    validator.Feed(text);
    result.utf8 = validator.IsValid();
  }
  result.zero = std::memchr(text.data(), 0, text.size()) != nullptr;
  result.colon = std::memchr(text.data(), ':', text.size()) != nullptr;
  return result;
}

void FindOneByOne(std::string_view text, std::string_view value,
                  std::size_t from, std::vector<std::uint32_t>& offsets) {
  for (std::size_t at = text.find(value, std::max<std::size_t>(from, 1));
       at != text.npos; at = text.find(value, at + 1)) {
    const std::size_t after = at + value.size();
    if (text[at - 1] == '\t' &&
        (after == text.size() || IsFieldEnd(text[after]))) {
      offsets.push_back(static_cast<std::uint32_t>(at));
    }
  }
}

#if KAVREL_BYTE_SCAN_AVX2

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The UTF-8 check of 32 bytes at once by the classes of each byte and the
// one before it: each table gives, by a nibble, the faults that pair may
// show; the three looked up agree on a fault only where the pair has it.
// Sequences of three and four bytes are checked by the byte two and three
// before, which must then be followed by continuation bytes.
constexpr std::uint8_t kTooShort = 1 << 0;      // lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0, then 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90.., F5.. and on
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED, then A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0 or C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5.. and on, then 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0, then 80..8F
constexpr std::uint8_t kTwoContinuations = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoContinuations;

// By the high nibble of the byte before.
constexpr std::uint8_t kFirstHigh[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoContinuations,
    kTwoContinuations,
    kTwoContinuations,
    kTwoContinuations,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
// By the low nibble of the byte before.
constexpr std::uint8_t kFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry,
    kCarry,
    kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000};
// By the high nibble of the byte itself.
constexpr std::uint8_t kSecondHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge1000 |
        kOverlong4,
    kTooLong | kOverlong2 | kTwoContinuations | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoContinuations | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort};
// A block whose last three bytes are at most these ends within a sequence.
constexpr std::uint8_t kMaxComplete[32] = {
    255, 255, 255, 255, 255, 255, 255, 255,      255,      255,     255,
    255, 255, 255, 255, 255, 255, 255, 255,      255,      255,     255,
    255, 255, 255, 255, 255, 255, 255, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

// The state of the check between blocks, and its tables in registers.
struct Utf8Blocks {
  __m256i first_high, first_low, second_high, max_complete;
  __m256i error, previous, incomplete;
};

[[gnu::target("avx2")]] inline void LoadTable(const std::uint8_t (&table)[16],
                                              __m256i& to) {
  to = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

[[gnu::target("avx2")]] inline __m256i Load(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2")]] inline __m256i HighNibbles(__m256i bytes) {
  return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

[[gnu::target("avx2")]] inline void CheckUtf8Block(__m256i input,
                                                   Utf8Blocks& state) {
  if (_mm256_movemask_epi8(input) == 0) {
    state.error = _mm256_or_si256(state.error, state.incomplete);
    state.incomplete = _mm256_setzero_si256();
    state.previous = input;
    return;
  }
  // The bytes one, two and three before each byte.
  const __m256i carried =
      _mm256_permute2x128_si256(state.previous, input, 0x21);
  const __m256i before1 = _mm256_alignr_epi8(input, carried, 15);
  const __m256i before2 = _mm256_alignr_epi8(input, carried, 14);
  const __m256i before3 = _mm256_alignr_epi8(input, carried, 13);
  const __m256i faults = _mm256_and_si256(
      _mm256_and_si256(
          _mm256_shuffle_epi8(state.first_high, HighNibbles(before1)),
          _mm256_shuffle_epi8(
              state.first_low,
              _mm256_and_si256(before1, _mm256_set1_epi8(0x0F)))),
      _mm256_shuffle_epi8(state.second_high, HighNibbles(input)));
  // 0x80 where the byte must continue a sequence of three or four.
  const __m256i third =
      _mm256_subs_epu8(before2, _mm256_set1_epi8(0xE0 - 0x80));
  const __m256i fourth = _mm256_subs_epu8(
      before3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must_continue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(-128));
  state.error =
      _mm256_or_si256(state.error, _mm256_xor_si256(must_continue, faults));
  state.incomplete = _mm256_subs_epu8(input, state.max_complete);
  state.previous = input;
}

[[gnu::target("avx2")]] inline unsigned LineEndsOf(__m256i input) {
  const __m256i ends =
      _mm256_or_si256(_mm256_cmpeq_epi8(input, _mm256_set1_epi8('\n')),
                      _mm256_cmpeq_epi8(input, _mm256_set1_epi8('\r')));
  return static_cast<unsigned>(
      __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(ends))));
}

template <Utf8Check kUtf8>
[[gnu::target("avx2")]] LineEndsAndUtf8 ScanAvx2(std::string_view text) {
  Utf8Blocks state;
  LoadTable(kFirstHigh, state.first_high);
  LoadTable(kFirstLow, state.first_low);
  LoadTable(kSecondHigh, state.second_high);
  state.max_complete =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMaxComplete));
  state.error = _mm256_setzero_si256();
  state.previous = _mm256_setzero_si256();
  state.incomplete = _mm256_setzero_si256();
  std::uint64_t line_ends = 0;
  __m256i zeros = _mm256_setzero_si256();
  __m256i colons = _mm256_setzero_si256();
  const char* data = text.data();
  std::size_t at = 0;
  for (; at + 32 <= text.size(); at += 32) {
    const __m256i input = Load(data + at);
    line_ends += LineEndsOf(input);
    zeros = _mm256_or_si256(zeros,
                            _mm256_cmpeq_epi8(input, _mm256_setzero_si256()));
    colons = _mm256_or_si256(colons,
                             _mm256_cmpeq_epi8(input, _mm256_set1_epi8(':')));
    if constexpr (kUtf8 == Utf8Check::kChecked) CheckUtf8Block(input, state);
  }
  bool zero = !_mm256_testz_si256(zeros, zeros);
  bool colon = !_mm256_testz_si256(colons, colons);
  if (at < text.size()) {
    zero = zero || std::memchr(data + at, 0, text.size() - at) != nullptr;
    colon = colon || std::memchr(data + at, ':', text.size() - at) != nullptr;
    // The rest, followed by zeros: ASCII, which ends any sequence left open.
    alignas(32) char last[32] = {};
    std::memcpy(last, data + at, text.size() - at);
    const __m256i input = Load(last);
    line_ends += LineEndsOf(input);
    if constexpr (kUtf8 == Utf8Check::kChecked) CheckUtf8Block(input, state);
  }
  const __m256i error = _mm256_or_si256(state.error, state.incomplete);
  return {line_ends, _mm256_testz_si256(error, error) != 0, zero, colon};
}

// Offsets s + 1 where text[s] is a tab, text[s + k] the value's last byte
// and text[s + k + 1] a tab, CR or LF, 32 at a step, then checked whole;
// returns where the steps stopped.
[[gnu::target("avx2")]] std::size_t FindAvx2(
    std::string_view text, std::string_view value,
    std::vector<std::uint32_t>& offsets) {
  const std::size_t k = value.size();
  const char* data = text.data();
  const __m256i tab = _mm256_set1_epi8('\t');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i last = _mm256_set1_epi8(value.back());
  std::size_t start = 0;
  for (; start + k + 1 + 32 <= text.size(); start += 32) {
    const __m256i after = Load(data + start + k + 1);
    const __m256i hits = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(Load(data + start), tab),
                         _mm256_cmpeq_epi8(Load(data + start + k), last)),
        _mm256_or_si256(_mm256_cmpeq_epi8(after, tab),
                        _mm256_or_si256(_mm256_cmpeq_epi8(after, lf),
                                        _mm256_cmpeq_epi8(after, cr))));
    for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
         mask != 0; mask &= mask - 1) {
      const std::size_t at = start + 1 + std::size_t(__builtin_ctz(mask));
      if (std::memcmp(data + at, value.data(), k - 1) == 0) {
        offsets.push_back(static_cast<std::uint32_t>(at));
      }
    }
  }
  return start + 1;
}

#endif  // KAVREL_BYTE_SCAN_AVX2

}  // namespace

LineEndsAndUtf8 ScanLineEndsAndUtf8(std::string_view text, Utf8Check utf8) {
#if KAVREL_BYTE_SCAN_AVX2
  if (HasAvx2()) {
    return utf8 == Utf8Check::kChecked ? ScanAvx2<Utf8Check::kChecked>(text)
                                       : ScanAvx2<Utf8Check::kNotChecked>(text);
  }
#endif
  return ScanOneByOne(text, utf8);
}

void FindFieldValues(std::string_view text, std::string_view value,
                     std::vector<std::uint32_t>& offsets) {
  std::size_t from = 0;
#if KAVREL_BYTE_SCAN_AVX2
  if (HasAvx2()) from = FindAvx2(text, value, offsets);
#endif
  FindOneByOne(text, value, from, offsets);
}

}  // namespace kavrel

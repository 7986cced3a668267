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

bool HasAvx512() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

// The same check as CheckUtf8Block, 64 bytes at once: the tables repeat in
// each 16-byte lane, and the bytes before a lane's first come from the
// lane before it, or from the last of the block before.
#define KAVREL_AVX512 gnu::target("avx512f,avx512bw")

// GCC 12's own intrinsics pass an undefined vector as the unused operand
// of a masked instruction, and its warnings take that for a fault of ours.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

struct Utf8Blocks512 {
  __m512i first_high, first_low, second_high, max_complete;
  __m512i error, previous, incomplete;
};

// A block whose last three bytes are at most these ends within a sequence.
constexpr std::uint8_t kMaxComplete64[64] = {
    255, 255, 255, 255, 255, 255, 255,      255,      255,     255, 255,
    255, 255, 255, 255, 255, 255, 255,      255,      255,     255, 255,
    255, 255, 255, 255, 255, 255, 255,      255,      255,     255, 255,
    255, 255, 255, 255, 255, 255, 255,      255,      255,     255, 255,
    255, 255, 255, 255, 255, 255, 255,      255,      255,     255, 255,
    255, 255, 255, 255, 255, 255, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

[[KAVREL_AVX512]] inline __m512i Table512(const std::uint8_t (&table)[16]) {
  return _mm512_broadcast_i32x4(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

[[KAVREL_AVX512]] inline __m512i Load512(const char* at) {
  return _mm512_loadu_si512(at);
}

[[KAVREL_AVX512]] inline __m512i HighNibbles512(__m512i bytes) {
  return _mm512_and_si512(_mm512_srli_epi16(bytes, 4), _mm512_set1_epi8(0x0F));
}

[[KAVREL_AVX512]] inline void CheckUtf8Block512(__m512i input,
                                                Utf8Blocks512& state) {
  if (_mm512_movepi8_mask(input) == 0) {
    state.error = _mm512_or_si512(state.error, state.incomplete);
    state.incomplete = _mm512_setzero_si512();
    state.previous = input;
    return;
  }
  // Each lane's 16 bytes before it: the last lane of the block before,
  // then this block's first three.
  const __m512i carried = _mm512_alignr_epi64(input, state.previous, 6);
  const __m512i before1 = _mm512_alignr_epi8(input, carried, 15);
  const __m512i before2 = _mm512_alignr_epi8(input, carried, 14);
  const __m512i before3 = _mm512_alignr_epi8(input, carried, 13);
  const __m512i faults = _mm512_and_si512(
      _mm512_and_si512(
          _mm512_shuffle_epi8(state.first_high, HighNibbles512(before1)),
          _mm512_shuffle_epi8(
              state.first_low,
              _mm512_and_si512(before1, _mm512_set1_epi8(0x0F)))),
      _mm512_shuffle_epi8(state.second_high, HighNibbles512(input)));
  const __m512i third =
      _mm512_subs_epu8(before2, _mm512_set1_epi8(0xE0 - 0x80));
  const __m512i fourth = _mm512_subs_epu8(
      before3, _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m512i must_continue =
      _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(-128));
  state.error =
      _mm512_or_si512(state.error, _mm512_xor_si512(must_continue, faults));
  state.incomplete = _mm512_subs_epu8(input, state.max_complete);
  state.previous = input;
}

[[KAVREL_AVX512]] inline unsigned LineEndsOf512(__m512i input) {
  const __mmask64 ends = _mm512_cmpeq_epi8_mask(input, _mm512_set1_epi8('\n')) |
                         _mm512_cmpeq_epi8_mask(input, _mm512_set1_epi8('\r'));
  return static_cast<unsigned>(__builtin_popcountll(ends));
}

template <Utf8Check kUtf8>
[[KAVREL_AVX512]] LineEndsAndUtf8 ScanAvx512(std::string_view text) {
  Utf8Blocks512 state;
  state.first_high = Table512(kFirstHigh);
  state.first_low = Table512(kFirstLow);
  state.second_high = Table512(kSecondHigh);
  state.max_complete = _mm512_loadu_si512(kMaxComplete64);
  state.error = _mm512_setzero_si512();
  state.previous = _mm512_setzero_si512();
  state.incomplete = _mm512_setzero_si512();
  std::uint64_t line_ends = 0;
  __mmask64 zeros = 0;
  __mmask64 colons = 0;
  const char* data = text.data();
  std::size_t at = 0;
  for (; at + 64 <= text.size(); at += 64) {
    const __m512i input = Load512(data + at);
    line_ends += LineEndsOf512(input);
    zeros |= _mm512_cmpeq_epi8_mask(input, _mm512_setzero_si512());
    colons |= _mm512_cmpeq_epi8_mask(input, _mm512_set1_epi8(':'));
    if constexpr (kUtf8 == Utf8Check::kChecked) CheckUtf8Block512(input, state);
  }
  bool zero = zeros != 0;
  bool colon = colons != 0;
  if (at < text.size()) {
    zero = zero || std::memchr(data + at, 0, text.size() - at) != nullptr;
    colon = colon || std::memchr(data + at, ':', text.size() - at) != nullptr;
    // The rest, followed by zeros: ASCII, which ends any sequence left open.
    alignas(64) char last[64] = {};
    std::memcpy(last, data + at, text.size() - at);
    const __m512i input = Load512(last);
    line_ends += LineEndsOf512(input);
    if constexpr (kUtf8 == Utf8Check::kChecked) CheckUtf8Block512(input, state);
  }
  const __m512i error = _mm512_or_si512(state.error, state.incomplete);
  return {line_ends, _mm512_test_epi8_mask(error, error) == 0, zero, colon};
}

// FindAvx2's steps, 64 bytes at a time.
[[KAVREL_AVX512]] std::size_t FindAvx512(std::string_view text,
                                         std::string_view value,
                                         std::vector<std::uint32_t>& offsets) {
  const std::size_t k = value.size();
  const char* data = text.data();
  const __m512i tab = _mm512_set1_epi8('\t');
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i last = _mm512_set1_epi8(value.back());
  std::size_t start = 0;
  for (; start + k + 1 + 64 <= text.size(); start += 64) {
    const __m512i after = Load512(data + start + k + 1);
    const __mmask64 hits =
        _mm512_cmpeq_epi8_mask(Load512(data + start), tab) &
        _mm512_cmpeq_epi8_mask(Load512(data + start + k), last) &
        (_mm512_cmpeq_epi8_mask(after, tab) |
         _mm512_cmpeq_epi8_mask(after, lf) | _mm512_cmpeq_epi8_mask(after, cr));
    for (std::uint64_t mask = hits; mask != 0; mask &= mask - 1) {
      const std::size_t at = start + 1 + std::size_t(__builtin_ctzll(mask));
      if (std::memcmp(data + at, value.data(), k - 1) == 0) {
        offsets.push_back(static_cast<std::uint32_t>(at));
      }
    }
  }
  return start + 1;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef KAVREL_AVX512

#endif  // KAVREL_BYTE_SCAN_AVX2

}  // namespace

std::vector<ScanStep> ScanStepsHere() {
  std::vector<ScanStep> steps;
#if KAVREL_BYTE_SCAN_AVX2
  if (HasAvx512()) steps.push_back(ScanStep::k64);
  if (HasAvx2()) steps.push_back(ScanStep::k32);
#endif
  steps.push_back(ScanStep::k1);
  return steps;
}

ScanStep WidestScanStep() {
  static const ScanStep widest = ScanStepsHere().front();
  return widest;
}

LineEndsAndUtf8 ScanLineEndsAndUtf8(std::string_view text, Utf8Check utf8,
                                    ScanStep step) {
  const bool checked = utf8 == Utf8Check::kChecked;
#if KAVREL_BYTE_SCAN_AVX2
  if (step == ScanStep::k64) {
    return checked ? ScanAvx512<Utf8Check::kChecked>(text)
                   : ScanAvx512<Utf8Check::kNotChecked>(text);
  }
  if (step == ScanStep::k32) {
    return checked ? ScanAvx2<Utf8Check::kChecked>(text)
                   : ScanAvx2<Utf8Check::kNotChecked>(text);
  }
#endif
  return ScanOneByOne(text, utf8);
}

void FindFieldValues(std::string_view text, std::string_view value,
                     std::vector<std::uint32_t>& offsets, ScanStep step) {
  std::size_t from = 0;
#if KAVREL_BYTE_SCAN_AVX2
  if (step == ScanStep::k64) from = FindAvx512(text, value, offsets);
  if (step == ScanStep::k32) from = FindAvx2(text, value, offsets);
#endif
  FindOneByOne(text, value, from, offsets);
}

}  // namespace kavrel

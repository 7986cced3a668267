/*
 * Scans a text once for the end of its first line, a line feed or a carriage return, and notes
 * where the tabs and non-ASCII bytes before it lie. Bytes are turned into bit masks in blocks of
 * 64, by SSE2 while whole blocks remain and one by one after that. NoteBlock turns the masks into
 * offsets and must get the blocks in ascending order, since it appends tabs and keeps the first
 * non-ASCII offset it meets.
 */
#include "range_index/records/line_fields.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavrel {
namespace {

// Notes the bytes of a block of up to 64 bytes at `offset`: tabs, and
// non-ASCII bytes, as masks of the bytes before the line end.
[[gnu::always_inline]] inline void NoteBlock(std::uint64_t tabs,
                                             std::uint64_t non_ascii,
                                             std::size_t offset,
                                             LineFields& fields) {
  while (tabs != 0 && fields.tabs < LineFields::kMaxTabs) {
    fields.tab[fields.tabs++] =
        static_cast<std::uint32_t>(offset + std::size_t(__builtin_ctzll(tabs)));
    // Clears the lowest set bit: mask 10100 at offset 64 gives tabs 66 and 68.
    tabs &= tabs - 1;
  }
  // The bit counts below are undefined for zero. Bits 3 and 10 at offset 128 give first 131 and
  // last 138.
  if (non_ascii != 0) {
    const std::size_t first = offset + std::size_t(__builtin_ctzll(non_ascii));
    const std::size_t last =
        offset + 63 - std::size_t(__builtin_clzll(non_ascii));
    if (fields.first_non_ascii == SIZE_MAX) fields.first_non_ascii = first;
    fields.last_non_ascii = last;
  }
}

}  // namespace

// Returns false when no line end lies within `max_length` bytes; `fields.end` is then left unset.
bool FindLineFields(std::string_view text, std::size_t max_length,
                    LineFields& fields) {
  const char* const data = text.data();
  const std::size_t size = std::min(text.size(), max_length);
  fields.tabs = 0;
  fields.first_non_ascii = SIZE_MAX;
  std::size_t offset = 0;
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; offset + 64 <= size; offset += 64) {
    std::uint64_t tabs = 0;
    std::uint64_t ends = 0;
    std::uint64_t non_ascii = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i chunk = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(data + offset + 16 * part));
      const int shift = 16 * part;
      tabs |=
          std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab))))
          << shift;
      ends |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_or_si128(
                  _mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)))))
              << shift;
      non_ascii |= std::uint64_t(unsigned(_mm_movemask_epi8(chunk))) << shift;
    }
    if (ends != 0) {
      const auto at = std::size_t(__builtin_ctzll(ends));
      // Keeps the bits below the line end: at 5 gives 11111, at 0 gives none, so the next line's
      // bytes are not noted.
      const std::uint64_t before = (std::uint64_t{1} << at) - 1;
      NoteBlock(tabs & before, non_ascii & before, offset, fields);
      fields.end = offset + at;
      if (fields.first_non_ascii == SIZE_MAX) {
        // A line of ASCII alone has both offsets at its end.
        fields.first_non_ascii = fields.last_non_ascii = fields.end;
      }
      return true;
    }
    NoteBlock(tabs, non_ascii, offset, fields);
  }
#endif
  for (; offset < size; offset += 64) {
    std::uint64_t tabs = 0;
    std::uint64_t non_ascii = 0;
    const std::size_t block_end = std::min(size, offset + 64);
    for (std::size_t i = offset; i < block_end; ++i) {
      const auto byte = static_cast<unsigned char>(data[i]);
      if (byte == '\n' || byte == '\r') {
        // The masks hold only bytes before `i`, so they need no trimming here.
        NoteBlock(tabs, non_ascii, offset, fields);
        fields.end = i;
        if (fields.first_non_ascii == SIZE_MAX) {
          fields.first_non_ascii = fields.last_non_ascii = fields.end;
        }
        return true;
      }
      const std::uint64_t bit = std::uint64_t{1} << (i - offset);
      if (byte == '\t') tabs |= bit;
      if (byte >= 0x80) non_ascii |= bit;
    }
    NoteBlock(tabs, non_ascii, offset, fields);
  }
  return false;
}

}  // namespace kavrel

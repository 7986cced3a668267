// The passes over a database text's bytes that a pick of a few places makes
// in place of parsing every line: counting the line ends while checking
// that the text is well-formed UTF-8, and finding where a field holds a
// given value. On x86-64 processors with AVX-512BW they read 64 bytes a
// step, with AVX2 32; elsewhere they give the same answers byte by byte.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kavrel {

struct LineEndsAndUtf8 {
  std::uint64_t line_ends = 0;  // CR and LF bytes
  // Whether the bytes are well-formed UTF-8 as Utf8Validator takes it (a
  // sequence left unfinished at the end is not); true where not checked.
  bool utf8 = true;
  bool zero = false;   // whether a byte is 0
  bool colon = false;  // whether a byte is ':', which every IPv6 range has
};

// Whether a scan checks the bytes' UTF-8, which a caller that reads the
// same fields in any code page does without.
enum class Utf8Check { kChecked, kNotChecked };

// How many bytes the scans read a step: 64 with AVX-512BW, 32 with AVX2, or
// one by one; each gives the same answers.
enum class ScanStep { k64, k32, k1 };

// The steps this processor can take, the widest first.
std::vector<ScanStep> ScanStepsHere();
// The first of ScanStepsHere().
ScanStep WidestScanStep();

// Counts the CR and LF bytes of `text`, checks the whole of it as one run
// of UTF-8 where asked, and looks for a zero byte and a colon. `step` must
// be one of ScanStepsHere().
LineEndsAndUtf8 ScanLineEndsAndUtf8(std::string_view text,
                                    Utf8Check utf8 = Utf8Check::kChecked,
                                    ScanStep step = WidestScanStep());

// Appends to `offsets`, ascending, the offset in `text` of every field whose
// bytes are `value` and that follows a tab: a tab just before the offset,
// `value` from it on, and after it a tab, a CR, an LF or the text's end.
// `value` must not be empty; `text` must be shorter than 4 GiB; `step`
// must be one of ScanStepsHere().
void FindFieldValues(std::string_view text, std::string_view value,
                     std::vector<std::uint32_t>& offsets,
                     ScanStep step = WidestScanStep());

}  // namespace kavrel

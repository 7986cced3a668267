// The code page of a database file. The file's bytes are kept as read; they
// are decoded only where characters are needed: for collation and display.
// A file whose whole text is well-formed UTF-8 is UTF-8; any other file is
// taken as windows-1251, the Russian single-byte code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

enum class CodePage { kWindows1251, kUtf8 };

// Checks text for well-formed UTF-8 (Unicode's definition: no overlong forms,
// no surrogates, nothing above U+10FFFF) as it arrives in pieces; a sequence
// may be split between two pieces.
class Utf8Validator {
 public:
  // Reads the next piece of the text.
  void Feed(std::string_view piece);
  // Ends a run of text that the next piece does not continue (a field
  // before its separator): a sequence left unfinished makes it ill-formed.
  void EndRun() {
    if (pending_ != 0) valid_ = false;
  }
  // Takes the text as ill-formed, as a part of it checked apart was.
  void Reject() { valid_ = false; }
  // True when everything fed so far is well-formed and no sequence is left
  // unfinished.
  bool IsValid() const { return valid_ && pending_ == 0; }

 private:
  bool valid_ = true;
  int pending_ = 0;          // continuation bytes still expected
  std::uint8_t low_ = 0x80;  // bounds of the next continuation byte
  std::uint8_t high_ = 0xBF;
};

// The code page of a whole text: kUtf8 when it is well-formed UTF-8.
CodePage DetectCodePage(std::string_view text);

// Decodes bytes in `code_page` to UTF-16, windows-1251 as ICU's converter
// maps it (every byte to one character). For kUtf8 the bytes must be
// well-formed UTF-8, as every piece of a file detected as UTF-8 that starts and
// ends at an ASCII separator is.
std::u16string DecodeToUtf16(std::string_view bytes, CodePage code_page);

// The same into `out`, which has room for bytes.size() code units (a text
// never decodes to more); returns how many it wrote.
std::size_t DecodeToUtf16(std::string_view bytes, CodePage code_page,
                          char16_t* out);

// The character that `byte` decodes to in windows-1251.
char16_t DecodeWindows1251(unsigned char byte);

// Decodes bytes in `code_page` to UTF-8, under the same rules.
std::string DecodeToUtf8(std::string_view bytes, CodePage code_page);

// The bytes in `code_page` of `utf8`, well-formed UTF-8 text: those that
// DecodeToUtf8 decodes to it. nullopt when a character has no byte in
// windows-1251.
std::optional<std::string> EncodeFromUtf8(std::string_view utf8,
                                          CodePage code_page);

}  // namespace kavrel

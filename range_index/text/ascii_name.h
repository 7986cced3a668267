// Names for files and firewall sets made from a place's name: Cyrillic
// transliterated to Latin letters by the BGN/PCGN system, as Russian place
// names are written in English ("Москва" gives "moskva").
#pragma once

#include <string>
#include <string_view>

namespace kavrel {

// `utf8` as a name that any file system and firewall takes: transliterated
// (ICU's Russian-Latin/BGN, then to ASCII), in lower case, each run of
// blanks as one "_", and every character but a-z, 0-9, "_", "." and "-"
// left out. May be empty (a name of symbols only).
std::string AsciiName(std::string_view utf8);

// `utf8` for readers of English: itself when every letter in it is Latin
// ("São Paulo"); otherwise transliterated to Latin letters (Russian by
// BGN/PCGN, "Нижний Новгород" giving "Nizhniy Novgorod", other scripts by
// ICU's Any-Latin) and folded to ASCII, case, blanks and punctuation kept.
std::string LatinName(std::string_view utf8);

}  // namespace kavrel

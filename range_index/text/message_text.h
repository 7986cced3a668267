// Texts from a file or from input, quoted in the messages the user sees:
// short, readable and safe to print on a terminal whatever they hold.
#pragma once

#include <string>
#include <string_view>

#include "range_index/text/code_page.h"

namespace kavrel {

// A quoted text shows at most this many characters: a line of millions of
// characters would make the message unreadable, and slow to show.
inline constexpr std::size_t kMaxQuotedCharacters = 100;

// `text`, in `code_page`, between two `quote` characters, for a message in
// UTF-8: cut after its first kMaxQuotedCharacters characters with "…" when
// it is longer; control characters (below U+0020, and U+007F), and bytes
// that are not UTF-8 in a UTF-8 text, shown as \xNN, so that a terminal
// never receives them raw.
std::string QuoteForMessage(std::string_view text, CodePage code_page,
                            char quote = '\'');

}  // namespace kavrel

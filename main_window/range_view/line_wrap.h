// Breaking a line into the rows of a box of a given width, one line at a
// time, so that only the lines in sight are ever measured.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringView>
#include <array>
#include <vector>

namespace kavrel {

// The advance of each character in one font, kept for the characters met.
class CharWidths {
 public:
  explicit CharWidths(const QFont& font);

  // The advance of `c` alone. For the half of a surrogate pair, the pair's
  // advance is given to its first half and nothing to its second.
  qreal Of(QChar c) const {
    const char16_t code = c.unicode();
    return code < ascii_.size() ? ascii_[code] : OfOther(c);
  }
  // The advance of `text` laid out as a whole, as a row of it is drawn.
  qreal Of(QStringView text) const;

 private:
  qreal OfOther(QChar c) const;

  QFontMetricsF metrics_;
  std::array<qreal, 128> ascii_{};
  mutable QHash<char16_t, qreal> others_;
};

// Whether a row may end after `c`.
inline bool BreaksAfter(QChar c) {
  return c == u' ' || c == u'-' || c == u'\t';
}

// The most characters a row holds. Characters that take no room (combining
// marks, zero-width spaces) would otherwise fill a row without end; no row
// of real text in a box of a few hundred pixels comes near it.
inline constexpr qsizetype kMostCharactersInARow = 256;

// The columns at which the rows of a line start in a box `width` wide: 0
// first, then ascending. The line has `size` characters, and at(i) gives
// character i, asked for in order but for a look back and ahead of a row or
// so. A row takes as many characters as fit, at least one, and never ends
// inside a surrogate pair. A row that would cut a word ends instead after
// the last space or '-' in it when the word after that fits in a row of its
// own, so that "1.2.3.4-5.6.7.8" breaks after its '-' rather than inside
// an address.
template <typename CharAt>
std::vector<int> WrapLine(qsizetype size, CharAt at, const CharWidths& widths,
                          qreal width) {
  // Whether the word from `begin` (up to the next place to break, or the
  // end) fits in a row.
  const auto word_fits = [&](qsizetype begin) {
    qreal used = 0;
    for (qsizetype i = begin; i < size; ++i) {
      used += widths.Of(at(i));
      if (used > width || i - begin >= kMostCharactersInARow) return false;
      if (BreaksAfter(at(i))) break;
    }
    return true;
  };
  std::vector<int> starts{0};
  qsizetype start = 0;
  qreal used = 0;
  for (qsizetype i = 0; i < size; ++i) {
    // The second half of a surrogate pair adds nothing, so that a pair
    // always stays in one row.
    const QChar c = at(i);
    const qreal advance = widths.Of(c);
    if ((used + advance <= width && i - start < kMostCharactersInARow) ||
        i == start || c.isLowSurrogate()) {
      used += advance;
      continue;
    }
    // Character i starts a new row: after the last space or '-' of this
    // row when the word after it fits in a row, else right here.
    qsizetype next = i;
    for (qsizetype h = i - 1; h >= start; --h) {
      if (BreaksAfter(at(h))) {
        if (h + 1 < i && word_fits(h + 1)) next = h + 1;
        break;
      }
    }
    starts.push_back(static_cast<int>(next));
    start = next;
    used = 0;
    for (qsizetype j = next; j <= i; ++j) used += widths.Of(at(j));
  }
  return starts;
}

// The same for a line held whole.
inline std::vector<int> WrapLine(QStringView line, const CharWidths& widths,
                                 qreal width) {
  return WrapLine(
      line.size(), [line](qsizetype i) { return line[i]; }, widths, width);
}

}  // namespace kavrel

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
  qreal Of(QChar c) const;
  // The advance of `text` laid out as a whole, as a row of it is drawn.
  qreal Of(QStringView text) const;

 private:
  QFontMetricsF metrics_;
  std::array<qreal, 128> ascii_{};
  mutable QHash<char16_t, qreal> others_;
};

// The columns at which the rows of `line` start in a box `width` wide: 0
// first, then ascending. A row takes as many characters as fit, at least
// one, and never ends inside a surrogate pair. A row that would cut a word
// ends instead after the last space or '-' in it when the word after that
// fits in a row of its own, so that "1.2.3.4-5.6.7.8" breaks after its
// '-' rather than inside an address.
std::vector<int> WrapLine(QStringView line, const CharWidths& widths,
                          qreal width);

}  // namespace kavrel

#include "main_window/range_view/line_wrap.h"

namespace kavrel {
namespace {

bool BreaksAfter(QChar c) { return c == u' ' || c == u'-' || c == u'\t'; }

// Whether the word of `line` that starts at `begin` (up to the next place
// to break, or the end) fits in `width`.
bool WordFits(QStringView line, qsizetype begin, const CharWidths& widths,
              qreal width) {
  qreal used = 0;
  for (qsizetype i = begin; i < line.size(); ++i) {
    used += widths.Of(line[i]);
    if (used > width) return false;
    if (BreaksAfter(line[i])) break;
  }
  return true;
}

}  // namespace

CharWidths::CharWidths(const QFont& font) : metrics_(font) {
  for (char16_t c = 0; c < ascii_.size(); ++c) {
    ascii_[c] = metrics_.horizontalAdvance(QChar(c));
  }
}

qreal CharWidths::Of(QChar c) const {
  const char16_t code = c.unicode();
  if (code < ascii_.size()) return ascii_[code];
  if (c.isLowSurrogate()) return 0;
  const auto found = others_.constFind(code);
  if (found != others_.constEnd()) return *found;
  const qreal advance = metrics_.horizontalAdvance(QString(c));
  others_.insert(code, advance);
  return advance;
}

qreal CharWidths::Of(QStringView text) const {
  return metrics_.horizontalAdvance(text.toString());
}

std::vector<int> WrapLine(QStringView line, const CharWidths& widths,
                          qreal width) {
  std::vector<int> starts{0};
  qsizetype start = 0;
  qreal used = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    // The second half of a surrogate pair adds nothing, so that a pair
    // always stays in one row.
    const qreal advance = widths.Of(line[i]);
    if (used + advance <= width || i == start) {
      used += advance;
      continue;
    }
    // Character i starts a new row: after the last space or '-' of this
    // row when the word after it fits in a row, else right here.
    qsizetype next = i;
    for (qsizetype h = i - 1; h >= start; --h) {
      if (BreaksAfter(line[h])) {
        if (h + 1 < i && WordFits(line, h + 1, widths, width)) next = h + 1;
        break;
      }
    }
    starts.push_back(static_cast<int>(next));
    start = next;
    used = 0;
    for (qsizetype j = next; j <= i; ++j) used += widths.Of(line[j]);
  }
  return starts;
}

}  // namespace kavrel

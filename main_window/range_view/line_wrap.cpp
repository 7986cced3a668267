/*
 * Measures character advances, ASCII ones up front into an array and others at first use into a
 * hash, so that repeated characters skip the font metrics.
 */
#include "main_window/range_view/line_wrap.h"

namespace kavrel {

CharWidths::CharWidths(const QFont& font) : metrics_(font) {
  for (char16_t c = 0; c < ascii_.size(); ++c) {
    ascii_[c] = metrics_.horizontalAdvance(QChar(c));
  }
}

qreal CharWidths::OfOther(QChar c) const {
  const char16_t code = c.unicode();
  if (c.isLowSurrogate()) return 0;
  const auto found = others_.constFind(code);
  if (found != others_.constEnd()) return *found;
  const qreal advance = metrics_.horizontalAdvance(QString(c));
  others_.insert(code, advance);
  return advance;
}

// Shaping and kerning can make this differ from the summed single advances.
qreal CharWidths::Of(QStringView text) const {
  return metrics_.horizontalAdvance(text.toString());
}

}  // namespace kavrel

// RangeMemo's drawing: the rows in sight, the selection, the caret, what an
// input method composes, and the placeholder of an empty box.
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include "main_window/range_view/range_memo.h"

namespace kavrel {

void RangeMemo::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  // Text being composed is not in the model yet, so it is checked as well, or it would be painted
  // over the placeholder.
  if (model_.IsEmpty() && preedit_.isEmpty() && !placeholderText().isEmpty()) {
    PaintPlaceholder(painter);
  }
  qreal y = TopY();
  for (RowPosition row = top_; y < viewport()->height();
       row = layout_.Step(row, 1), y += LineHeight()) {
    PaintRow(painter, row, y);
    // Ends the loop when the text is shorter than the viewport, where the height alone would let
    // it go on past the last row.
    if (row == layout_.LastRow()) break;
  }
  const QRectF caret = CaretRect();
  // With no caret rectangle there is no place for the composed text either, so both are skipped.
  if (caret.isEmpty()) return;
  const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  if (!preedit_.isEmpty()) {
    // Drawn over the text after the caret, underlined, until it is
    // committed.
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    const QRectF over(
        caret.topLeft(),
        QSizeF(QFontMetricsF(underlined).horizontalAdvance(preedit_),
               LineHeight()));
    // Covers the row's own text first, or it would show through the composed text. The caret is
    // not drawn while something is composed.
    painter.fillRect(over, palette().brush(group, QPalette::Base));
    painter.setPen(palette().color(group, QPalette::Text));
    painter.drawText(QPointF(caret.left(), caret.top() + ascent_), preedit_);
    return;
  }
  if (caret_shown_ && hasFocus()) {
    painter.fillRect(caret, palette().color(group, QPalette::Text));
  }
}

void RangeMemo::PaintRow(QPainter& painter, RowPosition row, qreal y) const {
  const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  const QPalette& colours = palette();
  const auto [begin, end] = layout_.ColumnsOf(row);
  const QString shown = layout_.Slice(row.line, begin, end - begin);
  const QPointF baseline(Margin(), y + ascent_);
  const QRectF whole(0, y, viewport()->width(), LineHeight());
  // Cuts the selection down to this row: columns 5 to 30 of a line leave 20 to 30 on a row
  // covering 20 to 40. When the two do not meet, the start is not before the end and the row is
  // drawn plainly.
  const TextPosition selected_from =
      std::max(model_.SelectionStart(), TextPosition{row.line, begin});
  const TextPosition selected_to =
      std::min(model_.SelectionEnd(), TextPosition{row.line, end});
  if (!(selected_from < selected_to)) {
    painter.setPen(colours.color(group, QPalette::Text));
    painter.drawText(baseline, shown);
    return;
  }
  const QRectF selected(
      QPointF(Margin() + layout_.X(row, selected_from.column), y),
      QPointF(Margin() + layout_.X(row, selected_to.column), y + LineHeight()));
  painter.fillRect(selected, colours.brush(group, QPalette::Highlight));
  painter.save();
  // The full row is drawn twice from the same baseline, each time clipped to one colour's area.
  // Drawing separate pieces of text instead could shift glyphs where kerning or ligatures cross
  // the edge of the selection.
  painter.setClipRect(selected);
  painter.setPen(colours.color(group, QPalette::HighlightedText));
  painter.drawText(baseline, shown);
  painter.restore();
  QPainterPath outside;
  outside.addRect(whole);
  QPainterPath inside;
  inside.addRect(selected);
  painter.save();
  // The rest of the row, which may be two areas, one on each side of the selection.
  painter.setClipPath(outside.subtracted(inside));
  painter.setPen(colours.color(group, QPalette::Text));
  painter.drawText(baseline, shown);
  painter.restore();
}

void RangeMemo::PaintPlaceholder(QPainter& painter) const {
  painter.save();
  painter.setPen(palette().placeholderText().color());
  const QRectF room = QRectF(viewport()->rect())
                          .adjusted(Margin(), Margin(), -Margin(), -Margin());
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WordWrap);
  painter.drawText(room, placeholderText(), option);
  painter.restore();
}

void RangeMemo::RestartBlink() {
  // Starts with the caret shown, so it is visible right after a restart instead of waiting for the
  // next blink.
  caret_shown_ = true;
  const int period = QApplication::cursorFlashTime();
  // The flash time covers a whole cycle, shown and hidden, so the timer runs at half of it: 1000
  // ms gives a change every 500. At zero or below blinking is off, and the caret stays shown.
  if (hasFocus() && period > 0) {
    blink_timer_.start(period / 2, this);
  } else {
    blink_timer_.stop();
  }
}

}  // namespace kavrel

/*
 * Answers a screen reader's questions about a RangeMemo by turning offsets into model positions
 * and back. Install registers Create with Qt, which then builds one of these objects when a
 * RangeMemo is asked about. Queries read the memo's TextModel, while changes of caret and
 * selection go through the memo's Select. The before and after queries are built on textAtOffset,
 * which finds the unit around an offset, so its -1 results for a bad offset carry through to them.
 * No text is kept here, so answers follow the model as it is at the time of the call.
 */
#include "main_window/range_view/range_memo_accessible.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "main_window/range_view/range_memo.h"

namespace kavrel {
namespace {

QAccessibleInterface* Create(const QString& key, QObject* object) {
  // Qt may ask about an object under the names of its base classes too, so the key has to match
  // before the cast is tried. A null result lets Qt go on to other factories.
  if (key == QLatin1String(RangeMemo::staticMetaObject.className())) {
    if (auto* memo = qobject_cast<RangeMemo*>(object)) {
      return new RangeMemoAccessible(memo);
    }
  }
  return nullptr;
}

}  // namespace

RangeMemoAccessible::RangeMemoAccessible(RangeMemo* memo)
    : QAccessibleWidget(memo, QAccessible::EditableText) {}

void RangeMemoAccessible::Install() {
  // The initialiser of a static local runs once, so repeated calls register the factory a single
  // time.
  static const bool installed = [] {
    QAccessible::installFactory(&Create);
    return true;
  }();
  (void)installed;
}

RangeMemo* RangeMemoAccessible::memo() const {
  return static_cast<RangeMemo*>(widget());
}

QAccessible::State RangeMemoAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = !memo()->isReadOnly();
  state.readOnly = memo()->isReadOnly();
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

QString RangeMemoAccessible::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Value) return memo()->toPlainText();
  return QAccessibleWidget::text(kind);
}

void* RangeMemoAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) {
    // The cast is needed because the text interface is the second base: its address differs from
    // that of `this`, and a void pointer would lose the adjustment.
    return static_cast<QAccessibleTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

void RangeMemoAccessible::selection(int index, int* start, int* end) const {
  *start = *end = 0;
  if (index != 0 || selectionCount() == 0) return;
  const TextModel& model = memo()->Model();
  const int anchor = model.OffsetOf(model.Anchor());
  // The caret may stand before the anchor after a backward selection: anchor 9 and caret 4 are
  // reported as 4 to 9.
  const int caret = model.OffsetOf(model.Caret());
  *start = std::min(anchor, caret);
  *end = std::max(anchor, caret);
}

int RangeMemoAccessible::selectionCount() const {
  return memo()->Model().HasSelection() ? 1 : 0;
}

void RangeMemoAccessible::addSelection(int start, int end) {
  // The model holds one selection, so adding one replaces what was selected.
  setSelection(0, start, end);
}

void RangeMemoAccessible::removeSelection(int index) {
  if (index != 0) return;
  const TextPosition caret = memo()->CaretPosition();
  memo()->Select(caret, caret);
}

void RangeMemoAccessible::setSelection(int index, int start, int end) {
  if (index != 0) return;
  const TextModel& model = memo()->Model();
  memo()->Select(model.PositionOfOffset(start), model.PositionOfOffset(end));
}

int RangeMemoAccessible::cursorPosition() const {
  return memo()->Model().OffsetOf(memo()->Model().Caret());
}

void RangeMemoAccessible::setCursorPosition(int position) {
  const TextPosition caret = memo()->Model().PositionOfOffset(position);
  memo()->Select(caret, caret);
}

QString RangeMemoAccessible::text(int start, int end) const {
  const TextModel& model = memo()->Model();
  const int count = model.CharacterCount();
  start = std::clamp(start, 0, count);
  // The lower bound is the clamped start, so a reversed range comes out empty rather than
  // negative. With 10 characters, (-5, 40) becomes 0 to 10 and (7, 3) becomes 7 to 7.
  end = std::clamp(end, start, count);
  return model.Between(model.PositionOfOffset(start),
                       model.PositionOfOffset(end));
}

int RangeMemoAccessible::characterCount() const {
  return memo()->Model().CharacterCount();
}

QString RangeMemoAccessible::textAtOffset(int offset,
                                          QAccessible::TextBoundaryType type,
                                          int* start, int* end) const {
  *start = *end = -1;
  const int count = characterCount();
  // An offset equal to the count is valid: it is where the caret stands after the last character.
  if (offset < 0 || offset > count) return {};
  if (type == QAccessible::NoBoundary) {
    *start = 0;
    *end = count;
    return text(0, count);
  }
  // Every other unit lies within a line: a character, a word, a sentence,
  // or the line itself.
  const TextModel& model = memo()->Model();
  const TextPosition position = model.PositionOfOffset(offset);
  const int line_start = model.OffsetOf({position.line, 0});
  // Runs to the start of the next line, so the line break counts as part of the line: for "ab"
  // followed by another line this is "ab\n".
  const QString line = text(line_start, model.OffsetOf({position.line + 1, 0}));
  if (type == QAccessible::LineBoundary ||
      type == QAccessible::ParagraphBoundary) {
    *start = line_start;
    *end = line_start + static_cast<int>(line.size());
    return line;
  }
  const QTextBoundaryFinder::BoundaryType boundary =
      type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
      : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                          : QTextBoundaryFinder::Sentence;
  QTextBoundaryFinder finder(boundary, line);
  finder.setPosition(position.column);
  const int column = position.column;
  // A column on a boundary already starts its unit. Otherwise the finder steps back, which moves
  // it, so it is put back on the column before looking ahead. For words in "ab cd", column 1 gives
  // 0 and 2, hence "ab".
  const int before = finder.isAtBoundary()
                         ? column
                         : static_cast<int>(finder.toPreviousBoundary());
  finder.setPosition(column);
  int after = static_cast<int>(finder.toNextBoundary());
  // The finder answers -1 when no boundary follows, as at the end of the line.
  if (after < 0) after = static_cast<int>(line.size());
  *start = line_start + std::max(before, 0);
  *end = line_start + after;
  return line.mid(std::max(before, 0), after - std::max(before, 0));
}

QString RangeMemoAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType type, int* start,
    int* end) const {
  int at_start = 0;
  int at_end = 0;
  textAtOffset(offset, type, &at_start, &at_end);
  // Covers both a failed lookup (-1) and a unit that starts the text (0), which has nothing before
  // it.
  if (at_start <= 0) {
    *start = *end = -1;
    return {};
  }
  // The offset just before this unit lies in the previous one: a unit starting at 3 leads to the
  // unit around 2.
  return textAtOffset(at_start - 1, type, start, end);
}

QString RangeMemoAccessible::textAfterOffset(int offset,
                                             QAccessible::TextBoundaryType type,
                                             int* start, int* end) const {
  int at_start = 0;
  int at_end = 0;
  textAtOffset(offset, type, &at_start, &at_end);
  if (at_end < 0 || at_end >= characterCount()) {
    *start = *end = -1;
    return {};
  }
  // The end is exclusive, so it is also the first offset of the next unit.
  return textAtOffset(at_end, type, start, end);
}

QRect RangeMemoAccessible::characterRect(int offset) const {
  const QRect rect =
      memo()->CharacterRect(memo()->Model().PositionOfOffset(offset));
  if (rect.isEmpty()) return {};
  return QRect(memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int RangeMemoAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint inside = memo()->viewport()->mapFromGlobal(point);
  // The viewport check comes first so that a point outside it is reported as no character, not as
  // a nearby one.
  if (!memo()->viewport()->rect().contains(inside)) return -1;
  return memo()->Model().OffsetOf(memo()->PositionAtPoint(inside));
}

void RangeMemoAccessible::scrollToSubstring(int start, int end) {
  memo()->ScrollToShow(memo()->Model().PositionOfOffset(start),
                       memo()->Model().PositionOfOffset(end));
}

// Reports the whole text as one run without attributes, whatever the offset.
QString RangeMemoAccessible::attributes(int offset, int* start,
                                        int* end) const {
  *start = 0;
  *end = characterCount();
  (void)offset;
  return {};
}

}  // namespace kavrel

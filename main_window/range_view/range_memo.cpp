#include "main_window/range_view/range_memo.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "main_window/range_view/lazy_text_mime.h"
#include "main_window/range_view/range_memo_accessible.h"

namespace kavrel {
namespace {

// More lines than this go into the view, whatever their length.
constexpr int kDocumentLines = 512;
// How often a drag past the edge scrolls, in milliseconds.
constexpr int kDragScrollInterval = 50;

// An address ends at a space or at the '-' between a range's two ends.
bool EndsWord(QChar c) { return c.isSpace() || c == u'-'; }

// The columns [begin, end) of the word at `column` of a line of `size`
// characters, char_at(i) being character i: the run without spaces and '-'
// that holds the character after `column`, or else the one before it; a
// lone separator when neither is in a word.
template <typename CharAt>
std::pair<int, int> WordAround(int size, CharAt char_at, int column) {
  if (size == 0) return {0, 0};
  int at = std::clamp(column, 0, size - 1);
  if (EndsWord(char_at(at)) && at > 0 && !EndsWord(char_at(at - 1)) &&
      column == at) {
    --at;
  }
  if (EndsWord(char_at(at))) return {at, at + 1};
  int begin = at;
  int end = at + 1;
  while (begin > 0 && !EndsWord(char_at(begin - 1))) --begin;
  while (end < size && !EndsWord(char_at(end))) ++end;
  return {begin, end};
}

// The object of QPlainTextEdit that its standard menu's actions act on.
QObject* TextControlOf(QPlainTextEdit* edit) {
  for (QObject* child : edit->children()) {
    if (child->inherits("QWidgetTextControl")) return child;
  }
  return nullptr;
}

}  // namespace

RangeMemo::RangeMemo(QWidget* parent) : QPlainTextEdit(parent) {
  RangeMemoAccessible::Install();
  // Text set into the document through QPlainTextEdit ends the view.
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (source_ != nullptr && !loading_) StopShowingLines();
  });
  Relayout();
}

RangeMemo::~RangeMemo() { ReleaseClipboardData(); }

void RangeMemo::ShowLines(std::unique_ptr<LineSource> source) {
  StopShowingLines();
  // A short text goes into the document too, so that the document reads
  // as the box shows it.
  qsizetype size = 0;
  if (source->Count() <= kDocumentLines) {
    for (int line = 0; line < source->Count() && size <= kDocumentLimit;
         ++line) {
      size += source->Length(line) + 1;
    }
  }
  mirrored_ = source->Count() <= kDocumentLines && size <= kDocumentLimit;
  loading_ = true;
  QPlainTextEdit::setPlainText(mirrored_ ? source->Joined() : QString());
  loading_ = false;
  source_ = std::move(source);
  layout_.Reset(source_.get());
  anchor_ = caret_ = {};
  caret_at_row_end_ = false;
  goal_x_ = -1;
  top_ = {};
  selecting_ = false;
  Relayout();
  SyncScrollBars();
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, QString(), QString());
    QAccessible::updateAccessibility(&event);
  }
}

void RangeMemo::StopShowingLines() {
  ReleaseClipboardData();
  source_.reset();
  line_offsets_.clear();
  mirrored_ = false;
  layout_.Reset(nullptr);
  selecting_ = false;
  scroll_timer_.stop();
  viewport()->update();
}

void RangeMemo::ReleaseClipboardData() {
  if (source_ == nullptr) return;
  for (LazyTextMime* data : {copied_.data(), offered_.data()}) {
    if (data != nullptr) data->Materialize();
  }
}

QString RangeMemo::toPlainText() const {
  return source_ != nullptr ? source_->Joined() : QPlainTextEdit::toPlainText();
}

void RangeMemo::setPlainText(const QString& text) {
  StopShowingLines();
  QPlainTextEdit::setPlainText(text);
}

void RangeMemo::clear() {
  StopShowingLines();
  QPlainTextEdit::clear();
}

void RangeMemo::BeginEditing() {
  if (source_ == nullptr) return;
  if (!mirrored_) {
    loading_ = true;
    QPlainTextEdit::setPlainText(source_->Joined());
    loading_ = false;
  }
  const int anchor = DocumentOffsetOf(anchor_);
  const int caret = DocumentOffsetOf(caret_);
  const RowPosition top = top_;
  StopShowingLines();
  QTextCursor cursor(document());
  cursor.setPosition(anchor);
  cursor.setPosition(caret, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  // The editor's scroll bar counts the rows of the blocks it has laid out.
  verticalScrollBar()->setValue(
      document()->findBlockByNumber(top.line).firstLineNumber() + top.row);
}

int RangeMemo::DocumentOffsetOf(TextPosition position) const {
  const QTextBlock block = document()->findBlockByNumber(position.line);
  if (!block.isValid()) return document()->characterCount() - 1;
  return block.position() + std::clamp(position.column, 0, block.length() - 1);
}

void RangeMemo::SyncDocumentSelection() {
  if (!mirrored_) return;
  QTextCursor cursor(document());
  cursor.setPosition(DocumentOffsetOf(anchor_));
  cursor.setPosition(DocumentOffsetOf(caret_), QTextCursor::KeepAnchor);
  // The editor scrolls to its cursor; the view keeps its own place.
  syncing_scroll_bars_ = true;
  setTextCursor(cursor);
  syncing_scroll_bars_ = false;
  SyncScrollBars();
}

// Positions and selection.

TextPosition RangeMemo::EndPosition() const {
  return {layout_.LineCount() - 1, 0};
}

TextPosition RangeMemo::CaretPosition() const {
  if (source_ != nullptr) return caret_;
  const QTextCursor cursor = textCursor();
  return {cursor.blockNumber(), cursor.positionInBlock()};
}

TextPosition RangeMemo::AnchorPosition() const {
  if (source_ != nullptr) return anchor_;
  const QTextCursor cursor = textCursor();
  const QTextBlock block = document()->findBlock(cursor.anchor());
  return {block.blockNumber(), cursor.anchor() - block.position()};
}

void RangeMemo::Select(TextPosition anchor, TextPosition caret) {
  if (source_ == nullptr) {
    QTextCursor cursor(document());
    cursor.setPosition(DocumentOffsetOf(anchor));
    cursor.setPosition(DocumentOffsetOf(caret), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    return;
  }
  const auto clamp = [this](TextPosition position) {
    position.line = std::clamp(position.line, 0, layout_.LineCount() - 1);
    position.column =
        std::clamp(position.column, 0, layout_.Length(position.line));
    return position;
  };
  anchor_ = clamp(anchor);
  MoveCaret(clamp(caret), true);
}

void RangeMemo::SelectLine(int line) {
  const int length = source_ != nullptr
                         ? layout_.Length(line)
                         : document()->findBlockByNumber(line).length() - 1;
  Select({line, 0}, {line, length});
}

QString RangeMemo::SelectedText() const {
  if (source_ == nullptr) return textCursor().selection().toPlainText();
  return TextBetween(std::min(anchor_, caret_), std::max(anchor_, caret_));
}

QString RangeMemo::TextBetween(TextPosition from, TextPosition to) const {
  if (from.line == to.line) {
    return layout_.Slice(from.line, from.column, to.column - from.column);
  }
  // Many lines are cut from the whole text, built in one pass.
  if (to.line - from.line > kDocumentLines) {
    const QString all = source_->Joined();
    if (from == TextPosition{} && to == EndPosition()) return all;
    const int begin = OffsetOf(from);
    return all.mid(begin, OffsetOf(to) - begin);
  }
  QString text = layout_.Slice(from.line, from.column,
                               layout_.Length(from.line) - from.column);
  for (int line = from.line + 1; line < to.line; ++line) {
    text += u'\n';
    text += layout_.Text(line);
  }
  text += u'\n';
  text += layout_.Slice(to.line, 0, to.column);
  return text;
}

void RangeMemo::MoveCaret(TextPosition caret, bool select, bool at_row_end) {
  caret_ = caret;
  if (!select) anchor_ = caret;
  caret_at_row_end_ = at_row_end;
  SyncDocumentSelection();
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
  NotifyCaretMoved();
}

void RangeMemo::NotifyCaretMoved() {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent moved(this, OffsetOf(caret_));
  QAccessible::updateAccessibility(&moved);
  const int anchor = OffsetOf(anchor_);
  const int caret = OffsetOf(caret_);
  QAccessibleTextSelectionEvent selected(this, std::min(anchor, caret),
                                         std::max(anchor, caret));
  selected.setCursorPosition(caret);
  QAccessible::updateAccessibility(&selected);
}

// Offsets.

int RangeMemo::CharacterCount() const {
  if (source_ == nullptr) return document()->characterCount() - 1;
  return OffsetOf(EndPosition());
}

int RangeMemo::OffsetOf(TextPosition position) const {
  if (source_ == nullptr) return DocumentOffsetOf(position);
  if (line_offsets_.empty()) {
    line_offsets_.reserve(static_cast<std::size_t>(layout_.LineCount()));
    qsizetype offset = 0;
    for (int line = 0; line < layout_.LineCount(); ++line) {
      line_offsets_.push_back(offset);
      offset += layout_.Length(line) + 1;
    }
  }
  const int line = std::clamp(position.line, 0, layout_.LineCount() - 1);
  if (line < position.line) return static_cast<int>(line_offsets_.back());
  return static_cast<int>(line_offsets_[static_cast<std::size_t>(line)] +
                          std::clamp(position.column, 0, layout_.Length(line)));
}

TextPosition RangeMemo::PositionOfOffset(int offset) const {
  offset = std::clamp(offset, 0, CharacterCount());
  if (source_ == nullptr) {
    const QTextBlock block = document()->findBlock(offset);
    return {block.blockNumber(), offset - block.position()};
  }
  const int line =
      static_cast<int>(
          std::upper_bound(line_offsets_.begin(), line_offsets_.end(), offset) -
          line_offsets_.begin()) -
      1;
  return {line, static_cast<int>(
                    offset - line_offsets_[static_cast<std::size_t>(line)])};
}

QString RangeMemo::TextBetweenOffsets(int start, int end) const {
  const int count = CharacterCount();
  start = std::clamp(start, 0, count);
  end = std::clamp(end, start, count);
  if (source_ != nullptr) {
    return TextBetween(PositionOfOffset(start), PositionOfOffset(end));
  }
  QTextCursor cursor(document());
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  return cursor.selection().toPlainText();
}

QRect RangeMemo::CharacterRect(TextPosition position) const {
  if (source_ == nullptr) {
    QTextCursor cursor(document());
    cursor.setPosition(DocumentOffsetOf(position));
    QRect rect = cursorRect(cursor);
    cursor.movePosition(QTextCursor::NextCharacter);
    rect.setRight(std::max(rect.right(), cursorRect(cursor).left()));
    return rect.intersected(viewport()->rect());
  }
  const RowPosition row = layout_.RowOf(position);
  qreal y = TopY();
  for (RowPosition at = top_; y < viewport()->height();
       at = layout_.Step(at, 1), y += LineHeight()) {
    if (at == row) {
      const qreal left = document()->documentMargin();
      const int end =
          std::min(position.column + 1, layout_.ColumnsOf(row).second);
      return QRectF(QPointF(left + layout_.X(row, position.column), y),
                    QPointF(left + layout_.X(row, end) + 1, y + LineHeight()))
          .toAlignedRect()
          .intersected(viewport()->rect());
    }
    if (at == layout_.LastRow() || row < at) break;
  }
  return {};
}

TextPosition RangeMemo::PositionAtPoint(QPoint point) const {
  if (source_ == nullptr) {
    const QTextCursor cursor = cursorForPosition(point);
    return {cursor.blockNumber(), cursor.positionInBlock()};
  }
  bool at_row_end = false;
  return PositionAt(point, &at_row_end);
}

void RangeMemo::ScrollToShow(TextPosition from, TextPosition to) {
  if (source_ == nullptr) {
    const QTextBlock block = document()->findBlockByNumber(from.line);
    if (block.isValid() && LineRect(from.line).isEmpty()) {
      verticalScrollBar()->setValue(block.firstLineNumber());
    }
    return;
  }
  (void)to;
  const RowPosition row = layout_.RowOf(from);
  if (CharacterRect(from).isEmpty()) ScrollTo(row);
}

void RangeMemo::SelectWordAt(TextPosition position) {
  std::pair<int, int> word;
  if (source_ != nullptr) {
    word = WordAround(
        layout_.Length(position.line),
        [&](int column) { return layout_.At(position.line, column); },
        position.column);
  } else {
    const QString text = document()->findBlockByNumber(position.line).text();
    word = WordAround(
        static_cast<int>(text.size()), [&](int column) { return text[column]; },
        position.column);
  }
  const auto [begin, end] = word;
  Select({position.line, begin}, {position.line, end});
}

// Geometry.

qreal RangeMemo::TopY() const {
  return top_ == RowPosition{} ? document()->documentMargin() : 0;
}

int RangeMemo::RowsInSight() const {
  return std::max(1, static_cast<int>(viewport()->height() / LineHeight()));
}

RowPosition RangeMemo::LastTop() const {
  const RowPosition top = layout_.Step(layout_.LastRow(), -(RowsInSight() - 1));
  // The first row stands below the document's margin.
  if (top.line == 0 && top.row <= 1) {
    const int rows = static_cast<int>(
        (viewport()->height() - document()->documentMargin()) / LineHeight());
    if (layout_.Step({}, rows - 1) >= layout_.LastRow()) return {};
  }
  return top;
}

void RangeMemo::Relayout() {
  QTextLayout probe(QStringLiteral("0"), font());
  probe.beginLayout();
  QTextLine line = probe.createLine();
  line.setLeadingIncluded(true);
  line.setLineWidth(1e6);
  probe.endLayout();
  line_height_ = std::max<qreal>(1, line.height());
  ascent_ = line.ascent();
  layout_.SetWidth(font(),
                   viewport()->width() - 2 * document()->documentMargin());
}

void RangeMemo::SyncScrollBars() {
  syncing_scroll_bars_ = true;
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, LastTop().line);
  bar->setPageStep(
      std::max(1, layout_.Step(top_, RowsInSight()).line - top_.line));
  bar->setSingleStep(1);
  bar->setValue(top_.line);
  horizontalScrollBar()->setRange(0, 0);
  syncing_scroll_bars_ = false;
}

void RangeMemo::ScrollTo(RowPosition top) {
  top_ = std::clamp(top, RowPosition{}, LastTop());
  SyncScrollBars();
  viewport()->update();
}

void RangeMemo::EnsureCaretVisible() {
  const RowPosition row = layout_.RowOf(caret_, caret_at_row_end_);
  if (row < top_) {
    ScrollTo(row);
    return;
  }
  const int rows = std::max(
      1, static_cast<int>((viewport()->height() - TopY()) / LineHeight()));
  if (layout_.Step(top_, rows - 1) >= row) return;
  ScrollTo(layout_.Step(row, -(RowsInSight() - 1)));
}

TextPosition RangeMemo::PositionAt(QPointF point, bool* at_row_end) const {
  const qreal below_top = point.y() - TopY();
  const int rows = below_top < 0
                       ? 0
                       : std::min(static_cast<int>(below_top / LineHeight()),
                                  RowsInSight() + 1);
  const RowPosition row = layout_.Step(top_, rows);
  const int column =
      layout_.ColumnAt(row, point.x() - document()->documentMargin());
  *at_row_end = row.row + 1 < layout_.RowCount(row.line) &&
                column == layout_.ColumnsOf(row).second;
  return {row.line, column};
}

QRect RangeMemo::LineRect(int line) const {
  if (source_ == nullptr) {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid() || !block.isVisible()) return {};
    return blockBoundingGeometry(block)
        .translated(contentOffset())
        .toAlignedRect()
        .intersected(viewport()->rect());
  }
  QRectF rect;
  qreal y = TopY();
  for (RowPosition row = top_; y < viewport()->height();
       row = layout_.Step(row, 1), y += LineHeight()) {
    if (row.line == line) {
      rect |= QRectF(0, y, viewport()->width(), LineHeight());
    }
    if (row.line > line || row == layout_.LastRow()) break;
  }
  return rect.toAlignedRect().intersected(viewport()->rect());
}

// Painting.

void RangeMemo::paintEvent(QPaintEvent* event) {
  if (source_ == nullptr) {
    QPlainTextEdit::paintEvent(event);
    return;
  }
  QPainter painter(viewport());
  const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                     : isActiveWindow() ? QPalette::Active
                                                        : QPalette::Inactive;
  const QPalette& colours = palette();
  const qreal left = document()->documentMargin();
  const TextPosition from = std::min(anchor_, caret_);
  const TextPosition to = std::max(anchor_, caret_);
  const RowPosition caret_row = layout_.RowOf(caret_, caret_at_row_end_);
  const bool draw_caret = caret_shown_ && hasFocus();
  qreal y = TopY();
  for (RowPosition row = top_; y < viewport()->height();
       row = layout_.Step(row, 1), y += LineHeight()) {
    const auto [begin, end] = layout_.ColumnsOf(row);
    const QString shown = layout_.Slice(row.line, begin, end - begin);
    const QPointF baseline(left, y + ascent_);
    const QRectF whole(0, y, viewport()->width(), LineHeight());
    const TextPosition row_begin{row.line, begin};
    const TextPosition row_end{row.line, end};
    const TextPosition selected_from = std::max(from, row_begin);
    const TextPosition selected_to = std::min(to, row_end);
    if (selected_from < selected_to) {
      const QRectF selected(
          QPointF(left + layout_.X(row, selected_from.column), y),
          QPointF(left + layout_.X(row, selected_to.column), y + LineHeight()));
      painter.fillRect(selected, colours.brush(group, QPalette::Highlight));
      painter.save();
      painter.setClipRect(selected);
      painter.setPen(colours.color(group, QPalette::HighlightedText));
      painter.drawText(baseline, shown);
      painter.restore();
      QPainterPath outside;
      outside.addRect(whole);
      QPainterPath inside;
      inside.addRect(selected);
      painter.save();
      painter.setClipPath(outside.subtracted(inside));
      painter.setPen(colours.color(group, QPalette::Text));
      painter.drawText(baseline, shown);
      painter.restore();
    } else {
      painter.setPen(colours.color(group, QPalette::Text));
      painter.drawText(baseline, shown);
    }
    if (draw_caret && row == caret_row) {
      painter.fillRect(QRectF(left + layout_.X(row, caret_.column), y,
                              cursorWidth(), LineHeight()),
                       colours.color(group, QPalette::Text));
    }
    if (row == layout_.LastRow()) break;
  }
}

void RangeMemo::RestartBlink() {
  caret_shown_ = true;
  const int period = QApplication::cursorFlashTime();
  if (hasFocus() && period > 0) {
    blink_timer_.start(period / 2, this);
  } else {
    blink_timer_.stop();
  }
}

// Events that QPlainTextEdit also handles: it lays out its (empty) document
// and sets the scroll bars for it; the view then sets them back.

void RangeMemo::resizeEvent(QResizeEvent* event) {
  const RowPosition top = top_;
  syncing_scroll_bars_ = true;
  QPlainTextEdit::resizeEvent(event);
  syncing_scroll_bars_ = false;
  Relayout();
  if (source_ != nullptr) ScrollTo(top);
}

void RangeMemo::showEvent(QShowEvent* event) {
  syncing_scroll_bars_ = true;
  QPlainTextEdit::showEvent(event);
  syncing_scroll_bars_ = false;
  if (source_ != nullptr) SyncScrollBars();
}

void RangeMemo::changeEvent(QEvent* event) {
  syncing_scroll_bars_ = true;
  QPlainTextEdit::changeEvent(event);
  syncing_scroll_bars_ = false;
  if (event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange) {
    Relayout();
    if (source_ != nullptr) ScrollTo(top_);
  }
}

void RangeMemo::scrollContentsBy(int dx, int dy) {
  if (source_ == nullptr) {
    QPlainTextEdit::scrollContentsBy(dx, dy);
    return;
  }
  if (syncing_scroll_bars_) return;
  top_ = {verticalScrollBar()->value(), 0};
  viewport()->update();
}

// Keys.

bool RangeMemo::IsEdit(QKeyEvent* event) {
  for (QKeySequence::StandardKey edit :
       {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Delete,
        QKeySequence::Backspace, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator}) {
    if (event->matches(edit)) return true;
  }
  if (event->key() == Qt::Key_Backspace) return true;
  const QString text = event->text();
  return !text.isEmpty() &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
         (text.front().isPrint() || text.front() == u'\t');
}

void RangeMemo::keyPressEvent(QKeyEvent* event) {
  if (source_ == nullptr) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    anchor_ = {};
    caret_ = EndPosition();
    caret_at_row_end_ = false;
    SyncDocumentSelection();
    OfferSelection();
    NotifyCaretMoved();
    viewport()->update();
  } else if (event->matches(QKeySequence::Copy) ||
             (event->key() == Qt::Key_Insert &&
              event->modifiers() == Qt::ControlModifier)) {
    Copy();
  } else if (MoveByKey(event)) {
    if (anchor_ != caret_) OfferSelection();
  } else if (IsEdit(event)) {
    BeginEditing();
    QPlainTextEdit::keyPressEvent(event);
    return;
  } else if (event->matches(QKeySequence::Undo) ||
             event->matches(QKeySequence::Redo)) {
    // Nothing is edited yet.
  } else {
    event->ignore();
    return;
  }
  event->accept();
}

bool RangeMemo::MoveByKey(QKeyEvent* event) {
  const auto matches = [event](QKeySequence::StandardKey move,
                               QKeySequence::StandardKey select) {
    if (event->matches(move)) return 1;
    if (event->matches(select)) return 2;
    return 0;
  };
  const auto text = [this](int column) {
    return layout_.At(caret_.line, column);
  };
  const int length = layout_.Length(caret_.line);
  const int last_line = layout_.LineCount() - 1;
  const RowPosition row = layout_.RowOf(caret_, caret_at_row_end_);
  const auto vertical = [&](int rows) {
    if (goal_x_ < 0) goal_x_ = layout_.X(row, caret_.column);
    const RowPosition target = layout_.Step(row, rows);
    const int column = layout_.ColumnAt(target, goal_x_);
    const bool at_row_end = target.row + 1 < layout_.RowCount(target.line) &&
                            column == layout_.ColumnsOf(target).second;
    return std::pair{TextPosition{target.line, column}, at_row_end};
  };
  const auto word_chars = [](QChar c) { return c.isLetterOrNumber(); };

  int how = 0;
  TextPosition target = caret_;
  bool at_row_end = false;
  bool keep_goal = false;
  if ((how = matches(QKeySequence::MoveToNextChar,
                     QKeySequence::SelectNextChar))) {
    if (caret_.column < length) {
      target.column += text(caret_.column).isHighSurrogate() ? 2 : 1;
    } else if (caret_.line < last_line) {
      target = {caret_.line + 1, 0};
    }
  } else if ((how = matches(QKeySequence::MoveToPreviousChar,
                            QKeySequence::SelectPreviousChar))) {
    if (caret_.column > 0) {
      target.column -=
          caret_.column > 1 && text(caret_.column - 1).isLowSurrogate() ? 2 : 1;
    } else if (caret_.line > 0) {
      target = {caret_.line - 1, layout_.Length(caret_.line - 1)};
    }
  } else if ((how = matches(QKeySequence::MoveToNextWord,
                            QKeySequence::SelectNextWord))) {
    if (caret_.column >= length) {
      if (caret_.line < last_line) target = {caret_.line + 1, 0};
    } else {
      int column = caret_.column;
      while (column < length && word_chars(text(column))) ++column;
      while (column < length && !word_chars(text(column))) ++column;
      target.column = column;
    }
  } else if ((how = matches(QKeySequence::MoveToPreviousWord,
                            QKeySequence::SelectPreviousWord))) {
    if (caret_.column == 0) {
      if (caret_.line > 0) {
        target = {caret_.line - 1, layout_.Length(caret_.line - 1)};
      }
    } else {
      int column = caret_.column;
      while (column > 0 && !word_chars(text(column - 1))) --column;
      while (column > 0 && word_chars(text(column - 1))) --column;
      target.column = column;
    }
  } else if ((how = matches(QKeySequence::MoveToNextLine,
                            QKeySequence::SelectNextLine))) {
    std::tie(target, at_row_end) = vertical(1);
    keep_goal = true;
  } else if ((how = matches(QKeySequence::MoveToPreviousLine,
                            QKeySequence::SelectPreviousLine))) {
    std::tie(target, at_row_end) = vertical(-1);
    keep_goal = true;
  } else if ((how = matches(QKeySequence::MoveToNextPage,
                            QKeySequence::SelectNextPage))) {
    std::tie(target, at_row_end) = vertical(RowsInSight());
    ScrollTo(layout_.Step(top_, RowsInSight()));
    keep_goal = true;
  } else if ((how = matches(QKeySequence::MoveToPreviousPage,
                            QKeySequence::SelectPreviousPage))) {
    std::tie(target, at_row_end) = vertical(-RowsInSight());
    ScrollTo(layout_.Step(top_, -RowsInSight()));
    keep_goal = true;
  } else if ((how = matches(QKeySequence::MoveToStartOfLine,
                            QKeySequence::SelectStartOfLine))) {
    target.column = layout_.ColumnsOf(row).first;
  } else if ((how = matches(QKeySequence::MoveToEndOfLine,
                            QKeySequence::SelectEndOfLine))) {
    target.column = layout_.ColumnsOf(row).second;
    at_row_end = row.row + 1 < layout_.RowCount(row.line);
  } else if ((how = matches(QKeySequence::MoveToStartOfBlock,
                            QKeySequence::SelectStartOfBlock))) {
    target.column = 0;
  } else if ((how = matches(QKeySequence::MoveToEndOfBlock,
                            QKeySequence::SelectEndOfBlock))) {
    target.column = length;
  } else if ((how = matches(QKeySequence::MoveToStartOfDocument,
                            QKeySequence::SelectStartOfDocument))) {
    target = {};
  } else if ((how = matches(QKeySequence::MoveToEndOfDocument,
                            QKeySequence::SelectEndOfDocument))) {
    target = EndPosition();
  }
  if (how == 0) return false;
  if (!keep_goal) goal_x_ = -1;
  MoveCaret(target, how == 2, at_row_end);
  return true;
}

void RangeMemo::inputMethodEvent(QInputMethodEvent* event) {
  if (source_ != nullptr &&
      (!event->commitString().isEmpty() || !event->preeditString().isEmpty())) {
    BeginEditing();
  }
  QPlainTextEdit::inputMethodEvent(event);
}

// The clipboard.

void RangeMemo::Copy() {
  if (anchor_ == caret_) return;
  const TextPosition from = std::min(anchor_, caret_);
  const TextPosition to = std::max(anchor_, caret_);
  auto* data =
      new LazyTextMime([this, from, to] { return TextBetween(from, to); });
  copied_ = data;
  QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void RangeMemo::OfferSelection() {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard->supportsSelection()) return;
  if (AnchorPosition() == CaretPosition()) return;
  LazyTextMime* data = nullptr;
  if (source_ != nullptr) {
    const TextPosition from = std::min(anchor_, caret_);
    const TextPosition to = std::max(anchor_, caret_);
    data = new LazyTextMime([this, from, to] { return TextBetween(from, to); });
  } else {
    data = new LazyTextMime([text = SelectedText()] { return text; });
  }
  offered_ = data;
  clipboard->setMimeData(data, QClipboard::Selection);
}

QMenu* RangeMemo::createStandardContextMenu() {
  QMenu* menu = QPlainTextEdit::createStandardContextMenu();
  if (source_ == nullptr) return menu;
  QObject* control = TextControlOf(this);
  const bool selected = anchor_ != caret_;
  const auto redirect = [&](QAction* action, bool enabled, auto act) {
    if (control != nullptr)
      QObject::disconnect(action, nullptr, control, nullptr);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, act);
  };
  for (QAction* action : menu->actions()) {
    const QString name = action->objectName();
    if (name == u"edit-undo" || name == u"edit-redo") {
      redirect(action, false, [] {});
    } else if (name == u"edit-cut") {
      redirect(action, selected, [this] {
        BeginEditing();
        cut();
      });
    } else if (name == u"edit-copy") {
      redirect(action, selected, [this] { Copy(); });
    } else if (name == u"edit-paste") {
      redirect(action, action->isEnabled(), [this] {
        BeginEditing();
        paste();
      });
    } else if (name == u"edit-delete") {
      redirect(action, selected, [this] {
        BeginEditing();
        textCursor().removeSelectedText();
      });
    } else if (name == u"select-all") {
      redirect(action, true, [this] {
        Select({}, EndPosition());
        OfferSelection();
      });
    }
  }
  return menu;
}

// The mouse.

void RangeMemo::StartTripleClickWait(QPoint at) {
  triple_click_point_ = at;
  triple_click_timer_.start(QApplication::doubleClickInterval(), this);
}

bool RangeMemo::IsTripleClick(const QMouseEvent* event) const {
  return event->button() == Qt::LeftButton && triple_click_timer_.isActive() &&
         (event->position().toPoint() - triple_click_point_).manhattanLength() <
             QApplication::startDragDistance();
}

void RangeMemo::mousePressEvent(QMouseEvent* event) {
  if (IsTripleClick(event)) {
    triple_click_timer_.stop();
    bool at_row_end = false;
    const int line =
        source_ != nullptr
            ? PositionAt(event->position(), &at_row_end).line
            : cursorForPosition(event->position().toPoint()).blockNumber();
    SelectLine(line);
    OfferSelection();
    event->accept();
    return;
  }
  if (source_ == nullptr) {
    QPlainTextEdit::mousePressEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    bool at_row_end = false;
    const TextPosition position = PositionAt(event->position(), &at_row_end);
    goal_x_ = -1;
    drag_point_ = event->position().toPoint();
    // A press in the selection may start dragging it away.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (!shift && std::min(anchor_, caret_) <= position &&
        position < std::max(anchor_, caret_)) {
      drag_pending_ = true;
      event->accept();
      return;
    }
    selecting_ = true;
    MoveCaret(position, shift, at_row_end);
  } else if (event->button() == Qt::MiddleButton &&
             QApplication::clipboard()->supportsSelection()) {
    // A middle click pastes the primary selection there.
    BeginEditing();
    QPlainTextEdit::mousePressEvent(event);
  }
  event->accept();
}

void RangeMemo::mouseMoveEvent(QMouseEvent* event) {
  if (source_ == nullptr) {
    QPlainTextEdit::mouseMoveEvent(event);
    return;
  }
  if (drag_pending_ && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - drag_point_).manhattanLength() >=
          QApplication::startDragDistance()) {
    drag_pending_ = false;
    DragSelection();
    return;
  }
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  drag_point_ = event->position().toPoint();
  if (drag_point_.y() >= 0 && drag_point_.y() < viewport()->height()) {
    scroll_timer_.stop();
  } else if (!scroll_timer_.isActive()) {
    scroll_timer_.start(kDragScrollInterval, this);
  }
  bool at_row_end = false;
  const QPointF inside(drag_point_.x(), std::clamp(drag_point_.y(), 0,
                                                   viewport()->height() - 1));
  MoveCaret(PositionAt(inside, &at_row_end), true, at_row_end);
}

void RangeMemo::mouseReleaseEvent(QMouseEvent* event) {
  if (source_ == nullptr) {
    QPlainTextEdit::mouseReleaseEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton && drag_pending_) {
    // A click in the selection, without a drag, puts the caret there.
    drag_pending_ = false;
    bool at_row_end = false;
    MoveCaret(PositionAt(event->position(), &at_row_end), false, at_row_end);
  }
  if (event->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    scroll_timer_.stop();
    OfferSelection();
    viewport()->update();
  }
  event->accept();
}

void RangeMemo::DragSelection() {
  auto* data = new QMimeData;
  data->setText(SelectedText());
  // From the viewport, as the editor's own drags are: a drop back into
  // the box then moves the text rather than copying it.
  auto* drag = new QDrag(viewport());
  drag->setMimeData(data);
  const Qt::DropAction action =
      drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // Moved elsewhere: the text leaves this box, an edit like any other. A
  // move within the box was made by the editor that the drop started.
  if (action == Qt::MoveAction && drag->target() != viewport()) {
    BeginEditing();
    textCursor().removeSelectedText();
  }
}

void RangeMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    if (source_ == nullptr) QPlainTextEdit::mouseDoubleClickEvent(event);
    return;
  }
  bool at_row_end = false;
  const QTextCursor cursor = cursorForPosition(event->position().toPoint());
  const TextPosition at =
      source_ != nullptr
          ? PositionAt(event->position(), &at_row_end)
          : TextPosition{cursor.blockNumber(), cursor.positionInBlock()};
  selecting_ = false;
  SelectWordAt(at);
  StartTripleClickWait(event->position().toPoint());
  OfferSelection();
  event->accept();
}

void RangeMemo::wheelEvent(QWheelEvent* event) {
  if (source_ == nullptr || (event->modifiers() & Qt::ControlModifier)) {
    QPlainTextEdit::wheelEvent(event);
    return;
  }
  wheel_rest_ += event->angleDelta().y();
  const int steps = wheel_rest_ / QWheelEvent::DefaultDeltasPerStep;
  wheel_rest_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) {
    ScrollTo(layout_.Step(top_, -steps * QApplication::wheelScrollLines()));
  }
  event->accept();
}

void RangeMemo::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blink_timer_.timerId()) {
    caret_shown_ = !caret_shown_;
    viewport()->update();
  } else if (event->timerId() == scroll_timer_.timerId()) {
    if (!selecting_) {
      scroll_timer_.stop();
      return;
    }
    const int height = viewport()->height();
    const int past =
        drag_point_.y() < 0 ? drag_point_.y() : drag_point_.y() - height + 1;
    const int rows = std::clamp(
        past / static_cast<int>(LineHeight()) + (past < 0 ? -1 : 1), -10, 10);
    ScrollTo(layout_.Step(top_, rows));
    bool at_row_end = false;
    const QPointF edge(drag_point_.x(), past < 0 ? 0 : height - 1);
    caret_ = PositionAt(edge, &at_row_end);
    caret_at_row_end_ = at_row_end;
    SyncDocumentSelection();
    viewport()->update();
  } else if (event->timerId() == triple_click_timer_.timerId()) {
    triple_click_timer_.stop();
  } else {
    QPlainTextEdit::timerEvent(event);
  }
}

void RangeMemo::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  if (source_ != nullptr) {
    RestartBlink();
    viewport()->update();
  }
}

void RangeMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  blink_timer_.stop();
  if (source_ != nullptr) viewport()->update();
}

// Drops of text edit the text.

void RangeMemo::dragEnterEvent(QDragEnterEvent* event) {
  if (source_ != nullptr && event->mimeData()->hasText()) {
    event->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragEnterEvent(event);
}

void RangeMemo::dragMoveEvent(QDragMoveEvent* event) {
  if (source_ != nullptr && event->mimeData()->hasText()) {
    event->acceptProposedAction();
    return;
  }
  QPlainTextEdit::dragMoveEvent(event);
}

void RangeMemo::dropEvent(QDropEvent* event) {
  if (source_ != nullptr && event->mimeData()->hasText()) {
    BeginEditing();
    QDragEnterEvent enter(event->position().toPoint(), event->possibleActions(),
                          event->mimeData(), event->buttons(),
                          event->modifiers());
    QPlainTextEdit::dragEnterEvent(&enter);
  }
  QPlainTextEdit::dropEvent(event);
}

}  // namespace kavrel

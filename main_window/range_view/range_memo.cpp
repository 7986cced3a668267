// RangeMemo's text, selection and geometry: the model and the document,
// edits and undo, where rows stand and scrolling.
#include "main_window/range_view/range_memo.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <utility>

#include "main_window/range_view/lazy_text_mime.h"
#include "main_window/range_view/range_memo_accessible.h"

namespace kavrel {
namespace {

// An address ends at a space or at the '-' between a range's two ends.
bool EndsWord(QChar c) { return c.isSpace() || c == u'-'; }

// The columns [begin, end) of the word at `column` of `text`: the run
// without spaces and '-' that holds the character after `column`, or else
// the one before it; a lone separator when neither is in a word.
std::pair<int, int> WordAround(const QString& text, int column) {
  const int size = static_cast<int>(text.size());
  if (size == 0) return {0, 0};
  int at = std::clamp(column, 0, size - 1);
  if (EndsWord(text[at]) && at > 0 && !EndsWord(text[at - 1]) && column == at) {
    --at;
  }
  if (EndsWord(text[at])) return {at, at + 1};
  int begin = at;
  int end = at + 1;
  while (begin > 0 && !EndsWord(text[begin - 1])) --begin;
  while (end < size && !EndsWord(text[end])) ++end;
  return {begin, end};
}

// A word is looked for this far around a place of a long line.
constexpr int kWordReach = 4096;

}  // namespace

RangeMemo::RangeMemo(QWidget* parent) : QPlainTextEdit(parent) {
  RangeMemoAccessible::Install();
  // The box keeps its own undo steps; the document only mirrors the text.
  document()->setUndoRedoEnabled(false);
  // Text set into the document from outside becomes the box's text.
  connect(document(), &QTextDocument::contentsChanged, this, [this] {
    if (loading_) return;
    ReleaseClipboardData();
    model_.Reset(document()->toPlainText());
    mirrored_ = true;
    TextReplaced();
  });
  Relayout();
}

RangeMemo::~RangeMemo() { ReleaseClipboardData(); }

void RangeMemo::ShowLines(std::unique_ptr<LineSource> source) {
  // A copy of the lines shown before keeps their source, which reads what
  // it reads as long as the records live: it is built when pasted.
  model_.Reset(std::move(source));
  SyncDocument();
  TextReplaced();
}

void RangeMemo::setPlainText(const QString& text) {
  ReleaseClipboardData();
  model_.Reset(text);
  SyncDocument();
  TextReplaced();
}

void RangeMemo::clear() { setPlainText(QString()); }

void RangeMemo::TextReplaced() {
  layout_.Reset();
  caret_at_row_end_ = false;
  goal_x_ = -1;
  top_ = {};
  selecting_ = false;
  scroll_timer_.stop();
  preedit_.clear();
  SyncDocumentSelection();
  SyncScrollBars();
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, QString(), QString());
    QAccessible::updateAccessibility(&event);
  }
}

void RangeMemo::ReleaseClipboardData() {
  for (LazyTextMime* data : {copied_.data(), offered_.data()}) {
    if (data != nullptr) data->Materialize();
  }
  copied_.clear();
  offered_.clear();
}

// Edits.

void RangeMemo::Edit(TextPosition from, TextPosition to, const QString& text,
                     TextModel::EditKind kind) {
  if (isReadOnly()) return;
  ShowChange(model_.Replace(from, to, text, kind));
}

void RangeMemo::EditSelection(const QString& text, TextModel::EditKind kind) {
  Edit(model_.Anchor(), model_.Caret(), text, kind);
}

void RangeMemo::Undo() {
  if (isReadOnly() || !model_.CanUndo()) return;
  ShowChange(model_.Undo());
}

void RangeMemo::Redo() {
  if (isReadOnly() || !model_.CanRedo()) return;
  ShowChange(model_.Redo());
}

void RangeMemo::ShowChange(const LinesChange& change) {
  layout_.LinesChanged(change);
  caret_at_row_end_ = false;
  goal_x_ = -1;
  // The top row may have gone with the lines it stood in.
  top_ = std::min(top_, layout_.LastRow());
  top_.row = std::min(top_.row, layout_.RowCount(top_.line) - 1);
  SyncDocument();
  SyncDocumentSelection();
  SyncScrollBars();
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, QString(), QString());
    QAccessible::updateAccessibility(&event);
  }
  NotifyCaretMoved();
  // The document tells of its own change.
  if (!mirrored_) emit textChanged();
}

// The document.

void RangeMemo::SyncDocument() {
  const bool short_text = model_.LineCount() <= kDocumentLines + 1 &&
                          model_.CharacterCount() <= kDocumentLimit;
  if (!short_text && !mirrored_) return;
  loading_ = true;
  syncing_scroll_bars_ = true;
  QPlainTextEdit::setPlainText(short_text ? model_.Text() : QString());
  syncing_scroll_bars_ = false;
  loading_ = false;
  mirrored_ = short_text;
}

int RangeMemo::DocumentOffsetOf(TextPosition position) const {
  const QTextBlock block = document()->findBlockByNumber(position.line);
  if (!block.isValid()) return document()->characterCount() - 1;
  return block.position() + std::clamp(position.column, 0, block.length() - 1);
}

void RangeMemo::SyncDocumentSelection() {
  if (!mirrored_) return;
  QTextCursor cursor(document());
  cursor.setPosition(DocumentOffsetOf(model_.Anchor()));
  cursor.setPosition(DocumentOffsetOf(model_.Caret()), QTextCursor::KeepAnchor);
  // The editor scrolls to its cursor; the box keeps its own place.
  syncing_scroll_bars_ = true;
  setTextCursor(cursor);
  syncing_scroll_bars_ = false;
  SyncScrollBars();
}

// The caret and the selection.

void RangeMemo::Select(TextPosition anchor, TextPosition caret) {
  model_.Select(anchor, caret);
  MoveCaret(model_.Caret(), true);
}

void RangeMemo::SelectLine(int line) {
  const TextPosition start = model_.Clamped({line, 0});
  Select(start, {start.line, model_.Length(start.line)});
}

void RangeMemo::MoveCaret(TextPosition caret, bool select, bool at_row_end) {
  model_.MoveCaret(caret, select);
  caret_at_row_end_ = at_row_end;
  preedit_.clear();
  SyncDocumentSelection();
  EnsureCaretVisible();
  RestartBlink();
  viewport()->update();
  NotifyCaretMoved();
}

void RangeMemo::NotifyCaretMoved() {
  if (!QAccessible::isActive()) return;
  const int caret = model_.OffsetOf(model_.Caret());
  QAccessibleTextCursorEvent moved(this, caret);
  QAccessible::updateAccessibility(&moved);
  const int anchor = model_.OffsetOf(model_.Anchor());
  QAccessibleTextSelectionEvent selected(this, std::min(anchor, caret),
                                         std::max(anchor, caret));
  selected.setCursorPosition(caret);
  QAccessible::updateAccessibility(&selected);
}

void RangeMemo::SelectWordAt(TextPosition position) {
  // Within reach of the place, so that a line of millions of characters
  // is not read whole.
  const int from = std::max(0, position.column - kWordReach);
  const int to =
      std::min(model_.Length(position.line), position.column + kWordReach);
  const QString text = model_.Slice(position.line, from, to - from);
  const auto [begin, end] = WordAround(text, position.column - from);
  Select({position.line, from + begin}, {position.line, from + end});
}

// Geometry.

qreal RangeMemo::Margin() const { return document()->documentMargin(); }

qreal RangeMemo::TopY() const { return top_ == RowPosition{} ? Margin() : 0; }

int RangeMemo::RowsInSight() const {
  return std::max(1, static_cast<int>(viewport()->height() / LineHeight()));
}

RowPosition RangeMemo::LastTop() const {
  const RowPosition top = layout_.Step(layout_.LastRow(), -(RowsInSight() - 1));
  // The first row stands below the document's margin.
  if (top.line == 0 && top.row <= 1) {
    const int rows =
        static_cast<int>((viewport()->height() - Margin()) / LineHeight());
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
  layout_.SetWidth(font(), viewport()->width() - 2 * Margin());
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
  const RowPosition row = layout_.RowOf(model_.Caret(), caret_at_row_end_);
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
  const int column = layout_.ColumnAt(row, point.x() - Margin());
  *at_row_end = row.row + 1 < layout_.RowCount(row.line) &&
                column == layout_.ColumnsOf(row).second;
  return {row.line, column};
}

TextPosition RangeMemo::PositionAtPoint(QPoint point) const {
  bool at_row_end = false;
  return PositionAt(point, &at_row_end);
}

QRect RangeMemo::LineRect(int line) const {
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

QRect RangeMemo::CharacterRect(TextPosition position) const {
  const RowPosition row = layout_.RowOf(position);
  qreal y = TopY();
  for (RowPosition at = top_; y < viewport()->height();
       at = layout_.Step(at, 1), y += LineHeight()) {
    if (at == row) {
      const int end =
          std::min(position.column + 1, layout_.ColumnsOf(row).second);
      return QRectF(
                 QPointF(Margin() + layout_.X(row, position.column), y),
                 QPointF(Margin() + layout_.X(row, end) + 1, y + LineHeight()))
          .toAlignedRect()
          .intersected(viewport()->rect());
    }
    if (at == layout_.LastRow() || row < at) break;
  }
  return {};
}

QRectF RangeMemo::CaretRect() const {
  const RowPosition caret_row =
      layout_.RowOf(model_.Caret(), caret_at_row_end_);
  qreal y = TopY();
  for (RowPosition row = top_; y < viewport()->height();
       row = layout_.Step(row, 1), y += LineHeight()) {
    if (row == caret_row) {
      return {Margin() + layout_.X(row, model_.Caret().column), y,
              static_cast<qreal>(cursorWidth()), LineHeight()};
    }
    if (row == layout_.LastRow() || caret_row < row) break;
  }
  return {};
}

void RangeMemo::ScrollToShow(TextPosition from, TextPosition to) {
  (void)to;
  if (CharacterRect(from).isEmpty()) ScrollTo(layout_.RowOf(from));
}

// Events that QPlainTextEdit also handles: it lays out its document and
// sets the scroll bars for it; the box then sets them back.

void RangeMemo::resizeEvent(QResizeEvent* event) {
  const RowPosition top = top_;
  syncing_scroll_bars_ = true;
  QPlainTextEdit::resizeEvent(event);
  syncing_scroll_bars_ = false;
  Relayout();
  ScrollTo(top);
}

void RangeMemo::showEvent(QShowEvent* event) {
  syncing_scroll_bars_ = true;
  QPlainTextEdit::showEvent(event);
  syncing_scroll_bars_ = false;
  SyncScrollBars();
}

void RangeMemo::changeEvent(QEvent* event) {
  syncing_scroll_bars_ = true;
  QPlainTextEdit::changeEvent(event);
  syncing_scroll_bars_ = false;
  if (event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange) {
    Relayout();
    ScrollTo(top_);
  }
}

void RangeMemo::scrollContentsBy(int /*dx*/, int /*dy*/) {
  if (syncing_scroll_bars_) return;
  top_ = {verticalScrollBar()->value(), 0};
  viewport()->update();
}

}  // namespace kavrel

// RangeMemo's input: keys that move and edit, input methods, the mouse,
// the wheel, the clipboard, drags and drops, and the context menu. Every
// edit goes to the model.
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

#include "main_window/range_view/lazy_text_mime.h"
#include "main_window/range_view/range_memo.h"

namespace kavrel {
namespace {

using EditKind = TextModel::EditKind;
using Move = TextModel::Move;

// How often a drag past the edge scrolls, in milliseconds.
constexpr int kDragScrollInterval = 50;
// What an input method is told of the text around the caret, at most, in
// code units each side.
constexpr int kSurroundingReach = 1024;

// The object of QPlainTextEdit that its standard menu's actions act on.
QObject* TextControlOf(QPlainTextEdit* edit) {
  // The control's class is private to Qt, so it is found by its name among the direct children.
  // The result is null when there is none, and callers must check.
  for (QObject* child : edit->children()) {
    if (child->inherits("QWidgetTextControl")) return child;
  }
  return nullptr;
}

// Whether `event` types its text.
bool TypesText(const QKeyEvent* event) {
  const QString text = event->text();
  // Shortcuts with Control or Meta do not type, but Alt is let through, as layouts may use it for
  // characters. A tab is not printable, so it is named on its own.
  return !text.isEmpty() &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
         (text.front().isPrint() || text.front() == u'\t');
}

}  // namespace

// Keys.

void RangeMemo::keyPressEvent(QKeyEvent* event) {
  // Selecting all, copying and moving are tried before EditByKey, so a key that matches one of
  // them is never taken as typed text.
  if (event->matches(QKeySequence::SelectAll)) {
    model_.Select({}, model_.End());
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
    // A move that leaves nothing selected offers nothing, so what was offered before stays
    // available for a middle click.
    if (model_.HasSelection()) OfferSelection();
  } else if (!EditByKey(event)) {
    // An ignored key goes on to the parent widget, which may use it as a shortcut or for
    // navigation.
    event->ignore();
    return;
  }
  event->accept();
}

// Tries the key as an edit and returns false when it is none, so that the caller can pass it on.
// The deletions made through delete_to remove the selection if there is one, whatever the reach of
// the key.
bool RangeMemo::EditByKey(QKeyEvent* event) {
  const TextPosition caret = model_.Caret();
  const bool selected = model_.HasSelection();
  // Deletes from the caret to where `move` takes it, or the selection.
  const auto delete_to = [&](Move move, EditKind kind) {
    if (selected) {
      EditSelection(QString());
    } else {
      // For a backward move the second position lies before the caret, so Edit has to take its two
      // ends in either order.
      Edit(caret, model_.Moved(caret, move), QString(), kind);
    }
  };
  if (event->matches(QKeySequence::Undo)) {
    Undo();
  } else if (event->matches(QKeySequence::Redo)) {
    Redo();
  } else if (event->matches(QKeySequence::Cut)) {
    Cut();
  } else if (event->matches(QKeySequence::Paste)) {
    Paste(QClipboard::Clipboard);
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    delete_to(Move::kPreviousWord, EditKind::kOther);
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    delete_to(Move::kNextWord, EditKind::kOther);
  } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
    delete_to(Move::kEndOfLine, EditKind::kOther);
  } else if (event->matches(QKeySequence::DeleteCompleteLine)) {
    // Runs from the line's start to the next line's start, taking the line break along and paying
    // no heed to the selection. On the last line there is no next one, so Clamped brings the end
    // back into the text.
    Edit({caret.line, 0}, model_.Clamped({caret.line + 1, 0}), QString());
  } else if (event->matches(QKeySequence::Delete)) {
    delete_to(Move::kNextCharacter, EditKind::kDeletingForward);
  } else if (event->matches(QKeySequence::Backspace) ||
             event->key() == Qt::Key_Backspace) {
    // The plain key test also catches Backspace with modifiers that no standard shortcut claims.
    // It must stay after DeleteStartOfWord, or it would take that shortcut's key and delete a
    // single character.
    delete_to(Move::kPreviousCharacter, EditKind::kDeletingBack);
  } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
             event->matches(QKeySequence::InsertLineSeparator)) {
    // Has to be asked before TypesText: the text of an Enter key is a carriage return, which is
    // not printable and would be turned down there.
    EditSelection(QStringLiteral("\n"), EditKind::kTyping);
  } else if (TypesText(event)) {
    EditSelection(event->text(), EditKind::kTyping);
  } else {
    return false;
  }
  return true;
}

// Finds the move for the key, works out the target and hands it to MoveCaret. In `how`, 0 stands
// for no match, 1 for a plain move and 2 for a move that extends the selection.
bool RangeMemo::MoveByKey(QKeyEvent* event) {
  const auto matches = [event](QKeySequence::StandardKey move,
                               QKeySequence::StandardKey select) {
    if (event->matches(move)) return 1;
    if (event->matches(select)) return 2;
    return 0;
  };
  const TextPosition caret = model_.Caret();
  // Where a line wraps, one column is both the end of a row and the start of the next. The flag
  // tells which of the two rows the caret is on.
  const RowPosition row = layout_.RowOf(caret, caret_at_row_end_);
  const auto vertical = [&](int rows) {
    // The first vertical move records the caret's x, and later ones reuse it. Going down from x 80
    // through a row only 30 wide, the caret thus returns to about 80 on the next long row.
    if (goal_x_ < 0) goal_x_ = layout_.X(row, caret.column);
    const RowPosition target = layout_.Step(row, rows);
    const int column = layout_.ColumnAt(target, goal_x_);
    // Marks the wrap position only. If a line's rows cover columns 0 to 10 and 10 to 20, column 10
    // reached on the first row needs the flag, or the caret would show on the second. The last row
    // of a line has no such doubt.
    const bool at_row_end = target.row + 1 < layout_.RowCount(target.line) &&
                            column == layout_.ColumnsOf(target).second;
    return std::pair{TextPosition{target.line, column}, at_row_end};
  };
  // The moves that the text alone decides.
  static constexpr struct {
    QKeySequence::StandardKey move;
    QKeySequence::StandardKey select;
    Move to;
  } kTextMoves[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar,
       Move::kNextCharacter},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
       Move::kPreviousCharacter},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord,
       Move::kNextWord},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
       Move::kPreviousWord},
      {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock,
       Move::kStartOfLine},
      {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock,
       Move::kEndOfLine},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
       Move::kStartOfText},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
       Move::kEndOfText},
  };

  int how = 0;
  TextPosition target = caret;
  bool at_row_end = false;
  bool keep_goal = false;
  for (const auto& text_move : kTextMoves) {
    if ((how = matches(text_move.move, text_move.select))) {
      target = model_.Moved(caret, text_move.to);
      break;
    }
  }
  // Left empty on purpose: a text move has already set the target, and the row moves below must
  // not be tried.
  if (how != 0) {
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
    // The view scrolls by as many rows as the caret moves, so the caret keeps its height in the
    // viewport except near the ends of the text. The target was worked out from the caret's row,
    // not from the top row, so scrolling does not shift it.
    ScrollTo(layout_.Step(top_, RowsInSight()));
    keep_goal = true;
  } else if ((how = matches(QKeySequence::MoveToPreviousPage,
                            QKeySequence::SelectPreviousPage))) {
    std::tie(target, at_row_end) = vertical(-RowsInSight());
    ScrollTo(layout_.Step(top_, -RowsInSight()));
    keep_goal = true;
  } else if ((how = matches(QKeySequence::MoveToStartOfLine,
                            QKeySequence::SelectStartOfLine))) {
    // Goes to the start of the row on screen, not of the whole line; the block moves in the table
    // serve the line.
    target.column = layout_.ColumnsOf(row).first;
  } else if ((how = matches(QKeySequence::MoveToEndOfLine,
                            QKeySequence::SelectEndOfLine))) {
    target.column = layout_.ColumnsOf(row).second;
    at_row_end = row.row + 1 < layout_.RowCount(row.line);
  }
  if (how == 0) return false;
  // A move that is not vertical forgets the remembered x, so the next vertical one starts from the
  // new place.
  if (!keep_goal) goal_x_ = -1;
  MoveCaret(target, how == 2, at_row_end);
  return true;
}

// Input methods.

void RangeMemo::inputMethodEvent(QInputMethodEvent* event) {
  if (isReadOnly()) {
    event->ignore();
    return;
  }
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    TextPosition from = model_.SelectionStart();
    TextPosition to = model_.SelectionEnd();
    // With a selection, the commit replaces the selection and the replacement range is left out.
    // Otherwise the range counts from the caret and is kept within its line: at column 5, a start
    // of -3 and a length of 3 replace columns 2 to 5.
    if (event->replacementLength() > 0 && !model_.HasSelection()) {
      // Replaces part of the line around the caret.
      from.column = std::max(0, from.column + event->replacementStart());
      to.column = std::min(model_.Length(to.line),
                           from.column + event->replacementLength());
    }
    Edit(from, to, event->commitString(), EditKind::kTyping);
  }
  // The composed text stays out of the model and is only painted. It is replaced at each event, so
  // an event without any ends the composition.
  preedit_ = event->preeditString();
  viewport()->update();
  event->accept();
}

QVariant RangeMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
  const TextPosition caret = model_.Caret();
  // The text around the caret: its line, or a part of a long one.
  const int from = std::max(0, caret.column - kSurroundingReach);
  const int to =
      std::min(model_.Length(caret.line), caret.column + kSurroundingReach);
  const TextPosition anchor = model_.Anchor();
  switch (query) {
    case Qt::ImEnabled:
      return !isReadOnly();
    case Qt::ImCursorRectangle:
      // The rectangle is in viewport coordinates, while an input method expects those of the
      // widget.
      return CaretRect().toAlignedRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return caret.column - from;
    case Qt::ImAnchorPosition:
      // An anchor on another line cannot be expressed within this part, so it is reported at the
      // caret, as if nothing were selected. One on the same line but out of reach is moved to the
      // nearer end.
      return anchor.line == caret.line
                 ? std::clamp(anchor.column, from, to) - from
                 : caret.column - from;
    case Qt::ImSurroundingText:
      return model_.Slice(caret.line, from, to - from);
    case Qt::ImCurrentSelection:
      // A selection over several lines is reported as empty, which also keeps a huge one from
      // being built here.
      return anchor.line == caret.line ? model_.SelectedText() : QString();
    case Qt::ImTextBeforeCursor:
      return model_.Slice(caret.line, from, caret.column - from);
    case Qt::ImTextAfterCursor:
      return model_.Slice(caret.line, caret.column, to - caret.column);
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    default:
      // Goes past QPlainTextEdit to QWidget, so the remaining queries are not answered from the
      // document.
      return QWidget::inputMethodQuery(query);
  }
}

// The clipboard.

void RangeMemo::Copy() {
  if (!model_.HasSelection()) return;
  const TextPosition from = model_.SelectionStart();
  const TextPosition to = model_.SelectionEnd();
  // Built when it is pasted, from the text as it is now: later edits, a
  // cut's own among them, do not change it.
  auto* data = new LazyTextMime(
      [snapshot = model_.Snapshot(from, to)] { return snapshot.Text(); });
  copied_ = data;
  // The clipboard takes ownership of the data and deletes it when it is replaced, so `copied_`
  // must not be used to delete it.
  QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void RangeMemo::Cut() {
  if (!model_.HasSelection() || isReadOnly()) return;
  // Copies first, since the edit takes away the selection that Copy reads.
  Copy();
  EditSelection(QString());
}

void RangeMemo::Paste(QClipboard::Mode mode) {
  const QMimeData* data = QApplication::clipboard()->mimeData(mode);
  if (data == nullptr || !data->hasText()) return;
  QString text = data->text();
  // The pairs must go first. If lone carriage returns were replaced before them, "a\r\nb" would
  // turn into "a\n\nb", with an empty line too many.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  EditSelection(text);
}

void RangeMemo::OfferSelection() {
  QClipboard* clipboard = QApplication::clipboard();
  // Only some platforms, X11 among them, have a primary selection. When nothing is selected, the
  // earlier offer is left in place.
  if (!clipboard->supportsSelection() || !model_.HasSelection()) return;
  const TextPosition from = model_.SelectionStart();
  const TextPosition to = model_.SelectionEnd();
  auto* data = new LazyTextMime(
      [snapshot = model_.Snapshot(from, to)] { return snapshot.Text(); });
  offered_ = data;
  clipboard->setMimeData(data, QClipboard::Selection);
}

// Keeps Qt's menu with its labels and icons but makes the known actions act on the model. The
// enabled states are set when the menu is built, so it should be built anew each time it is shown.
// The caller owns the menu.
QMenu* RangeMemo::createStandardContextMenu() {
  QMenu* menu = QPlainTextEdit::createStandardContextMenu();
  QObject* control = TextControlOf(this);
  const bool selected = model_.HasSelection();
  const bool editable = !isReadOnly();
  const auto redirect = [&](QAction* action, bool enabled, auto act) {
    if (control != nullptr) {
      // Without this, the action would also trigger Qt's own control, which works on the document.
      QObject::disconnect(action, nullptr, control, nullptr);
    }
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, act);
  };
  for (QAction* action : menu->actions()) {
    // Actions are told apart by object name because their labels are translated. Those with other
    // names keep Qt's behaviour.
    const QString name = action->objectName();
    if (name == u"edit-undo") {
      redirect(action, editable && model_.CanUndo(), [this] { Undo(); });
    } else if (name == u"edit-redo") {
      redirect(action, editable && model_.CanRedo(), [this] { Redo(); });
    } else if (name == u"edit-cut") {
      redirect(action, editable && selected, [this] { Cut(); });
    } else if (name == u"edit-copy") {
      redirect(action, selected, [this] { Copy(); });
    } else if (name == u"edit-paste") {
      // Keeps the state that Qt has worked out for pasting instead of looking at the clipboard
      // again.
      redirect(action, action->isEnabled(),
               [this] { Paste(QClipboard::Clipboard); });
    } else if (name == u"edit-delete") {
      redirect(action, editable && selected,
               [this] { EditSelection(QString()); });
    } else if (name == u"select-all") {
      redirect(action, true, [this] {
        Select({}, model_.End());
        OfferSelection();
      });
    }
  }
  return menu;
}

// The mouse.

void RangeMemo::StartTripleClickWait(QPoint at) {
  // Called after a double click: a left press close to this point before the timer runs out counts
  // as the third click.
  triple_click_point_ = at;
  triple_click_timer_.start(QApplication::doubleClickInterval(), this);
}

bool RangeMemo::IsTripleClick(const QMouseEvent* event) const {
  return event->button() == Qt::LeftButton && triple_click_timer_.isActive() &&
         (event->position().toPoint() - triple_click_point_).manhattanLength() <
             QApplication::startDragDistance();
}

void RangeMemo::mousePressEvent(QMouseEvent* event) {
  bool at_row_end = false;
  const TextPosition position = PositionAt(event->position(), &at_row_end);
  if (IsTripleClick(event)) {
    // Ends the wait, so a fourth quick press counts as an ordinary one.
    triple_click_timer_.stop();
    SelectLine(position.line);
    OfferSelection();
  } else if (event->button() == Qt::LeftButton) {
    goal_x_ = -1;
    drag_point_ = event->position().toPoint();
    // A press in the selection may start dragging it away.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // The end of the selection is exclusive: a press right there starts a new selection. With
    // Shift held, the press extends the selection instead of preparing a drag.
    if (!shift && model_.SelectionStart() <= position &&
        position < model_.SelectionEnd()) {
      drag_pending_ = true;
    } else {
      selecting_ = true;
      MoveCaret(position, shift, at_row_end);
    }
  } else if (event->button() == Qt::MiddleButton &&
             QApplication::clipboard()->supportsSelection() && !isReadOnly()) {
    // A middle click pastes the primary selection there.
    MoveCaret(position, false, at_row_end);
    // The caret has moved first, which drops the selection, so the paste inserts at the click
    // rather than replacing selected text. Text offered from this very box is still there to
    // paste, as the offer holds a snapshot.
    Paste(QClipboard::Selection);
  }
  event->accept();
}

void RangeMemo::mouseMoveEvent(QMouseEvent* event) {
  if (drag_pending_ && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - drag_point_).manhattanLength() >=
          QApplication::startDragDistance()) {
    // Cleared before the drag starts, because the drag runs its own event loop and the release may
    // never arrive here.
    drag_pending_ = false;
    DragSelection();
    return;
  }
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  drag_point_ = event->position().toPoint();
  // Past the top or bottom edge, the timer keeps scrolling even while the mouse is still;
  // timerEvent reads `drag_point_` to see how far out it is.
  if (drag_point_.y() >= 0 && drag_point_.y() < viewport()->height()) {
    scroll_timer_.stop();
  } else if (!scroll_timer_.isActive()) {
    scroll_timer_.start(kDragScrollInterval, this);
  }
  bool at_row_end = false;
  // Brings the height back into the viewport so that the hit lands on a row in sight: with a
  // height of 400, a y of 450 becomes 399.
  const QPointF inside(drag_point_.x(), std::clamp(drag_point_.y(), 0,
                                                   viewport()->height() - 1));
  MoveCaret(PositionAt(inside, &at_row_end), true, at_row_end);
}

void RangeMemo::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && drag_pending_) {
    // A click in the selection, without a drag, puts the caret there.
    drag_pending_ = false;
    bool at_row_end = false;
    MoveCaret(PositionAt(event->position(), &at_row_end), false, at_row_end);
  }
  if (event->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    scroll_timer_.stop();
    // Offered once, when the selection is finished, rather than at each move, as every offer takes
    // a snapshot.
    OfferSelection();
    viewport()->update();
  }
  event->accept();
}

void RangeMemo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  bool at_row_end = false;
  // Keeps small movements before the release from changing the selected word. The release then
  // offers nothing, so this handler offers the word itself.
  selecting_ = false;
  SelectWordAt(PositionAt(event->position(), &at_row_end));
  StartTripleClickWait(event->position().toPoint());
  OfferSelection();
  event->accept();
}

void RangeMemo::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    QPlainTextEdit::wheelEvent(event);
    return;
  }
  // Fine wheels and touchpads send parts of a step, which are added up until they make a whole one
  // of 120. Three deltas of 50 give no step, no step, then one step with 30 left over.
  wheel_rest_ += event->angleDelta().y();
  const int steps = wheel_rest_ / QWheelEvent::DefaultDeltasPerStep;
  wheel_rest_ -= steps * QWheelEvent::DefaultDeltasPerStep;
  if (steps != 0) {
    // A positive delta turns the wheel away from the user, which means up, hence the minus.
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
    // The distance beyond the edge in pixels, negative above the viewport. Below it counts from 1:
    // with a height of 400, a y of 400 gives 1.
    const int past =
        drag_point_.y() < 0 ? drag_point_.y() : drag_point_.y() - height + 1;
    const int rows = std::clamp(
        past / static_cast<int>(LineHeight()) + (past < 0 ? -1 : 1), -10, 10);
    ScrollTo(layout_.Step(top_, rows));
    bool at_row_end = false;
    const QPointF edge(drag_point_.x(), past < 0 ? 0 : height - 1);
    // Comes after the scroll, so that the selection reaches the row just brought to the edge. It
    // calls the model's MoveCaret, not the memo's, so the row-end flag, the document's selection
    // and the repaint are seen to here.
    model_.MoveCaret(PositionAt(edge, &at_row_end), true);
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
  RestartBlink();
  viewport()->update();
}

void RangeMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // paintEvent draws no caret without focus, so blinking would only cause needless repaints.
  blink_timer_.stop();
  viewport()->update();
}

// Drags and drops of text.

void RangeMemo::DragSelection() {
  // The ends are noted before the drag, because `exec` runs an event loop in which a drop into
  // this box can change the selection.
  const TextPosition from = model_.SelectionStart();
  const TextPosition to = model_.SelectionEnd();
  auto* data = new QMimeData;
  data->setText(model_.SelectedText());
  // From the viewport: a drop back into the box then moves the text
  // (dropEvent), rather than copying it.
  auto* drag = new QDrag(viewport());
  drag->setMimeData(data);
  const Qt::DropAction action =
      drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // Moved elsewhere: the text leaves this box, an edit like any other.
  if (action == Qt::MoveAction && drag->target() != viewport()) {
    Edit(from, to, QString());
  }
}

void RangeMemo::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText() && !isReadOnly()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void RangeMemo::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasText() && !isReadOnly()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void RangeMemo::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasText() || isReadOnly()) {
    event->ignore();
    return;
  }
  bool at_row_end = false;
  TextPosition at = PositionAt(event->position(), &at_row_end);
  const QString text = event->mimeData()->text();
  if (event->source() == viewport() && event->dropAction() == Qt::MoveAction) {
    const TextPosition from = model_.SelectionStart();
    const TextPosition to = model_.SelectionEnd();
    // Both ends count as inside: moving the text to its own start or end would change nothing.
    if (from <= at && at <= to) {
      event->acceptProposedAction();
      return;  // dropped onto itself
    }
    // The text leaves its place, then comes in where it was dropped, which
    // moves back by it when it was after it.
    int offset = model_.OffsetOf(at);
    // Worked out before the removal, while the positions still fit the text. If offsets 2 to 5 are
    // moved to 9, three characters vanish before the target, so the text goes in at 6.
    if (to < at) offset -= model_.OffsetOf(to) - model_.OffsetOf(from);
    Edit(from, to, QString());
    at = model_.PositionOfOffset(offset);
  }
  Edit(at, at, text);
  // The dropped text is selected, as a drop into a text box leaves it.
  Select(at, model_.Caret());
  event->acceptProposedAction();
}

}  // namespace kavrel

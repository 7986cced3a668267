// RangeMemo: Memo2, the plain text box of a pick's ranges, that shows and
// edits a pick of any size at once.
//
// The lines of a pick are not copied into a text document: the box holds
// its text in a TextModel, which reads the pick's lines from their
// LineSource as they come into sight and keeps the user's edits apart. The
// box draws the rows in sight, wrapped by a RowLayout (a range breaks
// after its '-', never inside an address), so that a pick of a million
// ranges shows, scrolls, selects, copies and takes edits without a
// document of a million blocks. An edit changes the lines it touches and
// rewraps only those.
//
// The class is split by job: range_memo.cpp holds the text, the selection
// and the geometry; range_memo_painting.cpp the drawing; range_memo_input.cpp
// the keys, the mouse, input methods, the clipboard, drags and the menu.
//
// The box reads as a plain text box through this class: toPlainText(), the
// plainText property, SelectedText(), the standard context menu. Through a
// QPlainTextEdit pointer, document() and textCursor() hold the text and the
// selection too when the text is short (kDocumentLimit); for a longer one
// the document stays empty. Text set into the document from outside
// replaces the box's text.
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <memory>

#include "main_window/range_view/line_source.h"
#include "main_window/range_view/row_layout.h"
#include "main_window/range_view/text_model.h"

class QMenu;

namespace kavrel {

class LazyTextMime;

class RangeMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText USER true)

 public:
  // Texts up to this many characters, in at most kDocumentLines lines, go
  // into the document as well: their document costs a millisecond or two.
  static constexpr qsizetype kDocumentLimit = 16 * 1024;
  static constexpr int kDocumentLines = 512;

  explicit RangeMemo(QWidget* parent = nullptr);
  ~RangeMemo() override;

  // Shows the lines of `source`, each followed by a line end, in place of
  // whatever the box held, edited or not: the caret at the start, nothing
  // selected, scrolled to the top, nothing to undo. The lines are read from
  // `source` as they come into sight. What the box put on the clipboard
  // from the lines shown before may still read their source when pasted:
  // what sources read must live until setPlainText() or clear() (which
  // build that text first) or the box's end.
  void ShowLines(std::unique_ptr<LineSource> source);
  // The text, the caret and the selection, and the edits.
  const TextModel& Model() const { return model_; }

  // The whole text, as QPlainTextEdit::toPlainText() gives it.
  QString toPlainText() const { return model_.Text(); }
  // Replace the text with `text`, or with nothing, as ShowLines.
  void setPlainText(const QString& text);
  void clear();

  // The caret and the other end of the selection (equal when nothing is
  // selected).
  TextPosition CaretPosition() const { return model_.Caret(); }
  TextPosition AnchorPosition() const { return model_.Anchor(); }
  // Selects from `anchor` to `caret` and scrolls the caret into view.
  void Select(TextPosition anchor, TextPosition caret);
  // Selects line `line`, without its line end, and scrolls it into view.
  void SelectLine(int line);
  // The selected text, with '\n' between lines, as a copy puts it on the
  // clipboard.
  QString SelectedText() const { return model_.SelectedText(); }
  // Where the rows of `line` are shown, in the viewport's coordinates; an
  // empty rectangle when no row of it is in sight.
  QRect LineRect(int line) const;
  // Where the character after `position` is shown, in the viewport's
  // coordinates; empty when it is out of sight.
  QRect CharacterRect(TextPosition position) const;
  // The place nearest to `point` of the viewport.
  TextPosition PositionAtPoint(QPoint point) const;
  // Scrolls so that the text from `from` to `to` shows, or its start.
  void ScrollToShow(TextPosition from, TextPosition to);

  // QPlainTextEdit's menu of Undo, Redo, Cut, Copy, Paste, Delete and
  // Select All, acting on this box.
  QMenu* createStandardContextMenu();

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The text and the document (range_memo.cpp).

  // Shows the model's new text from the top.
  void TextReplaced();
  // Replaces the text from `from` to `to` with `text`, as an undo step of
  // `kind`, and shows the change; nothing when the box is read-only.
  void Edit(TextPosition from, TextPosition to, const QString& text,
            TextModel::EditKind kind = TextModel::EditKind::kOther);
  // Replaces the selection with `text`, as Edit.
  void EditSelection(const QString& text,
                     TextModel::EditKind kind = TextModel::EditKind::kOther);
  void Undo();
  void Redo();
  // Shows the lines that `change` replaced, and the caret.
  void ShowChange(const LinesChange& change);
  // Puts a short text into the document, or empties it for a long one.
  void SyncDocument();
  // Gives a document that holds the text the box's selection.
  void SyncDocumentSelection();
  int DocumentOffsetOf(TextPosition position) const;
  // Lets clipboard data built from the text stand on their own, before what
  // its sources read may go.
  void ReleaseClipboardData();
  void MoveCaret(TextPosition caret, bool select, bool at_row_end = false);
  // Selects the address (or other word) around `position` of its line.
  void SelectWordAt(TextPosition position);
  // Tells screen readers where the caret and the selection are.
  void NotifyCaretMoved();

  // Geometry (range_memo.cpp).

  TextPosition PositionAt(QPointF point, bool* at_row_end) const;
  // The y of the first row in sight, and the rows that fit.
  qreal TopY() const;
  int RowsInSight() const;
  RowPosition LastTop() const;
  void ScrollTo(RowPosition top);
  void EnsureCaretVisible();
  void SyncScrollBars();
  void Relayout();
  qreal LineHeight() const { return line_height_; }
  qreal Margin() const;
  // Where the caret is drawn, in the viewport's coordinates.
  QRectF CaretRect() const;

  // Painting (range_memo_painting.cpp).

  void PaintRow(QPainter& painter, RowPosition row, qreal y) const;
  void PaintPlaceholder(QPainter& painter) const;
  void RestartBlink();

  // Input (range_memo_input.cpp).

  // Handles a key that moves the caret; false for any other key.
  bool MoveByKey(QKeyEvent* event);
  // Handles a key that edits the text; false for any other key.
  bool EditByKey(QKeyEvent* event);
  void Copy();
  void Cut();
  void Paste(QClipboard::Mode mode);
  // Offers the selection as the X11 primary selection.
  void OfferSelection();
  // Drags the selection's text away, moving or copying it.
  void DragSelection();
  void StartTripleClickWait(QPoint at);
  bool IsTripleClick(const QMouseEvent* event) const;

  TextModel model_;
  RowLayout layout_{model_};
  bool mirrored_ = false;  // the document holds the text too
  bool loading_ = false;   // the box sets the document's text
  bool caret_at_row_end_ = false;
  qreal goal_x_ = -1;  // where Up and Down keep the caret; -1: at the caret
  RowPosition top_;
  qreal line_height_ = 1;
  qreal ascent_ = 0;
  bool syncing_scroll_bars_ = false;
  bool selecting_ = false;
  bool drag_pending_ = false;  // pressed in the selection; a drag may follow
  QPoint drag_point_;
  int wheel_rest_ = 0;  // a wheel turn short of a step
  QBasicTimer blink_timer_;
  bool caret_shown_ = false;
  QBasicTimer scroll_timer_;
  QBasicTimer triple_click_timer_;
  QPoint triple_click_point_;
  QString preedit_;  // what an input method composes at the caret
  QPointer<LazyTextMime> copied_;
  QPointer<LazyTextMime> offered_;
};

}  // namespace kavrel

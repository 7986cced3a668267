// RangeMemo: Memo2, the plain text box of a pick's ranges, that shows a
// pick of any size at once.
//
// The lines of a pick are not copied into a text document: the box draws
// the lines in sight from a LineSource, wraps only those (a range breaks
// after its '-', not inside an address), and keeps its caret and selection
// as (line, column) places, so that a pick of a million ranges shows,
// scrolls, selects and copies without a document of a million blocks. The
// user's first edit (typing, deleting, pasting, cutting, a drop) moves the
// text into QPlainTextEdit's document with the caret, the selection and
// the scroll position, and from then on the box is QPlainTextEdit itself,
// with its editing, undo and input methods, until the next ShowLines().
//
// The box reads as a plain text box through this class: toPlainText(), the
// plainText property, SelectedText(), the standard context menu. Through a
// QPlainTextEdit pointer, document() and textCursor() hold the text and the
// selection too when the text is short (kDocumentLimit); for a longer one
// the document stays empty until the first edit.
#pragma once

#include <QBasicTimer>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "main_window/range_view/line_source.h"
#include "main_window/range_view/row_layout.h"

class QMenu;

namespace kavrel {

class LazyTextMime;

class RangeMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText USER true)

 public:
  // Texts up to this many characters go into the document as well: their
  // document costs a millisecond or two.
  static constexpr qsizetype kDocumentLimit = 16 * 1024;

  explicit RangeMemo(QWidget* parent = nullptr);
  ~RangeMemo() override;

  // Shows the lines of `source`, each followed by a line end, in place of
  // whatever the box held, edited or not: the caret at the start, nothing
  // selected, scrolled to the top, nothing to undo. The lines are read from
  // `source` as they come into sight, until the next ShowLines(),
  // setPlainText(), clear() or the user's first edit.
  void ShowLines(std::unique_ptr<LineSource> source);
  // Whether the text is shown from a LineSource rather than a document.
  bool ShowsLines() const { return source_ != nullptr; }

  // The whole text, as QPlainTextEdit::toPlainText() gives it.
  QString toPlainText() const;
  // Replace the text with `text`, or with nothing, in the document.
  void setPlainText(const QString& text);
  void clear();

  // The caret and the other end of the selection (equal when nothing is
  // selected).
  TextPosition CaretPosition() const;
  TextPosition AnchorPosition() const;
  // Selects from `anchor` to `caret` and scrolls the caret into view.
  void Select(TextPosition anchor, TextPosition caret);
  // Selects line `line`, without its line end, and scrolls it into view.
  void SelectLine(int line);
  // The selected text, with '\n' between lines, as a copy puts it on the
  // clipboard.
  QString SelectedText() const;
  // Where the rows of `line` are shown, in the viewport's coordinates; an
  // empty rectangle when no row of it is in sight.
  QRect LineRect(int line) const;

  // The text as offsets (UTF-16 code units from its start, line ends
  // counting one), for screen readers and for cutting a copy from the
  // whole text. The offsets of a long pick's lines are worked out at the
  // first call after a pick.
  int CharacterCount() const;
  int OffsetOf(TextPosition position) const;
  TextPosition PositionOfOffset(int offset) const;
  QString TextBetweenOffsets(int start, int end) const;
  // Where the character after `position` is shown, in the viewport's
  // coordinates; empty when it is out of sight.
  QRect CharacterRect(TextPosition position) const;
  // The place nearest to `point` of the viewport.
  TextPosition PositionAtPoint(QPoint point) const;
  // Scrolls so that the text from `from` to `to` shows, or its start.
  void ScrollToShow(TextPosition from, TextPosition to);

  // QPlainTextEdit's menu of Undo, Redo, Cut, Copy, Paste, Delete and
  // Select All, acting on this box whichever way it shows its text.
  QMenu* createStandardContextMenu();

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
  // Moves the text into the document, keeping the caret, the selection and
  // the scroll position, so that QPlainTextEdit takes over.
  void BeginEditing();
  // Leaves the lines of the source, for a text in the document.
  void StopShowingLines();
  // The offset of `position` in the document.
  int DocumentOffsetOf(TextPosition position) const;
  // Gives a document that holds the text the view's selection.
  void SyncDocumentSelection();
  // Lets clipboard data built from the source stand on their own.
  void ReleaseClipboardData();

  // Handles a key that moves the caret; false for any other key.
  bool MoveByKey(QKeyEvent* event);
  // Whether `event` changes the text.
  static bool IsEdit(QKeyEvent* event);
  void MoveCaret(TextPosition caret, bool select, bool at_row_end = false);
  void Copy();
  // Offers the selection as the X11 primary selection.
  void OfferSelection();
  // Selects the address (or other word) around `position` of its line.
  void SelectWordAt(TextPosition position);
  // Drags the selection's text away, moving or copying it.
  void DragSelection();
  void StartTripleClickWait(QPoint at);
  bool IsTripleClick(const QMouseEvent* event) const;

  TextPosition EndPosition() const;
  TextPosition PositionAt(QPointF point, bool* at_row_end) const;
  // The first row in sight, the y of its top, and the rows that fit.
  qreal TopY() const;
  int RowsInSight() const;
  RowPosition LastTop() const;
  void ScrollTo(RowPosition top);
  void EnsureCaretVisible();
  void SyncScrollBars();
  void Relayout();
  qreal LineHeight() const { return line_height_; }
  QString TextBetween(TextPosition from, TextPosition to) const;
  void RestartBlink();
  // Tells screen readers where the caret and the selection are.
  void NotifyCaretMoved();

  std::unique_ptr<LineSource> source_;
  RowLayout layout_;
  mutable std::vector<qsizetype> line_offsets_;  // see OffsetOf()
  bool mirrored_ = false;  // the document holds the source's text too
  bool loading_ = false;   // the view sets the document's text
  TextPosition anchor_;
  TextPosition caret_;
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
  QPointer<LazyTextMime> copied_;
  QPointer<LazyTextMime> offered_;
};

}  // namespace kavrel

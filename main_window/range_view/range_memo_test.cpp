// Tests of Memo2 on picks too large for a text document, against the real
// window: what it shows, selecting by keys and by mouse, copying, editing
// in place and undoing, input methods, drops, and its context menu.
#include "main_window/range_view/range_memo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <fstream>
#include <memory>

#include "main_window/Unit1.h"
#include "main_window/list_box.h"
#include "main_window/range_view/lazy_text_mime.h"
#include "main_window/test_patience.h"

namespace kavrel {
namespace {

// Far above RangeMemo::kDocumentLines (512), so a pick of this size never goes into the text
// document; the box has to serve it from its model.
constexpr int kLines = 120'000;

// The range of line `i`: octets of three digits, so that the lines stand in
// the order of their texts, as the records do.
QString RangeText(int i) {
  return QStringLiteral("%1.%2.%3.0-%1.%2.%3.255")
      .arg(100 + i / (156 * 156))
      .arg(100 + i / 156 % 156)
      .arg(100 + i % 156);
}

QString FirstAddress(int i) { return RangeText(i).section(u'-', 0, 0); }

// The last line gets its '\n' too, so the text ends with an empty line, number kLines, where
// Ctrl+End puts the caret.
QString AllLines() {
  QString text;
  for (int i = 0; i < kLines; ++i) text += RangeText(i) + u'\n';
  return text;
}

// Whether some pixel in `rect` of the viewport is drawn in the text colour
// or the selection's, that is, whether text shows there.
bool ShowsText(RangeMemo* memo, QRect rect) {
  // grab() paints the viewport afresh into the image, so the check need not wait for a pending
  // repaint.
  const QImage image = memo->viewport()->grab().toImage();
  const QColor background = memo->palette().color(QPalette::Base);
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      // The bounds come first because pixelColor() may not be asked about a point outside the
      // image.
      if (image.rect().contains(x, y) && image.pixelColor(x, y) != background) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around each test function and each
// of its data rows. The record file and expected_ are shared and must not be changed by a test;
// the window is new each time, so a test may edit, scroll and close it freely.
class RangeMemoTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    directory_ = std::make_unique<QTemporaryDir>();
    // Binary mode keeps "\r\n" as written on platforms that translate line ends. The stream closes
    // when the function returns, so the records are flushed before a window opens the file.
    std::ofstream file(
        QDir(directory_->path()).filePath("big.db").toStdString(),
        std::ios::binary);
    for (int i = 0; i < kLines; ++i) {
      file << "1\t2\t" << RangeText(i).toStdString()
           << "\tRU\tCity\tRegion\tDistrict\r\n";
    }
    // The same first three ranges under other names make a pick short enough for the document. The
    // tests find the names in the order District, Long, Small, not in the order of the file.
    for (int i = 0; i < 3; ++i) {
      file << "1\t2\t" << RangeText(i).toStdString()
           << "\tRU\tSmall\tSmall\tSmall\r\n";
    }
    file << "1\t2\t1.2.3.4-" << std::string(2'000'000, '5')
         << "\tRU\tLong\tLong\tLong\r\n";
    expected_ = AllLines();
  }

  // The window must be exposed before a test asks for geometry, since rows wrap to the viewport's
  // width and LineRect() depends on its height. A failed QVERIFY here returns before the pick, and
  // Qt Test then skips the test function.
  void init() {
    form_ =
        std::make_unique<TForm1>(QDir(directory_->path()).filePath("big.db"));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get(),
                                         kavrel::testing::kPatienceMs));
    PickDistrict();
  }

  void cleanup() { form_.reset(); }

  void aLargePickShowsItsFirstAndLastLines() {
    // Pristine means the lines still come from the pick's source; reading the whole text below
    // must not turn them into an edited copy.
    QVERIFY(Memo()->Model().IsPristine());
    QCOMPARE(Memo()->toPlainText(), expected_);
    const QRect first = Memo()->LineRect(0);
    QCOMPARE(first.top(), 4);  // the document's margin
    QVERIFY(ShowsText(Memo(), first));
    QVERIFY(Memo()->LineRect(kLines - 1).isEmpty());

    QTest::keyClick(Memo(), Qt::Key_End, Qt::ControlModifier);
    // The caret stands in the empty line after the last '\n', not at the end of the last range.
    QCOMPARE(Memo()->CaretPosition(), (TextPosition{kLines, 0}));
    const QRect last = Memo()->LineRect(kLines - 1);
    QVERIFY(!last.isEmpty());
    QVERIFY(Memo()->viewport()->rect().contains(last));
    QVERIFY(ShowsText(Memo(), last));
    QVERIFY(Memo()->LineRect(0).isEmpty());
    QScrollBar* bar = Memo()->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    // The bar counts lines, not rows, and its maximum is the top line of the last page. It
    // therefore falls short of the line count by about a page, whose size depends on the font and
    // the window; 100 is a loose bound for it.
    QVERIFY(bar->maximum() > kLines - 100);

    QTest::keyClick(Memo(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(Memo()->LineRect(0).top(), 4);
    QCOMPARE(bar->value(), 0);
  }

  void theScrollBarAndThePageKeysMoveByLines() {
    QScrollBar* bar = Memo()->verticalScrollBar();
    bar->setValue(50'000);
    // The document's margin shows only above the very first row. With any other row on top, TopY()
    // is 0, and so is the top of that line.
    QCOMPARE(Memo()->LineRect(50'000).top(), 0);
    QVERIFY(ShowsText(Memo(), Memo()->LineRect(50'000)));
    // A page down from the top: the caret stays in the top row.
    QTest::keyClick(Memo(), Qt::Key_PageDown);
    QVERIFY(bar->value() > 10);
    QCOMPARE(Memo()->CaretPosition().line, bar->value());
    QCOMPARE(Memo()->LineRect(bar->value()).top(), 0);
    QTest::keyClick(Memo(), Qt::Key_PageUp);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(Memo()->CaretPosition().line, 0);

    // A notch of the wheel scrolls three rows: a line and a half.
    const QPoint inside = Memo()->viewport()->rect().center();
    // An angle delta of 120 is one notch, and a negative one scrolls down.
    QWheelEvent wheel(inside, Memo()->viewport()->mapToGlobal(inside), {},
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Memo()->viewport(), &wheel);
    QCOMPARE(bar->value(), 1);
    const QRect second_row = Memo()->LineRect(1);
    QCOMPARE(second_row.top(), 0);
    QCOMPARE(Memo()->LineRect(2).top(), second_row.height());
    QCOMPARE(Memo()->LineRect(2).height(), 2 * second_row.height());
  }

  // Each data row starts with the caret at the start of the text, because init() opens a new
  // window for it. expected_ can be used here since initTestCase() runs before the data functions.
  void keysSelect_data() {
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("selected");
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl_shift =
        Qt::ShiftModifier | Qt::ControlModifier;
    QTest::newRow("characters") << QList{QKeyCombination(shift, Qt::Key_Right),
                                         QKeyCombination(shift, Qt::Key_Right),
                                         QKeyCombination(shift, Qt::Key_Right)}
                                << "100";
    // Each range takes two rows of the box.
    QTest::newRow("a row down") << QList{QKeyCombination(shift, Qt::Key_Down)}
                                << RangeText(0).section(u'-', 0, 0) + "-";
    QTest::newRow("two rows down")
        << QList{QKeyCombination(shift, Qt::Key_Down),
                 QKeyCombination(shift, Qt::Key_Down)}
        << RangeText(0) + "\n";
    // End stops at the end of the wrapped row, not of the line. Column 14 is both the end of this
    // row and the start of the next; caret_at_row_end_ tells the two apart.
    QTest::newRow("to the end of the row")
        << QList{QKeyCombination(shift, Qt::Key_End)}
        << RangeText(0).section(u'-', 0, 0) + "-";
    // Down goes to column 14, End to column 29, and Home back to 14, the start of the row, which
    // leaves the second address selected.
    QTest::newRow("to the start of the row")
        << QList{QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_End),
                 QKeyCombination(shift, Qt::Key_Home)}
        << RangeText(0).section(u'-', 1, 1);
    QTest::newRow("a word")
        << QList{QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down),
                 QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down),
                 QKeyCombination(ctrl_shift, Qt::Key_Right)}
        << "100.";
    QTest::newRow("back over a line end")
        << QList{QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down),
                 QKeyCombination(shift, Qt::Key_Left),
                 QKeyCombination(shift, Qt::Key_Left)}
        << "5\n";
    QTest::newRow("everything after the caret")
        << QList{QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down),
                 QKeyCombination(ctrl_shift, Qt::Key_End)}
        << expected_.mid(RangeText(0).size() + 1);
  }
  void keysSelect() {
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, selected);
    for (QKeyCombination key : keys) {
      QTest::keyClick(Memo(), key.key(), key.keyboardModifiers());
    }
    QCOMPARE(Memo()->SelectedText(), selected);
  }

  void theMouseSelects() {
    const int left = 5;
    // Beyond the end of the text in a row, so that the pointer maps to the row's last column.
    const int right = Memo()->viewport()->width() - 2;
    QWidget* viewport = Memo()->viewport();
    // From the first row of line 1 to the last of line 3.
    QTest::mousePress(viewport, Qt::LeftButton, {},
                      QPoint(left, Memo()->LineRect(1).top() + 2));
    QTest::mouseMove(viewport, QPoint(right, Memo()->LineRect(3).bottom() - 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {},
                        QPoint(right, Memo()->LineRect(3).bottom() - 2));
    QCOMPARE(Memo()->SelectedText(),
             RangeText(1) + "\n" + RangeText(2) + "\n" + RangeText(3));

    // Shift with a click extends the selection.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(right, Memo()->LineRect(4).bottom() - 2));
    QVERIFY(Memo()->SelectedText().endsWith("\n" + RangeText(4)));
    QVERIFY(Memo()->SelectedText().startsWith(RangeText(1)));

    // A double click takes the address under the pointer, a third click
    // its line.
    const QPoint in_first_address(left + 12, Memo()->LineRect(5).top() + 2);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, in_first_address);
    QCOMPARE(Memo()->SelectedText(), FirstAddress(5));
    // This click must follow at once and at the same point to count as the third of the series.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, in_first_address);
    QCOMPARE(Memo()->SelectedText(), RangeText(5));

    // A click in the selection that drags nothing puts the caret there.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // The wait above outlasts the double-click interval, so this press starts a new series. It
    // lands inside the selection, where a press might begin a drag; the selection goes only
    // because the button is released without a move.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, in_first_address);
    QCOMPARE(Memo()->SelectedText(), QString());
    QCOMPARE(Memo()->CaretPosition().line, 5);
    // A column above 0 shows that the caret went to the pointer and not to the start of the old
    // selection.
    QVERIFY(Memo()->CaretPosition().column > 0);
  }

  void draggingPastTheEdgeScrolls() {
    QWidget* viewport = Memo()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseMove(viewport, QPoint(5, viewport->height() + 30));
    // The pointer rests below the viewport and sends no more moves, so the scrolling has to go on
    // by itself while the event loop runs; hence the retry instead of a single check.
    QTRY_VERIFY_WITH_TIMEOUT(Memo()->verticalScrollBar()->value() > 20,
                             kavrel::testing::kPatienceMs);
    QTest::mouseRelease(viewport, Qt::LeftButton, {},
                        QPoint(5, viewport->height() + 30));
    const int caret_line = Memo()->CaretPosition().line;
    QVERIFY(caret_line > 20);
    QVERIFY(!Memo()->LineRect(caret_line).isEmpty());
    QVERIFY(Memo()->SelectedText().startsWith(RangeText(0) + "\n"));
  }

  void selectAllAndCopyPutTheLinesOnTheClipboard_data() {
    QTest::addColumn<QKeyCombination>("copy");
    QTest::newRow("Ctrl+C") << QKeyCombination(Qt::ControlModifier, Qt::Key_C);
    QTest::newRow("Ctrl+Insert")
        << QKeyCombination(Qt::ControlModifier, Qt::Key_Insert);
  }
  void selectAllAndCopyPutTheLinesOnTheClipboard() {
    QFETCH(QKeyCombination, copy);
    // Emptied first, so that text left by an earlier test cannot pass for this copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(Memo(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Memo(), copy.key(), copy.keyboardModifiers());
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QCOMPARE(data->formats(), QStringList{"text/plain"});
    QCOMPARE(QApplication::clipboard()->text(), expected_);
    // Still there when the pick is gone.
    form_.reset();
    // The clipboard owns the mime object, which outlives the box. ~RangeMemo() calls
    // ReleaseClipboardData(), so text not built by then is built before the records go.
    QCOMPARE(QApplication::clipboard()->text(), expected_);
  }

  // A cut puts its text on the clipboard as a copy does, built when it is
  // pasted: the text cut, whatever edits and picks follow.
  void aCutIsPastedAsItWasCut() {
    QApplication::clipboard()->clear();
    QTest::keyClick(Memo(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Memo(), Qt::Key_X, Qt::ControlModifier);
    // The object on the clipboard is the lazy one and not a ready string. Nothing asks for its
    // text until the last line of this test, after the edits and undos.
    QVERIFY(qobject_cast<const LazyTextMime*>(
                QApplication::clipboard()->mimeData()) != nullptr);
    QCOMPARE(Memo()->toPlainText(), QString());
    QTest::keyClicks(Memo(), "typed");
    // The five typed letters are one undo step: the first Ctrl+Z removes "typed", the second
    // brings back the lines that were cut.
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Memo()->toPlainText(), expected_);
    QCOMPARE(QApplication::clipboard()->text(), expected_);
  }

  void anEditInPlaceKeepsTextCaretAndScrolling() {
    QScrollBar* bar = Memo()->verticalScrollBar();
    bar->setValue(70'000);
    // Ten lines, or twenty rows, below the top line, so the click needs no scrolling and the view
    // should stay still through the edit.
    const QPoint at(5, Memo()->LineRect(70'010).top() + 2);
    QTest::mouseClick(Memo()->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(Memo()->CaretPosition(), (TextPosition{70'010, 0}));
    const QRect rows_before = Memo()->LineRect(70'010);
    QTest::keyClick(Memo(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClicks(Memo(), "x");
    QVERIFY(!Memo()->Model().IsPristine());
    // Edited in place: the document is not filled with the pick.
    QVERIFY(Memo()->document()->isEmpty());
    QString edited = expected_;
    // With 30 characters to a line this is 70,010 * 30 = 2,100,300. One character replaces one, so
    // the offsets after it do not shift.
    const qsizetype offset = expected_.indexOf(RangeText(70'010) + "\n");
    edited.replace(offset, 1, "x");
    QCOMPARE(Memo()->toPlainText(), edited);
    QCOMPARE(Memo()->CaretPosition(), (TextPosition{70'010, 1}));
    // ShowChange() keeps the top row and scrolls only when the caret is out of sight.
    QCOMPARE(Memo()->LineRect(70'000).top(), 0);  // still the top line
    // The edited range still breaks after its '-', on the same two rows.
    QCOMPARE(Memo()->LineRect(70'010), rows_before);
    QTest::keyClick(Memo(), Qt::Key_Down);
    QTest::keyClick(Memo(), Qt::Key_Home);
    // Down enters the second row of the same line, and Home goes to the start of that row: column
    // 14, right after the '-'.
    QCOMPARE(Memo()->CaretPosition().column,
             RangeText(70'010).indexOf(u'-') + 1);

    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Memo()->toPlainText(), expected_);
    // Undo restores the selection as well as the text: the first digit, as it was selected before
    // "x" replaced it.
    QCOMPARE(Memo()->SelectedText(), RangeText(70'010).left(1));
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Memo()->toPlainText(), edited);

    // Lines joined and split: Backspace at a line's start, then Enter.
    Memo()->Select({70'011, 0}, {70'011, 0});
    QTest::keyClick(Memo(), Qt::Key_Backspace);
    QCOMPARE(Memo()->Model().Line(70'010),
             "x" + RangeText(70'010).mid(1) + RangeText(70'011));
    QTest::keyClick(Memo(), Qt::Key_Return);
    // Enter splits the joined line at the column where Backspace had joined it, so the two edits
    // cancel out in the text, though both remain as undo steps.
    QCOMPARE(Memo()->toPlainText(), edited);

    // The next pick shows the pick, not the edit.
    PickDistrict();
    QVERIFY(Memo()->Model().IsPristine());
    QCOMPARE(Memo()->toPlainText(), expected_);
    // A new pick drops the undo steps, so an undo cannot bring lines of the earlier pick into it.
    QVERIFY(!Memo()->Model().CanUndo());
  }

  void anInputMethodAndADropEditTheText() {
    QInputMethodEvent composing(QStringLiteral("ж"), {});
    QApplication::sendEvent(Memo(), &composing);
    // Text being composed is drawn at the caret but kept out of the model until the input method
    // commits it.
    QCOMPARE(Memo()->toPlainText(), expected_);  // composed, not yet typed
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("жё"));
    QApplication::sendEvent(Memo(), &committed);
    QCOMPARE(Memo()->Model().Line(0), "жё" + RangeText(0));
    // The surrounding text is the caret's line rather than the whole text, and the cursor position
    // counts within that line: 2, after the two committed letters.
    QCOMPARE(Memo()->inputMethodQuery(Qt::ImSurroundingText).toString(),
             "жё" + RangeText(0));
    QCOMPARE(Memo()->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);

    // Text dropped at the start of line 2.
    QMimeData data;
    data.setText(QStringLiteral("dropped "));
    // Left of the text, inside the margin, which maps to column 0.
    const QPoint at(2, Memo()->LineRect(2).top() + 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(Memo()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    // The events only borrow `data`, which therefore has to outlive both of them. They go to the
    // viewport, from which the scroll area passes them on to the box's handlers.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(Memo()->viewport(), &drop);
    QCOMPARE(Memo()->Model().Line(2), "dropped " + RangeText(2));
    QCOMPARE(Memo()->SelectedText(), QString("dropped "));
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Memo()->Model().Line(2), RangeText(2));
  }

  void theContextMenuActs() {
    Memo()->SelectLine(2);
    std::unique_ptr<QMenu> menu(Memo()->createStandardContextMenu());
    QCOMPARE(Action(*menu, "edit-undo")->isEnabled(), false);
    QCOMPARE(Action(*menu, "edit-cut")->isEnabled(), true);
    Action(*menu, "edit-copy")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), RangeText(2));
    Action(*menu, "select-all")->trigger();
    QCOMPARE(Memo()->SelectedText(), expected_);
    QVERIFY(Memo()->Model().IsPristine());

    QApplication::clipboard()->setText("pasted");
    // Whether an action is enabled is settled when the menu is made, so a new menu is needed after
    // each change of the clipboard or the text.
    menu.reset(Memo()->createStandardContextMenu());
    QVERIFY(Action(*menu, "edit-paste")->isEnabled());
    Action(*menu, "edit-paste")->trigger();
    // Everything was still selected, so the paste replaces all the lines, and a single undo brings
    // them back.
    QCOMPARE(Memo()->toPlainText(), QString("pasted"));
    menu.reset(Memo()->createStandardContextMenu());
    QVERIFY(Action(*menu, "edit-undo")->isEnabled());
    QVERIFY(!Action(*menu, "edit-redo")->isEnabled());
    Action(*menu, "edit-undo")->trigger();
    QCOMPARE(Memo()->toPlainText(), expected_);
  }

  // A short pick is shown the same way, and its document holds its text
  // and selection for whatever reads the box as a QPlainTextEdit.
  void aShortPickIsInTheDocumentToo() {
    PickDistrict(2);  // "Small"
    QVERIFY(Memo()->Model().IsPristine());
    // toPlainText() is not virtual. Through this pointer the call reads the document, while
    // through RangeMemo it reads the model; the checks below need the former.
    QPlainTextEdit* edit = Memo();
    const QString text =
        RangeText(0) + "\n" + RangeText(1) + "\n" + RangeText(2) + "\n";
    QCOMPARE(edit->toPlainText(), text);
    QTest::keyClick(Memo(), Qt::Key_Down);
    QTest::keyClick(Memo(), Qt::Key_Down);
    QTest::keyClick(Memo(), Qt::Key_Right,
                    Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(edit->textCursor().selectedText(), QString("100."));
    QTest::keyClicks(Memo(), "9");
    QVERIFY(!Memo()->Model().IsPristine());
    QCOMPARE(edit->toPlainText(), RangeText(0) + "\n9" + RangeText(1).mid(4) +
                                      "\n" + RangeText(2) + "\n");
    QCOMPARE(edit->textCursor().position(), RangeText(0).size() + 2);
  }

  void aScreenReaderReadsTheTextCaretAndSelection() {
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(Memo());
    QVERIFY(accessible != nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().multiLine);
    QCOMPARE(text->characterCount(), expected_.size());
    QCOMPARE(text->text(0, 8), expected_.left(8));

    Memo()->SelectLine(100'000);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(text->text(start, end), RangeText(100'000));
    QCOMPARE(text->cursorPosition(), end);
    // `start + 3` is worked out before the call writes to `start`. A line includes its line end
    // here, so `end` moves on to 3,000,030.
    QCOMPARE(
        text->textAtOffset(start + 3, QAccessible::LineBoundary, &start, &end),
        RangeText(100'000) + "\n");
    QCOMPARE(
        text->textAtOffset(start + 3, QAccessible::WordBoundary, &start, &end),
        FirstAddress(100'000));  // an address reads as one word
    const QRect shown = text->characterRect(start);
    QVERIFY(!shown.isEmpty());
    // One pixel inside the character's corner, so that the point falls on this character and not
    // on its edge; offset to rectangle and back must agree.
    QCOMPARE(text->offsetAtPoint(shown.topLeft() + QPoint(1, 1)), start);

    text->setCursorPosition(5);
    QCOMPARE(Memo()->CaretPosition(), (TextPosition{0, 5}));
    QCOMPARE(text->selectionCount(), 0);
    text->setSelection(0, 0, RangeText(0).size() + 1);
    QCOMPARE(Memo()->SelectedText(), RangeText(0) + "\n");
  }

  void findingAnAddressSelectsItsLineInView() {
    // The key press below does not return while the modal dialog is open. The callback is queued
    // beforehand and runs in the dialog's own event loop, where it fills in the address and closes
    // it.
    QTimer::singleShot(0, [] {
      auto* dialog =
          qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      dialog->setTextValue(FirstAddress(100'000));
      dialog->accept();
    });
    QTest::keyClick(form_.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(Memo()->SelectedText(), RangeText(100'000));
    QVERIFY(!Memo()->LineRect(100'000).isEmpty());
  }

  void aLineOfMillionsOfDigitsWrapsAndScrolls() {
    // Its range is not one that the count reads.
    QTimer::singleShot(0, [] {
      // The pick opens a modal message box that would hold up the click below, so its closing is
      // queued first, as with a dialog.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      box->accept();
    });
    auto* cities = form_->findChild<ListBox*>("ListBox3");
    QTest::mouseClick(cities->viewport(), Qt::LeftButton, {},
                      cities->RowRect(1).center());  // "Long"
    QVERIFY(Memo()->Model().IsPristine());
    // The one line fills the viewport down to its bottom edge; only the margin of 4 above its
    // first row is left out.
    QCOMPARE(Memo()->LineRect(0),
             Memo()->viewport()->rect().adjusted(0, 4, 0, 0));
    QTest::keyClick(Memo(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Memo()->CaretPosition(), (TextPosition{1, 0}));
    QVERIFY(!Memo()->LineRect(1).isEmpty());
    QVERIFY(ShowsText(Memo(), Memo()->LineRect(0)));
    QTest::keyClick(Memo(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(Memo(), Qt::Key_PageDown);
    const int column = Memo()->CaretPosition().column;
    // The exact column depends on the font and the width of the box, so the test asks only that
    // the caret went well into the line.
    QVERIFY(column > 100);
    // Typed into the long line where it is.
    QTest::keyClicks(Memo(), "7");
    QCOMPARE(Memo()->Model().Length(0), 8 + 2'000'000 + 1);
    // The typed "7" stands at the old caret column, followed by the "5" that was there before.
    QCOMPARE(Memo()->Model().Slice(0, column, 2), QString("75"));
    QCOMPARE(Memo()->CaretPosition(), (TextPosition{0, column + 1}));
    QTest::keyClick(Memo(), Qt::Key_A, Qt::ControlModifier);
    // The 8 characters up to the '-', the digits, the typed "7" and the line end.
    QCOMPARE(Memo()->SelectedText().size(), 8 + 2'000'000 + 1 + 1);
  }

 private:
  // Looked up at each call, because the box belongs to a window that init() replaces; a pointer
  // kept from one test would dangle in the next.
  RangeMemo* Memo() const { return form_->findChild<RangeMemo*>("Memo2"); }

  // Picks by a real click in the list, so the lines reach the box by the same path as for a user.
  // Row 0 is the pick of kLines ranges.
  void PickDistrict(int row = 0) {
    auto* districts = form_->findChild<ListBox*>("ListBox1");
    QTest::mouseClick(districts->viewport(), Qt::LeftButton, {},
                      districts->RowRect(row).center());
  }

  static QAction* Action(const QMenu& menu, const char* name) {
    for (QAction* action : menu.actions()) {
      if (action->objectName() == QLatin1String(name)) return action;
    }
    // qFatal() ends the program, so callers may use the result without checking for null.
    qFatal("no action %s", name);
  }

  // Declared before form_ and so destroyed after it: the directory with the records outlasts a
  // window that may still read them.
  std::unique_ptr<QTemporaryDir> directory_;
  std::unique_ptr<TForm1> form_;
  QString expected_;
};

}  // namespace kavrel

// The class has Q_OBJECT in a .cpp file, so the moc output has to be included here as well; it
// holds the table of slots by which Qt Test finds the tests.
QTEST_MAIN(kavrel::RangeMemoTest)
#include "range_memo_test.moc"

// Tests of Memo2's text model without a widget: edits over a source's
// lines, undo and redo and how typing joins steps, movement, offsets, and
// that untouched lines are still read from the source.
#include "main_window/range_view/text_model.h"

#include <QtTest>
#include <memory>
#include <set>

namespace kavrel {
namespace {

using EditKind = TextModel::EditKind;
using Move = TextModel::Move;
using namespace std::chrono_literals;

// `count` lines "line 0", "line 1", ..., remembering which were read.
class CountedLines : public LineSource {
 public:
  explicit CountedLines(int count, std::set<int>* read = nullptr)
      : count_(count), read_(read) {}
  int Count() const override { return count_; }
  qsizetype Length(int index) const override { return Text(index).size(); }
  QString Slice(int index, qsizetype from, qsizetype length) const override {
    if (read_ != nullptr) read_->insert(index);
    return Text(index).mid(from, length);
  }
  QString Joined() const override {
    QString text;
    for (int i = 0; i < count_; ++i) text += Text(i) + u'\n';
    return text;
  }

 private:
  static QString Text(int index) {
    return QStringLiteral("line %1").arg(index);
  }
  int count_;
  std::set<int>* read_;
};

std::unique_ptr<LineSource> Lines(int count) {
  return std::make_unique<CountedLines>(count);
}

}  // namespace

class TextModelTest : public QObject {
  Q_OBJECT

 private slots:
  // A source's text, then one edit (from, to, text) on it: the text, the
  // caret after it, the lines it replaced; undo gives the source's text
  // back and redo the edit's.
  void anEditReplacesTextAndUndoesExactly_data() {
    QTest::addColumn<TextPosition>("from");
    QTest::addColumn<TextPosition>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<TextPosition>("caret");
    const QString all = "line 0\nline 1\nline 2\n";
    QTest::newRow("typed in a line")
        << TextPosition{1, 4} << TextPosition{1, 4} << "s"
        << "line 0\nlines 1\nline 2\n"
        << TextPosition{1, 5};
    QTest::newRow("a line end typed")
        << TextPosition{1, 4} << TextPosition{1, 4} << "\n"
        << "line 0\nline\n 1\nline 2\n"
        << TextPosition{2, 0};
    QTest::newRow("two lines joined")
        << TextPosition{0, 6} << TextPosition{1, 0} << ""
        << "line 0line 1\nline 2\n"
        << TextPosition{0, 6};
    QTest::newRow("across three lines")
        << TextPosition{0, 2} << TextPosition{2, 3} << "A\nB"
        << "liA\nBe 2\n"
        << TextPosition{1, 1};
    QTest::newRow("backwards") << TextPosition{2, 3} << TextPosition{0, 2} << ""
                               << "lie 2\n"
                               << TextPosition{0, 2};
    QTest::newRow("the last line end")
        << TextPosition{2, 6} << TextPosition{3, 0} << ""
        << "line 0\nline 1\nline 2" << TextPosition{2, 6};
    QTest::newRow("after the end")
        << TextPosition{3, 0} << TextPosition{3, 0} << "x\ny" << all + "x\ny"
        << TextPosition{4, 1};
    QTest::newRow("everything")
        << TextPosition{0, 0} << TextPosition{9, 9} << "new"
        << "new" << TextPosition{0, 3};
  }
  void anEditReplacesTextAndUndoesExactly() {
    QFETCH(TextPosition, from);
    QFETCH(TextPosition, to);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(TextPosition, caret);
    TextModel model;
    model.Reset(Lines(3));
    const QString before = model.Text();
    model.Replace(from, to, text);
    QCOMPARE(model.Text(), expected);
    QCOMPARE(model.Caret(), caret);
    QCOMPARE(model.LineCount(), static_cast<int>(expected.count(u'\n')) + 1);
    QCOMPARE(model.CharacterCount(), expected.size());
    QVERIFY(!model.IsPristine());
    model.Undo();
    QCOMPARE(model.Text(), before);
    QVERIFY(!model.CanUndo());
    model.Redo();
    QCOMPARE(model.Text(), expected);
    QVERIFY(!model.CanRedo());
  }

  void anEditReadsOnlyTheLinesItTouches() {
    std::set<int> read;
    TextModel model;
    model.Reset(std::make_unique<CountedLines>(1'000'000, &read));
    const LinesChange change =
        model.Replace({500'000, 4}, {500'001, 0}, QStringLiteral("X"));
    QCOMPARE(read, (std::set<int>{500'000, 500'001}));
    QCOMPARE(change.first, 500'000);
    QCOMPARE(change.removed, 2);
    QCOMPARE(change.inserted, 1);
    QCOMPARE(model.LineCount(), 1'000'000);
    QCOMPARE(model.Line(500'000), QString("lineXline 500001"));
    QCOMPARE(model.Line(500'001), QString("line 500002"));
    QCOMPARE(model.Line(499'999), QString("line 499999"));
    // Typing on in a changed line changes it where it is.
    read.clear();
    model.Replace({500'000, 5}, {500'000, 5}, QStringLiteral("Y"));
    QVERIFY(read.empty());
    QCOMPARE(model.Line(500'000), QString("lineXYline 500001"));
  }

  void typingJoinsOneStepAWordUntilAPause() {
    TextModel model;
    model.Reset(QString());
    const auto start = TextModel::Clock::now();
    auto at = start;
    for (QChar c : QStringLiteral("ab cd")) {
      model.ReplaceSelection(c, EditKind::kTyping, at += 100ms);
    }
    // A pause, then more of the same word.
    model.ReplaceSelection(QStringLiteral("e"), EditKind::kTyping, at += 2s);
    QCOMPARE(model.Text(), QString("ab cde"));
    model.Undo();
    QCOMPARE(model.Text(), QString("ab cd"));
    model.Undo();
    QCOMPARE(model.Text(), QString("ab "));
    model.Undo();
    QCOMPARE(model.Text(), QString());
    QVERIFY(!model.CanUndo());

    // A move of the caret ends the step too.
    model.Redo();
    model.MoveCaret({0, 1}, false);
    model.ReplaceSelection(QStringLiteral("x"), EditKind::kTyping, at += 10ms);
    model.MoveCaret({0, 4}, false);
    model.ReplaceSelection(QStringLiteral("y"), EditKind::kTyping, at += 10ms);
    QCOMPARE(model.Text(), QString("axb y"));
    model.Undo();
    QCOMPARE(model.Text(), QString("axb "));
    // An edit after an undo drops what could be redone.
    model.ReplaceSelection(QStringLiteral("z"), EditKind::kTyping, at += 10ms);
    QVERIFY(!model.CanRedo());
  }

  void runsOfBackspaceOrDeleteJoinOneStep() {
    TextModel model;
    model.Reset(QStringLiteral("0123456789"));
    const auto at = TextModel::Clock::now();
    model.MoveCaret({0, 5}, false);
    for (int i = 0; i < 3; ++i) {
      const TextPosition caret = model.Caret();
      model.Replace(model.Moved(caret, Move::kPreviousCharacter), caret, {},
                    EditKind::kDeletingBack, at);
    }
    for (int i = 0; i < 2; ++i) {
      const TextPosition caret = model.Caret();
      model.Replace(caret, model.Moved(caret, Move::kNextCharacter), {},
                    EditKind::kDeletingForward, at);
    }
    QCOMPARE(model.Text(), QString("01789"));
    model.Undo();
    QCOMPARE(model.Text(), QString("0156789"));
    QCOMPARE(model.Caret(), (TextPosition{0, 2}));
    model.Undo();
    QCOMPARE(model.Text(), QString("0123456789"));
    QCOMPARE(model.Caret(), (TextPosition{0, 5}));
  }

  // Joining rests on what the edits are, not on the kind the caller names:
  // an insertion called a deletion once joined the deletion after it, and
  // undo then read past the model's lines.
  void onlyDeletionsJoinDeletions() {
    TextModel model;
    model.Reset(QString());
    const auto at = TextModel::Clock::now();
    model.Replace({1, 0}, {1, 0}, QStringLiteral("\n\n\n\n\n"),
                  EditKind::kDeletingForward, at);
    model.Replace({5, 0}, {0, 1}, {}, EditKind::kDeletingForward, at);
    QCOMPARE(model.Text(), QString());
    QCOMPARE(model.UndoCount(), std::size_t{2});
    model.Undo();
    QCOMPARE(model.Text(), QString("\n\n\n\n\n"));
    model.Undo();
    QCOMPARE(model.Text(), QString());
    model.Redo();
    model.Redo();
    QCOMPARE(model.Text(), QString());
    // Nor does typing join a deletion called typing.
    model.Reset(QStringLiteral("abc"));
    model.Replace({0, 3}, {0, 3}, QStringLiteral("d"), EditKind::kTyping, at);
    model.Replace({0, 2}, {0, 4}, {}, EditKind::kTyping, at);
    QCOMPARE(model.UndoCount(), std::size_t{2});
    model.Undo();
    QCOMPARE(model.Text(), QString("abcd"));
  }

  // Lines that an undo or a redo takes out of the text give their slots
  // back, so that undoing and redoing a large paste holds no more each time.
  void undoAndRedoOfALargePasteHoldNoMoreEachTime() {
    TextModel model;
    model.Reset(QStringLiteral("a\nb"));
    QString paste;
    for (int i = 0; i < 10'000; ++i) paste += QStringLiteral("line\n");
    model.Replace({0, 1}, {0, 1}, paste);
    for (int i = 0; i < 20; ++i) {
      model.Undo();
      model.Redo();
      QVERIFY2(model.ChangedLineSlots() <= 3 * 10'002,
               qPrintable(QString::number(model.ChangedLineSlots())));
    }
    QCOMPARE(model.Text(), "a" + paste + "\nb");
    model.Undo();
    QCOMPARE(model.Text(), QString("a\nb"));
  }

  // Deleting a million lines, and its undo and redo, read none of the
  // lines in between: the step keeps them as pieces, not as text. Lines
  // edited before come back as they were edited.
  void aLargeDeletionKeepsItsLinesAsPieces() {
    std::set<int> read;
    TextModel model;
    model.Reset(std::make_unique<CountedLines>(1'000'000, &read));
    model.Replace({10, 0}, {10, 4}, QStringLiteral("edited"));
    model.Replace({999'990, 4}, {999'990, 4}, QStringLiteral("!"));
    const QString before = model.Text();
    read.clear();
    model.Select({0, 2}, model.End());
    model.ReplaceSelection(QString());
    QCOMPARE(model.Text(), QString("li"));
    model.Undo();
    QCOMPARE(model.Anchor(), (TextPosition{0, 2}));
    QCOMPARE(model.Caret(), model.End());
    model.Redo();
    QCOMPARE(model.Text(), QString("li"));
    model.Undo();
    QVERIFY2(read.size() <= 4, qPrintable(QString::number(read.size())));
    QCOMPARE(model.LineCount(), 1'000'001);
    QCOMPARE(model.Line(10), QString("edited 10"));
    QCOMPARE(model.Line(999'990), QString("line! 999990"));
    QCOMPARE(model.Text(), before);
    // Ten such edits hold no more than one.
    const std::size_t held = model.ChangedLineSlots();
    for (int i = 0; i < 10; ++i) {
      model.Select({}, model.End());
      model.ReplaceSelection(QString());
      model.Undo();
    }
    QVERIFY2(model.ChangedLineSlots() <= 3 * held + 3,
             qPrintable(QString::number(model.ChangedLineSlots())));
    QCOMPARE(model.Text(), before);
    // A step of many lines joins no other, nor another it.
    model.Select({5, 0}, {200, 0});
    model.ReplaceSelection(QString(), EditKind::kDeletingForward);
    model.Replace({5, 0}, {5, 1}, QString(), EditKind::kDeletingForward);
    model.Undo();
    QCOMPARE(model.Line(5), QString("line 200"));
    model.Undo();
    QCOMPARE(model.Text(), before);
  }

  // A snapshot is the text as it was taken, whatever edits follow, and
  // taking it reads no line.
  void aSnapshotOutlivesTheEdits() {
    std::set<int> read;
    TextModel model;
    model.Reset(std::make_unique<CountedLines>(100'000, &read));
    model.Replace({3, 0}, {3, 4}, QStringLiteral("three"));
    const QString expected = model.Between({2, 5}, {99'999, 4});
    read.clear();
    const TextSnapshot snapshot = model.Snapshot({2, 5}, {99'999, 4});
    QVERIFY(read.empty());
    model.Replace({3, 0}, {3, 0}, QStringLiteral("typed "));
    model.Select({}, model.End());
    model.ReplaceSelection(QStringLiteral("all gone"));
    QCOMPARE(snapshot.Text(), expected);
    QCOMPARE(model.Snapshot({0, 2}, {0, 6}).Text(), QString("l go"));
  }

  void movesByCharactersWordsLinesAndText_data() {
    QTest::addColumn<TextPosition>("from");
    QTest::addColumn<int>("move");
    QTest::addColumn<TextPosition>("to");
    // "10.0.0.1-10.0.0.9" / "a😀b" / ""
    QTest::newRow("next character")
        << TextPosition{0, 0} << int(Move::kNextCharacter)
        << TextPosition{0, 1};
    QTest::newRow("over a line end")
        << TextPosition{0, 17} << int(Move::kNextCharacter)
        << TextPosition{1, 0};
    QTest::newRow("over a surrogate pair")
        << TextPosition{1, 1} << int(Move::kNextCharacter)
        << TextPosition{1, 3};
    QTest::newRow("back over a surrogate pair")
        << TextPosition{1, 3} << int(Move::kPreviousCharacter)
        << TextPosition{1, 1};
    QTest::newRow("back over a line end")
        << TextPosition{1, 0} << int(Move::kPreviousCharacter)
        << TextPosition{0, 17};
    QTest::newRow("not before the start")
        << TextPosition{0, 0} << int(Move::kPreviousCharacter)
        << TextPosition{0, 0};
    QTest::newRow("next word")
        << TextPosition{0, 0} << int(Move::kNextWord) << TextPosition{0, 3};
    QTest::newRow("previous word")
        << TextPosition{0, 9} << int(Move::kPreviousWord) << TextPosition{0, 7};
    QTest::newRow("end of line")
        << TextPosition{0, 4} << int(Move::kEndOfLine) << TextPosition{0, 17};
    QTest::newRow("end of text")
        << TextPosition{0, 4} << int(Move::kEndOfText) << TextPosition{2, 0};
  }
  void movesByCharactersWordsLinesAndText() {
    QFETCH(TextPosition, from);
    QFETCH(int, move);
    QFETCH(TextPosition, to);
    TextModel model;
    model.Reset(QStringLiteral("10.0.0.1-10.0.0.9\na\U0001F600b\n"));
    QCOMPARE(model.Moved(from, static_cast<Move>(move)), to);
  }

  void offsetsFollowEdits() {
    TextModel model;
    model.Reset(Lines(100));
    model.Replace({10, 0}, {12, 2}, QStringLiteral("a\nbc"));
    const QString text = model.Text();
    QCOMPARE(model.CharacterCount(), text.size());
    for (int offset : {0, 1, 69, 70, 71, 72, 73, 74, 75, 300,
                       static_cast<int>(text.size())}) {
      const TextPosition position = model.PositionOfOffset(offset);
      QCOMPARE(model.OffsetOf(position), offset);
      QCOMPARE(model.Between({}, position), text.left(offset));
    }
  }

  void aStringsLastLineNeedNotEndALine() {
    TextModel model;
    for (const QString& text :
         {QString(), QStringLiteral("a"), QStringLiteral("a\n"),
          QStringLiteral("a\n\nb")}) {
      model.Reset(text);
      QCOMPARE(model.Text(), text);
      QCOMPARE(model.LineCount(), static_cast<int>(text.count(u'\n')) + 1);
      QCOMPARE(model.End(), model.PositionOfOffset(text.size()));
    }
  }
};

}  // namespace kavrel

QTEST_APPLESS_MAIN(kavrel::TextModelTest)
#include "text_model_test.moc"

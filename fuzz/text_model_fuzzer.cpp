// Fuzzes Memo2's text model through its whole public API: random edits of
// every kind, undo and redo, caret moves and selections, offsets, against a
// plain string that is edited the same way.
//
// The input is a program, an operation every few bytes. The model must give
// the string's text after each edit; an undo or a redo must bring back the
// text after the step before or after (an edit joins the last step or makes
// one of its own), removals of two lines or more kept as snapshots; every
// position it hands out must lie within the text; and a snapshot, taken
// now and then, must give the text it was taken of whatever follows.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "fuzz/fuzz_reach.h"
#include "main_window/range_view/text_model.h"

namespace {

using kavrel::TextModel;
using kavrel::TextPosition;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The input read a byte at a time; zeros once it is used up.
class Program {
 public:
  Program(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  int Byte() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A short text of characters that make the model's cases: letters, a
// blank, line ends, a letter outside Latin-1 and a surrogate pair.
QString TextOf(Program& program) {
  static const QString kPieces[] = {QStringLiteral("a"),
                                    QStringLiteral(" "),
                                    QStringLiteral("\n"),
                                    QStringLiteral("ж"),
                                    QString::fromUtf8("\xF0\x9F\x98\x80"),
                                    QStringLiteral(".")};
  QString text;
  const int length = program.Byte() % 7;
  for (int i = 0; i < length; ++i) text += kPieces[program.Byte() % 6];
  return text;
}

// The plain model: the text as one string, positions worked out from its
// lines.
struct Reference {
  QString text;

  QStringList Lines() const { return text.split(u'\n'); }
  TextPosition Clamped(TextPosition position) const {
    const QStringList lines = Lines();
    if (position.line < 0) return {};
    if (position.line >= lines.size()) {
      return {static_cast<int>(lines.size()) - 1,
              static_cast<int>(lines.back().size())};
    }
    position.column = std::clamp(position.column, 0,
                                 static_cast<int>(lines[position.line].size()));
    return position;
  }
  int OffsetOf(TextPosition position) const {
    const QStringList lines = Lines();
    int offset = 0;
    for (int line = 0; line < position.line; ++line) {
      offset += static_cast<int>(lines[line].size()) + 1;
    }
    return offset + position.column;
  }
};

// A position that may lie outside the text, to be clamped.
TextPosition PositionOf(Program& program, const TextModel& model) {
  const int line = program.Byte() % (model.LineCount() + 2) - 1;
  const int length =
      line >= 0 && line < model.LineCount() ? model.Length(line) : 4;
  return {line, program.Byte() % (length + 3) - 1};
}

bool IsWithin(const TextModel& model, TextPosition position) {
  return model.Clamped(position) == position;
}

// Whether `position` lies between the two halves of a surrogate pair.
bool SplitsAPair(const TextModel& model, TextPosition position) {
  if (position.column == 0 || position.column >= model.Length(position.line)) {
    return false;
  }
  const QString around = model.Slice(position.line, position.column - 1, 2);
  return around[0].isHighSurrogate() && around[1].isLowSurrogate();
}

// The checks that hold after every operation.
void CheckModel(const TextModel& model, const Reference& reference) {
  Require(model.Text() == reference.text, "the text");
  const QStringList lines = reference.Lines();
  Require(model.LineCount() == lines.size(), "the line count");
  for (int line = 0; line < model.LineCount(); ++line) {
    Require(model.Line(line) == lines[line], "a line");
  }
  Require(model.CharacterCount() == reference.text.size(), "the count");
  Require(IsWithin(model, model.Caret()) && IsWithin(model, model.Anchor()),
          "the caret and the anchor");
  Require(
      model.SelectedText() ==
          reference.text.mid(reference.OffsetOf(model.SelectionStart()),
                             reference.OffsetOf(model.SelectionEnd()) -
                                 reference.OffsetOf(model.SelectionStart())),
      "the selected text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Program program(data, size);
  TextModel model(/*lines_kept_as_snapshot=*/2);
  // Snapshots of the selection, with the text they were taken of.
  std::vector<std::pair<kavrel::TextSnapshot, QString>> snapshots;
  Reference reference;
  // The text after each step: steps[k] with k steps done.
  std::vector<QString> steps = {QString()};
  // After an edit: the step it made, or the last step it joined.
  const auto edited = [&](std::size_t done_before) {
    const std::size_t done = model.UndoCount();
    Require(done == done_before + 1 ||
                (done == done_before && done > 0 && model.RedoCount() == 0),
            "an edit makes a step or joins the last");
    Require(model.RedoCount() == 0, "an edit leaves nothing to redo");
    steps.resize(done);
    steps.push_back(reference.text);
  };
  TextModel::Clock::time_point now{};
  while (!program.done()) {
    // A pause now and then, which ends the joining of typing.
    now += std::chrono::milliseconds(program.Byte() % 2 ? 10 : 5000);
    const std::size_t done_before = model.UndoCount();
    switch (program.Byte() % 9) {
      case 0: {  // a new text
        reference.text = TextOf(program) + TextOf(program);
        model.Reset(reference.text);
        steps = {reference.text};
        Require(!model.CanUndo() && !model.CanRedo(), "a new text's steps");
        break;
      }
      case 1:
      case 2:
      case 3: {  // an edit of any kind, anywhere
        const TextPosition from = PositionOf(program, model);
        const TextPosition to = PositionOf(program, model);
        const QString text = TextOf(program);
        const auto kind = static_cast<TextModel::EditKind>(program.Byte() % 4);
        TextPosition first = reference.Clamped(from);
        TextPosition last = reference.Clamped(to);
        if (last < first) std::swap(first, last);
        const int offset = reference.OffsetOf(first);
        reference.text.replace(offset, reference.OffsetOf(last) - offset, text);
        model.Replace(from, to, text, kind, now);
        if (first != last || !text.isEmpty()) {
          edited(done_before);
          Require(model.OffsetOf(model.Caret()) == offset + text.size(),
                  "the caret after the edit");
          kavrel::fuzzing::Reached();
        }
        break;
      }
      case 4: {  // the selection replaced, as typing
        const TextPosition start = model.SelectionStart();
        const TextPosition end = model.SelectionEnd();
        const QString text = TextOf(program);
        const int offset = reference.OffsetOf(start);
        reference.text.replace(offset, reference.OffsetOf(end) - offset, text);
        model.ReplaceSelection(text, TextModel::EditKind::kTyping, now);
        if (start != end || !text.isEmpty()) edited(done_before);
        break;
      }
      case 5:  // undo: the text before the last step
        model.Undo();
        Require(model.UndoCount() + (done_before > 0) == done_before,
                "an undo takes one step back");
        reference.text = steps[model.UndoCount()];
        break;
      case 6:  // redo: the text after the next step
        model.Redo();
        Require(
            model.UndoCount() == std::min(done_before + 1, steps.size() - 1),
            "a redo makes one step again");
        reference.text = steps[model.UndoCount()];
        break;
      case 7: {  // the caret or the selection set
        const TextPosition anchor = PositionOf(program, model);
        const TextPosition caret = PositionOf(program, model);
        if (program.Byte() % 2) {
          model.Select(anchor, caret);
        } else {
          model.MoveCaret(caret, program.Byte() % 2);
        }
        // The selection's snapshot, now and then.
        if (program.Byte() % 2 == 0 && snapshots.size() < 8) {
          snapshots.emplace_back(
              model.Snapshot(model.SelectionStart(), model.SelectionEnd()),
              model.SelectedText());
        }
        break;
      }
      case 8: {  // a move, and the offsets of where it lands
        const auto move = static_cast<TextModel::Move>(program.Byte() % 8);
        const TextPosition from = model.Clamped(PositionOf(program, model));
        const TextPosition moved = model.Moved(from, move);
        Require(IsWithin(model, moved), "a move stays in the text");
        const int offset = model.OffsetOf(moved);
        Require(offset == reference.OffsetOf(moved), "the offset");
        Require(model.PositionOfOffset(offset) == moved, "the offset's place");
        if (!SplitsAPair(model, from)) {
          Require(!SplitsAPair(model, moved), "a move splits a surrogate pair");
        }
        model.MoveCaret(moved, false);
        break;
      }
    }
    CheckModel(model, reference);
    for (const auto& [snapshot, text] : snapshots) {
      Require(snapshot.Text() == text, "a snapshot's text");
    }
  }
  return 0;
}

// TextModel: the text of a RangeMemo, apart from the widget. The pick's
// lines are read from their LineSource as they are asked for; the user's
// edits are held apart, as a table of pieces over lines: runs of untouched
// lines still read from the source, and the lines inserted or changed,
// held as strings of their own. An edit costs what it touches, whatever
// the size of the pick. The model keeps the caret and the selection, moves
// them by characters, words, lines and the whole text, and keeps the
// edits' undo and redo steps (typing merges into one step a word, until a
// pause).
//
// The text is its lines joined by line ends: a source's text is its lines
// each followed by a line end, so it ends with an empty line.
#pragma once

#include <QString>
#include <algorithm>
#include <chrono>
#include <compare>
#include <memory>
#include <vector>

#include "main_window/range_view/line_source.h"

namespace kavrel {

// A place between two characters of the text.
struct TextPosition {
  int line = 0;
  int column = 0;
  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

// A run of lines of a text: `count` lines of its source from `first` on,
// or, when `changed`, of its changed lines.
struct TextPiece {
  bool changed;
  int first;
  int count;
};

// A part of a TextModel's text as it was when taken, whatever edits follow:
// the pieces of its lines, sharing the model's source and the strings of
// its changed lines (Qt's strings are shared until written). Taking one
// costs what the pieces and changed lines in it number, not the text's
// size; Text() builds the text.
class TextSnapshot {
 public:
  // The text taken.
  QString Text() const;
  // The lines the part touches.
  int LineCount() const;
  bool IsEmpty() const { return pieces_.empty(); }
  // Calls visit(number, text, source_line) for each line of the part, in
  // order: its number from 0, its text (of the part), and the line of the
  // source it is, or -1 for a line that was edited.
  template <typename Visit>
  void ForEachLine(Visit visit) const;
  // The same for the edited lines only, reading no line of the source.
  template <typename Visit>
  void ForEachEditedLine(Visit visit) const;

 private:
  friend class TextModel;

  std::shared_ptr<const LineSource> source_;
  std::vector<TextPiece> pieces_;  // changed ones index changed_
  std::vector<QString> changed_;
  int first_column_ = 0;  // in the first line
  int last_column_ = 0;   // the end, in the last line
};

template <typename Visit>
void TextSnapshot::ForEachLine(Visit visit) const {
  const int lines = LineCount();
  int line = 0;
  for (const TextPiece& piece : pieces_) {
    for (int i = 0; i < piece.count; ++i, ++line) {
      const int index = piece.first + i;
      const int from = line == 0 ? first_column_ : 0;
      if (piece.changed) {
        const QString& text = changed_[static_cast<std::size_t>(index)];
        const qsizetype end = line == lines - 1 ? last_column_ : text.size();
        visit(line, text.mid(from, end - from), -1);
      } else {
        const qsizetype end =
            line == lines - 1 ? last_column_ : source_->Length(index);
        visit(line, source_->Slice(index, from, end - from), index);
      }
    }
  }
}

template <typename Visit>
void TextSnapshot::ForEachEditedLine(Visit visit) const {
  const int lines = LineCount();
  int line = 0;
  for (const TextPiece& piece : pieces_) {
    if (!piece.changed) {
      line += piece.count;
      continue;
    }
    for (int i = 0; i < piece.count; ++i, ++line) {
      const QString& text = changed_[static_cast<std::size_t>(piece.first + i)];
      const int from = line == 0 ? first_column_ : 0;
      const qsizetype end = line == lines - 1 ? last_column_ : text.size();
      visit(line, text.mid(from, end - from));
    }
  }
}

// The lines that an edit replaced: `removed` lines from `first` on were
// replaced by `inserted` lines.
struct LinesChange {
  int first = 0;
  int removed = 0;
  int inserted = 0;
};

class TextModel {
 public:
  using Clock = std::chrono::steady_clock;

  // How an edit joins the undo step before it: typing at its end (until a
  // new word begins or the user pauses), a deletion next to it by the same
  // key, or never.
  enum class EditKind { kTyping, kDeletingBack, kDeletingForward, kOther };

  // Movements of the caret that the text alone decides: by a character (a
  // surrogate pair is one), to a word's start (letters and digits make
  // words), to a line's ends, to the text's ends.
  enum class Move {
    kNextCharacter,
    kPreviousCharacter,
    kNextWord,
    kPreviousWord,
    kStartOfLine,
    kEndOfLine,
    kStartOfText,
    kEndOfText,
  };

  // An empty text. A removal of `lines_kept_as_snapshot` lines or more is
  // kept in its undo step as a snapshot (a test seam: the fuzz target gives
  // a small number, so that small texts take that way).
  explicit TextModel(int lines_kept_as_snapshot = 64);
  ~TextModel();
  TextModel(const TextModel&) = delete;
  TextModel& operator=(const TextModel&) = delete;

  // Takes the lines of `source`, each followed by a line end, as the text:
  // nothing edited, the caret at the start, nothing selected or to undo.
  // Snapshots share the source, which must read what it reads while they
  // live.
  void Reset(std::unique_ptr<LineSource> source);
  // The same for `text`.
  void Reset(const QString& text);
  // Whether the text is the source's, never edited since Reset().
  bool IsPristine() const { return pristine_; }

  // The lines, the last one (after the last line end) included: at least 1.
  int LineCount() const { return piece_ends_.back(); }
  // The length of `line` (below LineCount()) in UTF-16 code units.
  int Length(int line) const;
  // `length` code units of `line` from `from`, both within the line.
  QString Slice(int line, int from, int length) const;
  QString Line(int line) const { return Slice(line, 0, Length(line)); }
  // The whole text.
  QString Text() const;
  // The text from `from` to `to`, `from` not after `to`.
  QString Between(TextPosition from, TextPosition to) const;
  // The same, taken as it is now, to be built later (see TextSnapshot).
  TextSnapshot Snapshot(TextPosition from, TextPosition to) const;
  bool IsEmpty() const { return LineCount() == 1 && Length(0) == 0; }
  // The end of the text.
  TextPosition End() const;
  // `position` moved to the nearest place within the text.
  TextPosition Clamped(TextPosition position) const;

  // Offsets: UTF-16 code units from the start of the text, line ends
  // counting one. The offsets of the lines are worked out at the first call
  // after a change.
  int CharacterCount() const;
  int OffsetOf(TextPosition position) const;
  TextPosition PositionOfOffset(int offset) const;

  // The caret and the other end of the selection.
  TextPosition Caret() const { return caret_; }
  TextPosition Anchor() const { return anchor_; }
  TextPosition SelectionStart() const { return std::min(anchor_, caret_); }
  TextPosition SelectionEnd() const { return std::max(anchor_, caret_); }
  bool HasSelection() const { return anchor_ != caret_; }
  QString SelectedText() const;
  // Puts the caret at `caret`, the anchor with it unless `select`; both
  // clamped. A move of the caret ends the merging of typing.
  void MoveCaret(TextPosition caret, bool select);
  void Select(TextPosition anchor, TextPosition caret);
  // Where `move` takes the caret from `from`.
  TextPosition Moved(TextPosition from, Move move) const;

  // Replaces the text from `from` to `to` (in either order) with `text`,
  // the caret after it, as an undo step of `kind` made at `now`. Returns
  // the lines replaced. A step that removes many lines keeps them as a
  // snapshot, not as a copy of their text, so that deleting a million
  // lines, and its undo and redo, cost what their pieces number.
  LinesChange Replace(TextPosition from, TextPosition to, const QString& text,
                      EditKind kind = EditKind::kOther,
                      Clock::time_point now = Clock::now());
  // Replaces the selection with `text`, as Replace.
  LinesChange ReplaceSelection(const QString& text,
                               EditKind kind = EditKind::kOther,
                               Clock::time_point now = Clock::now());

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < steps_.size(); }
  // How many steps Undo() can take back, and Redo() make again.
  std::size_t UndoCount() const { return done_; }
  std::size_t RedoCount() const { return steps_.size() - done_; }
  // How many changed lines the model keeps room for: those in the text and
  // at most as many that left it (a measure of the memory it holds).
  std::size_t ChangedLineSlots() const { return changed_.size(); }
  // Takes back the last step, or makes again the last one taken back, and
  // selects as the step left it. Returns the lines replaced; nothing
  // changes when there is no such step.
  LinesChange Undo();
  LinesChange Redo();

 private:
  // A run of lines: of the source, or of changed_.
  using Piece = TextPiece;
  // An undo step: the text from `from` to `removed_end` was replaced by
  // `inserted`; the selection was from `anchor` to `caret` before. What was
  // removed is `removed`, or, for many lines, the whole lines it touched,
  // `removed_lines`.
  struct Step {
    TextPosition from;
    TextPosition removed_end;
    QString removed;
    TextSnapshot removed_lines;
    QString inserted;
    TextPosition anchor;
    TextPosition caret;
    EditKind kind;
    Clock::time_point last;
  };
  // A removal of this many lines or more is kept as a snapshot.
  int lines_kept_as_snapshot_;

  // The piece that holds `line`, and the line's place in it.
  std::pair<std::size_t, int> Locate(int line) const;
  // Makes a piece start at `line` (up to LineCount()); returns its index.
  std::size_t SplitAt(int line);
  // Replaces `removed` lines from `first` on with `lines`.
  void ReplaceLines(int first, int removed, std::vector<QString> lines);
  // Replaces `removed` lines from `first` on with the whole lines that
  // `lines` holds.
  void ReplaceLines(int first, int removed, const TextSnapshot& lines);
  // Replaces the pieces from `begin` to `end` with `added`, whose changed
  // pieces already index changed_.
  void ReplacePieces(std::size_t begin, std::size_t end,
                     const std::vector<Piece>& added);
  // Moves the changed lines in use together, their pieces with them, and
  // drops the slots of those that left the text.
  void CompactChanged();
  // Replaces the text, as Replace, without an undo step.
  LinesChange Apply(TextPosition from, TextPosition to, const QString& text);
  void RecountPieces();
  // Where `text` ends when it is put at `from`.
  static TextPosition EndOf(TextPosition from, const QString& text);
  // Whether an edit of `kind` at `now`, replacing from `from` to `to` with
  // `text`, joins the last step.
  bool JoinsLastStep(EditKind kind, TextPosition from, TextPosition to,
                     const QString& text, Clock::time_point now) const;

  std::shared_ptr<const LineSource> source_;
  std::vector<Piece> pieces_;
  std::vector<int> piece_ends_;  // the line after each piece
  std::vector<QString> changed_;
  std::size_t unused_slots_ = 0;  // of changed_, of lines no piece holds
  bool pristine_ = true;
  mutable std::vector<qsizetype> line_offsets_;  // see OffsetOf()

  TextPosition anchor_;
  TextPosition caret_;

  std::vector<Step> steps_;
  std::size_t done_ = 0;   // steps_ before this are done, the others undone
  bool joinable_ = false;  // the last step may take the next edit
};

}  // namespace kavrel

/*
 * Keeps an editable text as a list of pieces, each a run of lines taken either from an immutable
 * line source or from `changed_`, where edited lines are held. Reads find the piece of a line by
 * binary search over running line counts. Edits go through Replace, which records an undo step, or
 * joins the last one, and then calls Apply; Undo and Redo play the steps back without recording.
 * `done_` divides the steps into those applied and those undone. Whatever alters the piece list
 * must end in RecountPieces, since the line lookups depend on its totals.
 */
#include "main_window/range_view/text_model.h"

#include <algorithm>
#include <utility>

namespace kavrel {
namespace {

// Typing after a pause this long starts a new undo step.
constexpr auto kTypingPause = std::chrono::milliseconds(1000);

// Looks at one UTF-16 unit, so a surrogate half counts as a separator, as do underscores and
// punctuation.
bool IsWordCharacter(QChar c) { return c.isLetterOrNumber(); }

// A text held as the model's source: the lines of a string.
class StringLines : public LineSource {
 public:
  // `starts_` gets one entry per line end plus one for what follows the last, so it is never
  // empty. "a\nb" gives {0, 2}: one line of length 2 - 0 - 1 = 1, and "b" as the rest. An empty
  // text gives {0}: no lines and an empty rest.
  explicit StringLines(const QString& text) : text_(text) {
    // The text's lines each followed by a line end; a last line without
    // one is the model's last line.
    qsizetype start = 0;
    for (qsizetype end; (end = text_.indexOf(u'\n', start)) >= 0;
         start = end + 1) {
      starts_.push_back(start);
    }
    starts_.push_back(start);
  }

  // The text after the last line end.
  QString Rest() const { return text_.mid(starts_.back()); }

  int Count() const override { return static_cast<int>(starts_.size()) - 1; }
  qsizetype Length(int index) const override {
    return starts_[static_cast<std::size_t>(index) + 1] -
           starts_[static_cast<std::size_t>(index)] - 1;
  }
  QString Slice(int index, qsizetype from, qsizetype length) const override {
    return text_.mid(starts_[static_cast<std::size_t>(index)] + from, length);
  }
  // Includes the last line end, so it equals the model's text just when the rest is empty.
  QString Joined() const override { return text_.left(starts_.back()); }

 private:
  QString text_;
  std::vector<qsizetype> starts_;
};

}  // namespace

// Snapshots.

int TextSnapshot::LineCount() const {
  int count = 0;
  for (const TextPiece& piece : pieces_) count += piece.count;
  return count;
}

// Builds the text line by line, cutting the first at `first_column_` and the last at
// `last_column_`; when they are the same line, both cuts apply to it.
QString TextSnapshot::Text() const {
  // Lines between the first and the last are whole: those of the source
  // are read many at once.
  const int lines = LineCount();
  QString text;
  int line = 0;
  for (const TextPiece& piece : pieces_) {
    for (int i = 0; i < piece.count;) {
      const int index = piece.first + i;
      if (!piece.changed && line > 0 && line < lines - 1) {
        // Stops short of the last line, which has to be cut. With 10 lines and `line` at 3, at
        // most 6 are taken, 3 to 8. No line end is added after the batch, so JoinedLines has to
        // supply one for each line, the last included.
        const int whole = std::min(piece.count - i, lines - 1 - line);
        text += source_->JoinedLines(index, whole);
        i += whole;
        line += whole;
        continue;
      }
      const int from = line == 0 ? first_column_ : 0;
      const qsizetype length =
          piece.changed ? changed_[static_cast<std::size_t>(index)].size()
                        : source_->Length(index);
      const qsizetype end = line == lines - 1 ? last_column_ : length;
      text += piece.changed ? changed_[static_cast<std::size_t>(index)].mid(
                                  from, end - from)
                            : source_->Slice(index, from, end - from);
      if (line < lines - 1) text += u'\n';
      ++i;
      ++line;
    }
  }
  return text;
}

TextModel::TextModel(int lines_kept_as_snapshot)
    : lines_kept_as_snapshot_(lines_kept_as_snapshot) {
  Reset(QString());
}

TextModel::~TextModel() = default;

// Starts over with the source's lines followed by one empty changed line, so the text has at least
// one line even if the source has none. The undo steps have to go too: their positions and source
// pieces refer to the former source. Snapshots taken earlier hold a share of that source and stay
// readable.
void TextModel::Reset(std::unique_ptr<LineSource> source) {
  source_ = std::shared_ptr<const LineSource>(std::move(source));
  changed_.clear();
  unused_slots_ = 0;
  pieces_.clear();
  if (source_->Count() > 0) pieces_.push_back({false, 0, source_->Count()});
  changed_.emplace_back();
  pieces_.push_back({true, 0, 1});
  RecountPieces();
  pristine_ = true;
  anchor_ = caret_ = {};
  steps_.clear();
  done_ = 0;
  joinable_ = false;
}

void TextModel::Reset(const QString& text) {
  auto lines = std::make_unique<StringLines>(text);
  // Taken before the move below, after which `lines` is null.
  const QString rest = lines->Rest();
  Reset(std::move(lines));
  // Fills the one empty line that the other Reset put at the end. A text that doesn't end in a
  // line end is not pristine, because the source's Joined() would leave that last line out.
  changed_.back() = rest;
  pristine_ = rest.isEmpty();
}

// Turns piece counts into running totals: counts 3, 1, 5 give ends 3, 4, 9. Offsets are dropped as
// well, since lines may have moved or changed length.
void TextModel::RecountPieces() {
  piece_ends_.resize(pieces_.size());
  int end = 0;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    end += pieces_[i].count;
    piece_ends_[i] = end;
  }
  line_offsets_.clear();
}

std::pair<std::size_t, int> TextModel::Locate(int line) const {
  const auto index = static_cast<std::size_t>(
      std::upper_bound(piece_ends_.begin(), piece_ends_.end(), line) -
      piece_ends_.begin());
  const int start = piece_ends_[index] - pieces_[index].count;
  return {index, line - start};
}

int TextModel::Length(int line) const {
  const auto [index, at] = Locate(line);
  const Piece& piece = pieces_[index];
  return piece.changed
             ? static_cast<int>(
                   changed_[static_cast<std::size_t>(piece.first + at)].size())
             : static_cast<int>(source_->Length(piece.first + at));
}

QString TextModel::Slice(int line, int from, int length) const {
  const auto [index, at] = Locate(line);
  const Piece& piece = pieces_[index];
  if (piece.changed) {
    return changed_[static_cast<std::size_t>(piece.first + at)].mid(from,
                                                                    length);
  }
  return source_->Slice(piece.first + at, from, length);
}

QString TextModel::Text() const {
  if (pristine_) return source_->Joined();
  return Between({}, End());
}

// Expects `from` not after `to`, both within the text.
QString TextModel::Between(TextPosition from, TextPosition to) const {
  if (from.line == to.line) {
    return Slice(from.line, from.column, to.column - from.column);
  }
  // Adds up the exact size first, so that the string is allocated once: the tail of the first
  // line, the head of the last, and one line end before each line after the first.
  qsizetype size = Length(from.line) - from.column + to.column;
  for (int line = from.line + 1; line <= to.line; ++line) {
    size += 1 + (line < to.line ? Length(line) : 0);
  }
  QString text;
  text.reserve(size);
  text += Slice(from.line, from.column, Length(from.line) - from.column);
  for (int line = from.line + 1; line < to.line; ++line) {
    text += u'\n';
    text += Line(line);
  }
  text += u'\n';
  text += Slice(to.line, 0, to.column);
  return text;
}

// Takes both end lines into the pieces whole; the two columns are kept beside them and cut later,
// in TextSnapshot::Text. Source lines cost one piece however many they are, and changed lines are
// copied as QStrings, which share their characters until one is written to.
TextSnapshot TextModel::Snapshot(TextPosition from, TextPosition to) const {
  TextSnapshot snapshot;
  snapshot.source_ = source_;
  snapshot.first_column_ = from.column;
  snapshot.last_column_ = to.column;
  auto [index, at] = Locate(from.line);
  // Only the first piece can be entered midway, hence `at` goes back to 0 for those that follow.
  // `line` is advanced in the body by the lines taken.
  for (int line = from.line; line <= to.line; ++index, at = 0) {
    const Piece& piece = pieces_[index];
    const int count = std::min(piece.count - at, to.line - line + 1);
    if (piece.changed) {
      snapshot.pieces_.push_back(
          {true, static_cast<int>(snapshot.changed_.size()), count});
      const auto first = changed_.begin() + piece.first + at;
      snapshot.changed_.insert(snapshot.changed_.end(), first, first + count);
    } else {
      snapshot.pieces_.push_back({false, piece.first + at, count});
    }
    line += count;
  }
  return snapshot;
}

TextPosition TextModel::End() const {
  const int last = LineCount() - 1;
  return {last, Length(last)};
}

// A line below the text's first gives its start and one past its last gives its end, whatever the
// column; otherwise the column alone is brought within the line.
TextPosition TextModel::Clamped(TextPosition position) const {
  if (position.line < 0) return {};
  if (position.line >= LineCount()) return End();
  position.column = std::clamp(position.column, 0, Length(position.line));
  return position;
}

// Offsets.

int TextModel::CharacterCount() const { return OffsetOf(End()); }

// Counts each line end as one character. The table of line starts is built at the first call after
// an edit: lines "ab" and "c" start at 0 and 3, so (1, 1) is offset 4.
int TextModel::OffsetOf(TextPosition position) const {
  if (line_offsets_.empty()) {
    line_offsets_.reserve(static_cast<std::size_t>(LineCount()));
    qsizetype offset = 0;
    for (int line = 0; line < LineCount(); ++line) {
      line_offsets_.push_back(offset);
      offset += Length(line) + 1;
    }
  }
  const TextPosition at = Clamped(position);
  return static_cast<int>(line_offsets_[static_cast<std::size_t>(at.line)] +
                          at.column);
}

TextPosition TextModel::PositionOfOffset(int offset) const {
  // CharacterCount() also fills `line_offsets_` by way of OffsetOf, so this must come before the
  // search below.
  offset = std::clamp(offset, 0, CharacterCount());
  // Takes the last line starting at or before the offset. With starts 0 and 3, offset 2 is (0, 2),
  // the end of the first line, and offset 3 is (1, 0).
  const int line =
      static_cast<int>(
          std::upper_bound(line_offsets_.begin(), line_offsets_.end(), offset) -
          line_offsets_.begin()) -
      1;
  return {line, static_cast<int>(
                    offset - line_offsets_[static_cast<std::size_t>(line)])};
}

// The caret and the selection.

QString TextModel::SelectedText() const {
  return Between(SelectionStart(), SelectionEnd());
}

// Moving the caret ends the run of joined edits, even if it lands where it was: the next typing is
// an undo step of its own.
void TextModel::MoveCaret(TextPosition caret, bool select) {
  caret_ = Clamped(caret);
  if (!select) anchor_ = caret_;
  joinable_ = false;
}

void TextModel::Select(TextPosition anchor, TextPosition caret) {
  anchor_ = Clamped(anchor);
  caret_ = Clamped(caret);
  joinable_ = false;
}

TextPosition TextModel::Moved(TextPosition from, Move move) const {
  from = Clamped(from);
  const int length = Length(from.line);
  const int last_line = LineCount() - 1;
  switch (move) {
    case Move::kNextCharacter: {
      if (from.column >= length) {
        return from.line < last_line ? TextPosition{from.line + 1, 0} : from;
      }
      // Over a pair whole; a half without its other is a character.
      const QString two = Slice(from.line, from.column, 2);
      const bool pair = two.size() == 2 && two[0].isHighSurrogate() &&
                        two[1].isLowSurrogate();
      return {from.line, from.column + (pair ? 2 : 1)};
    }
    case Move::kPreviousCharacter: {
      if (from.column == 0) {
        return from.line > 0
                   ? TextPosition{from.line - 1, Length(from.line - 1)}
                   : from;
      }
      // At column 1 there is no room for a pair, so the step is a single unit.
      const QString two =
          from.column > 1 ? Slice(from.line, from.column - 2, 2) : QString();
      const bool pair = two.size() == 2 && two[0].isHighSurrogate() &&
                        two[1].isLowSurrogate();
      return {from.line, from.column - (pair ? 2 : 1)};
    }
    // In "foo, bar" from column 1, this passes "oo" and then ", " to reach column 5. It never runs
    // on into the next line: at a line's end, it takes one step to the next line's start.
    case Move::kNextWord: {
      if (from.column >= length) {
        return from.line < last_line ? TextPosition{from.line + 1, 0} : from;
      }
      // Over the rest of the word, then over what separates it from the
      // next, in the part of the line that holds them.
      const QString text = Slice(from.line, from.column, length - from.column);
      qsizetype i = 0;
      while (i < text.size() && IsWordCharacter(text[i])) ++i;
      while (i < text.size() && !IsWordCharacter(text[i])) ++i;
      return {from.line, from.column + static_cast<int>(i)};
    }
    // The reverse order: separators first, then the word before them. In "foo, bar", column 5
    // leads back to 0.
    case Move::kPreviousWord: {
      if (from.column == 0) {
        return from.line > 0
                   ? TextPosition{from.line - 1, Length(from.line - 1)}
                   : from;
      }
      const QString text = Slice(from.line, 0, from.column);
      qsizetype i = text.size();
      while (i > 0 && !IsWordCharacter(text[i - 1])) --i;
      while (i > 0 && IsWordCharacter(text[i - 1])) --i;
      return {from.line, static_cast<int>(i)};
    }
    case Move::kStartOfLine:
      return {from.line, 0};
    case Move::kEndOfLine:
      return {from.line, length};
    case Move::kStartOfText:
      return {};
    case Move::kEndOfText:
      return End();
  }
  return from;
}

// Editing.

std::size_t TextModel::SplitAt(int line) {
  if (line >= LineCount()) return pieces_.size();
  const auto [index, at] = Locate(line);
  if (at == 0) return index;
  // A copy, as the count is changed next and the insertion may move the pieces. A piece of 5 lines
  // from 10, split at 2, becomes 2 lines from 10 and 3 from 12.
  const Piece piece = pieces_[index];
  pieces_[index].count = at;
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                 {piece.changed, piece.first + at, piece.count - at});
  RecountPieces();
  return index + 1;
}

void TextModel::ReplaceLines(int first, int removed,
                             std::vector<QString> lines) {
  const std::size_t begin = SplitAt(first);
  // The order matters: this split is at or after `first`, so it inserts behind `begin` and leaves
  // that index valid. The reverse order could make `end` stale.
  const std::size_t end = SplitAt(first + removed);
  const Piece added{true, static_cast<int>(changed_.size()),
                    static_cast<int>(lines.size())};
  std::move(lines.begin(), lines.end(), std::back_inserter(changed_));
  ReplacePieces(begin, end, {added});
}

// Puts back whole lines; the snapshot's columns are not looked at. Its source pieces go in as they
// are, so it must come from the current source, which holds for undo steps because Reset clears
// them.
void TextModel::ReplaceLines(int first, int removed,
                             const TextSnapshot& lines) {
  const std::size_t begin = SplitAt(first);
  const std::size_t end = SplitAt(first + removed);
  std::vector<Piece> added;
  added.reserve(lines.pieces_.size());
  for (Piece piece : lines.pieces_) {
    if (piece.changed) {
      // The snapshot's strings, shared.
      const auto from = lines.changed_.begin() + piece.first;
      // The piece's index was into the snapshot's own strings; it now points to where they are
      // appended here.
      piece.first = static_cast<int>(changed_.size());
      changed_.insert(changed_.end(), from, from + piece.count);
    }
    added.push_back(piece);
  }
  ReplacePieces(begin, end, added);
}

// Swaps pieces [begin, end) for `added`, whose changed lines must already be in `changed_`.
void TextModel::ReplacePieces(std::size_t begin, std::size_t end,
                              const std::vector<Piece>& added) {
  // Changed lines that leave the text give back their memory; their slots
  // stay until there are more of them than of lines in use.
  for (std::size_t i = begin; i < end; ++i) {
    if (!pieces_[i].changed) continue;
    for (int j = 0; j < pieces_[i].count; ++j) {
      changed_[static_cast<std::size_t>(pieces_[i].first + j)] = QString();
    }
    unused_slots_ += static_cast<std::size_t>(pieces_[i].count);
  }
  const auto erase_from = pieces_.begin() + static_cast<std::ptrdiff_t>(begin);
  pieces_.erase(erase_from, pieces_.begin() + static_cast<std::ptrdiff_t>(end));
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(begin),
                 added.begin(), added.end());
  // Has to follow the insertion: compacting keeps just the slots that `pieces_` refers to, so the
  // new lines would be lost before it.
  if (unused_slots_ > changed_.size() / 2) CompactChanged();
  RecountPieces();
}

// Gathers the slots in use in piece order and points each piece at its new place. Slot numbers
// held outside `pieces_` are stale afterwards.
void TextModel::CompactChanged() {
  std::vector<QString> kept;
  kept.reserve(changed_.size() - unused_slots_);
  for (Piece& piece : pieces_) {
    if (!piece.changed) continue;
    const auto first = changed_.begin() + piece.first;
    piece.first = static_cast<int>(kept.size());
    std::move(first, first + piece.count, std::back_inserter(kept));
  }
  changed_ = std::move(kept);
  unused_slots_ = 0;
}

// Where `text` ends once inserted at `from`. "ab\ncd" at (3, 5) ends at (4, 2): one line end, and
// 5 - 2 - 1 = 2 characters after it.
TextPosition TextModel::EndOf(TextPosition from, const QString& text) {
  const qsizetype last_break = text.lastIndexOf(u'\n');
  if (last_break < 0) {
    return {from.line, from.column + static_cast<int>(text.size())};
  }
  return {from.line + static_cast<int>(text.count(u'\n')),
          static_cast<int>(text.size() - last_break - 1)};
}

// Changes the text and puts the caret at the end of what was inserted, but records no step, which
// lets Undo and Redo use it too. Needs `from` not after `to`, both within the text.
LinesChange TextModel::Apply(TextPosition from, TextPosition to,
                             const QString& text) {
  pristine_ = false;
  const TextPosition end = EndOf(from, text);
  const auto [index, at] = Locate(from.line);
  if (from.line == to.line && end.line == from.line && pieces_[index].changed) {
    // Typing in a changed line changes it where it is.
    QString& line =
        changed_[static_cast<std::size_t>(pieces_[index].first + at)];
    line.replace(from.column, to.column - from.column, text);
    // The line count is unchanged, so the piece totals still hold, but the starts of later lines
    // have shifted.
    line_offsets_.clear();
  } else {
    std::vector<QString> lines;
    // What stays of the first and last lines is read before they are replaced. In "hello", putting
    // "X\nY" over columns 1 to 3 gives "hX" and "Ylo".
    QString first = Slice(from.line, 0, from.column);
    const QString rest = Slice(to.line, to.column, Length(to.line) - to.column);
    qsizetype start = 0;
    for (qsizetype next; (next = text.indexOf(u'\n', start)) >= 0;
         start = next + 1) {
      lines.push_back(lines.empty() ? first + text.mid(start, next - start)
                                    : text.mid(start, next - start));
    }
    lines.push_back((lines.empty() ? first : QString()) + text.mid(start) +
                    rest);
    ReplaceLines(from.line, to.line - from.line + 1, std::move(lines));
  }
  anchor_ = caret_ = end;
  return {from.line, to.line - from.line + 1, end.line - from.line + 1};
}

bool TextModel::JoinsLastStep(EditKind kind, TextPosition from, TextPosition to,
                              const QString& text,
                              Clock::time_point now) const {
  // With steps undone, the last step in the list is not the last one applied, so nothing may join
  // it.
  if (!joinable_ || done_ == 0 || done_ != steps_.size()) return false;
  const Step& last = steps_.back();
  if (last.kind != kind || now - last.last > kTypingPause) return false;
  // Removals kept as snapshots are steps of their own.
  if (!last.removed_lines.IsEmpty() ||
      to.line - from.line >= lines_kept_as_snapshot_) {
    return false;
  }
  // What the edits are decides, whatever kind the caller gives: typing
  // joins insertions, deleting joins deletions.
  const bool inserts = from == to && !text.isEmpty();
  const bool deletes = from != to && text.isEmpty();
  const bool last_deleted = last.inserted.isEmpty();
  switch (kind) {
    case EditKind::kTyping:
      // At the end of what was typed, unless a new word begins there.
      return inserts && !last.inserted.isEmpty() &&
             from == EndOf(last.from, last.inserted) &&
             !(IsWordCharacter(text.front()) &&
               !IsWordCharacter(last.inserted.back()));
    case EditKind::kDeletingBack:
      // Each backspace ends where the last removal began, while a forward deletion starts at the
      // same place again, as the text after it closes up.
      return deletes && last_deleted && to == last.from;
    case EditKind::kDeletingForward:
      return deletes && last_deleted && from == last.from;
    case EditKind::kOther:
      return false;
  }
  return false;
}

// Takes the two positions in either order. An edit that changes nothing returns early, leaving the
// steps and the caret as they are.
LinesChange TextModel::Replace(TextPosition from, TextPosition to,
                               const QString& text, EditKind kind,
                               Clock::time_point now) {
  from = Clamped(from);
  to = Clamped(to);
  if (to < from) std::swap(from, to);
  if (from == to && text.isEmpty()) return {from.line, 0, 0};
  if (JoinsLastStep(kind, from, to, text, now)) {
    Step& last = steps_.back();
    // Read before Apply below takes it out of the text.
    const QString removed = Between(from, to);
    if (kind == EditKind::kTyping) {
      last.inserted += text;
    } else {
      if (kind == EditKind::kDeletingBack) {
        last.removed.prepend(removed);
        last.from = from;
      } else {
        last.removed += removed;
      }
      // Redo removes up to here, so it must cover the joined text. Deleting "c" and then "b"
      // backwards from "abc" leaves `from` at column 1, "bc" removed and the end at column 3.
      last.removed_end = EndOf(last.from, last.removed);
    }
    last.last = now;
  } else {
    // A new edit drops the undone steps, which can no longer be redone.
    steps_.resize(done_);
    Step step{from, to, {}, {}, text, anchor_, caret_, kind, now};
    if (to.line - from.line >= lines_kept_as_snapshot_) {
      // Whole lines, not just the removed range, so that Undo can put the lines back as pieces
      // instead of building one long string.
      step.removed_lines = Snapshot({from.line, 0}, {to.line, Length(to.line)});
    } else {
      step.removed = Between(from, to);
    }
    steps_.push_back(std::move(step));
    ++done_;
  }
  const LinesChange change = Apply(from, to, text);
  joinable_ = kind != EditKind::kOther;
  return change;
}

LinesChange TextModel::ReplaceSelection(const QString& text, EditKind kind,
                                        Clock::time_point now) {
  return Replace(anchor_, caret_, text, kind, now);
}

LinesChange TextModel::Undo() {
  if (!CanUndo()) return {caret_.line, 0, 0};
  const Step& step = steps_[--done_];
  LinesChange change;
  if (step.removed_lines.IsEmpty()) {
    change = Apply(step.from, EndOf(step.from, step.inserted), step.removed);
  } else {
    // The lines the step touched, put back as they were.
    pristine_ = false;
    // The lines that the insertion now occupies, counted from its text: one with no line end, one
    // more for each line end.
    const int inserted_lines =
        EndOf(step.from, step.inserted).line - step.from.line + 1;
    ReplaceLines(step.from.line, inserted_lines, step.removed_lines);
    change = {step.from.line, inserted_lines, step.removed_lines.LineCount()};
  }
  // Set last, since Apply moves both to the end of the restored text. The selection returns to
  // what it was before the step.
  anchor_ = step.anchor;
  caret_ = step.caret;
  joinable_ = false;
  return change;
}

LinesChange TextModel::Redo() {
  if (!CanRedo()) return {caret_.line, 0, 0};
  const Step& step = steps_[done_++];
  // Valid because the text is again as it was before the step. The caret stays where Apply puts
  // it, after the inserted text.
  const LinesChange change = Apply(step.from, step.removed_end, step.inserted);
  joinable_ = false;
  return change;
}

}  // namespace kavrel

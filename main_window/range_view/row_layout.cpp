#include "main_window/range_view/row_layout.h"

#include <algorithm>
#include <cmath>

namespace kavrel {
namespace {

// Enough for every line in sight several times over.
constexpr std::size_t kLinesKept = 4096;
// Lines longer than this are read a piece at a time, never whole.
constexpr int kLongLine = 1 << 16;
constexpr int kPiece = 1 << 16;

}  // namespace

void RowLayout::Reset() { Forget(); }

void RowLayout::LinesChanged(const LinesChange& change) {
  // Only the lines of the change are forgotten: the others keep their
  // rows, at their new places.
  const int shift = change.inserted - change.removed;
  const auto moved = [&](auto& kept) {
    std::remove_reference_t<decltype(kept)> moved_kept;
    for (auto& [line, value] : kept) {
      if (line < change.first) {
        moved_kept.emplace(line, std::move(value));
      } else if (line >= change.first + change.removed) {
        moved_kept.emplace(line + shift, std::move(value));
      }
    }
    kept = std::move(moved_kept);
  };
  moved(texts_);
  moved(rows_);
  piece_line_ = -1;
  piece_.clear();
}

void RowLayout::SetWidth(const QFont& font, qreal width) {
  widths_ = std::make_unique<CharWidths>(font);
  width_ = width;
  rows_.clear();
}

void RowLayout::Forget() const {
  texts_.clear();
  rows_.clear();
  piece_line_ = -1;
  piece_.clear();
}

int RowLayout::LineCount() const { return model_.LineCount(); }

int RowLayout::Length(int line) const {
  const auto found = texts_.find(line);
  if (found != texts_.end()) return static_cast<int>(found->second.size());
  return model_.Length(line);
}

bool RowLayout::IsLong(int line) const { return Length(line) > kLongLine; }

QString RowLayout::Slice(int line, int from, int length) const {
  if (IsLong(line)) return model_.Slice(line, from, length);
  return Text(line).mid(from, length);
}

QChar RowLayout::At(int line, int column) const {
  // Wrapping a long line asks for each of its characters in turn.
  if (line == piece_line_ && column >= piece_from_ &&
      column < piece_from_ + piece_.size()) {
    return piece_[column - piece_from_];
  }
  if (!IsLong(line)) return Text(line)[column];
  piece_line_ = line;
  piece_from_ = column / kPiece * kPiece;
  piece_ = model_.Slice(line, piece_from_,
                        std::min(kPiece, Length(line) - piece_from_));
  return piece_[column - piece_from_];
}

QString RowLayout::Text(int line) const {
  if (IsLong(line)) return model_.Line(line);
  const auto found = texts_.find(line);
  if (found != texts_.end()) return found->second;
  if (texts_.size() >= kLinesKept) texts_.clear();
  return texts_.emplace(line, model_.Line(line)).first->second;
}

RowLayout::Rows RowLayout::RowStarts(int line) const {
  const auto found = rows_.find(line);
  if (found != rows_.end()) return found->second;
  if (rows_.size() >= kLinesKept) rows_.clear();
  std::shared_ptr<const std::vector<int>> starts;
  if (IsLong(line)) {
    // A piece at a time, read here so that the loop over millions of
    // characters stays inline.
    const int length = Length(line);
    QString piece;
    qsizetype piece_from = 0;
    const auto at = [&](qsizetype i) {
      if (i < piece_from || i >= piece_from + piece.size()) {
        piece_from = i / kPiece * kPiece;
        piece = model_.Slice(
            line, static_cast<int>(piece_from),
            static_cast<int>(std::min<qsizetype>(kPiece, length - piece_from)));
      }
      return piece[i - piece_from];
    };
    starts = std::make_shared<const std::vector<int>>(
        WrapLine(length, at, *widths_, width_));
  } else {
    starts = std::make_shared<const std::vector<int>>(
        WrapLine(Text(line), *widths_, width_));
  }
  rows_.emplace(line, starts);
  return starts;
}

std::pair<int, int> RowLayout::ColumnsOf(RowPosition row) const {
  const Rows starts = RowStarts(row.line);
  const int begin = (*starts)[static_cast<std::size_t>(row.row)];
  const int end = static_cast<std::size_t>(row.row) + 1 < starts->size()
                      ? (*starts)[static_cast<std::size_t>(row.row) + 1]
                      : Length(row.line);
  return {begin, end};
}

RowPosition RowLayout::RowOf(TextPosition position, bool at_row_end) const {
  const Rows starts = RowStarts(position.line);
  int row = static_cast<int>(std::upper_bound(starts->begin(), starts->end(),
                                              position.column) -
                             starts->begin()) -
            1;
  if (at_row_end && row > 0 &&
      (*starts)[static_cast<std::size_t>(row)] == position.column) {
    --row;
  }
  return {position.line, std::max(row, 0)};
}

RowPosition RowLayout::Step(RowPosition from, int rows) const {
  while (rows > 0) {
    const int left = RowCount(from.line) - 1 - from.row;
    if (rows <= left) return {from.line, from.row + rows};
    if (from.line + 1 >= LineCount()) return {from.line, from.row + left};
    rows -= left + 1;
    from = {from.line + 1, 0};
  }
  while (rows < 0) {
    if (-rows <= from.row) return {from.line, from.row + rows};
    if (from.line == 0) return {0, 0};
    rows += from.row + 1;
    from = {from.line - 1, RowCount(from.line - 1) - 1};
  }
  return from;
}

RowPosition RowLayout::LastRow() const {
  const int line = LineCount() - 1;
  return {line, RowCount(line) - 1};
}

qreal RowLayout::X(RowPosition row, int column) const {
  const auto [begin, end] = ColumnsOf(row);
  return widths_->Of(
      Slice(row.line, begin, std::clamp(column, begin, end) - begin));
}

int RowLayout::ColumnAt(RowPosition row, qreal x) const {
  // Plain variables: a lambda cannot capture structured bindings (C++20
  // compilers before clang 16).
  const std::pair<int, int> columns = ColumnsOf(row);
  const int begin = columns.first;
  const int end = columns.second;
  const QString text = Slice(row.line, begin, end - begin);
  const auto width_to = [&](int column) {
    return widths_->Of(QStringView(text).left(column - begin));
  };
  // The first column whose character's middle is right of `x`, by binary
  // search: the width of a row's text grows with each character.
  int low = begin;
  int high = end;
  while (low < high) {
    const int column = low + (high - low) / 2;
    if (x < (width_to(column) + width_to(column + 1)) / 2) {
      high = column;
    } else {
      low = column + 1;
    }
  }
  // Columns fall between characters, never between the two halves of a
  // surrogate pair: such a column goes to the side of the pair's middle
  // that `x` is on.
  if (low > begin && low < end && text[low - begin].isLowSurrogate() &&
      text[low - begin - 1].isHighSurrogate()) {
    return x < (width_to(low - 1) + width_to(low + 1)) / 2 ? low - 1 : low + 1;
  }
  return low;
}

}  // namespace kavrel

// RowLayout: where the lines of a TextModel stand in a box of a given
// width once wrapped, worked out for the lines that are asked about only.
// Positions in the text are (line, column); rows are counted from a line's
// first row. An edit rewraps the lines it changed, no others.
#pragma once

#include <QFont>
#include <QString>
#include <compare>
#include <memory>
#include <unordered_map>
#include <vector>

#include "main_window/range_view/line_wrap.h"
#include "main_window/range_view/text_model.h"

namespace kavrel {

// A row of the wrapped text: row `row` of line `line`.
struct RowPosition {
  int line = 0;
  int row = 0;
  friend auto operator<=>(const RowPosition&, const RowPosition&) = default;
};

class RowLayout {
 public:
  using Rows = std::shared_ptr<const std::vector<int>>;

  // Lays out the lines of `model`, which must outlive the layout.
  explicit RowLayout(const TextModel& model) : model_(model) {}
  // Forgets what it knew of the lines: the model holds another text.
  void Reset();
  // Forgets what it knew of the lines that `change` replaced, and moves
  // what it knows of the lines after them to their new places.
  void LinesChanged(const LinesChange& change);
  // Wraps the lines in `font` at `width` from now on.
  void SetWidth(const QFont& font, qreal width);

  // The lines of the text.
  int LineCount() const;
  // The length of `line`, below LineCount().
  int Length(int line) const;
  // The text of `line` whole.
  QString Text(int line) const;
  // `length` characters of `line` from column `from`, within the line.
  QString Slice(int line, int from, int length) const;
  // The character of `line` at `column`, below Length(line). A long line is
  // read in pieces around the columns asked for.
  QChar At(int line, int column) const;
  // The columns at which the rows of `line` start (see WrapLine).
  Rows RowStarts(int line) const;
  int RowCount(int line) const {
    return static_cast<int>(RowStarts(line)->size());
  }
  // The columns of `row`: from its start up to the next row's start, or
  // the end of the line.
  std::pair<int, int> ColumnsOf(RowPosition row) const;

  // The row in which `position` is shown. A position at a row break is
  // shown at the start of the lower row, or at the end of the upper one
  // when `at_row_end` is set.
  RowPosition RowOf(TextPosition position, bool at_row_end = false) const;
  // The row `rows` rows after `from` (before it if negative), stopping at
  // the first and last rows of the text.
  RowPosition Step(RowPosition from, int rows) const;
  // The last row of the text.
  RowPosition LastRow() const;

  // The distance of `column` of `row` from the row's left edge.
  qreal X(RowPosition row, int column) const;
  // The column of `row` nearest to `x` from the row's left edge.
  int ColumnAt(RowPosition row, qreal x) const;

 private:
  void Forget() const;

  const TextModel& model_;
  std::unique_ptr<CharWidths> widths_;
  qreal width_ = 0;
  // Whether `line` is read in pieces rather than whole.
  bool IsLong(int line) const;

  // The lines and rows met lately; emptied when they grow many. Long lines
  // are kept as their rows only, and the piece of one read last.
  mutable std::unordered_map<int, QString> texts_;
  mutable int piece_line_ = -1;
  mutable int piece_from_ = 0;
  mutable QString piece_;
  mutable std::unordered_map<int, Rows> rows_;
};

}  // namespace kavrel

// LineSource: the lines that a RangeMemo shows without holding them, read
// when they come into sight. A line may be millions of characters long;
// the view then reads the parts of it that it shows.
#pragma once

#include <QString>

namespace kavrel {

class LineSource {
 public:
  virtual ~LineSource() = default;

  // The number of lines. The text is these lines, each followed by a line
  // end.
  virtual int Count() const = 0;
  // The length of line `index` (below Count()) in UTF-16 code units,
  // without its line end.
  virtual qsizetype Length(int index) const = 0;
  // `length` code units of line `index` from `from`, both within the line.
  virtual QString Slice(int index, qsizetype from, qsizetype length) const = 0;
  // The whole text: every line followed by '\n', in one pass.
  virtual QString Joined() const = 0;
  // Lines `first` to `first + count` (within Count()), each followed by
  // '\n'; sources that read many lines at once sooner than one by one say
  // so here.
  virtual QString JoinedLines(int first, int count) const {
    QString text;
    for (int index = first; index < first + count; ++index) {
      text += Line(index);
      text += u'\n';
    }
    return text;
  }

  // Line `index` whole.
  QString Line(int index) const { return Slice(index, 0, Length(index)); }
};

}  // namespace kavrel

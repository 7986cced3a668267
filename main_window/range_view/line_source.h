// LineSource: the lines that a RangeMemo shows without holding them, read
// when they come into sight.
#pragma once

#include <QString>

namespace kavrel {

class LineSource {
 public:
  virtual ~LineSource() = default;

  // The number of lines. The text is these lines, each followed by a line
  // end.
  virtual int Count() const = 0;
  // The text of line `index` (below Count()), without its line end.
  virtual QString Line(int index) const = 0;
  // The whole text: every line followed by '\n', in one pass.
  virtual QString Joined() const = 0;
};

}  // namespace kavrel

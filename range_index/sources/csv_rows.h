// CsvRows reads the rows of a CSV text as RFC 4180 writes them: fields
// separated by commas, rows ended by CRLF or LF; a field in double quotes
// may hold commas, line ends and quotes, each of those doubled. It is
// lenient where writers are known to stray: a quote within an unquoted
// field is taken as it stands, and so is text after a closing quote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

class CsvRows {
 public:
  // Reads `text`, which must outlive this; a UTF-8 byte order mark at its
  // start is skipped.
  explicit CsvRows(std::string_view text);

  // Reads the next row into `fields`, which it resizes; false once the text
  // has ended. A last row without a line end is a row; an empty line is a
  // row of one empty field. Throws Error "line N: a quoted field is not
  // closed" for a quote that the text ends within.
  bool Next(std::vector<std::string>& fields);

  // The number of the line where the row last read starts, from 1.
  std::uint64_t line() const { return row_line_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t row_line_ = 0;
};

}  // namespace kavrel

#include "range_index/sources/csv_rows.h"

#include "range_index/base/error.h"

namespace kavrel {
namespace {

bool EndsUnquotedRun(char c) {
  return c == ',' || c == '\r' || c == '\n' || c == '"';
}

}  // namespace

CsvRows::CsvRows(std::string_view text) : text_(text) {
  if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
}

bool CsvRows::Next(std::vector<std::string>& fields) {
  if (at_ >= text_.size()) return false;
  row_line_ = line_;
  std::size_t count = 0;
  const auto next_field = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  std::string* field = &next_field();
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c == '"' && field->empty()) {
      // A quoted field, up to its closing quote.
      ++at_;
      for (;;) {
        const std::size_t quote = text_.find('"', at_);
        if (quote == text_.npos) {
          RaiseError("line " + std::to_string(row_line_) +
                     ": a quoted field is not closed");
        }
        const std::string_view part = text_.substr(at_, quote - at_);
        for (const char inner : part) line_ += inner == '\n';
        field->append(part);
        at_ = quote + 1;
        if (at_ < text_.size() && text_[at_] == '"') {
          *field += '"';
          ++at_;
          continue;
        }
        break;
      }
      continue;
    }
    if (c == ',') {
      ++at_;
      field = &next_field();
      continue;
    }
    if (c == '\n' || c == '\r') {
      at_ +=
          c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n' ? 2 : 1;
      ++line_;
      break;
    }
    // An unquoted run, up to the next comma, quote or line end.
    // A loop, where find_first_of calls memchr for every byte.
    std::size_t stop = at_ + 1;
    while (stop < text_.size() && !EndsUnquotedRun(text_[stop])) ++stop;
    field->append(text_.substr(at_, stop - at_));
    at_ = stop;
    // A quote within an unquoted field stands as it is.
    if (at_ < text_.size() && text_[at_] == '"') {
      *field += '"';
      ++at_;
    }
  }
  fields.resize(count);
  return true;
}

}  // namespace kavrel

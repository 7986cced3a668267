// PickLines: the lines of Memo2 for a pick, its range texts in record order,
// decoded from the file's code page when they are read.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "main_window/range_view/line_source.h"
#include "range_index/code_page.h"
#include "range_index/range_selection.h"

namespace kavrel {

// `bytes` in `code_page`, as text for Qt.
QString DecodeForDisplay(std::string_view bytes, CodePage code_page);

class PickLines : public LineSource {
 public:
  // The lines of `pick`, which must outlive this source (it stays valid as
  // long as the RecordList it was selected from).
  explicit PickLines(const RangeList& pick);

  int Count() const override;
  QString Line(int index) const override;
  QString Joined() const override;

 private:
  RangeList pick_;
  std::vector<std::uint32_t> positions_;  // of the records, line by line
};

}  // namespace kavrel

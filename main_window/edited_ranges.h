// The ranges of Memo2's text once the user has edited it, as the writers
// take them: "Копировать как" and "Сохранить диапазоны…" from Memo2's menu
// act on the text as it stands.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

#include "main_window/range_view/text_model.h"
#include "range_export/range_writer.h"
#include "range_index/records/range_selection.h"

namespace kavrel {

class EditedRanges {
 public:
  // `text`: Memo2's whole text, taken when the action is chosen, whose
  // source is the lines of `pick` (PickLines), in its order. `pick` is
  // copied; the records it reads must live while this does.
  EditedRanges(TextSnapshot text, const RangeList& pick);

  // The first line the user edited that is not empty and reads as no range
  // of either family (ReadAddressRange, ReadIpv6Range, its blanks removed
  // as the database's are): its
  // number from 0 and its text; nullopt when there is none. Reads only the
  // edited lines.
  std::optional<std::pair<int, QString>> FirstLineThatIsNoRange() const;

  // Calls `visit` with each line that is not empty, in order, as a row: its
  // text without blanks as the range, and the place of its record; a line the
  // user edited takes the place of the nearest unedited line above it (of the
  // pick's first record when there is none).
  void ForEachRow(const std::function<void(const TableRow&)>& visit) const;

 private:
  TextSnapshot text_;
  RangeList pick_;
};

}  // namespace kavrel

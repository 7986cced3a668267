// Comparing the open database with another version of it, from the lists'
// context menus: what the picked place (or every place of the list) gained
// and lost, as kavrel-query diff reports it, in a dialog to read, copy and
// save.
#pragma once

#include <QString>
#include <optional>
#include <string_view>

#include "range_index/records/record_list.h"

class QWidget;

namespace kavrel {

// Asks for another database ("Сравнить с другой базой", starting in
// `folder`), compares `records` (the older) with it off the window's
// thread under a progress dialog, and shows the text report: for the place
// of `segment` whose value (the file's bytes) is `value`, or for every
// place of `segment` without one. A database that cannot be read is
// reported in the error box. `records` must not change meanwhile: the
// dialogs are modal.
void CompareWithAnotherDatabase(QWidget* parent, const RecordList& records,
                                Segment segment,
                                std::optional<std::string_view> value,
                                const QString& folder);

// The text report, in Russian, of what changed from `old_records` to
// `new_records` for the place as above; the place is matched in
// `new_records` by its name.
// Throws nothing; the comparison of two loaded databases cannot fail.
QString ChangeReportText(const RecordList& old_records,
                         const RecordList& new_records, Segment segment,
                         std::optional<std::string_view> value);

}  // namespace kavrel

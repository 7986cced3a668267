// What the window offers on a pick's ranges beyond showing them: copying
// them in a firewall's or web server's format, saving them in any format,
// and the totals of their union, all through the writers of range_export.
#pragma once

#include <QString>

#include "range_index/range_selection.h"

class QMenu;
class QWidget;

namespace kavrel {

// Adds to `menu` the submenu "Копировать как" (merged ranges, CIDR blocks,
// nftables and ipset sets, nginx geo), each putting the whole of `pick` on
// the clipboard as plain text, and "Сохранить диапазоны…", which asks for a
// file and a format and writes `pick` there. Both are disabled when
// `picked` is false. `pick` must live while the menu does.
void AddRangeActions(QMenu& menu, const RangeList& pick, bool picked,
                     QWidget* parent);

// The text of the totals' tooltip for `pick`: "без пересечений: адресов —
// N, диапазонов — N, блоков CIDR — N".
QString UnionTotalsText(const RangeList& pick);

}  // namespace kavrel

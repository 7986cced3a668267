// What the window offers on a pick's ranges beyond showing them: copying
// them in a firewall's or web server's format, saving them in any format,
// and the totals of their union, all through the writers of range_export.
#pragma once

#include <QPointer>
#include <QString>
#include <span>

#include "main_window/range_view/lazy_text_mime.h"
#include "main_window/range_view/text_model.h"
#include "range_index/addresses/ip_address.h"
#include "range_index/records/range_selection.h"

class QMenu;
class QWidget;

namespace kavrel {

// The pick that Memo2 shows, as the menus see it.
struct ShownPick {
  // The pick's ranges; they read the window's records.
  const RangeList* ranges = nullptr;
  bool picked = false;  // false before the first pick
  // The entry picked, as its list shows it: it names files and sets.
  QString place;
  // The folder of the database, where the save dialog starts.
  QString database_folder;
  // Memo2's text, for the actions of Memo2's own menu: once the user has
  // edited it, they act on it as it stands (see EditedRanges), not on the
  // pick. Null for the pick itself.
  const TextModel* text = nullptr;
  // The pick's IPv6 ranges, which Memo2 shows after `ranges`, and whether
  // the database holds any (a copy then writes the IPv6 sets, empty ones
  // too: see Ipv6Part).
  std::span<const Ipv6Range> ipv6;
  bool database_has_ipv6 = false;
  // The families chosen, the window's own; null for both.
  AddressFamilies* families = nullptr;
};

// Adds to `menu` the submenu "Копировать как" (merged ranges, CIDR blocks,
// (where the pick holds IPv6 ranges, the submenu "Адреса" first: IPv4 and
// IPv6, IPv4 alone or IPv6 alone, which the copies and saves then write)
// nftables and ipset sets, an nginx geo block and its lines, MikroTik and
// Cisco lists and object groups) and "Сохранить
// диапазоны…", which asks for a file and a format and writes the pick there,
// whole or not at all; both are disabled until something is picked. A copy puts
// on the clipboard a text that is written only when a program asks for it, with
// a busy cursor meanwhile; `copied` is set to it, and the window must
// Materialize() it before the records that `pick` reads go. Sets are named
// by SetNameFor(pick.place). With an edited `pick.text`, an edited line
// that is no range gives the error box naming it, and nothing is copied or
// written. `pick` is copied; its ranges must live while the menu does.
void AddRangeActions(QMenu& menu, const ShownPick& pick,
                     QPointer<LazyTextMime>& copied, QWidget* parent);

// The name of a firewall set for `place`: "kavrel_" and the place's name in
// Latin letters (see AsciiName), at most 31 characters in all, or 28 when
// `with_ipv6`, for the IPv6 set's name (Ipv6SetName).
std::string SetNameFor(const QString& place, bool with_ipv6 = false);

// The file name that the save dialog suggests for `place` with `extension`
// ("txt"): the place's name in Latin letters, or "ranges" when it has none.
QString FileNameFor(const QString& place, const QString& extension);

// The text of the totals' tooltip for `pick`: "без пересечений: адресов —
// N, диапазонов — N, блоков CIDR — N".
QString UnionTotalsText(const RangeList& pick);

// The line of the totals' tooltip for a pick's IPv6 ranges `ipv6`: how
// many there are, and of their union the /64 and /48 networks it touches
// and its exact number of addresses.
QString Ipv6TotalsText(std::span<const Ipv6Range> ipv6);

}  // namespace kavrel

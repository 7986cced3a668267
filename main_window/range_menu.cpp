/*
 * Adds to a menu the choice of address families and the actions that copy a pick in a chosen
 * format or save it to a file, and words the totals of its ranges. Both actions first ask
 * EditedText for the user's changes: edited lines are written in place of the pick's records, and
 * a line that is no range stops the action. Copying hands the clipboard a callback that produces
 * the text, while saving writes it at once. One table of formats feeds the submenu, the dialog's
 * filters and the choice of writer.
 */
#include "main_window/range_menu.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "main_window/edited_ranges.h"
#include "main_window/error_box.h"
#include "main_window/file_saving.h"
#include "range_export/range_writer.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/coverage/range_union.h"
#include "range_index/text/ascii_name.h"

namespace kavrel {
namespace {

constexpr std::size_t kMaxSetNameLength = 31;

struct FormatEntry {
  RangeFormat format;
  const char* copy_text;    // in "Копировать как", or nullptr
  const char* file_filter;  // in the save dialog
};

// The order matters: SaveRanges finds the format by its filter's position, and the first entry is
// both the dialog's initial suggestion and the fallback. Each filter must be distinct and end in
// the "(*.ext)" form that ExtensionOf reads.
constexpr FormatEntry kFormatEntries[] = {
    {RangeFormat::kRanges, nullptr, "Диапазоны (*.txt)"},
    {RangeFormat::kMerged, "диапазоны без пересечений",
     "Диапазоны без пересечений (*.txt)"},
    {RangeFormat::kCidr, "блоки CIDR", "Блоки CIDR (*.txt)"},
    {RangeFormat::kNft, "набор nftables", "Набор nftables (*.nft)"},
    {RangeFormat::kIpset, "набор ipset", "Набор ipset (*.ipset)"},
    {RangeFormat::kNginx, "nginx geo", "nginx geo (*.conf)"},
    {RangeFormat::kNginxLines, "строки nginx geo", "Строки nginx geo (*.txt)"},
    {RangeFormat::kMikrotik, "MikroTik address-list",
     "MikroTik address-list (*.rsc)"},
    {RangeFormat::kCisco, "Cisco prefix-list", "Cisco prefix-list (*.txt)"},
    {RangeFormat::kCiscoObjectGroup, "Cisco object-group",
     "Cisco object-group (*.txt)"},
    {RangeFormat::kCsv, nullptr, "CSV (*.csv)"},
    {RangeFormat::kJson, nullptr, "JSON (*.json)"},
};

// What of the pick's IPv6 ranges the writers write, by the families
// chosen.
Ipv6Part Ipv6PartOf(const ShownPick& pick) {
  // Without a stored choice both families are written.
  const AddressFamilies families =
      pick.families != nullptr ? *pick.families : AddressFamilies::kBoth;
  // After the ranges come with_ipv4, always and with_ipv6. For a database that has IPv6, kBoth
  // gives true, true, true; kIpv4 gives true, false, false; kIpv6 gives false, true, true.
  return {pick.ipv6, families != AddressFamilies::kIpv6,
          families != AddressFamilies::kIpv4 && pick.database_has_ipv6,
          families != AddressFamilies::kIpv4};
}

RangeWriterOptions OptionsFor(const ShownPick& pick) {
  const Ipv6Part ipv6 = Ipv6PartOf(pick);
  RangeWriterOptions options;
  // The name gives up room for the IPv6 suffix only when IPv6 is chosen and there are ranges,
  // `always` is set, or IPv4 is left out. A pick without IPv6 ranges, from a database without any,
  // keeps the full length under kBoth.
  options.set_name = SetNameFor(
      pick.place, ipv6.with_ipv6 &&
                      (!ipv6.ranges.empty() || ipv6.always || !ipv6.with_ipv4));
  return options;
}

// The extension of a dialog filter such as "CSV (*.csv)": "csv".
QString ExtensionOf(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.(\\w+)\\)"));
  // Empty when the filter has no such part.
  return pattern.match(filter).captured(1);
}

// Shows a busy cursor while it lives.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, so a copy would restore once more than was set.
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// The text as it stands when the user has edited it, else nullopt (the
// pick then). Says in the error box which edited line is no range, and
// returns nullopt in `valid` then.
std::optional<EditedRanges> EditedText(const ShownPick& pick, QWidget* parent,
                                       bool& valid) {
  valid = true;
  if (pick.text == nullptr || pick.text->IsPristine()) return std::nullopt;
  EditedRanges edited(pick.text->Snapshot({}, pick.text->End()), *pick.ranges);
  if (const auto bad = edited.FirstLineThatIsNoRange()) {
    // The line's number counts from 0 inside and from 1 for the user. The user's text is inserted
    // last, so a "%1" within it is not taken for a placeholder.
    ShowErrorBox(parent, QStringLiteral("Строка %1 — не диапазон: «%2»")
                             .arg(bad->first + 1)
                             .arg(bad->second));
    valid = false;
    return std::nullopt;
  }
  return edited;
}

// Writes the pick, or the edited text, in `format`.
void Write(const RangeList& ranges, const std::optional<EditedRanges>& edited,
           RangeFormat format, const RangeWriterOptions& options,
           const Ipv6Part& ipv6, std::ostream& out) {
  // The IPv6 ranges come from the `ipv6` argument in both branches, not from the edited text.
  if (edited) {
    WriteRangeLines(
        [&edited](const std::function<void(const TableRow&)>& visit) {
          edited->ForEachRow(visit);
        },
        format, options, out, ipv6);
  } else {
    WriteRanges(ranges, format, options, out, ipv6);
  }
}

void CopyAs(const ShownPick& pick, RangeFormat format,
            QPointer<LazyTextMime>& copied, QWidget* parent) {
  bool valid = true;
  // Checked at the click, so that a bad line is reported now and the clipboard keeps what it had.
  std::optional<EditedRanges> edited = EditedText(pick, parent, valid);
  if (!valid) return;
  const Ipv6Part part = Ipv6PartOf(pick);
  auto* data = new LazyTextMime(
      [ranges = *pick.ranges, edited = std::move(edited), format,
       options = OptionsFor(pick),
       ipv6 = std::vector<Ipv6Range>(pick.ipv6.begin(), pick.ipv6.end()),
       part] {
        const BusyCursor busy;
        std::ostringstream out;
        // The callback's own vector takes the place of part.ranges; the flags are those in force
        // when the user copied.
        Write(ranges, edited, format, options,
              {ipv6, part.with_ipv4, part.always, part.with_ipv6}, out);
        return QString::fromStdString(std::move(out).str());
      });
  QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  // The clipboard owns the data and deletes it when other content replaces it; the QPointer then
  // becomes null by itself.
  copied = data;
}

void SaveRanges(const ShownPick& pick, QWidget* parent) {
  bool valid = true;
  const std::optional<EditedRanges> edited = EditedText(pick, parent, valid);
  if (!valid) return;
  QStringList filters;
  for (const FormatEntry& entry : kFormatEntries) {
    filters.append(QString::fromUtf8(entry.file_filter));
  }
  QFileDialog dialog(parent, QStringLiteral("Сохранить диапазоны"),
                     pick.database_folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  dialog.selectFile(FileNameFor(pick.place, ExtensionOf(filters.front())));
  // The name follows the format chosen.
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog, &pick](const QString& filter) {
        // Picking another filter replaces the whole name, including one the user has typed.
        dialog.selectFile(FileNameFor(pick.place, ExtensionOf(filter)));
      });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  // -1 when the dialog reports a filter that is not in the list; the first format is used then.
  const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
  const FormatEntry& entry =
      chosen >= 0 ? kFormatEntries[chosen] : kFormatEntries[0];
  QString path = dialog.selectedFiles().front();
  // A name without an extension gets the format's.
  if (QFileInfo(path).suffix().isEmpty()) {
    // "town" saved as CSV becomes "town.csv", while "town.v2" already has a suffix and stays as it
    // is.
    path += '.' + ExtensionOf(QString::fromUtf8(entry.file_filter));
  }
  const BusyCursor busy;
  const QString error =
      SaveWhole(path, [&pick, &entry, &edited](std::ostream& out) {
        Write(*pick.ranges, edited, entry.format, OptionsFor(pick),
              Ipv6PartOf(pick), out);
      });
  // An empty text means that the file was written.
  if (!error.isEmpty()) ShowErrorBox(parent, error);
}

}  // namespace

std::string SetNameFor(const QString& place, bool with_ipv6) {
  std::string name = "kavrel_" + AsciiName(place.toStdString());
  // Room for "_v6" after it in the IPv6 set's name.
  const std::size_t most = kMaxSetNameLength - (with_ipv6 ? 3 : 0);
  if (name.size() > most) name.resize(most);
  return name;
}

QString FileNameFor(const QString& place, const QString& extension) {
  std::string name = AsciiName(place.toStdString());
  // A leading dot would make a hidden file on Unix, and an empty name would leave only the
  // extension.
  if (name.empty() || name.front() == '.') name = "ranges";
  return QString::fromStdString(name) + '.' + extension;
}

// The actions hold a copy of `pick` but a reference to `copied`, so `copied` and whatever the
// pick's pointers refer to must outlive the menu.
void AddRangeActions(QMenu& menu, const ShownPick& pick,
                     QPointer<LazyTextMime>& copied, QWidget* parent) {
  if (!pick.ipv6.empty() && pick.families != nullptr) {
    QMenu* families = menu.addMenu(QStringLiteral("Адреса"));
    // An action group is exclusive by default, so checking one family unchecks the others.
    auto* group = new QActionGroup(families);
    for (const auto& entry :
         {std::pair{"IPv4 и IPv6", AddressFamilies::kBoth},
          std::pair{"только IPv4", AddressFamilies::kIpv4},
          std::pair{"только IPv6", AddressFamilies::kIpv6}}) {
      const AddressFamilies value = entry.second;
      QAction* action = families->addAction(QString::fromUtf8(entry.first));
      action->setCheckable(true);
      action->setChecked(*pick.families == value);
      group->addAction(action);
      QObject::connect(action, &QAction::triggered, families,
                       [chosen = pick.families, value] { *chosen = value; });
    }
  }
  QMenu* copy_as = menu.addMenu(QStringLiteral("Копировать как"));
  copy_as->setEnabled(pick.picked);
  for (const FormatEntry& entry : kFormatEntries) {
    // Formats without a copy text, such as CSV and JSON, are offered only in the save dialog.
    if (entry.copy_text == nullptr) continue;
    const RangeFormat format = entry.format;
    QObject::connect(copy_as->addAction(QString::fromUtf8(entry.copy_text)),
                     &QAction::triggered, copy_as,
                     [pick, format, &copied, parent] {
                       CopyAs(pick, format, copied, parent);
                     });
  }
  QAction* save = menu.addAction(QStringLiteral("Сохранить диапазоны…"));
  save->setEnabled(pick.picked);
  QObject::connect(save, &QAction::triggered, &menu,
                   [pick, parent] { SaveRanges(pick, parent); });
}

QString UnionTotalsText(const RangeList& pick) {
  const RangeUnion range_union = MergeRanges(pick);
  return QStringLiteral(
             "без пересечений: адресов — %1, диапазонов — %2, блоков CIDR — "
             "%3")
      .arg(range_union.distinct_addresses)
      .arg(range_union.merged.size())
      .arg(CountCidrBlocks(range_union.merged));
}

QString Ipv6TotalsText(std::span<const Ipv6Range> ipv6) {
  // The networks and addresses are counted on the merged ranges, but the number of ranges shown
  // below is that of the pick before merging, unlike in UnionTotalsText.
  const std::vector<Ipv6Range> merged =
      MergeIpv6Ranges(std::vector<Ipv6Range>(ipv6.begin(), ipv6.end()));
  const Ipv6Coverage coverage = CoverageOfIpv6(merged);
  // QString::arg has no overload for 128-bit numbers, so the counts go in as decimal text.
  const auto text = [](Uint128 count) {
    return QString::fromStdString(AddressCount(count).ToDecimal());
  };
  return QStringLiteral(
             "IPv6: диапазонов — %1, сетей /64 — %2%3, сетей /48 — %4, "
             "адресов — %5")
      .arg(ipv6.size())
      .arg(text(coverage.networks_64),
           coverage.partial_64 ? QStringLiteral(" (есть занятые не целиком)")
                               : QString(),
           text(coverage.networks_48),
           QString::fromStdString(coverage.addresses.ToDecimal()));
}

}  // namespace kavrel

#include "main_window/range_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QStringList>
#include <fstream>
#include <sstream>
#include <string>

#include "main_window/error_box.h"
#include "range_export/range_writer.h"
#include "range_index/range_union.h"

namespace kavrel {
namespace {

struct FormatEntry {
  RangeFormat format;
  const char* copy_text;    // in "Копировать как", or nullptr
  const char* file_filter;  // in the save dialog
};

constexpr FormatEntry kFormatEntries[] = {
    {RangeFormat::kRanges, nullptr, "Диапазоны (*.txt)"},
    {RangeFormat::kMerged, "диапазоны без пересечений",
     "Диапазоны без пересечений (*.txt)"},
    {RangeFormat::kCidr, "блоки CIDR", "Блоки CIDR (*.txt)"},
    {RangeFormat::kNft, "набор nftables", "Набор nftables (*.nft)"},
    {RangeFormat::kIpset, "набор ipset", "Набор ipset (*.ipset)"},
    {RangeFormat::kNginx, "nginx geo", "nginx geo (*.conf)"},
    {RangeFormat::kCsv, nullptr, "CSV (*.csv)"},
    {RangeFormat::kJson, nullptr, "JSON (*.json)"},
};

std::string Written(const RangeList& pick, RangeFormat format) {
  std::ostringstream out;
  WriteRanges(pick, format, RangeWriterOptions(), out);
  return std::move(out).str();
}

void SaveRanges(const RangeList& pick, QWidget* parent) {
  QStringList filters;
  for (const FormatEntry& entry : kFormatEntries) {
    filters.append(QString::fromUtf8(entry.file_filter));
  }
  QFileDialog dialog(parent, QStringLiteral("Сохранить диапазоны"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  const auto chosen =
      static_cast<std::size_t>(filters.indexOf(dialog.selectedNameFilter()));
  const RangeFormat format = chosen < std::size(kFormatEntries)
                                 ? kFormatEntries[chosen].format
                                 : RangeFormat::kRanges;
  const QString path = dialog.selectedFiles().front();
  std::ofstream file(QFile::encodeName(path).toStdString(),
                     std::ios::binary | std::ios::trunc);
  if (file) WriteRanges(pick, format, RangeWriterOptions(), file);
  file.close();
  if (!file) ShowErrorBox(parent, "Cannot write the file \"" + path + "\"");
}

}  // namespace

void AddRangeActions(QMenu& menu, const RangeList& pick, bool picked,
                     QWidget* parent) {
  QMenu* copy_as = menu.addMenu(QStringLiteral("Копировать как"));
  copy_as->setEnabled(picked);
  for (const FormatEntry& entry : kFormatEntries) {
    if (entry.copy_text == nullptr) continue;
    const RangeFormat format = entry.format;
    QObject::connect(copy_as->addAction(QString::fromUtf8(entry.copy_text)),
                     &QAction::triggered, copy_as, [&pick, format] {
                       QApplication::clipboard()->setText(
                           QString::fromStdString(Written(pick, format)));
                     });
  }
  QAction* save = menu.addAction(QStringLiteral("Сохранить диапазоны…"));
  save->setEnabled(picked);
  QObject::connect(save, &QAction::triggered, &menu,
                   [&pick, parent] { SaveRanges(pick, parent); });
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

}  // namespace kavrel

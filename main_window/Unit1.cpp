/*
 * Shows a database of address ranges as three linked lists and the ranges and totals of the latest
 * pick. Loading fills RecordList and the three category lists; a click then derives RangeList and
 * ipv6_pick_ from them, and Memo2, the labels and the address map show the result. Address search
 * and the summary window end in the same click handlers, so a pick looks alike however it is made.
 * The records are shared by Memo2, the child windows, the lookups and unbuilt clipboard text, so
 * whatever reads them is cleared or deleted before they are replaced.
 */
#include "main_window/Unit1.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QString>
#include <QToolTip>
#include <QUrl>
#include <exception>

#include "main_window/address_map_window.h"
#include "main_window/address_places.h"
#include "main_window/compare_dialog.h"
#include "main_window/database_export_dialog.h"
#include "main_window/database_preload.h"
#include "main_window/error_box.h"
#include "main_window/list_box.h"
#include "main_window/pick_lines.h"
#include "main_window/range_menu.h"
#include "main_window/range_view/lazy_text_mime.h"
#include "main_window/range_view/range_memo.h"
#include "main_window/recent_databases.h"
#include "main_window/summary_window.h"
#include "range_index/addresses/ip_address.h"
#include "range_index/coverage/address_totals.h"
#include "range_index/coverage/best_record.h"
#include "range_index/records/category_list.h"
#include "range_index/records/database_file.h"
#include "range_index/text/code_page.h"
#include "ui_Unit1.h"

namespace {

// Goes through the file system's own encoding; QFile::decodeName on database_.c_str() is the way
// back, used wherever the path is shown or its directory is needed.
std::filesystem::path PathOf(const QString& file) {
  return std::filesystem::path(QFile::encodeName(file).toStdString());
}

// The one local file that a drag carries, or an empty text.
QString DraggedFile(const QMimeData* data) {
  // Several files at once count as no file, since the window shows one database at a time.
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
    return {};
  }
  const QUrl url = data->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Takes a drag of a file as a copy, whatever its source proposes: a source
// that honours a move would delete the file once it is dropped. False when
// the source does not offer a copy.
bool AcceptAsCopy(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) return false;
  // Sets the action before a plain accept(); acceptProposedAction() would put back the source's
  // proposal, which may be a move.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

// The name is passed with its length, so it need not end in a null character.
TForm1::TForm1(QWidget* parent)
    : TForm1(QString::fromUtf8(kavrel::kDatabaseFileName.data(),
                               kavrel::kDatabaseFileName.size()),
             parent) {}

TForm1::TForm1(const QString& database, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      database_(PathOf(database)),
      collator_(kavrel::Collator::ForUserLocale()) {
  // Registers the compiled-in resources by hand, which Qt needs when they are linked from a static
  // library. It comes before setupUi, so that the form can already use them.
  Q_INIT_RESOURCE(kavrel);
  ui_->setupUi(this);
  // A fixed dialog frame: the title bar has the system menu and the close
  // button only, and the window cannot be resized.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The size to fix is the one that setupUi has just given the window, so this must follow it.
  setFixedSize(size());
  move(196, 118);
  // Static texts size themselves to their text; the font that stands in
  // for the designed one may be wider. The captions beside the totals keep
  // their right edge, so that they do not run into the numbers.
  for (QLabel* caption : {ui_->Label4, ui_->Label5}) {
    // QRect::right() is left + width - 1, hence the + 1 below. A caption at x = 10, 50 wide, has
    // right = 59; if it grows to 60 it moves to 59 + 1 - 60 = 0, and its right edge is still 59.
    const int right = caption->geometry().right();
    caption->adjustSize();
    caption->move(right + 1 - caption->width(), caption->y());
  }
  for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3}) {
    label->adjustSize();
  }
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  ui_->Memo2->setFocus();

  // The clicks go through RunHandler because an exception must not leave a slot and pass through
  // Qt's event loop.
  connect(ui_->ListBox1, &kavrel::ListBox::Click, this,
          [this] { RunHandler(&TForm1::ListBox1Click); });
  connect(ui_->ListBox2, &kavrel::ListBox::Click, this,
          [this] { RunHandler(&TForm1::ListBox2Click); });
  connect(ui_->ListBox3, &kavrel::ListBox::Click, this,
          [this] { RunHandler(&TForm1::ListBox3Click); });
  connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this,
          &TForm1::ChooseDatabase);
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this,
          &TForm1::FindAddress);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this),
          &QShortcut::activated, this, &TForm1::ShowAddressMap);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this),
          &QShortcut::activated, this, [this] {
            // With the focus on anything but a list box the cast gives null, which ShowSummary
            // takes as the districts.
            ShowSummary(qobject_cast<const kavrel::ListBox*>(focusWidget()));
          });
  ui_->Memo2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui_->Memo2, &QWidget::customContextMenuRequested, this,
          &TForm1::ShowMemoMenu);
  for (kavrel::ListBox* list_box :
       {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3}) {
    list_box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_box, &QWidget::customContextMenuRequested, this,
            [this, list_box](const QPoint& position) {
              ShowListMenu(list_box, position);
            });
  }
  // The count of a pick's IPv6 ranges, after Label6 on its line; hidden
  // while the pick has none, so that the panel looks as it always has.
  Label8 = new QLabel(ui_->Panel1);
  Label8->setObjectName(QStringLiteral("Label8"));
  Label8->hide();
  // The totals' tooltips are worked out when they are shown.
  ui_->Label6->installEventFilter(this);
  ui_->Label7->installEventFilter(this);
  Label8->installEventFilter(this);
  setAcceptDrops(true);
  // Memo2 takes drops of text; a dropped file is the window's.
  ui_->Memo2->viewport()->installEventFilter(this);
  // Loads last, when the lists, labels and connections exist. RunHandler keeps a failed load from
  // escaping the constructor, so the window is still built, and the hint in Memo2 then follows
  // from database_open_.
  if (!database.isEmpty()) RunHandler(&TForm1::FormCreate);
  ShowWhetherOpen();
}

// Reads database_open_, so it is called after each attempt to load, whether that succeeded or not.
void TForm1::ShowWhetherOpen() {
  ui_->Memo2->setPlaceholderText(
      database_open_
          ? QString()
          : QStringLiteral("Откройте базу: Ctrl+O или перетащите файл сюда"));
}

// The body runs before the members are destroyed, while QWidget deletes the child windows after
// them. What reads RecordList is therefore taken down here by hand.
TForm1::~TForm1() {
  // The summary and the map read the records, which go before the window's
  // children.
  delete summary_;
  delete address_map_;
  // Memo2 may have handed the clipboard text that it reads from the records
  // when asked; it builds that text while the records still live.
  ui_->Memo2->clear();
  MaterializeCopies();
}

void TForm1::MaterializeCopies() {
  // copied_as_ is a QPointer: it turns null by itself when the clipboard drops the object, and
  // then there is nothing left to build.
  if (copied_as_) copied_as_->Materialize();
}

// Catches whatever derives from std::exception. The handler stops where it threw, and what it had
// set or shown by then stays, so handlers put the steps that may fail where a half-done state is
// acceptable.
void TForm1::RunHandler(void (TForm1::*handler)()) {
  try {
    (this->*handler)();
  } catch (const std::exception& error) {
    kavrel::ShowErrorBox(this, QString::fromUtf8(error.what()));
  }
}

// Takes the old database down in order: first the windows and views that read the records, then
// the pick and the lookups, then the records themselves. If the load then fails, the window stays
// empty but database_ keeps the new path, so the next file dialog starts in that directory.
void TForm1::OpenDatabase(const QString& database) {
  database_ = PathOf(database);
  delete summary_;
  delete address_map_;
  // The views into the records go before the records they show.
  ui_->Memo2->clear();
  MaterializeCopies();
  for (kavrel::ListBox* list_box :
       {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3}) {
    // Drops the callbacks that decode rows from the category lists. It must come before those
    // lists are cleared, or a repaint could ask for a row that is gone.
    list_box->SetEntries(0, {});
    // Undoes the dimming that ShowRangesOf left on the lists that did not make the last pick.
    list_box->SetShowsPick(true);
  }
  RangeList = {};
  ipv6_pick_.clear();
  Label8->hide();
  picked_ = false;
  picked_place_.clear();
  // The lookups are built from the old records; without the reset the next search would answer
  // from them.
  address_lookup_.reset();
  ipv6_lookup_.reset();
  districts_.clear();
  regions_.clear();
  cities_.clear();
  RecordList = {};
  database_open_ = false;
  // The new source's format is not known until it is loaded, so the title goes back to the bare
  // name; FormCreate sets it again on success.
  ShowSourceInTitle(kavrel::SourceFormat::kDatabase);
  ui_->Label6->clear();
  ui_->Label7->clear();
  RunHandler(&TForm1::FormCreate);
  ShowWhetherOpen();
}

// Reads database_ and the sizes of RecordList, so for a source with a longer title both must be
// set before the call.
void TForm1::ShowSourceInTitle(kavrel::SourceFormat format) {
  QString title = QStringLiteral("Kavrel");
  if (format != kavrel::SourceFormat::kDatabase) {
    const std::string_view name = kavrel::SourceFormatName(format);
    // Both texts are filled in by one arg() call, so a file name that itself contains "%2" is not
    // taken for a place marker. The counts are formatted apart for the same reason.
    title +=
        QStringLiteral(" — %1 (%2")
            .arg(QFileInfo(QFile::decodeName(database_.c_str())).fileName(),
                 QString::fromUtf8(name.data(),
                                   static_cast<qsizetype>(name.size())));
    title += QStringLiteral("; сетей IPv4: %1, IPv6: %2)")
                 .arg(RecordList.size())
                 .arg(RecordList.ipv6().size());
  }
  setWindowTitle(title);
}

void TForm1::ChooseDatabase() {
  QFileDialog dialog(
      this, QStringLiteral("Открыть базу"),
      QFileInfo(QFile::decodeName(database_.c_str())).absolutePath());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(
      {QStringLiteral("Базы диапазонов (*.db *.mmdb *.csv *.CSV)"),
       QStringLiteral("Все файлы (*)")});
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    OpenDatabase(dialog.selectedFiles().front());
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedFile(event->mimeData()).isEmpty()) AcceptAsCopy(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!DraggedFile(event->mimeData()).isEmpty()) AcceptAsCopy(event);
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString file = DraggedFile(event->mimeData());
  if (file.isEmpty() || !AcceptAsCopy(event)) return;
  OpenDatabase(file);
}

// Serves two sets of widgets: tooltips for the three totals labels, and file drags over Memo2's
// viewport, which would otherwise reach Memo2 instead of the window. Text drags fall through to
// Memo2.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip &&
      (watched == ui_->Label6 || watched == ui_->Label7 || watched == Label8)) {
    if (picked_) {
      QString text = kavrel::UnionTotalsText(RangeList);
      if (!ipv6_pick_.empty()) {
        text += QLatin1Char('\n') + kavrel::Ipv6TotalsText(ipv6_pick_);
      }
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text,
                         static_cast<QWidget*>(watched));
    }
    // Handled even with no pick, so that the label does not go on to show a tooltip of its own.
    return true;
  }
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
      event->type() == QEvent::Drop) {
    // The enter and move events derive from QDropEvent, so one cast serves all three.
    auto* drop = static_cast<QDropEvent*>(event);
    if (!DraggedFile(drop->mimeData()).isEmpty()) {
      if (event->type() == QEvent::Drop) {
        dropEvent(drop);
      } else {
        AcceptAsCopy(drop);
      }
      // The event ends here even when the source offers no copy, so Memo2 does not get to treat a
      // file as text.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::ShowMemoMenu(const QPoint& position) {
  // createStandardContextMenu leaves the menu to its caller to delete.
  const std::unique_ptr<QMenu> menu(ui_->Memo2->createStandardContextMenu());
  menu->addSeparator();
  kavrel::AddRangeActions(
      *menu,
      {&RangeList, picked_, picked_place_,
       QFileInfo(QFile::decodeName(database_.c_str())).absolutePath(),
       &ui_->Memo2->Model(), ipv6_pick_, !RecordList.ipv6().empty(),
       &address_families_},
      copied_as_, this);
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("Найти адрес…")), &QAction::triggered,
          this, &TForm1::FindAddress);
  // A scroll area's menu position is in its viewport's coordinates.
  menu->exec(ui_->Memo2->viewport()->mapToGlobal(position));
}

// The menu lives on the stack and exec() blocks until it closes. Entries that need loaded records
// are disabled while no database is open.
void TForm1::ShowListMenu(kavrel::ListBox* list_box, const QPoint& position) {
  QMenu menu;
  connect(menu.addAction(QStringLiteral("Найти адрес…")), &QAction::triggered,
          this, &TForm1::FindAddress);
  menu.addSeparator();
  connect(menu.addAction(QStringLiteral("Открыть базу…")), &QAction::triggered,
          this, &TForm1::ChooseDatabase);
  QAction* compare = menu.addAction(QStringLiteral("Сравнить с другой базой…"));
  compare->setEnabled(database_open_);
  connect(compare, &QAction::triggered, this,
          [this, list_box] { CompareFrom(list_box); });
  QAction* address_map = menu.addAction(QStringLiteral("Карта адресов…"));
  // Shows the keys beside the entry. While no menu is open, the QShortcut made in the constructor
  // answers them.
  address_map->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  address_map->setEnabled(database_open_);
  connect(address_map, &QAction::triggered, this, &TForm1::ShowAddressMap);
  QAction* summary = menu.addAction(QStringLiteral("Сводка…"));
  summary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  summary->setEnabled(database_open_);
  connect(summary, &QAction::triggered, this,
          [this, list_box] { ShowSummary(list_box); });
  QAction* export_database = menu.addAction(QStringLiteral("Экспорт базы…"));
  export_database->setEnabled(database_open_);
  connect(export_database, &QAction::triggered, this, [this] {
    kavrel::ExportDatabase(
        this, database_,
        QFileInfo(QFile::decodeName(database_.c_str())).absolutePath());
  });
  QMenu* recent = menu.addMenu(QStringLiteral("Недавние базы"));
  const QStringList databases = kavrel::RecentDatabases::List();
  recent->setEnabled(!databases.isEmpty());
  for (const QString& database : databases) {
    // The entry shows the path with native separators, but the lambda keeps its own copy of the
    // path as listed and opens that.
    connect(recent->addAction(QDir::toNativeSeparators(database)),
            &QAction::triggered, this,
            [this, database] { OpenDatabase(database); });
  }
  menu.exec(list_box->viewport()->mapToGlobal(position));
}

void TForm1::ShowAddressMap() {
  if (!database_open_) return;
  // The window deletes itself when closed, which turns the QPointer null, so the next call builds
  // a new one; until then the open one is brought forward.
  if (address_map_ == nullptr) {
    address_map_ = new kavrel::AddressMapWindow(RecordList, this);
    address_map_->setAttribute(Qt::WA_DeleteOnClose);
    connect(address_map_, &kavrel::AddressMapWindow::FindAddressAsked, this,
            &TForm1::FindAddressFrom);
    // A new map has missed the pick made before it opened; later picks reach it from ShowRangesOf.
    if (picked_) address_map_->ShowPick(RangeList);
  }
  address_map_->show();
  address_map_->raise();
  address_map_->activateWindow();
}

void TForm1::ShowSummary(const kavrel::ListBox* list_box) {
  if (!database_open_) return;
  if (summary_ == nullptr) {
    // The summary is handed pointers to the category lists themselves, another reason why
    // OpenDatabase deletes it before clearing them.
    summary_ = new kavrel::SummaryWindow(
        RecordList, {&districts_, &regions_, &cities_}, this);
    summary_->setAttribute(Qt::WA_DeleteOnClose);
    connect(summary_, &kavrel::SummaryWindow::Picked, this, &TForm1::PickEntry);
  }
  summary_->ShowLevel(list_box == ui_->ListBox2   ? 1
                      : list_box == ui_->ListBox3 ? 2
                                                  : 0);
  summary_->show();
  summary_->raise();
  summary_->activateWindow();
}

void TForm1::PickEntry(int level, int row) {
  kavrel::ListBox* list_box = level == 0   ? ui_->ListBox1
                              : level == 1 ? ui_->ListBox2
                                           : ui_->ListBox3;
  // The row comes from another window, so it is checked against the list before anything is
  // selected.
  if (row < 0 || row >= list_box->Count()) return;
  list_box->SelectRow(row);
  list_box->scrollTo(list_box->model()->index(row, 0));
  RunHandler(level == 0   ? &TForm1::ListBox1Click
             : level == 1 ? &TForm1::ListBox2Click
                          : &TForm1::ListBox3Click);
}

void TForm1::CompareFrom(const kavrel::ListBox* list_box) {
  // Pairs the list box with its segment and its entries, so that the row selected is read from the
  // matching list. Anything but the first two boxes counts as the cities.
  const auto [segment, entries] =
      list_box == ui_->ListBox1
          ? std::pair(kavrel::Segment::kDistrict, &districts_)
      : list_box == ui_->ListBox2
          ? std::pair(kavrel::Segment::kRegion, &regions_)
          : std::pair(kavrel::Segment::kCity, &cities_);
  const int row = list_box->SelectedRow();
  std::optional<std::string_view> value;
  if (row >= 0 && static_cast<std::size_t>(row) < entries->size()) {
    value = (*entries)[static_cast<std::size_t>(row)];
  }
  kavrel::CompareWithAnotherDatabase(
      this, RecordList, segment, value,
      QFileInfo(QFile::decodeName(database_.c_str())).absolutePath());
}

void TForm1::FindAddress() { FindAddressFrom(QString()); }

// Parses the text, finds the best record, picks its city, and only then looks for the line in
// Memo2, because the pick replaces what Memo2 shows.
void TForm1::FindAddressFrom(const QString& initial) {
  QInputDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Найти адрес"));
  dialog.setLabelText(QStringLiteral("IPv4- или IPv6-адрес:"));
  dialog.setTextValue(initial);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString text = dialog.textValue().trimmed();
  std::optional<std::uint32_t> address =
      kavrel::ParseAddress(text.toStdString());
  std::optional<kavrel::IpAddress> either;
  if (!address) either = kavrel::ParseIpAddress(text.toStdString());
  // The second parser may also read the text as IPv4; such an address joins the IPv4 path. Past
  // the next check, a missing `address` therefore means IPv6.
  if (either && !either->is_ipv6) address = either->ipv4;
  if (!address && !either) {
    kavrel::ShowInformationBox(
        this, QStringLiteral("«%1» — не IPv4- и не IPv6-адрес.").arg(text));
    return;
  }
  if (!address) {
    FindIpv6Address(either->ipv6, text);
    return;
  }
  if (!address_lookup_) {
    address_lookup_ = std::make_unique<kavrel::AddressLookup>(RecordList);
  }
  // The answer of every export and of lookup: the smallest range that
  // holds the address.
  const std::optional<std::uint32_t> best =
      kavrel::BestRecord(*address_lookup_, RecordList).Find(*address);
  const std::optional<int> city_row =
      best ? CityRow(RecordList[*best].city) : std::nullopt;
  // True only if there is a city row, and that needs a best record, so *best is valid from here
  // on. The call also replaces RangeList with the city's ranges, which the count below walks.
  if (!PickFoundCity(city_row, text)) return;
  // The record's line among the pick's.
  int line = 0;
  int found = -1;
  // Lines follow the order of the pick's positions: with positions 4, 9 and 12 and a best record
  // at 9, found becomes 1. It stays -1 if the pick lacks the record, and then no line is selected.
  RangeList.ForEachPosition([&](std::uint32_t position) {
    if (position == *best) found = line;
    ++line;
  });
  if (found >= 0) {
    ui_->Memo2->SelectLine(found);
    ui_->Memo2->setFocus();
  }
  // Other places whose ranges hold it too are named.
  std::vector<std::uint32_t> positions;
  address_lookup_->Find(*address, positions);
  const QString also = kavrel::AlsoHoldingText(RecordList, positions, *best);
  if (!also.isEmpty()) kavrel::ShowInformationBox(this, also);
}

void TForm1::FindIpv6Address(const kavrel::Ipv6Address& address,
                             const QString& text) {
  if (!ipv6_lookup_) {
    ipv6_lookup_ = std::make_unique<kavrel::Ipv6Lookup>(RecordList.ipv6());
  }
  const kavrel::Ipv6Records& ipv6 = RecordList.ipv6();
  const std::optional<std::uint32_t> best = ipv6_lookup_->Best(address);
  const std::optional<int> city_row =
      best ? CityRow(RecordList.NamesOfPlace(ipv6.PlaceOfRange(*best)).city)
           : std::nullopt;
  if (!PickFoundCity(city_row, text)) return;
  // The range's line, after the pick's IPv4 lines.
  const auto found =
      std::find(ipv6_pick_.begin(), ipv6_pick_.end(), ipv6.ranges()[*best]);
  if (found != ipv6_pick_.end()) {
    ui_->Memo2->SelectLine(static_cast<int>(RangeList.size()) +
                           static_cast<int>(found - ipv6_pick_.begin()));
    ui_->Memo2->setFocus();
  }
  std::vector<std::uint32_t> holding;
  ipv6_lookup_->Find(address, holding);
  std::vector<std::uint32_t> places;
  // Turns ranges into places; a place appears once for each of its ranges that holds the address.
  for (const std::uint32_t index : holding) {
    places.push_back(ipv6.PlaceOfRange(index));
  }
  const QString also = kavrel::AlsoHoldingPlacesText(RecordList, places,
                                                     ipv6.PlaceOfRange(*best));
  if (!also.isEmpty()) kavrel::ShowInformationBox(this, also);
}

bool TForm1::PickFoundCity(std::optional<int> city_row, const QString& text) {
  if (!city_row) {
    kavrel::ShowInformationBox(
        this, QStringLiteral("Адрес %1 не найден в базе.").arg(text));
    return false;
  }
  ui_->ListBox3->SelectRow(*city_row);
  ui_->ListBox3->scrollTo(ui_->ListBox3->model()->index(*city_row, 0));
  // An error in the handler is shown there and the search goes on. A count that stopped early
  // still leaves the pick's ranges in Memo2, so the line can be selected.
  RunHandler(&TForm1::ListBox3Click);
  return true;
}

// Compares bytes, not decoded text, and returns the first match. Its index is the row, because
// FormCreate fills ListBox3 from cities_ in order.
std::optional<int> TForm1::CityRow(std::string_view city) const {
  const auto it = std::find(cities_.begin(), cities_.end(), city);
  if (it == cities_.end()) return std::nullopt;
  return static_cast<int>(it - cities_.begin());
}

void TForm1::FormCreate() {
  // Uses the database if it was loaded ahead for this path, otherwise loads it now. An exception
  // here leaves the members untouched, with database_open_ still false.
  std::optional<kavrel::LoadedDatabase> loaded = kavrel::TakePreload(database_);
  if (!loaded) loaded = kavrel::LoadDatabase(database_, collator_);
  RecordList = std::move(loaded->records);
  districts_ = std::move(loaded->lists.districts);
  regions_ = std::move(loaded->lists.regions);
  cities_ = std::move(loaded->lists.cities);
  database_open_ = true;
  // Comes after RecordList is set, since the title counts its networks.
  ShowSourceInTitle(loaded->format);
  kavrel::RecentDatabases::Add(QFile::decodeName(database_.c_str()));
  const auto fill = [this](kavrel::ListBox* list_box,
                           const kavrel::CategoryList& entries) {
    // The list decodes the rows it shows, when it shows them.
    list_box->SetEntries(
        static_cast<int>(entries.size()), [this, &entries](int row) {
          return kavrel::DecodeForDisplay(entries[static_cast<size_t>(row)],
                                          RecordList.code_page());
        });
  };
  fill(ui_->ListBox3, cities_);
  fill(ui_->ListBox2, regions_);
  fill(ui_->ListBox1, districts_);
}

void TForm1::ListBox1Click() {
  ShowRangesOf(ui_->ListBox1, districts_, kavrel::Segment::kDistrict);
}

void TForm1::ListBox2Click() {
  ShowRangesOf(ui_->ListBox2, regions_, kavrel::Segment::kRegion);
}

void TForm1::ListBox3Click() {
  ShowRangesOf(ui_->ListBox3, cities_, kavrel::Segment::kCity);
}

void TForm1::ShowRangesOf(const kavrel::ListBox* list_box,
                          const kavrel::CategoryList& entries,
                          kavrel::Segment segment) {
  // Backspace in an empty list box runs the handler with nothing selected.
  const int row = list_box->SelectedRow();
  // Leaves the previous pick and its totals as they are.
  if (row < 0 || static_cast<size_t>(row) >= entries.size()) return;
  // Selects by the entry's bytes as stored; the decoded text is for display, as in picked_place_.
  RangeList = kavrel::SelectRanges(RecordList, segment,
                                   entries[static_cast<size_t>(row)]);
  picked_ = true;
  picked_place_ = kavrel::DecodeForDisplay(entries[static_cast<size_t>(row)],
                                           RecordList.code_page());
  // The other lists keep their selection, dimmed.
  for (kavrel::ListBox* other : {ui_->ListBox1, ui_->ListBox2, ui_->ListBox3}) {
    other->SetShowsPick(other == list_box);
  }
  ipv6_pick_ = kavrel::SelectIpv6Ranges(RecordList, segment,
                                        entries[static_cast<size_t>(row)]);
  ui_->Memo2->ShowLines(
      std::make_unique<kavrel::PickLines>(RangeList, ipv6_pick_));
  if (address_map_ != nullptr) address_map_->ShowPick(RangeList);
  // Comes last because it may throw: by then the ranges, the dimming and the map already agree
  // with the new pick.
  UpdateTotals();
}

void TForm1::UpdateTotals() {
  const kavrel::AddressTotals totals = kavrel::CountAddresses(RangeList);
  ui_->Label6->setText(QString::number(totals.range_count));
  ui_->Label6->adjustSize();
  ui_->Label7->setText(QString::number(totals.address_count));
  ui_->Label7->adjustSize();
  if (ipv6_pick_.empty()) {
    Label8->hide();
  } else {
    Label8->setText(QStringLiteral("+ %1 IPv6").arg(ipv6_pick_.size()));
    Label8->adjustSize();
    const QRect label6 = ui_->Label6->geometry();
    // Needs Label6 already resized to its new number. If Label6 starts at x = 100 and is 30 wide,
    // right() is 129 and Label8 starts at 133, leaving 3 pixels between them.
    Label8->move(label6.right() + 4, label6.top());
    Label8->show();
  }
  // Thrown after the labels are written, so the partial totals stay visible behind the error box
  // that RunHandler shows.
  if (totals.error) throw *totals.error;
}

/*
 * Tabulates and charts the totals of each place of a chosen level. ShowLevel picks the level and,
 * if its totals are not yet kept, Count works them out on another thread; the watcher's finished
 * handler stores them in totals_ and ShowTotals passes them to the model, the status line and the
 * chart. The model only points into totals_, so an entry must stay in place while it is shown. The
 * table sees the model through a sorting and filtering proxy, so its row numbers must be mapped
 * back before they mean a place.
 */
#include "main_window/summary_window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>
#include <sstream>
#include <vector>

#include "main_window/error_box.h"
#include "main_window/file_saving.h"
#include "main_window/pick_lines.h"
#include "range_export/place_totals_table.h"
#include "range_index/addresses/address_count.h"

namespace kavrel {
namespace {

// A place's name as the summary shows it: the place of no name (as many of
// a GeoIP file's networks are) by a word of its own.
QString ShownName(std::string_view value, CodePage code_page) {
  return value.empty() ? QStringLiteral("(без названия)")
                       : DecodeForDisplay(value, code_page);
}

}  // namespace

// The rows of a level's totals, in the order of its list.
class PlaceTotalsModel : public QAbstractTableModel {
 public:
  // The IPv6 columns are shown where the database has IPv6 ranges.
  enum Column {
    // The order is shared with kHeaders. The IPv6 columns must stay last: without IPv6,
    // columnCount() returns kIpv6Ranges, 5, which cuts off exactly those two; with IPv6 it returns
    // 7.
    kName,
    kRecords,
    kAddresses,
    kDistinct,
    kShare,
    kIpv6Ranges,
    kIpv6Networks,
    kColumns
  };

  using QAbstractTableModel::QAbstractTableModel;

  // Takes no ownership: `totals` must live until the next Show. Null empties the table. Names are
  // decoded once here because painting and filtering ask for them again and again, and the reset
  // makes the proxy sort and filter anew.
  void Show(const AllPlaceTotals* totals, CodePage code_page) {
    beginResetModel();
    totals_ = totals;
    code_page_ = code_page;
    names_.clear();
    if (totals_ != nullptr) {
      names_.reserve(totals_->places.size());
      for (const PlaceTotals& place : totals_->places) {
        names_.push_back(ShownName(place.value, code_page));
      }
    }
    endResetModel();
  }

  // `row` is a row of this model, not of the proxy, and is not checked: there must be totals and
  // the row must be within them.
  const PlaceTotals& PlaceAt(int row) const {
    return totals_->places[static_cast<std::size_t>(row)];
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || totals_ == nullptr
               ? 0
               : static_cast<int>(totals_->places.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    // With no totals there are still five columns, so the header has its sections before the first
    // count ends.
    return totals_ != nullptr && totals_->has_ipv6 ? kColumns : kIpv6Ranges;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (totals_ == nullptr || !index.isValid()) return {};
    const PlaceTotals& place = PlaceAt(index.row());
    const double share =
        ShareOf(place.distinct_addresses, totals_->distinct_addresses);
    // The proxy compares these values, so they are numbers: as text, "16" would come before "6".
    if (role == Qt::UserRole) {
      // What the columns sort by: names in the list's order.
      switch (index.column()) {
        case kName:
          // The row stands for the name, which keeps the list's own order without comparing
          // strings again.
          return index.row();
        case kRecords:
          return QVariant::fromValue<qulonglong>(place.totals.range_count);
        case kAddresses:
          return QVariant::fromValue<qulonglong>(place.totals.address_count);
        case kDistinct:
        // Each share divides by the same total, so sorting by the distinct count gives the same
        // order.
        case kShare:
          return QVariant::fromValue<qulonglong>(place.distinct_addresses);
        case kIpv6Ranges:
          return QVariant::fromValue<qulonglong>(place.ipv6_ranges);
        // A double is exact only up to 2^53, so larger counts that lie close together may compare
        // as equal.
        case kIpv6Networks:
          // Sorted as numbers: past 2^64 /64s, by their order of size.
          return static_cast<double>(place.ipv6_networks_64);
      }
    }
    if (role == Qt::TextAlignmentRole && index.column() != kName) {
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case kName:
        return names_[static_cast<std::size_t>(index.row())];
      case kRecords:
        return QString::number(place.totals.range_count);
      case kAddresses:
        return QString::number(place.totals.address_count);
      case kDistinct:
        return QString::number(place.distinct_addresses);
      case kShare:
        // The share is a fraction: 0.25 is shown as "25.000 %".
        return QStringLiteral("%1 %").arg(100 * share, 0, 'f', 3);
      case kIpv6Ranges:
        return QString::number(place.ipv6_ranges);
      case kIpv6Networks:
        return QString::fromStdString(
            AddressCount(place.ipv6_networks_64).ToDecimal());
    }
    return {};
  }

  QVariant headerData(int section, Qt::Orientation orientation,
                      int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kHeaders[] = {
        "Название", "Записей",         "Адресов",       "Различных адресов",
        "Доля",     "Диапазонов IPv6", "Сетей /64 IPv6"};
    return QString::fromUtf8(kHeaders[section]);
  }

 private:
  // Not owned; null while the level shown has no totals yet.
  const AllPlaceTotals* totals_ = nullptr;
  CodePage code_page_ = CodePage::kUtf8;
  // names_[i] is the shown name of places[i]; Show refills both together.
  std::vector<QString> names_;
};

namespace {

// Indexed by level, like kLevelSegments and the entries of level_box_: all three must keep one
// order. The names go into the CSV and its suggested file name.
constexpr const char* kLevelNames[] = {"district", "region", "city"};
constexpr Segment kLevelSegments[] = {Segment::kDistrict, Segment::kRegion,
                                      Segment::kCity};
constexpr int kChartPlaces = 20;
// The widest a bar's label may be, in pixels: a longer name is cut with
// "…" at its end, where the chart would otherwise cut every label to "…".
constexpr int kLabelWidth = 170;

// The unit in which the chart's axis counts addresses, so that its numbers
// read at a glance: the largest of thousands, millions and milliards that
// `largest` holds at least one of.
struct AxisUnit {
  double size;
  const char* title;
};
// Thousands begin only at 10 000: a largest value of 9 999 is plotted as it is, while 65 536
// becomes 65.536 thousand.
AxisUnit AxisUnitFor(double largest) {
  if (largest >= 1e9) return {1e9, "Различных адресов, млрд"};
  if (largest >= 1e6) return {1e6, "Различных адресов, млн"};
  if (largest >= 1e4) return {1e3, "Различных адресов, тыс."};
  return {1, "Различных адресов"};
}

}  // namespace

// Starts no count: the window stays empty until ShowLevel is called. The controls are made without
// a parent and get one from the layouts and the splitter, which then deletes them with the window.
SummaryWindow::SummaryWindow(
    const RecordList& records,
    const std::array<const CategoryList*, kLevels>& lists, QWidget* parent)
    : QWidget(parent, Qt::Window),
      records_(records),
      lists_(lists),
      level_box_(new QComboBox),
      filter_(new QLineEdit),
      table_(new QTableView),
      chart_(new QChartView),
      status_(new QLabel),
      model_(new PlaceTotalsModel(this)),
      proxy_(new QSortFilterProxyModel(this)) {
  setWindowTitle(QStringLiteral("Сводка"));
  setObjectName(QStringLiteral("SummaryWindow"));
  resize(1100, 650);
  level_box_->setObjectName(QStringLiteral("Level"));
  level_box_->addItems({QStringLiteral("Округа"), QStringLiteral("Регионы"),
                        QStringLiteral("Города")});
  filter_->setObjectName(QStringLiteral("Filter"));
  filter_->setPlaceholderText(QStringLiteral("Фильтр по названию"));
  filter_->setClearButtonEnabled(true);
  proxy_->setSourceModel(model_);
  proxy_->setSortRole(Qt::UserRole);
  // The filter reads the display text, so the place of no name is found by the words shown for it.
  proxy_->setFilterKeyColumn(PlaceTotalsModel::kName);
  proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  table_->setObjectName(QStringLiteral("Table"));
  table_->setModel(proxy_);
  table_->setSortingEnabled(true);
  // Comes after sorting is enabled, which itself sorts by whatever the header indicates; this sets
  // the list's order to start with.
  table_->sortByColumn(PlaceTotalsModel::kName, Qt::AscendingOrder);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->setWordWrap(false);
  // The numbers take the room they need and the name the rest, cut with
  // "…" where long: every column stays in view.
  table_->horizontalHeader()->setSectionResizeMode(
      QHeaderView::ResizeToContents);
  // Must follow the call for all sections, which would otherwise override this one.
  table_->horizontalHeader()->setSectionResizeMode(PlaceTotalsModel::kName,
                                                   QHeaderView::Stretch);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setTextElideMode(Qt::ElideRight);
  chart_->setObjectName(QStringLiteral("Chart"));
  chart_->setRenderHint(QPainter::Antialiasing);
  status_->setObjectName(QStringLiteral("Status"));

  auto* copy = new QPushButton(QStringLiteral("Копировать"));
  auto* save = new QPushButton(QStringLiteral("Сохранить CSV…"));
  auto* top = new QHBoxLayout;
  top->addWidget(level_box_);
  top->addWidget(filter_, 1);
  auto* splitter = new QSplitter;
  splitter->addWidget(table_);
  splitter->addWidget(chart_);
  splitter->setSizes({560, 540});
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(copy);
  bottom->addWidget(save);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(splitter, 1);
  layout->addLayout(bottom);

  // Connected after the entries are added: adding the first one changes the current index and
  // would start a count from within the constructor.
  connect(level_box_, &QComboBox::currentIndexChanged, this,
          &SummaryWindow::ShowLevel);
  // A fixed string is matched literally, so brackets or dots in a name need no escaping.
  connect(filter_, &QLineEdit::textChanged, proxy_,
          &QSortFilterProxyModel::setFilterFixedString);
  connect(table_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) {
            // The source row is the place's row in its list, whatever the sorting or filter. With
            // only the third district left by the filter, the click is on row 0 and Picked carries
            // row 2.
            const QModelIndex source = proxy_->mapToSource(index);
            if (source.isValid()) emit Picked(level_, source.row());
          });
  connect(copy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(TableCsv()); });
  connect(save, &QPushButton::clicked, this, &SummaryWindow::SaveCsv);
  // Runs on the window's thread. The result belongs to counting_, which may differ from level_ by
  // now: if the user went from level 0 to 1 and then 2 during the count, level 0 is stored and
  // level 2 counted next, while level 1 waits until it is shown again.
  connect(&watcher_, &QFutureWatcher<AllPlaceTotals>::finished, this, [this] {
    totals_[counting_] = watcher_.result();
    counting_ = -1;
    ShowTotals();
    // A level asked for while another was counted.
    if (!totals_[level_]) Count(level_);
  });
}

// Destroying the watcher neither stops nor awaits the run, and a run of this kind cannot be
// cancelled, so this may block until the count ends.
SummaryWindow::~SummaryWindow() { watcher_.waitForFinished(); }

void SummaryWindow::ShowLevel(int level) {
  // Out-of-range levels go to the nearest one: 7 becomes 2, and -1 becomes 0.
  level_ = std::clamp(level, 0, kLevels - 1);
  if (level_box_->currentIndex() != level_) {
    level_box_->setCurrentIndex(level_);
    return;  // back here through the switch's signal
  }
  // One count runs at a time. If another level is being counted, this one shows as pending and the
  // finished handler starts it.
  if (!totals_[level_] && counting_ < 0) Count(level_);
  ShowTotals();
}

// Call only when no count is running: the watcher follows one future, and counting_ says whose
// result it is. The task captures plain pointers and a value instead of `this`, so it never
// touches the window's changing members.
void SummaryWindow::Count(int level) {
  counting_ = level;
  const CategoryList* list = lists_[static_cast<std::size_t>(level)];
  const Segment segment = kLevelSegments[level];
  const RecordList* records = &records_;
  watcher_.setFuture(QtConcurrent::run([records, segment, list] {
    return TotalsOfPlaces(*records, segment, *list);
  }));
}

void SummaryWindow::ShowTotals() {
  const std::optional<AllPlaceTotals>& totals = totals_[level_];
  // A null pointer clears the previous level's rows while this level is counted.
  model_->Show(totals ? &*totals : nullptr, records_.code_page());
  status_->setText(totals ? QStringLiteral("Мест: %1; различных адресов в "
                                           "базе: %2")
                                .arg(totals->places.size())
                                .arg(totals->distinct_addresses)
                          : QStringLiteral("Подсчёт…"));
  ShowChart();
}

// Builds a new chart each time instead of updating the old one; without totals it is left blank.
void SummaryWindow::ShowChart() {
  auto* chart = new QChart;
  chart->legend()->hide();
  const std::optional<AllPlaceTotals>& totals = totals_[level_];
  if (totals) {
    // The place of no name is in the table, not among the bars.
    std::vector<std::size_t> order;
    order.reserve(totals->places.size());
    for (std::size_t i = 0; i < totals->places.size(); ++i) {
      if (!totals->places[i].value.empty()) order.push_back(i);
    }
    const std::size_t shown = std::min<std::size_t>(kChartPlaces, order.size());
    // Only the first `shown` indices are put in order, largest first; the rest stay unsorted, and
    // equal counts may come in either order.
    std::partial_sort(order.begin(),
                      order.begin() + static_cast<std::ptrdiff_t>(shown),
                      order.end(), [&](std::size_t a, std::size_t b) {
                        return totals->places[a].distinct_addresses >
                               totals->places[b].distinct_addresses;
                      });
    // order[0] is the largest named place, and exists only if `shown` is not 0. The place of no
    // name has no say in the unit, as it has no bar.
    const AxisUnit unit = AxisUnitFor(
        shown == 0
            ? 0
            : static_cast<double>(totals->places[order[0]].distinct_addresses));
    auto* set = new QBarSet(QStringLiteral("Различных адресов"));
    QStringList names;
    const QFontMetrics metrics(chart->font());
    // The largest at the top: horizontal bars go upwards.
    for (std::size_t i = shown; i-- > 0;) {
      // i runs from shown - 1 down to 0; testing before the decrement keeps the unsigned index
      // from wrapping. Values and names are filled in one loop because the axis matches them by
      // position.
      const PlaceTotals& place = totals->places[order[i]];
      *set << static_cast<double>(place.distinct_addresses) / unit.size;
      names << metrics.elidedText(ShownName(place.value, records_.code_page()),
                                  Qt::ElideRight, kLabelWidth);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* axis_names = new QBarCategoryAxis;
    axis_names->append(names);
    // An axis must belong to the chart before a series can be attached to it.
    chart->addAxis(axis_names, Qt::AlignLeft);
    series->attachAxis(axis_names);
    auto* axis_values = new QValueAxis;
    axis_values->setTitleText(QString::fromUtf8(unit.title));
    axis_values->setLabelFormat(QStringLiteral("%g"));
    axis_values->setTickCount(4);
    chart->addAxis(axis_values, Qt::AlignBottom);
    series->attachAxis(axis_values);
    // Set after attaching, which gives the axis the data's range. The rounding comes last, as it
    // works from the final range and may change the four ticks asked for above.
    axis_values->setMin(0);
    axis_values->applyNiceNumbers();
    chart->setTitle(
        QStringLiteral("%1 крупнейших по различным адресам").arg(shown));
  }
  // setChart takes over the new chart and leaves the old one to the caller, so it is deleted here,
  // once the view no longer uses it.
  QChart* old = chart_->chart();
  chart_->setChart(chart);
  delete old;
}

// Gives an empty string until the level is counted.
QString SummaryWindow::TableCsv() const {
  const std::optional<AllPlaceTotals>& totals = totals_[level_];
  if (!totals) return {};
  std::vector<PlaceTotals> shown;
  shown.reserve(static_cast<std::size_t>(proxy_->rowCount()));
  for (int row = 0; row < proxy_->rowCount(); ++row) {
    // Walking the proxy's rows gives the order and the filter seen on screen; each is mapped back
    // to reach its place.
    shown.push_back(
        model_->PlaceAt(proxy_->mapToSource(proxy_->index(row, 0)).row()));
  }
  std::ostringstream out;
  // The distinct count passed is that of the whole database, not the sum of the rows, so a filter
  // does not change what the places are measured against.
  WritePlaceTotalsTable(kLevelNames[level_], shown, totals->distinct_addresses,
                        records_.code_page(), TableFormat::kCsv, out,
                        totals->has_ipv6);
  return QString::fromStdString(out.str());
}

void SummaryWindow::SaveCsv() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Сохранить CSV"),
      QStringLiteral("%1.csv").arg(QString::fromUtf8(kLevelNames[level_])),
      QStringLiteral("CSV (*.csv)"));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  // Taken after the dialog closes, so a count that ended while it was open is included.
  const QString csv = TableCsv();
  const QString error = SaveWhole(path, [&csv](std::ostream& out) {
    const QByteArray bytes = csv.toUtf8();
    out.write(bytes.constData(), bytes.size());
  });
  // SaveWhole returns the error's text, empty on success.
  if (!error.isEmpty()) ShowErrorBox(this, error);
}

}  // namespace kavrel

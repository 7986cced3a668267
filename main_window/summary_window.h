// "Сводка": every place of a level in one table, with the 20 largest by
// distinct addresses in a bar chart. The totals are worked out off the
// window's thread; a double click on a row picks the place in its list
// box, as a click there would.
#pragma once

#include <QFutureWatcher>
#include <QWidget>
#include <array>
#include <optional>

#include "range_index/coverage/place_totals.h"
#include "range_index/records/category_list.h"
#include "range_index/records/record_list.h"

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

namespace kavrel {

class PlaceTotalsModel;

class SummaryWindow : public QWidget {
  Q_OBJECT

 public:
  // The levels, as the switch offers them: districts, regions, cities.
  static constexpr int kLevels = 3;

  // A window over `records` and the lists of its levels (the window's
  // category lists, by level), which must outlive it.
  SummaryWindow(const RecordList& records,
                const std::array<const CategoryList*, kLevels>& lists,
                QWidget* parent);
  // Waits for a count under way, which reads the records.
  ~SummaryWindow() override;

  // Shows `level` (0 districts, 1 regions, 2 cities), counted the first
  // time it is shown.
  void ShowLevel(int level);

  // The table as shown (sorted and filtered), as CSV.
  QString TableCsv() const;

  // For the tests: whether the level shown is counted and in the table.
  bool counted() const { return totals_[level_].has_value(); }

 signals:
  // A double click on the place at `row` of the list of `level`.
  void Picked(int level, int row);

 private:
  void Count(int level);
  void ShowTotals();
  void ShowChart();
  void SaveCsv();

  const RecordList& records_;
  std::array<const CategoryList*, kLevels> lists_;
  std::array<std::optional<AllPlaceTotals>, kLevels> totals_;
  int level_ = 0;
  int counting_ = -1;  // the level being counted, if any
  QFutureWatcher<AllPlaceTotals> watcher_;

  QComboBox* level_box_;
  QLineEdit* filter_;
  QTableView* table_;
  QChartView* chart_;
  QLabel* status_;
  PlaceTotalsModel* model_;
  QSortFilterProxyModel* proxy_;
};

}  // namespace kavrel

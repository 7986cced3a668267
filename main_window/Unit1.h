// The main window, Form1 of class TForm1: three lists of the districts,
// regions and cities of a database (by default the one in the current
// directory), and for the latest pick its ranges in Memo2 and its totals in
// Label6 and Label7. Ctrl+O, or a file dropped onto the window, opens
// another database.
//
// The window holds no logic of its own: its handlers call the range index
// and show what it returns. Every error that ends an event is shown in an
// error box, and the program goes on.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

#include "main_window/range_menu.h"
#include "range_index/coverage/address_lookup.h"
#include "range_index/coverage/ipv6_lookup.h"
#include "range_index/records/category_list.h"
#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"
#include "range_index/sources/source_format.h"

namespace kavrel {
class AddressMapWindow;
class SummaryWindow;
}  // namespace kavrel
#include "range_index/text/collator.h"

namespace Ui {
class TForm1;
}

namespace kavrel {
class LazyTextMime;
class ListBox;
}  // namespace kavrel

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Creates the window and runs FormCreate, which loads the database from
  // the current directory and fills the lists. A failure is shown in an
  // error box; the window then has empty lists.
  explicit TForm1(QWidget* parent = nullptr);
  // The same for the database at `database`; an empty text opens none, and
  // the window waits for one (Ctrl+O, a drop, the lists' menus).
  explicit TForm1(const QString& database, QWidget* parent = nullptr);
  ~TForm1() override;

  // Opens the database at `database` in place of the current one: the
  // lists, Memo2 and the totals start afresh as at the window's creation,
  // and a failure is shown in an error box, leaving the lists empty.
  void OpenDatabase(const QString& database);
  // The title: "Kavrel", and for a source other than the tab-separated
  // database the file's name, its format and how many networks of each
  // family RecordList holds.
  void ShowSourceInTitle(kavrel::SourceFormat format);

 protected:
  // A database file dropped onto the window opens it; the drop is always a
  // copy.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Asks for a database file ("Открыть базу") and opens it.
  void ChooseDatabase();
  // Asks for an IPv4 address ("Найти адрес…"), picks in ListBox3 the city
  // of the record that holds it by the rule of lookup and the exports (the
  // smallest range; see best_record.h), as a click would, and selects that
  // record's range in Memo2, then names the other places that hold it, if
  // any; or says that it is not found, or not an address.
  void FindAddress();
  // The same, the address typed ahead as `initial`.
  void FindAddressFrom(const QString& initial);
  // The same for an IPv6 address, typed as `text`.
  void FindIpv6Address(const kavrel::Ipv6Address& address, const QString& text);
  // Picks the city at `city_row` of an address found, typed as `text`;
  // false, saying so, where there is none.
  bool PickFoundCity(std::optional<int> city_row, const QString& text);
  // The row in ListBox3 of `city`, as the file's bytes.
  std::optional<int> CityRow(std::string_view city) const;
  // Opens "Карта адресов", or brings it up.
  void ShowAddressMap();
  // Opens "Сводка" on the level of `list_box` (districts when none), or
  // brings it up, switched to that level.
  void ShowSummary(const kavrel::ListBox* list_box);
  // Picks the entry at `row` of the list box of `level` (0 districts, 1
  // regions, 2 cities) as a click on it would.
  void PickEntry(int level, int row);
  // Compares the database with another version of it, for the entry
  // picked in `list_box`, or for all of its entries when none is.
  void CompareFrom(const kavrel::ListBox* list_box);
  void ShowMemoMenu(const QPoint& position);
  void ShowListMenu(kavrel::ListBox* list_box, const QPoint& position);
  // Loads the database and fills ListBox1 (districts), ListBox2 (regions)
  // and ListBox3 (cities).
  void FormCreate();
  // Show the ranges and totals of the district, region or city picked.
  void ListBox1Click();
  void ListBox2Click();
  void ListBox3Click();
  void ShowRangesOf(const kavrel::ListBox* list_box,
                    const kavrel::CategoryList& entries,
                    kavrel::Segment segment);
  // Writes the number of ranges to Label6 and of their addresses to Label7
  // (of the ranges before the one that stopped the count, if any); then
  // raises the error that stopped the count.
  void UpdateTotals();

  // Builds the text that a copy has left on the clipboard unbuilt, before
  // the records it reads go.
  void MaterializeCopies();

  // Shows in Memo2, while no database is open, how to open one.
  void ShowWhetherOpen();

  // Runs `handler`, showing any error it raises in the error box.
  void RunHandler(void (TForm1::*handler)());

  std::unique_ptr<Ui::TForm1> ui_;
  std::filesystem::path database_;
  kavrel::Collator collator_;
  kavrel::RecordList RecordList;
  kavrel::RangeList RangeList;
  bool database_open_ = false;  // RecordList holds a database read whole
  bool picked_ = false;         // RangeList holds a pick
  // The pick's IPv6 ranges, which Memo2 shows after RangeList's, and
  // Label8, beside Label6, their number where there are any.
  std::vector<kavrel::Ipv6Range> ipv6_pick_;
  // The families that copies and saves of a pick write.
  kavrel::AddressFamilies address_families_ = kavrel::AddressFamilies::kBoth;
  QLabel* Label8 = nullptr;
  QString picked_place_;  // the entry picked, as its list shows it
  // The pick copied "as" a format, while the clipboard holds it unbuilt.
  QPointer<kavrel::LazyTextMime> copied_as_;
  // "Сводка", while it is open: it reads the records, and goes before them.
  QPointer<kavrel::SummaryWindow> summary_;
  QPointer<kavrel::AddressMapWindow> address_map_;
  // Built at the first address search of a database.
  std::unique_ptr<kavrel::AddressLookup> address_lookup_;
  std::unique_ptr<kavrel::Ipv6Lookup> ipv6_lookup_;
  // The values of the list boxes' entries, row by row, as the file's bytes.
  kavrel::CategoryList districts_;
  kavrel::CategoryList regions_;
  kavrel::CategoryList cities_;
};

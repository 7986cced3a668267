// Tests of the main window, driven as a user drives it: through its list
// boxes, keys and mouse, reading what its controls show.
#include "main_window/Unit1.h"

#include <unicode/ucnv.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>
#include <chrono>
#include <fstream>
#include <memory>

#include "main_window/address_map_window.h"
#include "main_window/database_preload.h"
#include "main_window/list_box.h"
#include "main_window/range_menu.h"
#include "main_window/recent_databases.h"
#include "main_window/summary_window.h"
#include "main_window/test_patience.h"
#include "range_index/base/error.h"

using kavrel::ListBox;

namespace {

// Used both to build the database and as the expected list entries, so the two cannot drift apart.
constexpr char kCentral[] = "Центральный федеральный округ";
constexpr char kNorthwest[] = "Северо-Западный федеральный округ";
constexpr char kVolga[] = "Приволжский федеральный округ";

// A database line in the file's own shape.
std::string Line(const char* range, const char* city, const char* region,
                 const char* district) {
  // The first two columns are the same in every line and span 256 addresses. Totals such as 3 or 4
  // in the tests can therefore come only from the text of the range.
  return std::string("16777216\t16777471\t") + range + "\tRU\t" + city + "\t" +
         region + "\t" + district + "\t55.75\t37.61\r\n";
}

std::string ToWindows1251(const std::string& utf8) {
  // Each character becomes one byte in windows-1251 and takes at least one in UTF-8, so the
  // input's size is enough; the extra byte is room for the terminating zero.
  std::string out(utf8.size() + 1, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_convert(
      "windows-1251", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
      utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  // Cuts the buffer to the converted length, without the zero; a failed conversion gives an empty
  // string.
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

// The database of these tests, in windows-1251 as real ones are.
std::string Database() {
  // The lines overlap on purpose: Москва has two ranges, Кировск lies in two regions, and the
  // middle range of Сбой runs backwards. Changing, adding or moving a line changes the lists,
  // totals and range orders that the tests below spell out.
  return ToWindows1251(
      Line("1.0.0.0 - 1.0.0.255", "Москва", "Москва", kCentral) +
      Line("2.0.0.0 - 2.0.0.0", "Мурманск", "Мурманская область", kNorthwest) +
      Line("3.0.0.0 - 3.0.0.3", "Пермь", "Пермский край", kVolga) +
      Line("1.0.1.0 - 1.0.1.9", "Москва", "Москва", kCentral) +
      Line("2.1.0.0 - 2.1.0.1", "Кировск", "Мурманская область", kNorthwest) +
      Line("2.2.0.0 - 2.2.0.2", "Кировск", "Ленинградская область",
           kNorthwest) +
      Line("4.0.0.0 - 4.0.0.9", "Сбой", "Пермский край", kVolga) +
      Line("5.0.0.9 - 5.0.0.1", "Сбой", "Пермский край", kVolga) +
      Line("6.0.0.0 - 6.0.0.1", "Сбой", "Пермский край", kVolga));
}

QStringList Entries(const ListBox* list_box) {
  QStringList texts;
  for (int i = 0; i < list_box->Count(); ++i) {
    texts.append(list_box->Text(i));
  }
  return texts;
}

// Closes the error boxes that open while it lives, remembering each.
class ErrorBoxCloser : public QObject {
 public:
  // A modal box holds up its caller in a nested event loop, where timers still fire. Polling every
  // 10 ms can thus close a box while the test itself is blocked. Create the closer before the call
  // that may open a box, or the test hangs on it.
  ErrorBoxCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Null both when nothing modal is open and when the modal widget is something else, such as
      // a file dialog, which is left alone.
      if (box == nullptr) return;
      // Everything is noted before the click, since the click closes the box.
      titles.append(box->windowTitle());
      texts.append(box->text());
      icons.append(box->icon());
      buttons.append(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start();
  }
  // The four lists grow together: the same index in each describes the same box, in the order the
  // boxes were closed.
  QStringList titles;
  QStringList texts;
  QList<QMessageBox::Icon> icons;
  QList<qsizetype> buttons;

 private:
  QTimer timer_;
};

}  // namespace

// A drag event whose source proposes a move, as a file manager's may.
template <typename Event>
struct MoveProposed : Event {
  // Forwards its arguments unchanged, so one template serves the enter, move and drop events
  // alike.
  template <typename... Args>
  explicit MoveProposed(Args&&... args) : Event(std::forward<Args>(args)...) {
    // The event constructors take the actions allowed but not the one proposed, so it is set
    // through the protected member. The base depends on the template parameter, hence "this->".
    this->m_defaultAction = Qt::MoveAction;
  }
};

class Unit1Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qputenv("LC_ALL", "C");  // root collation: the expected order below
    // Taken once, before init first moves the process into a temporary directory; cleanup returns
    // here.
    previous_directory_ = QDir::currentPath();
  }

  void init() {
    directory_ = std::make_unique<QTemporaryDir>();
    QVERIFY(directory_->isValid());
    // Relative names, those the tests write as well as the window's default database, now resolve
    // inside this test's own directory.
    QDir::setCurrent(directory_->path());
    // Each test's settings start empty.
    settings_ = std::make_unique<QTemporaryDir>();
    // Affects only QSettings objects created later, so it has to come before the window.
    // RecentDatabases makes a new object for each call and so follows it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       settings_->path());
  }

  void cleanup() {
    // The order matters: the window goes while its files and settings still exist, and the process
    // leaves the temporary directory before that is removed.
    form_.reset();
    QDir::setCurrent(previous_directory_);
    directory_.reset();
    settings_.reset();
  }

  // Started with no database (--reopen when the last one is gone), the
  // window shows no error, says how to open one, and its lists' menus
  // open one and list those opened last.
  void waitsForADatabaseAndRemembersThoseOpened() {
    ErrorBoxCloser closer;
    form_ = std::make_unique<TForm1>(QString());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get(),
                                         kavrel::testing::kPatienceMs));
    QTest::qWait(50);
    QVERIFY(closer.texts.isEmpty());
    QCOMPARE(Memo()->placeholderText(),
             QString("Откройте базу: Ctrl+O или перетащите файл сюда"));
    QCOMPARE(List("ListBox1")->Count(), 0);
    QVERIFY(kavrel::RecentDatabases::List().isEmpty());

    QStringList paths;
    for (int i = 0; i < 7; ++i) {
      paths.prepend(QDir::current().absoluteFilePath(QString("%1.db").arg(i)));
      std::ofstream(paths.front().toStdString(), std::ios::binary)
          << Database();
      form_->OpenDatabase(paths.front());
    }
    QVERIFY(Memo()->placeholderText().isEmpty());
    QCOMPARE(List("ListBox1")->Count(), 3);
    // The five most recent, the latest first; one opened again moves up.
    QCOMPARE(kavrel::RecentDatabases::List(), paths.mid(0, 5));
    form_->OpenDatabase(paths[3]);
    QCOMPARE(kavrel::RecentDatabases::List(),
             (QStringList{paths[3], paths[0], paths[1], paths[2], paths[4]}));
    QFile::remove(paths[0]);
    QCOMPARE(kavrel::RecentDatabases::List(),
             (QStringList{paths[3], paths[1], paths[2], paths[4]}));

    // The lists' menu: "Недавние базы" opens one of them.
    QStringList offered;
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu != nullptr);
      QAction* open = nullptr;
      QAction* recent = nullptr;
      for (QAction* action : menu->actions()) {
        if (action->text() == "Открыть базу…") open = action;
        if (action->text() == "Недавние базы") recent = action;
      }
      QVERIFY(open != nullptr && recent != nullptr && recent->menu());
      for (QAction* action : recent->menu()->actions()) {
        offered.append(action->text());
      }
      recent->menu()->actions().back()->trigger();
      menu->close();
    });
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, QPoint(5, 5),
        List("ListBox2")->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(List("ListBox2")->viewport(), &event);
    QCOMPARE(offered, (QStringList{paths[3], paths[1], paths[2], paths[4]}));
    QCOMPARE(kavrel::RecentDatabases::List().front(), paths[4]);
    QVERIFY(closer.texts.isEmpty());
  }

  void fillsTheListsSortedFromTheDatabase() {
    Open();
    // The nine lines give three districts, four regions and five cities: each name appears once
    // however many lines hold it, and in collation order, not file order.
    QCOMPARE(Entries(List("ListBox1")),
             (QStringList{kVolga, kNorthwest, kCentral}));
    QCOMPARE(Entries(List("ListBox2")),
             (QStringList{"Ленинградская область", "Москва",
                          "Мурманская область", "Пермский край"}));
    QCOMPARE(Entries(List("ListBox3")),
             (QStringList{"Кировск", "Москва", "Мурманск", "Пермь", "Сбой"}));
    for (const char* name : {"ListBox1", "ListBox2", "ListBox3"}) {
      // Filling a list must not select a row or run its handler, so Memo2 and the totals are still
      // empty.
      QCOMPARE(List(name)->SelectedRow(), -1);
    }
    QVERIFY(Memo()->toPlainText().isEmpty());
    QVERIFY(Label("Label6")->text().isEmpty());
    QVERIFY(Label("Label7")->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), Memo());
  }

  void hasTheFixedWindowLayout() {
    Open();
    QCOMPARE(form_->windowTitle(), QString("Kavrel"));
    QCOMPARE(form_->size(), QSize(681, 446));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QCOMPARE(form_->pos(), QPoint(196, 118));
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!form_->windowIcon().isNull());
    QCOMPARE(Memo()->geometry(), QRect(496, 0, 185, 446));
    QCOMPARE(List("ListBox3")->geometry(), QRect(328, 24, 161, 345));
    QCOMPARE(Label("Label3")->text(), QString("округ:"));
    QCOMPARE(Label("Label2")->text(), QString("регион:"));
    QCOMPARE(Label("Label1")->text(), QString("город:"));
    QCOMPARE(Label("Label4")->text(), QString("диапазонов :"));
    QCOMPARE(Label("Label5")->text(), QString("ip :"));
    // However wide the font, the captions end before the totals begin.
    QVERIFY(Label("Label4")->geometry().right() < Label("Label6")->x());
    QVERIFY(Label("Label5")->geometry().right() < Label("Label7")->x());
    QCOMPARE(Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(!Memo()->isReadOnly());
    // Tab goes from Memo2 through the three lists.
    form_->activateWindow();
    // Keyboard focus is settled only once the window is active, so the Tab walk has to wait for
    // it.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), Memo());
    for (const char* name : {"ListBox1", "ListBox2", "ListBox3"}) {
      // Sent to whichever control has the focus, so each step starts where the last one ended. The
      // first Tab reaches Memo2, which is editable and must pass the focus on rather than insert a
      // tab.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), List(name));
    }
  }

  void clickShowsTheRangesAndTotals() {
    Open();
    Click("ListBox3", 1);  // Москва
    QCOMPARE(Memo()->toPlainText(),
             QString("1.0.0.0-1.0.0.255\n1.0.1.0-1.0.1.9\n"));
    QCOMPARE(Label("Label6")->text(), QString("2"));
    // 256 addresses in the first range and 10 in the second.
    QCOMPARE(Label("Label7")->text(), QString("266"));

    Click("ListBox2", 2);  // Мурманская область: a city of two regions
    QCOMPARE(Memo()->toPlainText(),
             QString("2.1.0.0-2.1.0.1\n2.0.0.0-2.0.0.0\n"));
    QCOMPARE(Label("Label6")->text(), QString("2"));
    QCOMPARE(Label("Label7")->text(), QString("3"));
  }

  // A pick's IPv6 lines follow its IPv4 ones in Memo2, in address order;
  // Label6 and Label7 keep their IPv4 figures, and Label8 beside Label6
  // counts the IPv6 ranges; a pick without any looks as it always did.
  void ipv6LinesFollowTheIpv4OnesAndAreCountedApart() {
    Open(
        Database() +
        ToWindows1251(
            Line("2a00:2:: - 2a00:2::ff", "Москва", "Москва", kCentral) +
            Line("2A00:1::-2a00:1::1", "Москва", "Москва", kCentral) +
            Line("2a00:3::-2a00:3::1", "Тверь", "Тверская область", kCentral)));
    QCOMPARE(Entries(List("ListBox3")),
             (QStringList{"Кировск", "Москва", "Мурманск", "Пермь", "Сбой",
                          "Тверь"}));
    Click("ListBox3", 1);  // Москва
    QCOMPARE(Memo()->toPlainText(),
             QString("1.0.0.0-1.0.0.255\n1.0.1.0-1.0.1.9\n"
                     "2a00:1::-2a00:1::1\n2a00:2::-2a00:2::ff\n"));
    QCOMPARE(Label("Label6")->text(), QString("2"));
    QCOMPARE(Label("Label7")->text(), QString("266"));
    QLabel* ipv6 = Label("Label8");
    QVERIFY(ipv6->isVisible());
    QCOMPARE(ipv6->text(), QString("+ 2 IPv6"));
    QVERIFY(ipv6->x() > Label("Label6")->geometry().right());
    QCOMPARE(kavrel::Ipv6TotalsText(std::vector<kavrel::Ipv6Range>{
                 {{0x2a00000100000000, 0}, {0x2a00000100000000, 1}},
                 {{0x2a00000200000000, 0}, {0x2a00000200000000, 0xff}}}),
             QString("IPv6: диапазонов — 2, сетей /64 — 2 (есть занятые не "
                     "целиком), сетей /48 — 2, адресов — 258"));

    Click("ListBox3", 5);  // Тверь: IPv6 lines alone
    QCOMPARE(Memo()->toPlainText(), QString("2a00:3::-2a00:3::1\n"));
    QCOMPARE(Label("Label6")->text(), QString("0"));
    QCOMPARE(ipv6->text(), QString("+ 1 IPv6"));

    Click("ListBox3", 3);  // Пермь
    QCOMPARE(Memo()->toPlainText(), QString("3.0.0.0-3.0.0.3\n"));
    QVERIFY(!ipv6->isVisible());

    // "Сводка" has two columns more: each district's IPv6 ranges and the
    // /64 networks of their union.
    ErrorBoxCloser closer;  // the count that stops at 5.0.0.9
    kavrel::SummaryWindow* summary = OpenSummary();
    QVERIFY(summary != nullptr);
    QAbstractItemModel* model =
        summary->findChild<QTableView*>("Table")->model();
    QCOMPARE(model->columnCount(), 7);
    QCOMPARE(model->headerData(5, Qt::Horizontal).toString(),
             QString("Диапазонов IPv6"));
    QCOMPARE(model->index(2, 0).data().toString(), QString::fromUtf8(kCentral));
    QCOMPARE(model->index(2, 5).data().toString(), QString("3"));
    QCOMPARE(model->index(2, 6).data().toString(), QString("3"));
    QCOMPARE(model->index(0, 5).data().toString(), QString("0"));
    QVERIFY(summary->TableCsv().startsWith(
        "district,records,addresses,distinct_addresses,share,ipv6_ranges,"
        "ipv6_networks_64\r\n"));
  }

  // The mouse changes the pick only with the left button, and then always
  // runs the handler: dragging shows the entry it ends on.
  void mouseGesturesPickAsTheySelect() {
    Open();
    ListBox* cities = List("ListBox3");
    Click("ListBox3", 1);  // Москва
    // A right click on another row must leave both the selection and the totals of Москва as they
    // were.
    QTest::mouseClick(cities->viewport(), Qt::RightButton, {},
                      cities->RowRect(3).center());
    QCOMPARE(cities->SelectedRow(), 1);
    QCOMPARE(Label("Label6")->text(), QString("2"));
    QTest::mousePress(cities->viewport(), Qt::LeftButton, {},
                      cities->RowRect(1).center());
    const QPoint end = cities->RowRect(3).center();
    // Built by hand so that it carries the left button as held, which is what makes a move a drag;
    // QTest::mouseMove has no parameter for that.
    QMouseEvent move(QEvent::MouseMove, end,
                     cities->viewport()->mapToGlobal(end), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cities->viewport(), &move);
    QTest::mouseRelease(cities->viewport(), Qt::LeftButton, {}, end);
    QCOMPARE(cities->SelectedRow(), 3);  // Пермь
    QCOMPARE(Memo()->toPlainText(), QString("3.0.0.0-3.0.0.3\n"));
    QCOMPARE(Label("Label7")->text(), QString("4"));
  }

  void arrowKeysRunTheHandlerForEveryEntryPassed() {
    Open();
    ListBox* cities = List("ListBox3");
    cities->setFocus();
    // Кировск of two regions: Ленинградская before Мурманская.
    const QStringList expected = {"2.2.0.0-2.2.0.2\n2.1.0.0-2.1.0.1\n",
                                  "1.0.0.0-1.0.0.255\n1.0.1.0-1.0.1.9\n",
                                  "2.0.0.0-2.0.0.0\n", "3.0.0.0-3.0.0.3\n"};
    for (const QString& ranges : expected) {
      QTest::keyClick(cities, Qt::Key_Down);
      QCOMPARE(Memo()->toPlainText(), ranges);
    }
    QTest::keyClick(cities, Qt::Key_Up);
    QCOMPARE(Memo()->toPlainText(), expected[2]);
  }

  void typingSelectsTheFirstEntryWithThePrefix() {
    Open();
    ListBox* cities = List("ListBox3");
    Type(cities, "м");  // lower case finds Москва
    QCOMPARE(cities->Text(cities->SelectedRow()), QString("Москва"));
    QCOMPARE(Label("Label6")->text(), QString("2"));
    // now_ has not moved, so this key extends the prefix to "мУ" and the search passes over
    // Москва.
    Type(cities, "У");
    QCOMPARE(cities->Text(cities->SelectedRow()), QString("Мурманск"));
    QCOMPARE(Memo()->toPlainText(), QString("2.0.0.0-2.0.0.0\n"));
    // A prefix that begins no entry changes nothing.
    Type(cities, "ж");
    QCOMPARE(cities->Text(cities->SelectedRow()), QString("Мурманск"));
    QCOMPARE(Memo()->toPlainText(), QString("2.0.0.0-2.0.0.0\n"));
  }

  void backspaceShortensThePrefix() {
    Open();
    ListBox* cities = List("ListBox3");
    Type(cities, "му");
    QCOMPARE(cities->Text(cities->SelectedRow()), QString("Мурманск"));
    // Back to "м", whose first match is Москва again, not the Мурманск selected a moment ago.
    QTest::keyClick(cities, Qt::Key_Backspace);
    QCOMPARE(cities->Text(cities->SelectedRow()), QString("Москва"));
    QTest::keyClick(cities, Qt::Key_Backspace);  // empty: the first entry
    QCOMPARE(cities->Text(cities->SelectedRow()), QString("Кировск"));
    // Кировск has one range in each of its two regions, so the handler ran for the new row too.
    QCOMPARE(Label("Label6")->text(), QString("2"));
  }

  void thePrefixStartsAfreshAfterAPause() {
    Open();
    ListBox* cities = List("ListBox3");
    Type(cities, "м");
    // Moves the test's own clock, which Open gave to the lists, so no real waiting is needed.
    // Exactly 500 ms is still within the limit.
    now_ += std::chrono::milliseconds(500);
    Type(cities, "у");  // within 500 ms: "му"
    QCOMPARE(cities->Text(cities->SelectedRow()), QString("Мурманск"));
    // Counted from the "у", not from the "м". Had the prefix gone on as "муп", no entry would
    // match and Мурманск would stay selected.
    now_ += std::chrono::milliseconds(501);
    Type(cities, "п");  // after a pause: "п"
    QCOMPARE(cities->Text(cities->SelectedRow()), QString("Пермь"));
  }

  void retypingTheSelectedEntryRunsTheHandlerAgain() {
    Open();
    ListBox* cities = List("ListBox3");
    Type(cities, "п");
    // Replaces the ranges, so their return below proves that the handler ran although the selected
    // row did not change.
    Memo()->setPlainText("edited by the user");
    // Without this pause the prefix would become "пп", which begins no entry, and the handler
    // would not run.
    now_ += std::chrono::seconds(1);
    Type(cities, "п");
    QCOMPARE(Memo()->toPlainText(), QString("3.0.0.0-3.0.0.3\n"));
  }

  void aFailingCountShowsTheErrorAndThePartialTotal() {
    Open();
    ErrorBoxCloser closer;
    Click("ListBox3", 4);  // Сбой
    QTRY_COMPARE_WITH_TIMEOUT(closer.texts.size(), 1,
                              kavrel::testing::kPatienceMs);
    QCOMPARE(closer.texts[0],
             QString("'5.0.0.9-5.0.0.1' is not a valid address range."));
    QCOMPARE(closer.titles[0], QString("unit1_test"));
    QCOMPARE(closer.icons[0], QMessageBox::Critical);
    QCOMPARE(closer.buttons[0], 1);
    QCOMPARE(Memo()->toPlainText(),
             QString("4.0.0.0-4.0.0.9\n5.0.0.9-5.0.0.1\n6.0.0.0-6.0.0.1\n"));
    QCOMPARE(Label("Label6")->text(), QString("3"));
    QCOMPARE(Label("Label7")->text(), QString("10"));
  }

  // Names this short are kept inside the string that holds them; the lists
  // must still show them after the window has taken the record list over.
  void aOneLineDatabaseWithShortNamesShowsItsNames() {
    // The first two columns are not numbers and the line has no line end, yet it must be read like
    // any other; the 256 addresses come from the third column.
    Open("A\tB\t10.0.0.0 - 10.0.0.255\tXY\tTown\tArea\tZone\tExtra");
    QCOMPARE(Entries(List("ListBox1")), QStringList{"Zone"});
    QCOMPARE(Entries(List("ListBox2")), QStringList{"Area"});
    QCOMPARE(Entries(List("ListBox3")), QStringList{"Town"});
    for (const char* name : {"ListBox1", "ListBox2", "ListBox3"}) {
      Click(name, 0);
      QCOMPARE(Memo()->toPlainText(), QString("10.0.0.0-10.0.0.255\n"));
      QCOMPARE(Label("Label7")->text(), QString("256"));
    }
  }

  void readsTheDatabaseItIsGiven() {
    // The only database lies in a subdirectory under another name, so the five cities can come
    // only from the path given, not from the default one.
    QDir().mkdir("elsewhere");
    std::ofstream("elsewhere/ranges.db", std::ios::binary) << Database();
    form_ = std::make_unique<TForm1>("elsewhere/ranges.db");
    QCOMPARE(List("ListBox3")->Count(), 5);
    Click("ListBox3", 3);  // Пермь
    QCOMPARE(Memo()->toPlainText(), QString("3.0.0.0-3.0.0.3\n"));
  }

  // The database read ahead of the window, as the program reads the one on
  // its command line, is what the window shows, and its error the error
  // the window shows; a read-ahead of another database is not taken.
  void takesTheDatabaseReadAhead() {
    std::ofstream("ranges.db", std::ios::binary) << Database();
    kavrel::StartPreload("ranges.db");
    form_ = std::make_unique<TForm1>("ranges.db");
    QCOMPARE(List("ListBox3")->Count(), 5);
    Click("ListBox3", 3);  // Пермь
    QCOMPARE(Memo()->toPlainText(), QString("3.0.0.0-3.0.0.3\n"));
    // The window has taken the result already, and it can be taken only once.
    QVERIFY(!kavrel::TakePreload("ranges.db"));

    ErrorBoxCloser closer;
    kavrel::StartPreload("no/such.db");
    form_ = std::make_unique<TForm1>("no/such.db");
    // Compared without waiting: the constructor returns only after the closer has dismissed the
    // box. One box, not two, shows that the read-ahead's failure is not reported a second time.
    QCOMPARE(closer.texts.size(), 1);
    QCOMPARE(closer.texts[0], "Cannot open file \"" + QDir::currentPath() +
                                  "/no/such.db\". No such file or directory.");
    QCOMPARE(List("ListBox1")->Count(), 0);

    kavrel::StartPreload("no/such.db");
    // Asks for a different path from the one read ahead, so the window must read its own file and
    // show nothing of the other's error.
    form_ = std::make_unique<TForm1>("ranges.db");
    QCOMPARE(List("ListBox3")->Count(), 5);
    QCOMPARE(closer.texts.size(), 1);
    // The failed read is still held, since the window did not take it, and taking it throws the
    // error it ended with.
    QVERIFY_THROWS_EXCEPTION(kavrel::Error, kavrel::TakePreload("no/such.db"));
  }

  // A source of another format, told by its content whatever its name:
  // the lists, the pick and the title saying what it is; a broken one
  // is an error box; the tab-separated database's title stays.
  void opensOtherFormatsAndSaysWhichInTheTitle() {
    Open();
    std::ofstream("ranges.txt", std::ios::binary)
        << "1.0.0.0,1.0.0.255,EU,RU,Москва,Москва,55.7,37.6\r\n"
           "2.0.0.0,2.0.0.9,EU,RU,Пермский край,Пермь,58.0,56.2\r\n"
           "2a00::,2a00::ff,EU,DE,Hessen,Frankfurt,50.1,8.6\r\n";
    form_->OpenDatabase("ranges.txt");
    QCOMPARE(form_->windowTitle(),
             QString("Kavrel — ranges.txt (DB-IP CSV; сетей IPv4: 2, "
                     "IPv6: 1)"));
    // The IPv6 line's country and city are listed too.
    QCOMPARE(List("ListBox1")->Count(), 2);
    QCOMPARE(List("ListBox3")->Count(), 3);
    Click("ListBox3", 2);  // Пермь, after Frankfurt
    QCOMPARE(Memo()->toPlainText(), QString("2.0.0.0-2.0.0.9\n"));
    Click("ListBox3", 0);  // Frankfurt
    QCOMPARE(Memo()->toPlainText(), QString("2a00::-2a00::ff\n"));

    ErrorBoxCloser closer;
    std::ofstream("GeoLite2-City-Blocks-IPv4.csv", std::ios::binary)
        << "network,geoname_id\r\n1.0.0.0/24,7\r\n";
    form_->OpenDatabase("GeoLite2-City-Blocks-IPv4.csv");
    QCOMPARE(closer.texts.size(), 1);
    QVERIFY(closer.texts[0].contains("as GeoLite2 CSV: no Locations file"));
    QCOMPARE(List("ListBox1")->Count(), 0);
    QCOMPARE(form_->windowTitle(), QString("Kavrel"));

    form_->OpenDatabase("cidr_ru_master_index.db");
    QCOMPARE(form_->windowTitle(), QString("Kavrel"));
    QCOMPARE(List("ListBox3")->Count(), 5);
  }

  // "Сводка" (Ctrl+T): every district with the figures the window's totals
  // show for it, in the list's order, sorted by a click on a header,
  // narrowed by the filter; a double click picks the district as a click
  // in its list would.
  void summaryTablesEveryPlaceAndPicksOnDoubleClick() {
    Open();
    kavrel::SummaryWindow* summary = OpenSummary();
    QVERIFY(summary != nullptr);
    auto* table = summary->findChild<QTableView*>("Table");
    QAbstractItemModel* model = table->model();
    QCOMPARE(model->rowCount(), 3);
    const auto cell = [model](int row, int column) {
      return model->index(row, column).data().toString();
    };
    ErrorBoxCloser closer;
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(cell(row, 0), List("ListBox1")->Text(row));
      Click("ListBox1", row);
      QCOMPARE(cell(row, 1), Label("Label6")->text());
      QCOMPARE(cell(row, 2), Label("Label7")->text());
    }
    QCOMPARE(closer.texts.size(), 1);  // the count that stops at 5.0.0.9
    // The union's addresses: Пермский край's range that is none is left out.
    QCOMPARE(QStringList({cell(0, 3), cell(1, 3), cell(2, 3)}),
             QStringList({"16", "6", "266"}));

    QHeaderView* header = table->horizontalHeader();
    const auto click_header = [header](int section) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(section) + 4,
                               header->height() / 2));
    };
    const auto distinct_column = [&] {
      return QStringList({cell(0, 3), cell(1, 3), cell(2, 3)});
    };
    click_header(3);
    const QStringList once = distinct_column();
    QVERIFY(once == QStringList({"6", "16", "266"}) ||
            once == QStringList({"266", "16", "6"}));
    click_header(3);
    QStringList reversed = once;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(distinct_column(), reversed);

    Type(summary->findChild<QLineEdit*>("Filter"), QString::fromUtf8("центр"));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(cell(0, 0), QString::fromUtf8(kCentral));
    QVERIFY(summary->TableCsv().startsWith(
        "district,records,addresses,distinct_addresses,share\r\n"));
    QCOMPARE(summary->TableCsv().count("\r\n"), 2);

    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                       table->visualRect(model->index(0, 0)).center());
    QCOMPARE(List("ListBox1")->SelectedRow(), 2);
    QCOMPARE(Memo()->toPlainText(),
             QString("1.0.0.0-1.0.0.255\n1.0.1.0-1.0.1.9\n"));
    QCOMPARE(Label("Label6")->text(), QString("2"));

    // Another database closes it: it reads the records.
    QPointer<kavrel::SummaryWindow> open(summary);
    form_->OpenDatabase("cidr_ru_master_index.db");
    QVERIFY(open.isNull());
  }

  // "Карта адресов" (Ctrl+M) follows the pick; the wheel zooms about the
  // cell under the pointer and a drag moves the cell under it along; the
  // tooltip names the prefix a cell stands for, the pick's addresses in it
  // and the place of its first address; a double click asks to find it.
  // At its default size the chart names its places and counts in a unit
  // read at a glance; the place of no name (half a GeoIP file's addresses)
  // is named in the table and left out of the chart.
  void summaryNamesThePlaceOfNoNameAndLeavesItOutOfTheChart() {
    Open(
        "1\t2\t10.0.0.0 - 10.255.255.255\tXX\t\t\t\n"
        "1\t2\t1.0.0.0 - 1.0.255.255\tRU\tTown\tArea\tZone\n"
        "1\t2\t2.0.0.0 - 2.0.127.255\tRU\tCity\tArea\tSankt-Peterburg an "
        "der Langen Strasse des Landkreises Mittelfranken-Sued\n");
    kavrel::SummaryWindow* summary = OpenSummary();
    QVERIFY(summary != nullptr);
    QAbstractItemModel* model =
        summary->findChild<QTableView*>("Table")->model();
    QCOMPARE(model->index(0, 0).data().toString(),
             QString::fromUtf8("(без названия)"));
    QChart* chart = summary->findChild<QChartView*>("Chart")->chart();
    auto* names =
        qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).front());
    QVERIFY(names != nullptr);
    // The largest at the top, the long name cut with "…" at its end.
    const QStringList categories = names->categories();
    QCOMPARE(categories.size(), 2);
    QCOMPARE(categories[1], QString("Zone"));
    QVERIFY(categories[0].startsWith("Sankt-Peterburg"));
    QVERIFY(categories[0].endsWith(QString::fromUtf8("…")));
    auto* values =
        qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
    QVERIFY(values != nullptr);
    QCOMPARE(values->titleText(), QString::fromUtf8("Различных адресов, тыс."));
  }

  void addressMapFollowsThePickZoomsPansAndNamesCells() {
    Open();
    Click("ListBox1", 2);  // Центральный федеральный округ
    QTest::keyClick(List("ListBox1"), Qt::Key_M, Qt::ControlModifier);
    auto* window =
        form_->findChild<kavrel::AddressMapWindow*>("AddressMapWindow");
    QVERIFY(window != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(window->drawn(), kavrel::testing::kPatienceMs);
    kavrel::AddressMapWidget* map = window->map();
    map->resize(512, 512);
    map->Fit();
    QCOMPARE(map->scale(), 512.0 / 4096);
    // 1.0.0.0/24 is the cell of number 1.0.0 on the curve.
    const kavrel::Cell moscow = kavrel::CellOnCurve(12, 1 << 16);
    QCOMPARE(window->CellText(moscow),
             QString("1.0.0.0/18\nВыбрано адресов: 266 из 16384\n1.0.0.0: ") +
                 kCentral + ", Москва, Москва");
    const QImage& image = map->image();
    QCOMPARE(image.pixelColor(static_cast<int>(moscow.x),
                              static_cast<int>(moscow.y)),
             QColor(190, 40, 0));
    QCOMPARE(image.pixelColor(0, 0), QColor(255, 255, 255));

    const QPointF at(200, 150);
    const std::optional<kavrel::Cell> under = map->CellAt(at);
    QVERIFY(under.has_value());
    QWheelEvent wheel(at, map->mapToGlobal(at), QPoint(), QPoint(0, 960),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map, &wheel);
    QVERIFY(map->scale() > 512.0 / 4096);
    QCOMPARE(map->CellAt(at), under);
    const std::optional<kavrel::Cell> dragged = map->CellAt(QPointF(300, 300));
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(300, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 260),
                     map->mapToGlobal(QPointF(250, 260)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(250, 260));
    QCOMPARE(map->CellAt(QPointF(250, 260)), dragged);

    // Fitted again, the double click on Moscow's cell asks for 1.0.0.0.
    map->Fit();
    QString asked;
    connect(window, &kavrel::AddressMapWindow::FindAddressAsked, this,
            [&asked](const QString& address) { asked = address; });
    QTimer closer;
    closer.setInterval(10);
    QString typed_ahead;
    connect(&closer, &QTimer::timeout, [&typed_ahead] {
      if (auto* dialog =
              qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
        typed_ahead = dialog->textValue();
        dialog->reject();
      }
    });
    closer.start();
    const QPoint moscow_point(static_cast<int>(moscow.x * map->scale()) + 256 -
                                  static_cast<int>(2048 * map->scale()),
                              static_cast<int>(moscow.y * map->scale()));
    QCOMPARE(map->CellAt(moscow_point).has_value(), true);
    QTest::mouseDClick(map, Qt::LeftButton, {}, moscow_point);
    QCOMPARE(asked, QString("1.0.0.0"));
    QCOMPARE(typed_ahead, QString("1.0.0.0"));
  }

  void aMissingDatabaseNamesItsAbsolutePath() {
    ErrorBoxCloser closer;
    form_ = std::make_unique<TForm1>("no/such.db");
    QCOMPARE(closer.texts.size(), 1);
    // The window was given a relative name; the message has to spell out the directory it was
    // looked for in.
    QCOMPARE(closer.texts[0], "Cannot open file \"" + QDir::currentPath() +
                                  "/no/such.db\". No such file or directory.");
    QCOMPARE(List("ListBox1")->Count(), 0);
  }

  // Each list keeps its selection, but only the list whose pick Memo2
  // shows draws it in the highlight; the others draw it dimmed.
  void onlyThePickShownIsHighlighted() {
    Open();
    const QColor highlight =
        QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // Reads the active color group by name, so the result does not depend on whether the window is
    // active during the test.
    const auto drawn_highlight = [this](const char* name) {
      return List(name)->palette().color(QPalette::Active, QPalette::Highlight);
    };
    Click("ListBox1", 1);
    Click("ListBox2", 0);
    QCOMPARE(List("ListBox1")->SelectedRow(), 1);
    QCOMPARE(List("ListBox2")->SelectedRow(), 0);
    QVERIFY(List("ListBox2")->ShowsPick());
    QVERIFY(!List("ListBox1")->ShowsPick());
    QVERIFY(!List("ListBox3")->ShowsPick());
    QCOMPARE(drawn_highlight("ListBox2"), highlight);
    QVERIFY(drawn_highlight("ListBox1") != highlight);
    // The selected row, as it is drawn: dimmed, not the highlight.
    const QImage shown = List("ListBox1")->viewport()->grab().toImage();
    // Two pixels in from the row's corner, to sample its background rather than its edge.
    const QPoint inside = List("ListBox1")->RowRect(1).topLeft() + QPoint(2, 2);
    QCOMPARE(shown.pixelColor(inside), drawn_highlight("ListBox1"));
    // This row was selected all along; clicking it again must still take the highlight back from
    // ListBox2.
    Click("ListBox1", 1);
    QCOMPARE(drawn_highlight("ListBox1"), highlight);
    QVERIFY(!List("ListBox2")->ShowsPick());
  }

  // A dropped file is taken as a copy, whatever the drag proposes: a
  // source that honours a move would delete the file after the drop.
  void takesADroppedFileAsACopy() {
    Open();
    std::ofstream("other.db", std::ios::binary)
        << Line("9.0.0.0 - 9.0.0.3", "Town", "Area", "Zone");
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(QDir::current().absoluteFilePath("other.db"))});
    const QPoint at = Memo()->viewport()->rect().center();
    const Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction;
    // Memo2 has its own handling of drops as a text edit, so both it and the bare window are
    // tried; the second round opens the same file again.
    for (QWidget* target : {static_cast<QWidget*>(Memo()->viewport()),
                            static_cast<QWidget*>(form_.get())}) {
      MoveProposed<QDragEnterEvent> enter(at, offered, &data, Qt::LeftButton,
                                          Qt::NoModifier);
      MoveProposed<QDragMoveEvent> move(at, offered, &data, Qt::LeftButton,
                                        Qt::NoModifier);
      MoveProposed<QDropEvent> dropped(at, offered, &data, Qt::LeftButton,
                                       Qt::NoModifier);
      // In the order of a real drag; each stage must accept the event and change its action.
      for (QDropEvent* event :
           {static_cast<QDropEvent*>(&enter), static_cast<QDropEvent*>(&move),
            static_cast<QDropEvent*>(&dropped)}) {
        // Makes sure the events do propose a move; otherwise the check for a copy below would
        // prove nothing.
        QCOMPARE(event->proposedAction(), Qt::MoveAction);
        QApplication::sendEvent(target, event);
        QVERIFY(event->isAccepted());
        QCOMPARE(event->dropAction(), Qt::CopyAction);
      }
    }
    QCOMPARE(Entries(List("ListBox3")), QStringList{"Town"});
  }

  // Ctrl+O and a dropped file open another database: everything starts
  // afresh, and a pick shows the new file's ranges.
  void opensAnotherDatabase_data() {
    QTest::addColumn<bool>("drop");
    QTest::newRow("Ctrl+O") << false;
    QTest::newRow("drop") << true;
  }

  void opensAnotherDatabase() {
    QFETCH(bool, drop);
    Open();
    // A pick made first gives Memo2 and the totals something to lose, so finding them empty later
    // shows that opening cleared them.
    Click("ListBox3", 1);
    QCOMPARE(Label("Label6")->text(), QString("2"));
    std::ofstream("other.db", std::ios::binary)
        << Line("9.0.0.0 - 9.0.0.3", "Town", "Area", "Zone");
    const QString other = QDir::current().absoluteFilePath("other.db");
    if (drop) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(other)});
      const QPoint at = Memo()->viewport()->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(Memo()->viewport(), &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(Memo()->viewport(), &dropped);
    } else {
      QString title;
      // Set before the key is sent, as the dialog keeps keyClick from returning; the timer fires
      // in the dialog's own event loop.
      QTimer::singleShot(0, [&] {
        auto* dialog =
            qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        title = dialog->windowTitle();
        dialog->selectFile(other);
        // accept is protected in QFileDialog, so it is invoked by name, and queued so that it runs
        // after this lambda has returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      });
      QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
      // Would be empty if the dialog had never opened.
      QCOMPARE(title, QString("Открыть базу"));
    }
    QCOMPARE(Entries(List("ListBox1")), QStringList{"Zone"});
    QCOMPARE(Entries(List("ListBox3")), QStringList{"Town"});
    QVERIFY(Memo()->toPlainText().isEmpty());
    QVERIFY(Label("Label6")->text().isEmpty());
    QVERIFY(Label("Label7")->text().isEmpty());
    Click("ListBox3", 0);
    QCOMPARE(Memo()->toPlainText(), QString("9.0.0.0-9.0.0.3\n"));
    QCOMPARE(Label("Label7")->text(), QString("4"));
  }

  void aMissingDatabaseShowsTheFileErrorAndEmptyLists() {
    ErrorBoxCloser closer;
    // With no argument the window looks for its default file name in the working directory, which
    // init left empty.
    form_ = std::make_unique<TForm1>();
    QCOMPARE(closer.texts.size(), 1);
    QCOMPARE(closer.texts[0],
             "Cannot open file \"" + QDir::currentPath() +
                 "/cidr_ru_master_index.db\". No such file or directory.");
    for (const char* name : {"ListBox1", "ListBox2", "ListBox3"}) {
      QCOMPARE(List(name)->Count(), 0);
    }
    // Backspace in an empty list box runs its handler with nothing selected.
    QTest::keyClick(List("ListBox1"), Qt::Key_Backspace);
    // Three ticks of the closer's timer, enough for it to record a second box if one opened.
    QTest::qWait(30);
    QCOMPARE(closer.texts.size(), 1);
    QVERIFY(Label("Label6")->text().isEmpty());
  }

 private:
  void Open(const std::string& database = Database()) {
    std::ofstream("cidr_ru_master_index.db", std::ios::binary) << database;
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get(),
                                         kavrel::testing::kPatienceMs));
    for (const char* name : {"ListBox1", "ListBox2", "ListBox3"}) {
      List(name)->SetTypeAheadClock([this] { return now_; });
    }
  }

  // Opens "Сводка" of the districts (Ctrl+T) and waits for its count.
  kavrel::SummaryWindow* OpenSummary() {
    List("ListBox1")->setFocus();
    QTest::keyClick(List("ListBox1"), Qt::Key_T, Qt::ControlModifier);
    auto* summary = form_->findChild<kavrel::SummaryWindow*>("SummaryWindow");
    if (summary != nullptr &&
        !QTest::qWaitFor([summary] { return summary->counted(); },
                         kavrel::testing::kPatienceMs)) {
      return nullptr;
    }
    return summary;
  }

  ListBox* List(const char* name) const {
    // Gives null for an unknown name, so the names the tests use must match the object names set
    // by the form.
    return form_->findChild<ListBox*>(name);
  }
  QLabel* Label(const char* name) const {
    return form_->findChild<QLabel*>(name);
  }
  QPlainTextEdit* Memo() const {
    return form_->findChild<QPlainTextEdit*>("Memo2");
  }

  void Click(const char* list_name, int row) const {
    ListBox* list_box = List(list_name);
    // Sent to the viewport, since that is the widget whose coordinates RowRect uses and which
    // receives the mouse.
    QTest::mouseClick(list_box->viewport(), Qt::LeftButton, {},
                      list_box->RowRect(row).center());
  }

  // Types Cyrillic text key by key, as a keyboard does.
  static void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
      // The character travels only as the event's text, with an unknown key code, so a list has to
      // go by the text to find its entry.
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c),
                          Qt::NoModifier);
    }
  }

  QString previous_directory_;
  std::unique_ptr<QTemporaryDir> directory_;
  std::unique_ptr<QTemporaryDir> settings_;
  // Declared after the directories and so destroyed before them, the same order that cleanup
  // keeps.
  std::unique_ptr<TForm1> form_;
  // Not reset between tests, which share this one object; it only moves forward, and the
  // type-ahead looks at differences alone.
  std::chrono::milliseconds now_{1'000'000};
};

// Creates the QApplication that widgets need, unlike the GUI-less main of the type-ahead tests.
QTEST_MAIN(Unit1Test)
#include "unit1_test.moc"

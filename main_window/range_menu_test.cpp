// Tests of what the window offers on a pick besides showing it: copying and
// saving its ranges, the totals' tooltip and the address search, driven as
// a user drives them.
#include "main_window/range_menu.h"

#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "main_window/Unit1.h"
#include "main_window/compare_dialog.h"
#include "main_window/list_box.h"
#include "main_window/range_view/lazy_text_mime.h"
#include "main_window/range_view/range_memo.h"

using kavrel::ListBox;

namespace {

// One record of the database: seven fields separated by tabs. The exports expected below show the
// last two as region and district, so a city here always lies in region Area and district Zone.
std::string Line(const char* range, const char* city) {
  return std::string("1\t2\t") + range + "\tRU\t" + city + "\tArea\tZone\n";
}

// Towns in the order of the list: Alpha, Beta.
std::string Database() {
  return Line("10.0.0.0 - 10.0.0.255", "Beta") +
         Line("10.0.0.128 - 10.0.1.3", "Beta") +
         Line("10.0.1.4 - 10.0.1.7", "Beta") +
         Line("192.168.0.0 - 192.168.0.3", "Alpha");
}

// The same and Gamma, of IPv6 ranges alone, after them in the list.
std::string DualDatabase() {
  return Database() + Line("2001:db8:: - 2001:db8::ffff", "Gamma") +
         Line("2001:db8::100 - 2001:db8::1ff", "Gamma");
}

// Runs `act` on the popup menu or modal dialog of type T once it is up,
// trying for a second at most.
template <typename T>
void WhenShown(std::function<void(T*)> act, int tries = 100) {
  // Menus and modal dialogs block their opener in a nested event loop, so this must be called
  // before the step that opens one; the timer then fires inside that loop. A popup is looked at
  // before a modal dialog.
  QTimer::singleShot(10, [act, tries] {
    QWidget* widget = QApplication::activePopupWidget();
    if (widget == nullptr) widget = QApplication::activeModalWidget();
    if (auto* shown = qobject_cast<T*>(widget)) {
      act(shown);
    } else if (tries > 0) {
      // A widget of another type counts as not up yet too, which lets a callback for a dialog be
      // armed while a menu is still open.
      WhenShown<T>(act, tries - 1);  // not up yet
    } else {
      // QFAIL marks the test as failed but returns from this lambda alone, not from the test
      // function.
      QFAIL("nothing was shown");
    }
  });
}

QString ReadFile(const QString& path) {
  // A missing file reads as an empty string, so the comparison in the test fails and shows the
  // difference.
  std::ifstream file(path.toStdString());
  const std::string text((std::istreambuf_iterator<char>(file)),
                         std::istreambuf_iterator<char>());
  return QString::fromStdString(text);
}

QAction* ActionNamed(const QMenu* menu, const QString& text) {
  // Looks at the menu's own entries and not into submenus: for "блоки CIDR" the caller passes the
  // menu of "Копировать как".
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

}  // namespace

class RangeMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Set before the window is built, so that the environment's locale is the same on every
    // machine.
    qputenv("LC_ALL", "C");
    directory_ = std::make_unique<QTemporaryDir>();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the window reads it.
    std::ofstream(directory_->filePath("ranges.db").toStdString())
        << Database();
    form_ = std::make_unique<TForm1>(directory_->filePath("ranges.db"));
    form_->show();
    // The tests click at positions inside the widgets, which need the window shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    // The window goes first, while the folder its database came from still exists.
    form_.reset();
    directory_.reset();
  }

  void copiesThePickInEachFormat_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    QTest::newRow("merged") << "диапазоны без пересечений"
                            << "10.0.0.0-10.0.1.7\n";
    QTest::newRow("cidr") << "блоки CIDR"
                          << "10.0.0.0/24\n10.0.1.0/29\n";
    // Sets are named after the place.
    QTest::newRow("nft") << "набор nftables"
                         << "add table inet kavrel_beta\n"
                            "add set inet kavrel_beta kavrel_beta { type "
                            "ipv4_addr; flags interval; }\n"
                            "flush set inet kavrel_beta kavrel_beta\n"
                            "add element inet kavrel_beta kavrel_beta {\n"
                            "\t10.0.0.0-10.0.1.7,\n}\n";
    QTest::newRow("ipset")
        << "набор ipset"
        << "create kavrel_beta hash:net family inet "
           "maxelem 4294967295 -exist\n"
           "create kavrel_beta-new hash:net family inet "
           "maxelem 4294967295 -exist\nflush kavrel_beta-new\n"
           "add kavrel_beta-new 10.0.0.0/24\n"
           "add kavrel_beta-new 10.0.1.0/29\n"
           "swap kavrel_beta-new kavrel_beta\n"
           "destroy kavrel_beta-new\n";
    QTest::newRow("nginx") << "nginx geo"
                           << "geo $kavrel_beta {\n    default 0;\n"
                              "    10.0.0.0/24 1;\n    10.0.1.0/29 1;\n}\n";
    QTest::newRow("nginx lines") << "строки nginx geo"
                                 << "10.0.0.0/24 1;\n10.0.1.0/29 1;\n";
    QTest::newRow("mikrotik") << "MikroTik address-list"
                              << "/ip firewall address-list\n"
                                 "remove [find list=kavrel_beta]\n"
                                 "add list=kavrel_beta address=10.0.0.0/24\n"
                                 "add list=kavrel_beta address=10.0.1.0/29\n";
    QTest::newRow("cisco")
        << "Cisco prefix-list"
        << "ip prefix-list kavrel_beta seq 5 permit 10.0.0.0/24 le 32\n"
           "ip prefix-list kavrel_beta seq 10 permit 10.0.1.0/29 le 32\n";
    QTest::newRow("cisco object-group")
        << "Cisco object-group"
        << "object-group network kavrel_beta\n"
           " network-object 10.0.0.0 255.255.255.0\n"
           " network-object 10.0.1.0 255.255.255.248\n";
  }

  void copiesThePickInEachFormat() {
    QFETCH(QString, entry);
    QFETCH(QString, text);
    Pick(1);  // Beta
    // Without this, text left by an earlier row could be taken for this row's result.
    QApplication::clipboard()->clear();
    bool enabled = false;
    WhenShown<QMenu>([&](QMenu* menu) {
      QAction* copy_as = ActionNamed(menu, "Копировать как");
      QVERIFY(copy_as != nullptr && copy_as->menu() != nullptr);
      enabled = copy_as->isEnabled();
      QAction* action = ActionNamed(copy_as->menu(), entry);
      QVERIFY(action != nullptr);
      action->trigger();
      // Closing the menu ends its event loop and lets OpenMemoMenu return.
      menu->close();
    });
    OpenMemoMenu();
    QVERIFY(enabled);
    // Offered, not yet written: it is written when a program asks, and
    // stays the pick's when another is made.
    QVERIFY(qobject_cast<const kavrel::LazyTextMime*>(
                QApplication::clipboard()->mimeData()) != nullptr);
    Pick(0);
    QCOMPARE(QApplication::clipboard()->text(), text);
  }

  // A copy left unbuilt is built before another database replaces the
  // records it reads.
  void aCopyOutlivesTheDatabase() {
    Pick(1);
    WhenShown<QMenu>([&](QMenu* menu) {
      ActionNamed(ActionNamed(menu, "Копировать как")->menu(), "блоки CIDR")
          ->trigger();
      menu->close();
    });
    OpenMemoMenu();
    std::ofstream(directory_->filePath("other.db").toStdString())
        << Line("9.0.0.0 - 9.0.0.3", "Gamma");
    // The copy has not been read yet, so its text must be built during this call, while the old
    // records still exist.
    form_->OpenDatabase(directory_->filePath("other.db"));
    QCOMPARE(QApplication::clipboard()->text(),
             QString("10.0.0.0/24\n10.0.1.0/29\n"));
  }

  // Names of sets and files come from the place, in Latin letters; a set
  // name stays within the 31 characters that nftables and ipset take.
  void namesSetsAndFilesAfterThePlace() {
    // "kavrel_" and 24 more characters make 31, which cuts the last word down to its first letter.
    QCOMPARE(kavrel::SetNameFor("Центральный федеральный округ"),
             std::string("kavrel_tsentralnyy_federalnyy_o"));
    QCOMPARE(kavrel::SetNameFor("Москва"), std::string("kavrel_moskva"));
    QCOMPARE(kavrel::FileNameFor("Нижний Новгород", "nft"),
             QString("nizhniy_novgorod.nft"));
    // Nothing in this place gives a usable name, so the fallback is taken.
    QCOMPARE(kavrel::FileNameFor("???", "txt"), QString("ranges.txt"));
  }

  void theRangeEntriesWaitForAPick() {
    // The flags start with the opposite of what is expected, so the test also fails if the menu
    // never appears and the callback does not run.
    bool copy_enabled = true;
    bool save_enabled = true;
    bool find_enabled = false;
    WhenShown<QMenu>([&](QMenu* menu) {
      copy_enabled = ActionNamed(menu, "Копировать как")->isEnabled();
      save_enabled = ActionNamed(menu, "Сохранить диапазоны…")->isEnabled();
      find_enabled = ActionNamed(menu, "Найти адрес…")->isEnabled();
      menu->close();
    });
    OpenMemoMenu();
    QVERIFY(!copy_enabled);
    QVERIFY(!save_enabled);
    QVERIFY(find_enabled);
  }

  // The dialog starts in the database's folder with a name made from the
  // place; the chosen format's extension is added to a name without one.
  void savesThePickInTheFormatChosen() {
    Pick(1);
    QString folder;
    QString suggested;
    WhenShown<QMenu>([&](QMenu* menu) {
      // Armed before the key press below opens the dialog; it keeps retrying while the menu is the
      // active popup.
      WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Сохранить диапазоны"));
        folder = dialog->directory().absolutePath();
        // This is the object name of the name field in Qt's own file dialog. A native dialog has
        // no such child, and the check after this would fail.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name != nullptr);
        // Read before the filter and the name are changed, to get what the window itself
        // suggested.
        suggested = name->text();
        dialog->selectNameFilter("CSV (*.csv)");
        // Typed, as a user does: selectFile() races with the dialog's
        // reading of its directory, and may leave the name out.
        name->setText(directory_->filePath("beta"));
        // Queued, so the dialog is accepted from its own event loop after this callback has
        // returned.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      });
      menu->setActiveAction(ActionNamed(menu, "Сохранить диапазоны…"));
      // Return on the active entry runs it and closes the menu, so no close() is needed here.
      QTest::keyClick(menu, Qt::Key_Return);
    });
    OpenMemoMenu();
    QCOMPARE(folder, QDir(directory_->path()).absolutePath());
    // The extension is that of the first filter, which is the default format.
    QCOMPARE(suggested, QString("beta.txt"));
    // The typed name "beta" had no extension and got ".csv". This format keeps the three ranges as
    // they are in the database, overlaps included.
    QCOMPARE(ReadFile(directory_->filePath("beta.csv")),
             QString("start,end,range,district,region,city\n"
                     "10.0.0.0,10.0.0.255,10.0.0.0-10.0.0.255,Zone,Area,Beta\n"
                     "10.0.0.128,10.0.1.3,10.0.0.128-10.0.1.3,Zone,Area,Beta\n"
                     "10.0.1.4,10.0.1.7,10.0.1.4-10.0.1.7,Zone,Area,Beta\n"));
  }

  // From Memo2's menu, a copy and a save act on the text as the user left
  // it: a range cut is gone, a range typed is there, with the place of the
  // line above it; a line that is no range is named, and nothing is copied.
  void memosMenuActsOnTheEditedText() {
    Pick(1);  // Beta
    auto* memo = form_->findChild<kavrel::RangeMemo*>("Memo2");
    memo->Select({2, 0}, {2, 17});  // 10.0.1.4-10.0.1.7
    QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
    // Typed into the line just emptied, with spaces around the dash that the exports below do not
    // have.
    QTest::keyClicks(memo, "192.168.5.0 - 192.168.5.255");
    const auto copy_as = [&](const QString& entry) {
      WhenShown<QMenu>([&](QMenu* menu) {
        ActionNamed(ActionNamed(menu, "Копировать как")->menu(), entry)
            ->trigger();
        menu->close();
      });
      OpenMemoMenu();
      return QApplication::clipboard()->text();
    };
    QCOMPARE(copy_as("блоки CIDR"),
             QString("10.0.0.0/24\n10.0.1.0/30\n192.168.5.0/24\n"));
    QCOMPARE(copy_as("диапазоны без пересечений"),
             QString("10.0.0.0-10.0.1.3\n192.168.5.0-192.168.5.255\n"));
    WhenShown<QMenu>([&](QMenu* menu) {
      WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        dialog->selectNameFilter("CSV (*.csv)");
        dialog->findChild<QLineEdit*>("fileNameEdit")
            ->setText(directory_->filePath("edited"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      });
      menu->setActiveAction(ActionNamed(menu, "Сохранить диапазоны…"));
      QTest::keyClick(menu, Qt::Key_Return);
    });
    OpenMemoMenu();
    QCOMPARE(ReadFile(directory_->filePath("edited.csv")),
             QString("start,end,range,district,region,city\n"
                     "10.0.0.0,10.0.0.255,10.0.0.0-10.0.0.255,Zone,Area,Beta\n"
                     "10.0.0.128,10.0.1.3,10.0.0.128-10.0.1.3,Zone,Area,Beta\n"
                     "192.168.5.0,192.168.5.255,192.168.5.0-192.168.5.255,"
                     "Zone,Area,Beta\n"));
    // A line that is no range: said, and the clipboard keeps what it held.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "hello");
    QString box;
    WhenShown<QMenu>([&](QMenu* menu) {
      // trigger() below does not return until the error box is closed, so the callback that closes
      // it has to be armed first.
      WhenShown<QMessageBox>([&](QMessageBox* message) {
        box = message->text();
        message->button(QMessageBox::Ok)->click();
      });
      ActionNamed(ActionNamed(menu, "Копировать как")->menu(), "блоки CIDR")
          ->trigger();
      menu->close();
    });
    OpenMemoMenu();
    // The line's index is 3 and the message counts from 1. EditedText passes the sentence without
    // a full stop, and the box is expected to end with one.
    QCOMPARE(box, QString("Строка 4 — не диапазон: «hello»."));
    // This is the last copy that succeeded, the one without overlaps.
    QCOMPARE(QApplication::clipboard()->text(),
             QString("10.0.0.0-10.0.1.3\n192.168.5.0-192.168.5.255\n"));
  }

  // A save that fails (here: a file size limit, as a full disk would) says
  // why in Russian, leaves the earlier file as it was and no temporary
  // file behind.
  void aFailedSaveLeavesTheOldFile() {
    Pick(1);
    const QString path = directory_->filePath("beta.txt");
    std::ofstream(path.toStdString()) << "old";
    const auto files_before = QDir(directory_->path()).entryList(QDir::Files);
    // Writing past the limit raises this signal, which by default ends the process. Ignored, it
    // lets the write fail with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Lowers the soft limit to 20 bytes, less than Beta's ranges need, and keeps the hard limit so
    // that the soft one can be raised again.
    const rlimit small{20, limit.rlim_max};
    QString error;
    WhenShown<QMenu>([&](QMenu* menu) {
      WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        // The file exists, so the dialog would otherwise ask about replacing it, and the callback
        // below would take that question for the error box.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        WhenShown<QMessageBox>([&](QMessageBox* box) {
          error = box->text();
          box->accept();
        });
        // Set as late as possible, because the limit holds for every file this process writes.
        setrlimit(RLIMIT_FSIZE, &small);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      });
      menu->setActiveAction(ActionNamed(menu, "Сохранить диапазоны…"));
      QTest::keyClick(menu, Qt::Key_Return);
    });
    OpenMemoMenu();
    // Restored before the comparisons: a failed QCOMPARE returns from the function and would leave
    // the limit to the tests that follow.
    setrlimit(RLIMIT_FSIZE, &limit);
    QCOMPARE(error, "Не удалось записать файл «" + path + "»: " +
                        QString::fromLocal8Bit(std::strerror(EFBIG)) + ".");
    QCOMPARE(ReadFile(path), QString("old"));
    // An equal list of names shows that no temporary file was left.
    QCOMPARE(QDir(directory_->path()).entryList(QDir::Files), files_before);
  }

  void theTotalsTooltipGivesTheUnion() {
    QCOMPARE(Tooltip("Label6"), QString());  // nothing picked
    Pick(1);
    const QString expected =
        "без пересечений: адресов — 264, диапазонов — 1, блоков CIDR — 2";
    QCOMPARE(Tooltip("Label6"), expected);
    QCOMPARE(Tooltip("Label7"), expected);
    QCOMPARE(form_->findChild<QLabel*>("Label7")->text(), QString("392"));
  }

  void findsTheCityOfAnAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("city_row");  // -1: a box says why not
    QTest::addColumn<QString>("line");  // selected in Memo2
    QTest::addColumn<QString>("box");
    QTest::newRow("found") << " 10.0.1.5 " << 1 << "10.0.1.4-10.0.1.7"
                           << "";
    // The smallest of the ranges that hold it, as lookup and the exports
    // answer; both are Beta's.
    QTest::newRow("smallest of two")
        << "10.0.0.200" << 1 << "10.0.0.128-10.0.1.3"
        << "";
    QTest::newRow("another city")
        << "192.168.0.2" << 0 << "192.168.0.0-192.168.0.3"
        << "";
    QTest::newRow("not found") << "8.8.8.8" << -1 << ""
                               << "Адрес 8.8.8.8 не найден в базе.";
    QTest::newRow("not an address") << "10.0.0" << -1 << ""
                                    << "«10.0.0» — не IPv4- и не IPv6-адрес.";
    // The smallest of Gamma's two ranges, after no IPv4 line.
    QTest::newRow("IPv6") << "2001:db8::150" << 2
                          << "2001:db8::100-2001:db8::1ff"
                          << "";
    QTest::newRow("IPv4-mapped")
        << "::ffff:10.0.1.5" << 1 << "10.0.1.4-10.0.1.7"
        << "";
    QTest::newRow("IPv6 not found") << "2001:db9::1" << -1 << ""
                                    << "Адрес 2001:db9::1 не найден в базе.";
  }

  void findsTheCityOfAnAddress() {
    QFETCH(QString, typed);
    QFETCH(int, city_row);
    QFETCH(QString, line);
    QFETCH(QString, box);
    QString shown_box;
    std::ofstream(directory_->filePath("dual.db").toStdString())
        << DualDatabase();
    form_->OpenDatabase(directory_->filePath("dual.db"));
    // A district picked first: a found address's pick is ListBox3's.
    auto* districts = form_->findChild<ListBox*>("ListBox1");
    QTest::mouseClick(districts->viewport(), Qt::LeftButton, {},
                      districts->RowRect(0).center());
    WhenShown<QInputDialog>([&](QInputDialog* dialog) {
      if (!box.isEmpty()) {
        WhenShown<QMessageBox>([&](QMessageBox* message) {
          shown_box = message->text();
          message->button(QMessageBox::Ok)->click();
        });
      }
      dialog->setTextValue(typed);
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QTest::keyClick(form_.get(), Qt::Key_F, Qt::ControlModifier);
    auto* cities = form_->findChild<ListBox*>("ListBox3");
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo2");
    QCOMPARE(shown_box, box);
    QCOMPARE(cities->SelectedRow(), city_row);
    QCOMPARE(memo->textCursor().selectedText(), line);
    QCOMPARE(cities->ShowsPick(), city_row >= 0);
    QCOMPARE(districts->ShowsPick(), city_row < 0);
  }

  // A database of both families: a copy of a pick holds its IPv6 sets too
  // (empty for a place of none, so that last month's are emptied), or the
  // families chosen under "Адреса" alone.
  void copiesTheFamiliesChosen() {
    std::ofstream(directory_->filePath("dual.db").toStdString())
        << DualDatabase();
    form_->OpenDatabase(directory_->filePath("dual.db"));
    const auto copy = [this](int city_row, const QString& families) {
      Pick(city_row);
      WhenShown<QMenu>([&](QMenu* menu) {
        if (!families.isEmpty()) {
          QAction* submenu = ActionNamed(menu, "Адреса");
          QVERIFY(submenu != nullptr && submenu->menu() != nullptr);
          ActionNamed(submenu->menu(), families)->trigger();
        }
        ActionNamed(ActionNamed(menu, "Копировать как")->menu(),
                    "набор nftables")
            ->trigger();
        menu->close();
      });
      OpenMemoMenu();
      return QApplication::clipboard()->text();
    };
    const QString beta_ipv4 =
        "add table inet kavrel_beta\n"
        "add set inet kavrel_beta kavrel_beta { type ipv4_addr; flags "
        "interval; }\nflush set inet kavrel_beta kavrel_beta\n"
        "add element inet kavrel_beta kavrel_beta {\n\t10.0.0.0-10.0.1.7,\n}\n";
    QCOMPARE(copy(1, ""),
             beta_ipv4 +
                 "add set inet kavrel_beta kavrel_beta_v6 { type ipv6_addr; "
                 "flags interval; }\nflush set inet kavrel_beta "
                 "kavrel_beta_v6\n");
    QCOMPARE(copy(2, "только IPv6"),
             QString("add table inet kavrel_gamma\n"
                     "add set inet kavrel_gamma kavrel_gamma_v6 { type "
                     "ipv6_addr; flags interval; }\nflush set inet "
                     "kavrel_gamma kavrel_gamma_v6\nadd element inet "
                     "kavrel_gamma kavrel_gamma_v6 {\n"
                     "\t2001:db8::-2001:db8::ffff,\n}\n"));
    QCOMPARE(copy(2, "IPv4 и IPv6").count("type ip"), 2);
    QCOMPARE(copy(2, "только IPv4").count("ipv6_addr"), 0);
  }

  // Where ranges of several places hold the address, the smallest range
  // answers (Тверь within Москва), and the message names the others.
  void findsTheSmallestRangeAndNamesTheOthers() {
    // The third record has an empty city, which the message below must show as "(без названия)".
    std::string lines = Line("10.0.0.0 - 10.0.255.255", "Москва") +
                        Line("10.0.1.0 - 10.0.1.255", "Тверь") +
                        "1\t2\t10.0.0.0 - 10.0.3.255\tRU\t\tArea\tZone\n";
    for (const char* city : {"Ока", "Клин", "Руза", "Истра"}) {
      lines += Line("10.0.1.0 - 10.0.1.15", "Москва") +
               Line("8.0.0.0 - 12.0.0.0", city);
    }
    std::ofstream(directory_->filePath("nested.db").toStdString()) << lines;
    form_ = std::make_unique<TForm1>(directory_->filePath("nested.db"));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QString shown_box;
    WhenShown<QInputDialog>([&](QInputDialog* dialog) {
      WhenShown<QMessageBox>([&](QMessageBox* message) {
        shown_box = message->text();
        message->button(QMessageBox::Ok)->click();
      });
      dialog->setTextValue("10.0.1.7");
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QTest::keyClick(form_.get(), Qt::Key_F, Qt::ControlModifier);
    auto* cities = form_->findChild<ListBox*>("ListBox3");
    QCOMPARE(cities->model()->index(cities->SelectedRow(), 0).data().toString(),
             QString("Москва"));
    QCOMPARE(
        form_->findChild<QPlainTextEdit*>("Memo2")->textCursor().selectedText(),
        QString("10.0.1.0-10.0.1.15"));
    // Seven places hold the address. Москва is the answer and is left out although its larger
    // range holds it too; of the other six, the first three in sorted order are named and Ока,
    // Руза and Тверь make up "ещё 3".
    QCOMPARE(shown_box,
             QString("Адрес также входит в: (без названия), Area, Zone; "
                     "Истра, Area, Zone; Клин, Area, Zone и ещё 3."));
  }

  // "Сравнить с другой базой…" in a list's menu compares the picked entry
  // with another version of the database, off the window's thread, and
  // shows the report, which "Копировать" copies.
  void theListsMenusCompareWithAnotherDatabase() {
    const QString other = directory_->filePath("newer.db");
    std::ofstream(other.toStdString())
        << Line("10.0.0.0 - 10.0.0.255", "Beta") +
               Line("10.0.2.0 - 10.0.2.255", "Beta") +
               Line("192.168.0.0 - 192.168.0.3", "Alpha");
    auto* cities = form_->findChild<ListBox*>("ListBox3");
    Pick(1);  // Beta
    QString report;
    QString copied;
    // The report's dialog, once the file dialog and the progress dialog
    // are gone.
    std::function<void(QDialog*)> read_report = [&](QDialog* shown) {
      // The file dialog and the progress dialog are QDialogs as well, so the report is recognized
      // by its text field. Any other dialog makes the callback arm itself again.
      auto* text = shown->findChild<QPlainTextEdit*>("report");
      if (text == nullptr) {
        WhenShown<QDialog>(read_report, 500);
        return;
      }
      report = text->toPlainText();
      for (auto* button : shown->findChildren<QPushButton*>()) {
        if (button->text() == "Копировать") button->click();
      }
      copied = QApplication::clipboard()->text();
      shown->reject();
    };
    WhenShown<QMenu>([&](QMenu* menu) {
      WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Сравнить с другой базой"));
        // 500 tries of 10 ms leave at least five seconds, as the comparison runs on another thread
        // and takes time. It is armed before the file dialog is accepted.
        WhenShown<QDialog>(read_report, 500);
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(other);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      });
      ActionNamed(menu, "Сравнить с другой базой…")->trigger();
      menu->close();
    });
    // The entry compared comes from Pick(1) above, not from the row under this point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            cities->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(cities->viewport(), &event);
    QCOMPARE(
        report,
        QString("Beta, Area, Zone\n"
                "  получено 256 адресов в 1 блоке:\n"
                "    10.0.2.0/24\n"
                "  потеряно 8 адресов в 1 блоке:\n"
                "    10.0.1.0/29\n\n"
                "Изменилось мест: 1; адресов получено: 256, потеряно: 8\n"));
    QCOMPARE(copied, report);
  }

  // A place that the newer file lacks is said to be gone.
  void theComparisonSaysAPlaceIsGone() {
    // Calls the loader and the report directly, as no dialog matters here; the window from init()
    // is not used.
    const kavrel::Collator collator("");
    const kavrel::RecordList older = kavrel::LoadRecordList(
        directory_->filePath("ranges.db").toStdString(), collator);
    std::ofstream(directory_->filePath("newer.db").toStdString())
        << Line("192.168.0.0 - 192.168.0.3", "Alpha");
    const kavrel::RecordList newer = kavrel::LoadRecordList(
        directory_->filePath("newer.db").toStdString(), collator);
    // All of Beta is lost, 264 addresses in its two blocks. The nouns must agree with the numbers
    // in Russian: "264 адреса" here, but "256 адресов" and "8 адресов" in the test above.
    QCOMPARE(
        kavrel::ChangeReportText(older, newer, kavrel::Segment::kCity,
                                 std::string_view("Beta")),
        QString("Beta, Area, Zone (исчез)\n"
                "  потеряно 264 адреса в 2 блоках:\n"
                "    10.0.0.0/24\n    10.0.1.0/29\n\n"
                "Изменилось мест: 1; адресов получено: 0, потеряно: 264\n"));
  }

  // The list boxes' menus offer the address search too.
  void theListsMenusFindAnAddress() {
    ListBox* regions = form_->findChild<ListBox*>("ListBox2");
    bool asked = false;
    WhenShown<QMenu>([&](QMenu* menu) {
      WhenShown<QInputDialog>([&](QInputDialog* dialog) {
        asked = true;
        // Rejecting the dialog ends the search at once; the test asks no more than that the menu
        // opened it.
        dialog->reject();
      });
      menu->setActiveAction(ActionNamed(menu, "Найти адрес…"));
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            regions->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(regions->viewport(), &event);
    QVERIFY(asked);
  }

 private:
  // Clicks the middle of a row in the city list. With the database from init(), row 0 is Alpha and
  // row 1 is Beta.
  void Pick(int city_row) {
    auto* cities = form_->findChild<ListBox*>("ListBox3");
    QTest::mouseClick(cities->viewport(), Qt::LeftButton, {},
                      cities->RowRect(city_row).center());
  }

  // Sends the event that a right click would cause. sendEvent is synchronous and comes back when
  // the menu has closed, so WhenShown must be called before this.
  void OpenMemoMenu() {
    auto* memo = form_->findChild<QPlainTextEdit*>("Memo2");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            memo->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(memo->viewport(), &event);
  }

  QString Tooltip(const char* label_name) {
    auto* label = form_->findChild<QLabel*>(label_name);
    // A tooltip left from an earlier call would otherwise be read as this label's.
    QToolTip::hideText();
    QTest::qWait(400);  // hidden for good, not fading
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2),
                    label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &help);
    // An empty string means that no tooltip came up, as before the first pick.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  // Declared before the window, so it is destroyed after it should cleanup() not have run.
  std::unique_ptr<QTemporaryDir> directory_;
  std::unique_ptr<TForm1> form_;
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(RangeMenuTest)
#include "range_menu_test.moc"

// The window's export of the whole database: the file it writes, a
// cancelled export, and the messages of what fails.
#include "main_window/database_export_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <sstream>

#include "range_index/coverage/best_record.h"
#include "range_index/testing/test_support.h"

namespace {

using kavrel::DatabaseFormat;

class DatabaseExportDialogTest : public QObject {
  Q_OBJECT

 private:
  // Removed with all its files when the test object is destroyed.
  QTemporaryDir directory_;
  std::filesystem::path database_;
  const std::atomic<bool> going_on_ = false;

  // A missing file and an empty one both read as empty, so absence needs its own check.
  QByteArray Read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

 private slots:
  // Qt Test runs this once before the tests, which share the database. Its second range lies
  // inside the first, and the third runs backwards, from .9 down to .1.
  void initTestCase() {
    QVERIFY(directory_.isValid());
    database_ = directory_.filePath("cidr_ru_master_index.db").toStdString();
    std::ofstream(database_)
        << "1\t2\t10.0.0.0 - 10.0.0.255\tRU\tTown\tArea\tZone\r\n"
           "1\t2\t10.0.0.16 - 10.0.0.31\tKZ\tInner\tArea\tZone\r\n"
           "1\t2\t10.0.9.9 - 10.0.9.1\tRU\tBroken\tArea\tZone\r\n";
  }

  // The file is what the writers make of the database read anew, the
  // countries with it.
  void writesTheExportOfTheFile() {
    // Each format overwrites the same suffixless file, so the format comes from the argument and
    // not from the name.
    for (const DatabaseFormat format :
         {DatabaseFormat::kMmdb, DatabaseFormat::kCsv,
          DatabaseFormat::kCsvRanges, DatabaseFormat::kNginxGeo}) {
      const kavrel::RecordList records =
          kavrel::LoadRecordList(database_, kavrel::Collator::ForUserLocale(),
                                 kavrel::CountryFieldFor(format));
      const QString path = directory_.filePath("export");
      QCOMPARE(kavrel::ExportDatabaseFile(database_, format, path, going_on_),
               QString());
      std::ostringstream expected;
      kavrel::DatabaseExportOptions options;
      // The same epoch as the export's, or the byte comparison could fail on it alone.
      options.build_epoch = kavrel::ModificationTime(database_);
      kavrel::WriteDatabase(format, records, kavrel::BestRecordSpans(records),
                            options, expected);
      QCOMPARE(Read(path), QByteArray::fromStdString(expected.str()));
    }
    // The file now holds the last format, nginx geo. Finding a place name in it rules out two
    // equally empty outputs having passed.
    QVERIFY(Read(directory_.filePath("export")).contains("Inner"));
  }

  // The dialog suggests the database's name with the type's suffix, and
  // the suffix follows the type chosen.
  void suggestsTheDatabasesName() {
    QStringList suggested;
    // ExportDatabase blocks in its dialog, so the timer is set first and fires inside the dialog's
    // own event loop.
    QTimer::singleShot(50, [&] {
      auto* dialog =
          qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      suggested << dialog->selectedFiles().value(0);
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      if (types != nullptr) {
        types->setCurrentIndex(2);  // the table of ranges, as a user picks it
        // Setting the index from code does not emit `activated`, the signal of a user's pick, so
        // it is emitted here.
        emit types->activated(2);
        suggested << dialog->selectedFiles().value(0);
      }
      // Rejecting makes ExportDatabase return before any export starts.
      dialog->reject();
    });
    kavrel::ExportDatabase(nullptr, database_, directory_.path());
    // Also guards the indexing below: without the dialog or its type box there are fewer than two
    // names.
    QCOMPARE(suggested.size(), 2);
    QCOMPARE(QFileInfo(suggested[0]).fileName(),
             QString("cidr_ru_master_index.mmdb"));
    QCOMPARE(QFileInfo(suggested[1]).fileName(),
             QString("cidr_ru_master_index.csv"));
  }

  // The flag is set from the start, so the export stops at its first check, after the load and
  // before SaveWhole is called.
  void aCancelledExportLeavesNoFile() {
    const std::atomic<bool> cancelled = true;
    const QString fresh = directory_.filePath("fresh.mmdb");
    QVERIFY(!kavrel::ExportDatabaseFile(database_, DatabaseFormat::kMmdb, fresh,
                                        cancelled)
                 .isEmpty());
    QVERIFY(!QFile::exists(fresh));
    const QString earlier = directory_.filePath("earlier.csv");
    QFile file(earlier);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("earlier");
    file.close();
    kavrel::ExportDatabaseFile(database_, DatabaseFormat::kCsv, earlier,
                               cancelled);
    QCOMPARE(Read(earlier), QByteArray("earlier"));
    // The three are the database, "export" from writesTheExportOfTheFile, which must have run
    // before, and "earlier.csv". A leftover temporary file would make four.
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files).size(), 3);
  }

  // The first failure comes from SaveWhole opening its file, the second from loading, before any
  // output. Only the beginnings are compared, as the rest depends on the system or the path.
  void failuresGiveTheErrorBoxsMessage() {
    QVERIFY(kavrel::ExportDatabaseFile(
                database_, DatabaseFormat::kCsv,
                directory_.filePath("no/such/folder/export.csv"), going_on_)
                .startsWith("Не удалось записать файл"));
    QVERIFY(kavrel::ExportDatabaseFile(
                directory_.filePath("none.db").toStdString(),
                DatabaseFormat::kCsv, directory_.filePath("x.csv"), going_on_)
                .startsWith("Cannot open file"));
  }
};

}  // namespace

QTEST_MAIN(DatabaseExportDialogTest)
#include "database_export_dialog_test.moc"

/*
 * Exports a database to a file in one of several formats. The dialog settles the path and format
 * on the window's thread, then a worker opens the database afresh from its path, computes the
 * lookup spans and writes the file. The two threads share one atomic flag: the progress dialog
 * sets it, and the worker checks it between its long steps. Errors and cancellation both come back
 * as text, and the caller shows it unless the user cancelled.
 */
#include "main_window/database_export_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>
#include <vector>

#include "main_window/database_preload.h"
#include "main_window/error_box.h"
#include "main_window/file_saving.h"
#include "range_export/mmdb/mmdb_file.h"
#include "range_index/base/error.h"
#include "range_index/coverage/best_record.h"
#include "range_index/text/collator.h"

namespace kavrel {
namespace {

// A row of the save dialog's type list: the filter shown, the suffix for the file name and the
// format written.
struct FileType {
  const char* filter;
  const char* suffix;
  DatabaseFormat format;
};

// The order matters: the first row is the default, and the first row with a given suffix wins when
// the format is taken from the file's name, so "csv" alone means the CIDR table.
constexpr FileType kFileTypes[] = {
    {"База MMDB (*.mmdb)", "mmdb", DatabaseFormat::kMmdb},
    {"Таблица CIDR (*.csv)", "csv", DatabaseFormat::kCsv},
    {"Таблица диапазонов (*.csv)", "csv", DatabaseFormat::kCsvRanges},
    {"nginx geo (*.conf)", "conf", DatabaseFormat::kNginxGeo},
};

// Stops the export when it has been cancelled.
void StopIfCancelled(const std::atomic<bool>& cancelled) {
  if (cancelled) RaiseError("The export was cancelled");
}

}  // namespace

// Returns an empty string on success. Cancelling takes effect at the next check, not in the middle
// of loading, computing spans or writing.
QString ExportDatabaseFile(const std::filesystem::path& database,
                           DatabaseFormat format, const QString& path,
                           const std::atomic<bool>& cancelled) {
  try {
    // The country field is asked for according to the format, so the file is read again and not
    // taken from the records in the window.
    OpenedDatabase opened =
        OpenDatabase(database, Collator::ForUserLocale(),
                     CountryFieldFor(format), WindowSourceOptions());
    const RecordList records = std::move(opened.records);
    StopIfCancelled(cancelled);
    const RecordSpans spans = BestRecordSpans(records);
    StopIfCancelled(cancelled);
    return SaveWhole(path, [&](std::ostream& out) {
      DatabaseExportOptions options;
      // The database file's own modification time, not the time of the export, so exporting an
      // unchanged file again gives the same value.
      options.build_epoch = ModificationTime(database);
      // Names stand under the language they are in, and a GeoIP source's
      // districts are its countries.
      if (IsMmdbLanguage(opened.names_language)) {
        options.language = opened.names_language;
      }
      options.districts_are_countries = opened.districts_are_countries;
      WriteDatabase(format, records, spans, options, out);
      // The last chance to leave no file.
      StopIfCancelled(cancelled);
    });
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}

void ExportDatabase(QWidget* parent, const std::filesystem::path& database,
                    const QString& folder) {
  QFileDialog dialog(parent, QStringLiteral("Экспорт базы"), folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  QStringList filters;
  for (const FileType& type : kFileTypes) {
    filters << QString::fromUtf8(type.filter);
  }
  dialog.setNameFilters(filters);
  // The name suggested is the database's, with the type's suffix, which
  // follows the type chosen.
  const QString base_name =
      QFileInfo(QFile::decodeName(database.c_str())).completeBaseName();
  const auto suggest = [&dialog, base_name](const FileType& type) {
    const QString suffix = QString::fromUtf8(type.suffix);
    // The dialog adds this suffix to a name typed without one.
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(base_name + '.' + suffix);
  };
  suggest(kFileTypes[0]);
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [filters, suggest](const QString& filter) {
        // indexOf gives -1 for an unknown filter, which becomes the first type instead of an index
        // outside the table.
        suggest(kFileTypes[std::max<qsizetype>(filters.indexOf(filter), 0)]);
      });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  const QString path = dialog.selectedFiles().constFirst();
  // The type chosen, unless the file's own suffix is another type's: then
  // the first type of that suffix.
  const auto suffix_of = [&path](qsizetype type) {
    // Compares just the part after the last dot, without regard to case, so "map.CSV" counts as
    // csv.
    return QFileInfo(path).suffix().compare(
               QString::fromUtf8(kFileTypes[type].suffix),
               Qt::CaseInsensitive) == 0;
  };
  qsizetype chosen =
      std::max<qsizetype>(filters.indexOf(dialog.selectedNameFilter()), 0);
  // With the MMDB type chosen and the name "net.conf", the format becomes nginx geo. With the
  // range table chosen, "net.csv" already fits and stays a range table. A name such as "net.txt"
  // matches no row and keeps the chosen type.
  if (!suffix_of(chosen)) {
    for (qsizetype i = 0; i < filters.size(); ++i) {
      if (suffix_of(i)) {
        chosen = i;
        break;
      }
    }
  }
  const DatabaseFormat format = kFileTypes[chosen].format;

  QProgressDialog progress(QStringLiteral("Экспорт базы…"),
                           QStringLiteral("Отмена"), 0, 0, parent);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  // Atomic because the window's thread writes it while the worker reads it.
  std::atomic<bool> cancelled = false;
  QObject::connect(&progress, &QProgressDialog::canceled, &progress,
                   [&cancelled] { cancelled = true; });
  QFutureWatcher<QString> watcher;
  QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &progress,
                   &QProgressDialog::accept);
  // The database path and the flag are captured by reference, which holds only because this
  // function waits for the worker before it returns.
  watcher.setFuture(QtConcurrent::run([&database, format, path, &cancelled] {
    return ExportDatabaseFile(database, format, path, cancelled);
  }));
  if (!watcher.isFinished()) progress.exec();
  // After a cancel the dialog is gone but the worker runs on to its next check, and the window
  // waits here until then.
  watcher.waitForFinished();
  const QString error = watcher.result();
  // A cancelled export returns its own message, which the user who pressed the button need not
  // see.
  if (!error.isEmpty() && !cancelled) ShowErrorBox(parent, error);
}

}  // namespace kavrel

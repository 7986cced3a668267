/*
 * Compares the open database with one chosen from disk and shows the result as text. A worker
 * loads the second database and builds the whole report, while a modal progress dialog keeps the
 * window's event loop running. The worker hands back an Outcome, a report or an error message, and
 * the window's thread then shows one or the other. A picked place is carried between the databases
 * by its name, since its value in one need not fit the other.
 */
#include "main_window/compare_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <sstream>
#include <vector>

#include "main_window/database_preload.h"
#include "main_window/error_box.h"
#include "main_window/file_saving.h"
#include "range_export/change_report.h"
#include "range_index/coverage/place_changes.h"
#include "range_index/records/record_selection.h"
#include "range_index/text/code_page.h"
#include "range_index/text/collator.h"

namespace kavrel {
namespace {

// The records of the place in `records`, matched by its name as the lists
// show it; every record without a place.
RecordSelection PlaceIn(const RecordList& records, Segment segment,
                        const std::optional<std::string>& name) {
  // No name means no restriction, which is different from a name that is not found: that selects
  // nothing, so the place appears wholly gained or lost.
  if (!name) return SelectAllRecords(records, {});
  if (const auto value = ValueNamed(records, segment, *name)) {
    const PlaceChoice choice{segment, *value};
    // The choice is passed as a span of one element.
    return SelectRecords(records, {&choice, 1}, {});
  }
  return SelectRecords(records, {}, {});  // a place gone: no record
}

// What the worker returns; an empty error means that the report is to be shown.
struct Outcome {
  QString report;
  QString error;
};

void ShowReport(QWidget* parent, const QString& title, const QString& report) {
  QDialog dialog(parent);
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QPlainTextEdit(report);
  text->setObjectName("report");
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  QPushButton* copy = buttons->addButton(QStringLiteral("Копировать"),
                                         QDialogButtonBox::ActionRole);
  QPushButton* save = buttons->addButton(QStringLiteral("Сохранить…"),
                                         QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);
  // The Close button has the reject role, so its click arrives as rejected.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog,
                   &QDialog::reject);
  // The text is captured by value, and QString shares its data, so this costs no real copy.
  QObject::connect(copy, &QPushButton::clicked, &dialog,
                   [report] { QApplication::clipboard()->setText(report); });
  QObject::connect(save, &QPushButton::clicked, &dialog, [&dialog, report] {
    const QString path = QFileDialog::getSaveFileName(
        &dialog, QStringLiteral("Сохранить сравнение"), QString(),
        QStringLiteral("Текст (*.txt)"));
    if (path.isEmpty()) return;
    // The report is saved as UTF-8, which is what toStdString gives.
    const std::string bytes = report.toStdString();
    const QString error =
        SaveWhole(path, [&bytes](std::ostream& out) { out << bytes; });
    if (!error.isEmpty()) ShowErrorBox(&dialog, error);
  });
  dialog.resize(560, 420);
  dialog.exec();
}

}  // namespace

QString ChangeReportText(const RecordList& old_records,
                         const RecordList& new_records, Segment segment,
                         std::optional<std::string_view> value) {
  std::optional<std::string> name;
  // The value is bytes in the older database's code page. The newer one may use another, so the
  // name is matched in UTF-8.
  if (value) name = DecodeToUtf8(*value, old_records.code_page());
  const Collator collator = Collator::ForUserLocale();
  const std::vector<PlaceChange> changes =
      ComparePlaces(PlaceIn(old_records, segment, name),
                    PlaceIn(new_records, segment, name), segment, collator);
  std::ostringstream out;
  // The last argument is true when either database has IPv6 ranges, so one that appeared or
  // vanished altogether still counts.
  WriteChangeReport(changes, ChangeFormat::kText, out, ReportLanguage::kRussian,
                    !old_records.ipv6().empty() || !new_records.ipv6().empty());
  return QString::fromStdString(std::move(out).str());
}

void CompareWithAnotherDatabase(QWidget* parent, const RecordList& records,
                                Segment segment,
                                std::optional<std::string_view> value,
                                const QString& folder) {
  const QString other = QFileDialog::getOpenFileName(
      parent, QStringLiteral("Сравнить с другой базой"), folder,
      QStringLiteral("Базы диапазонов (*.db);;Все файлы (*)"));
  if (other.isEmpty()) return;
  // A range of 0 to 0 shows a busy bar, as the work reports no steps.
  QProgressDialog progress(QStringLiteral("Сравнение баз…"), QString(), 0, 0,
                           parent);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  // The comparison has no point at which it could stop, so no button is offered.
  progress.setCancelButton(nullptr);
  QFutureWatcher<Outcome> watcher;
  // Connected before the future is set, so that the end of even a very short comparison is not
  // missed.
  QObject::connect(&watcher, &QFutureWatcher<Outcome>::finished, &progress,
                   &QProgressDialog::accept);
  const std::filesystem::path path(QFile::encodeName(other).toStdString());
  // The records are captured by reference and the value is a view of bytes owned elsewhere, so
  // both must stay valid until the wait below returns.
  watcher.setFuture(QtConcurrent::run([&records, path, segment, value] {
    // Exceptions are turned into text here, so that result() does not throw them on the window's
    // thread.
    try {
      const RecordList newer =
          OpenDatabase(path, Collator::ForUserLocale(), CountryField::kDropped,
                       WindowSourceOptions())
              .records;
      // The newer records live only in this block, so the report must be complete text before it
      // ends.
      return Outcome{ChangeReportText(records, newer, segment, value), {}};
    } catch (const std::exception& error) {
      return Outcome{{}, QString::fromUtf8(error.what())};
    }
  }));
  // If the work ends between this check and exec, the finished signal is still queued and closes
  // the dialog from its own loop.
  if (!watcher.isFinished()) progress.exec();
  // The dialog can close before the work is done, and the worker still uses this function's
  // arguments.
  watcher.waitForFinished();
  const Outcome outcome = watcher.result();
  if (!outcome.error.isEmpty()) {
    ShowErrorBox(parent, outcome.error);
    return;
  }
  ShowReport(
      parent,
      QStringLiteral("Сравнение с «%1»").arg(QFileInfo(other).fileName()),
      outcome.report);
}

}  // namespace kavrel

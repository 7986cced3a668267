// kavrel: the viewer of a range database, by default the one in the current
// directory.
//
//   kavrel [FILE]
//   kavrel --reopen [FILE]    FILE, or else the most recent of the
//                             databases opened last that still exists, or
//                             else none (as the desktop's menu starts it)
//   kavrel --help | --version
//
// Exit status: 0; 1 when no display can be opened; 2 for wrong usage.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "main_window/Unit1.h"
#include "main_window/database_preload.h"
#include "main_window/qt_translations.h"
#include "main_window/recent_databases.h"
#include "range_index/records/database_file.h"

namespace {

// Whether the command line asks for the help or the version, which need no
// display.
bool AsksForHelpOrVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* option :
         {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
      if (std::strcmp(argv[i], option) == 0) return true;
    }
  }
  return false;
}

// The database that the command line of `application` names: FILE, or
// with --reopen and no FILE the most recent of those opened last that still
// exists (see RecentDatabases), or an empty text for none; without either, the
// default one. Sets the window's SourceOptions from --language. Prints the help
// or the version and exits when asked for them, and exits with 2 on wrong
// usage.
QString DatabaseArgument(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Shows a database of IPv4 address ranges by district, region and "
      "city."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption reopen(
      QStringLiteral("reopen"),
      QStringLiteral("Without FILE, open the most recent of the databases "
                     "opened last that still exists (the one before it when "
                     "the last is gone), or none; never the default one."));
  parser.addOption(reopen);
  const QCommandLineOption language(
      QStringLiteral("language"),
      QStringLiteral("The language of the names read from a MaxMind DB file "
                     "or a GeoLite2 CSV, such as ru or en; by default the "
                     "user's, then English, then the first a place has."),
      QStringLiteral("LANG"));
  parser.addOption(language);
  parser.addPositionalArgument(
      QStringLiteral("FILE"),
      QStringLiteral("The database to open; by default "
                     "cidr_ru_master_index.db in the current directory."),
      QStringLiteral("[FILE]"));
  parser.process(application);
  // Given, it makes the command line one that no read ahead starts for.
  if (parser.isSet(language)) {
    kavrel::SetSourceOptions(
        kavrel::SourceOptions{parser.value(language).toStdString()});
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fprintf(stderr, "kavrel: one database at a time\n\n%s",
                 qPrintable(parser.helpText()));
    std::exit(2);
  }
  if (!files.isEmpty()) return files.front();
  if (parser.isSet(reopen)) {
    const QStringList recent = kavrel::RecentDatabases::List();
    return recent.isEmpty() ? QString() : recent.front();
  }
  return QString::fromUtf8(kavrel::kDatabaseFileName.data(),
                           kavrel::kDatabaseFileName.size());
}

// While the application connects to the display, Qt's messages are held
// back: when it cannot, Qt ends the process (abort, status 134) after a
// page of advice; kavrel says so in one line and exits with 1 instead.
QtMessageHandler previous_handler = nullptr;
QList<std::pair<QtMsgType, QString>>* held_messages = nullptr;

void HoldWhileConnecting(QtMsgType type, const QMessageLogContext&,
                         const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr,
                 "kavrel: no display could be opened (DISPLAY or "
                 "WAYLAND_DISPLAY is not set or not reachable)\n");
    std::_Exit(1);
  }
  held_messages->append({type, message});
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationVersion(QStringLiteral(KAVREL_VERSION));
  // The settings (the databases opened last) are ~/.config/kavrel/.
  QCoreApplication::setOrganizationName(QStringLiteral("kavrel"));
  if (AsksForHelpOrVersion(argc, argv)) {
    const QCoreApplication application(argc, argv);
    DatabaseArgument(application);
  }
  // The database of a plain command line is read while the application
  // connects to the display and builds the window, which takes the load
  // when it opens that database.
  if (argc == 1) {
    kavrel::StartPreload(std::filesystem::path(kavrel::kDatabaseFileName));
  } else if (argc == 2 && argv[1][0] != '-') {
    kavrel::StartPreload(std::filesystem::path(argv[1]));
  }
  QList<std::pair<QtMsgType, QString>> messages;
  held_messages = &messages;
  previous_handler = qInstallMessageHandler(HoldWhileConnecting);
  QApplication application(argc, argv);
  qInstallMessageHandler(previous_handler);
  for (const auto& [type, message] : messages) {
    qt_message_output(type, QMessageLogContext(), message);
  }
  // Docks match the window to its desktop entry.
  QGuiApplication::setDesktopFileName(
      QStringLiteral("io.github.kavrel.Kavrel"));
  kavrel::InstallQtTranslations(application);
  const QString database = DatabaseArgument(application);
  const auto Form1 = std::make_unique<TForm1>(database);
  Form1->show();
  return QApplication::exec();
}

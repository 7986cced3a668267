// kavrel: the viewer of a range database, by default the one in the current
// directory.
//
//   kavrel [FILE]
//   kavrel --help | --version
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "main_window/Unit1.h"
#include "main_window/qt_translations.h"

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

// The database named on the command line of `application`, or an empty
// text for the default one. Prints the help or the version and exits when
// asked for them, and exits with 2 on wrong usage.
QString DatabaseArgument(const QCoreApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Shows a database of IPv4 address ranges by district, region and "
      "city."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      QStringLiteral("FILE"),
      QStringLiteral("The database to open; by default "
                     "cidr_ru_master_index.db in the current directory."),
      QStringLiteral("[FILE]"));
  parser.process(application);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fprintf(stderr, "kavrel: one database at a time\n\n%s",
                 qPrintable(parser.helpText()));
    std::exit(2);
  }
  return files.isEmpty() ? QString() : files.front();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationVersion(QStringLiteral(KAVREL_VERSION));
  if (AsksForHelpOrVersion(argc, argv)) {
    const QCoreApplication application(argc, argv);
    DatabaseArgument(application);
  }
  QApplication application(argc, argv);
  kavrel::InstallQtTranslations(application);
  const QString database = DatabaseArgument(application);
  const std::unique_ptr<TForm1> Form1 =
      database.isEmpty() ? std::make_unique<TForm1>()
                         : std::make_unique<TForm1>(database);
  Form1->show();
  return QApplication::exec();
}

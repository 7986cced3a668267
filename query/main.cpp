// kavrel-query: the window's lists, picks and totals, and what is built on
// them (merged ranges, CIDR blocks, firewall sets, address lookup), on the
// command line.
//
//   kavrel-query [--database FILE] lists districts|regions|cities
//   kavrel-query [--database FILE] ranges PLACES [--format FORMAT]
//                [--set-name NAME] [--value TEXT]
//   kavrel-query [--database FILE] totals PLACES [--json]
//
// PLACES: any number of --district, --region and --city VALUE, and of
// --except-district, --except-region and --except-city VALUE.
//   kavrel-query [--database FILE] lookup [--json] [ADDRESS...]
//   kavrel-query [--database FILE] export --format mmdb|csv|nginx-geo
//                --output FILE
//   kavrel-query [--database FILE] annotate [--field N | --anywhere]
//                [--skip-private] [--json]
//   kavrel-query diff OLD NEW [PLACES] [--by LEVEL] [--format FORMAT]
//                [--set-name NAME] [--exit-code]
//   kavrel-query [--database FILE] convert --output FILE
//                [--code-page windows-1251|utf-8]
//   kavrel-query [--database FILE] map [PLACES] [--by district|region]
//                [--prefix a.b.c.d/n] [--size N] --output FILE.png
//
// FILE, OLD and NEW: a tab-separated database, a MaxMind DB file, or a
// GeoLite2, IP2Location or DB-IP CSV; --language LANG before the command
// chooses the names of those of several languages.
//
// Exit status: 0; 1 for an error (on standard error), standard output that
// cannot be written among them; 2 for wrong usage.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <vector>

#include "query/command.h"
#include "range_export/descriptor_buffer.h"
#include "range_index/base/error.h"
#include "range_index/records/database_file.h"

namespace {

using namespace kavrel::query;

// Parses the command line and runs its command; returns the exit status.
// Lets std::ios_base::failure through: standard output failed.
int RunCommandLine(int argc, char** argv) {
  CLI::App app(
      "The districts, regions and cities of a database of IPv4 "
      "address ranges, their ranges and totals, and address "
      "lookup.",
      "kavrel-query");
  app.set_version_flag("--version", "kavrel-query " KAVREL_VERSION);
  app.require_subcommand(1);
  // Wrong usage prints the message plainly ("--field: expected ..."), and
  // then the usage.
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    return std::string(error.what()) + "\n" + failed->help();
  });
  std::string database(kavrel::kDatabaseFileName);
  app.add_option("--database", database,
                 "The database file (default: cidr_ru_master_index.db in the "
                 "current directory): a tab-separated database, a MaxMind DB "
                 "file, or a GeoLite2, IP2Location or DB-IP CSV, told apart by "
                 "their content");
  std::string language;
  app.add_option("--language", language,
                 "The language of the names read from a MaxMind DB file or a "
                 "GeoLite2 CSV, such as ru or en (default: the user's, then "
                 "English, then the first a place has)");
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(MakeListsCommand());
  commands.push_back(MakeRangesCommand());
  commands.push_back(MakeTotalsCommand());
  commands.push_back(MakeLookupCommand());
  commands.push_back(MakeDiffCommand());
  commands.push_back(MakeExportCommand());
  commands.push_back(MakeAnnotateCommand());
  commands.push_back(MakeConvertCommand());
  commands.push_back(MakeMapCommand());
  std::vector<CLI::App*> subcommands;
  for (const auto& command : commands) {
    subcommands.push_back(command->AddTo(app));
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  }
  const Context context{database, language, std::cout, std::cerr};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    try {
      const int status = commands[i]->Run(context);
      std::cout.flush();
      return status;
    } catch (const std::ios_base::failure&) {
      throw;
    } catch (const UsageError& error) {
      std::cout.flush();
      std::cerr << "kavrel-query: " << error.what() << "\n";
      return 2;
    } catch (const std::exception& error) {
      std::cout.flush();
      std::cerr << "kavrel-query: " << error.what() << "\n";
      return 1;
    }
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Every write to standard output is checked: the first that fails stops
  // the command, and the run ends with the system's reason.
  kavrel::DescriptorBuffer standard_output(1);
  std::streambuf* const own_buffer = std::cout.rdbuf(&standard_output);
  std::cout.exceptions(std::ios::badbit);
  int status = 1;
  try {
    status = RunCommandLine(argc, argv);
    std::cout.flush();
  } catch (const std::ios_base::failure&) {
  }
  std::cout.exceptions(std::ios::goodbit);
  std::cout.rdbuf(own_buffer);
  if (!standard_output.failure().empty()) {
    std::cerr << "kavrel-query: cannot write standard output: "
              << standard_output.failure() << "\n";
    return 1;
  }
  return status;
}

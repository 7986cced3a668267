// kavrel-query: the window's lists, picks and totals, and what is built on
// them (merged ranges, CIDR blocks, firewall sets, address lookup), on the
// command line.
//
//   kavrel-query [--database FILE] lists districts|regions|cities
//   kavrel-query [--database FILE] ranges (--district|--region|--city) VALUE
//                [--format FORMAT] [--set-name NAME] [--value TEXT]
//   kavrel-query [--database FILE] totals (--district|--region|--city) VALUE
//                [--json]
//   kavrel-query [--database FILE] lookup [--json] [ADDRESS...]
//
// Exit status: 0; 1 for an error (on standard error); 2 for wrong usage.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <vector>

#include "query/command.h"
#include "range_index/database_file.h"
#include "range_index/error.h"

int main(int argc, char** argv) {
  using namespace kavrel::query;
  std::ios::sync_with_stdio(false);
  CLI::App app(
      "The districts, regions and cities of a database of IPv4 "
      "address ranges, their ranges and totals, and address "
      "lookup.",
      "kavrel-query");
  app.set_version_flag("--version", "kavrel-query " KAVREL_VERSION);
  app.require_subcommand(1);
  // Wrong usage prints the message and then the usage.
  app.failure_message(CLI::FailureMessage::help);
  std::string database(kavrel::kDatabaseFileName);
  app.add_option("--database", database,
                 "The database file (default: cidr_ru_master_index.db in the "
                 "current directory)");
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(MakeListsCommand());
  commands.push_back(MakeRangesCommand());
  commands.push_back(MakeTotalsCommand());
  commands.push_back(MakeLookupCommand());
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
  const Context context{database, std::cout, std::cerr};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    try {
      const int status = commands[i]->Run(context);
      std::cout.flush();
      return status;
    } catch (const std::exception& error) {
      std::cout.flush();
      std::cerr << "kavrel-query: " << error.what() << "\n";
      return 1;
    }
  }
  return 2;
}

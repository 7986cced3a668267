// The commands of kavrel-query, one a file, on one shared base: each adds
// its subcommand and options to the command line, and runs when the command
// line names it.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "range_index/coverage/best_record.h"
#include "range_index/records/category_list.h"
#include "range_index/sources/open_database.h"

namespace kavrel::query {

// What every command is given.
struct Context {
  std::string database;  // the database file's path
  std::string language;  // of the names of a source of several languages
  std::ostream& out;
  std::ostream& err;
};

// Wrong usage found after the command line was parsed, such as a set name
// that no firewall takes: reported as the parser's errors are, with exit
// status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Command {
 public:
  virtual ~Command() = default;
  // Adds the command's subcommand, with its options, to `app`; returns it.
  virtual CLI::App* AddTo(CLI::App& app) = 0;
  // Runs the command; returns the exit status. Throws Error for what stops
  // it (the database that cannot be read, a value not in a list), and
  // UsageError for an option's value that it cannot take.
  virtual int Run(const Context& context) = 0;
};

// Adds the required option --output FILE of the commands that write a file
// whole or not at all, into `path`.
void AddOutputOption(CLI::App& command, std::string& path,
                     const std::string& what = "The file to write");

// Runs `check`; an Error it raises is wrong usage, thrown as UsageError.
template <typename Check>
void CheckUsage(const Check& check) {
  try {
    check();
  } catch (const std::runtime_error& error) {
    throw UsageError(error.what());
  }
}

// A level of places, as the command line names it: "district" or
// "districts", "region" or "regions", "city" or "cities".
struct Level {
  Field field;
  Segment segment;
};
Level LevelNamed(std::string_view name);

// Whether a command reads the IPv6 ranges of a database (RecordList::ipv6)
// or, knowing IPv4 alone so far, leaves them out.
enum class Ipv6Use { kRead, kLeftOut };

// OpenDatabase of the file at `path`, in the context's language; says on
// `context.err` how many IPv6 networks of a source no record holds, and
// with Ipv6Use::kLeftOut how many IPv6 ranges of the database the command
// leaves out.
OpenedDatabase OpenSourceSayingSkipped(
    const Context& context, const std::string& path, const Collator& collator,
    CountryField country = CountryField::kDropped,
    Ipv6Use ipv6 = Ipv6Use::kLeftOut);
// The same, for its records alone.
RecordList OpenDatabaseSayingSkipped(
    const Context& context, const std::string& path, const Collator& collator,
    CountryField country = CountryField::kDropped,
    Ipv6Use ipv6 = Ipv6Use::kLeftOut);

// Says on `context.err` that `count` ranges that the count cannot read were
// left out, and why the first was (`why`).
void ReportLeftOut(const Context& context, std::uint64_t count,
                   const std::string& why);

// BestRecordSpans of `records`, with the ranges that it leaves out said on
// `context.err` as ReportLeftOut says them.
RecordSpans BestSpansSayingLeftOut(const Context& context,
                                   const RecordList& records);

std::unique_ptr<Command> MakeListsCommand();
std::unique_ptr<Command> MakeRangesCommand();
std::unique_ptr<Command> MakeTotalsCommand();
std::unique_ptr<Command> MakeLookupCommand();
std::unique_ptr<Command> MakeDiffCommand();
std::unique_ptr<Command> MakeExportCommand();
std::unique_ptr<Command> MakeAnnotateCommand();
std::unique_ptr<Command> MakeConvertCommand();
std::unique_ptr<Command> MakeMapCommand();

}  // namespace kavrel::query

// kavrel-query export: the whole database for a tool that maps an address
// to one place, written to a file whole or not at all.
#include <sys/stat.h>

#include <string>

#include "query/command.h"
#include "range_export/database_export.h"
#include "range_export/mmdb/mmdb_file.h"
#include "range_export/whole_file.h"
#include "range_index/coverage/best_record.h"
#include "range_index/text/collator.h"

namespace kavrel::query {
namespace {

// When the file at `path` was last changed, in seconds since 1970: the same
// file gives the same export. It was read just before, so it is there.
std::uint64_t ModificationTime(const std::filesystem::path& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || status.st_mtime < 0) return 0;
  return static_cast<std::uint64_t>(status.st_mtime);
}

class ExportCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "export",
        "Write the whole database for a tool that maps an address to a "
        "place: each address gets the place of the smallest range that "
        "holds it");
    command
        ->add_option("--format", format_,
                     "mmdb: a MaxMind DB city database for GeoIP readers; "
                     "csv: a table of CIDR blocks for databases; "
                     "nginx-geo: an nginx geo block setting $kavrel_city")
        ->check(CLI::IsMember({"mmdb", "csv", "nginx-geo"}))
        ->capture_default_str();
    command
        ->add_option("--output", output_,
                     "The file to write; it is replaced only once written "
                     "whole")
        ->required();
    return command;
  }

  int Run(const Context& context) override {
    // The tables of a place for other tools carry its country, field 4.
    const RecordList records = LoadRecordList(
        context.database, Collator::ForUserLocale(),
        format_ == "nginx-geo" ? CountryField::kDropped : CountryField::kKept);
    const std::vector<RecordSpan> spans =
        BestSpansSayingLeftOut(context, records);
    WriteFileWhole(output_, [&](std::ostream& out) {
      if (format_ == "mmdb") {
        WriteMmdb(records, spans,
                  {.build_epoch = ModificationTime(context.database)}, out);
      } else if (format_ == "csv") {
        WriteCidrTable(records, spans, out);
      } else {
        WriteNginxGeo(records, spans, out);
      }
    });
    return 0;
  }

 private:
  std::string format_ = "nginx-geo";
  std::string output_;
};

}  // namespace

std::unique_ptr<Command> MakeExportCommand() {
  return std::make_unique<ExportCommand>();
}

}  // namespace kavrel::query

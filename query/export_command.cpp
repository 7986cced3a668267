// kavrel-query export: the whole database for a tool that maps an address
// to one place, written to a file whole or not at all.
#include <string>

#include "query/command.h"
#include "range_export/database_export.h"
#include "range_export/whole_file.h"
#include "range_index/coverage/best_record.h"
#include "range_index/text/collator.h"

namespace kavrel::query {
namespace {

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
                     "nginx-geo: an nginx geo block setting $kavrel_city")
        ->check(CLI::IsMember({"nginx-geo"}))
        ->capture_default_str();
    command
        ->add_option("--output", output_,
                     "The file to write; it is replaced only once written "
                     "whole")
        ->required();
    return command;
  }

  int Run(const Context& context) override {
    const RecordList records =
        LoadRecordList(context.database, Collator::ForUserLocale());
    std::uint64_t skipped = 0;
    std::optional<std::uint32_t> first_skipped;
    const std::vector<RecordSpan> spans =
        BestRecordSpans(records, &skipped, &first_skipped);
    WriteFileWhole(output_, [&](std::ostream& out) {
      WriteNginxGeo(records, spans, out);
    });
    if (skipped > 0) {
      RangeBuffer buffer;
      std::string why;
      records.AddressRangeOf(*first_skipped, buffer, &why);
      ReportLeftOut(context, skipped, why);
    }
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

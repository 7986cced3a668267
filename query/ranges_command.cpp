// kavrel-query ranges: a pick's ranges in one of the writers' formats.
#include <string>
#include <vector>

#include "query/command.h"
#include "query/pick.h"
#include "range_export/range_writer.h"

namespace kavrel::query {
namespace {

class RangesCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "ranges",
        "Print the ranges of districts, regions or cities: the records "
        "taken, or the union of their addresses less those excepted");
    pick_.AddOptionsTo(*command);
    pick_.AddAllowMissingTo(*command);
    std::vector<std::string> names;
    for (const auto& [name, format] : kRangeFormats) names.emplace_back(name);
    command->add_option("--format", format_, "The format of the output")
        ->check(CLI::IsMember(names))
        ->capture_default_str();
    command
        ->add_option("--set-name", options_.set_name,
                     "The set's name, for nft, ipset, mikrotik, cisco and "
                     "cisco-object-group; for nginx, the geo variable's "
                     "($kavrel_NAME)")
        ->capture_default_str();
    command
        ->add_option("--value", options_.nginx_value,
                     "The value of each nginx geo line (nginx, nginx-lines)")
        ->capture_default_str();
    return command;
  }

  int Run(const Context& context) override {
    const RangeFormat format = *RangeFormatNamed(format_);
    // Refuse a bad name or value before the database is read.
    CheckUsage([&] { CheckWriterOptions(format, options_); });
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        pick_.CountryFieldFor());
    const RecordSelection selection = pick_.Select(records);
    const RangeList ranges = selection.Taken();
    // The union formats write the addresses taken less those excepted; the
    // others the records taken, the excepted ones left out.
    const LeftOut left_out =
        WritesTheUnion(format) && pick_.HasExceptions()
            ? WriteRangeUnion(MergeRangesExcept(ranges, selection.Excepted()),
                              format, options_, context.out)
            : WriteRanges(ranges, format, options_, context.out);
    if (left_out.ranges > 0) {
      RangeBuffer buffer;
      std::string why;
      ranges.AddressRangeOf(*left_out.first, buffer, &why);
      ReportLeftOut(context, left_out.ranges, why);
    }
    return 0;
  }

 private:
  Pick pick_;
  std::string format_ = "ranges";
  RangeWriterOptions options_;
};

}  // namespace

std::unique_ptr<Command> MakeRangesCommand() {
  return std::make_unique<RangesCommand>();
}

}  // namespace kavrel::query

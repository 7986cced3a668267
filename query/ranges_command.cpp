// kavrel-query ranges: a pick's ranges in one of the writers' formats.
#include <string>
#include <vector>

#include "query/command.h"
#include "query/pick.h"
#include "range_export/ipv6_range_writer.h"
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
        ->add_option("--family", family_,
                     "The address family written: ipv4, ipv6 or both (the "
                     "IPv6 ranges after the IPv4 ones; formats other than "
                     "ranges, merged and cidr write IPv4 only so far)")
        ->check(CLI::IsMember({"ipv4", "ipv6", "both"}))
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
    if (family_ == "ipv6" && !WritesIpv6(format)) {
      throw UsageError(
          "--family ipv6 takes --format ranges, merged or cidr: the format " +
          format_ + " is written for IPv4 only so far");
    }
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        pick_.CountryFieldFor(), Ipv6Use::kRead);
    const RecordSelection selection = pick_.Select(records);
    if (family_ != "ipv6") WriteIpv4(context, format, selection);
    if (family_ == "ipv4") return 0;
    const std::vector<Ipv6Range> ipv6 = selection.Ipv6Taken();
    if (WritesIpv6(format)) {
      const std::vector<Ipv6Range> excepted = format == RangeFormat::kRanges
                                                  ? std::vector<Ipv6Range>()
                                                  : selection.Ipv6Excepted();
      WriteIpv6Ranges(ipv6, excepted, format, context.out);
    } else if (!ipv6.empty()) {
      context.err << "kavrel-query: left out " << ipv6.size() << " IPv6 "
                  << (ipv6.size() == 1 ? "range" : "ranges") << ": the format "
                  << format_ << " is written for IPv4 only so far\n";
    }
    return 0;
  }

 private:
  // Writes the IPv4 ranges of `selection` as the format asks.
  void WriteIpv4(const Context& context, RangeFormat format,
                 const RecordSelection& selection) const {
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
  }

  Pick pick_;
  std::string format_ = "ranges";
  std::string family_ = "both";
  RangeWriterOptions options_;
};

}  // namespace

std::unique_ptr<Command> MakeRangesCommand() {
  return std::make_unique<RangesCommand>();
}

}  // namespace kavrel::query

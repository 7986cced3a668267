// kavrel-query ranges: a pick's ranges in one of the writers' formats.
#include <optional>
#include <string>
#include <vector>

#include "query/command.h"
#include "query/pick.h"
#include "range_export/range_writer.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/place_scan/picked_lines.h"
#include "range_index/sources/source_format.h"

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
                     "IPv6 ranges after the IPv4 ones, in sets of their own "
                     "named NAME_v6 for nft and ipset; csv, json and "
                     "cisco-object-group write IPv4 only)")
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
      throw UsageError("--family ipv6: the format " + format_ +
                       " is written for IPv4 only");
    }
    // A pick written as a union needs only its own lines, which are read
    // straight from a tab-separated file where that gives the load's answer.
    std::optional<PickedLines> picked;
    if (WritesTheUnion(format) &&
        DetectSourceFormat(context.database) == SourceFormat::kDatabase) {
      picked = ReadPickedLines(
          context.database, pick_.Places(),
          family_ == "ipv6" ? AddressFamilies::kIpv6 : AddressFamilies::kBoth);
    }
    const LeftOut left_out = picked ? WritePickedUnion(*picked, format, context)
                                    : WriteLoadedPick(format, context);
    if (left_out.ipv6_ranges > 0) {
      context.err << "kavrel-query: left out " << left_out.ipv6_ranges
                  << " IPv6 "
                  << (left_out.ipv6_ranges == 1 ? "range" : "ranges")
                  << ": the format " << format_
                  << " is written for IPv4 only\n";
    }
    return 0;
  }

 private:
  // Writes the pick of the loaded file; reports the ranges left out that
  // are no ranges, and returns what was left out.
  LeftOut WriteLoadedPick(RangeFormat format, const Context& context) const {
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        pick_.CountryFieldFor(), Ipv6Use::kRead);
    const RecordSelection selection = pick_.Select(records);
    const RangeList ranges = selection.Taken();
    std::vector<Ipv6Range> ipv6;
    if (family_ != "ipv4") ipv6 = selection.Ipv6Taken();
    const bool with_ipv4 = family_ != "ipv6";
    // A database of IPv6 ranges writes the IPv6 sets of every pick.
    const bool always = family_ != "ipv4" && !records.ipv6().empty();
    // The union formats write the addresses taken less those excepted; the
    // others the records taken, the excepted ones left out.
    LeftOut left_out;
    if (WritesTheUnion(format) && pick_.HasExceptions()) {
      const std::vector<Ipv6Range> merged =
          SubtractIpv6Ranges(MergeIpv6Ranges(std::move(ipv6)),
                             MergeIpv6Ranges(selection.Ipv6Excepted()));
      left_out = WriteRangeUnion(
          MergeRangesExcept(ranges, selection.Excepted()), format, options_,
          context.out, {merged, with_ipv4, always});
    } else {
      left_out = WriteRanges(ranges, format, options_, context.out,
                             {ipv6, with_ipv4, always});
    }
    if (left_out.ranges > 0) {
      RangeBuffer buffer;
      std::string why;
      ranges.AddressRangeOf(*left_out.first, buffer, &why);
      ReportLeftOut(context, left_out.ranges, why);
    }
    return left_out;
  }

  // Writes the union of the lines read for the pick, as WriteLoadedPick
  // writes it for the same lines: none of them is a line that is no range.
  LeftOut WritePickedUnion(PickedLines& picked, RangeFormat format,
                           const Context& context) const {
    const bool with_ipv4 = family_ != "ipv6";
    const bool with_ipv6 = family_ != "ipv4";
    RangeUnion range_union;
    if (with_ipv4) range_union.merged = std::move(picked.ipv4_taken);
    std::vector<Ipv6Range> ipv6;
    if (with_ipv6) ipv6 = std::move(picked.ipv6_taken);
    if (pick_.HasExceptions()) {
      range_union.merged =
          SubtractRanges(range_union.merged, picked.ipv4_excepted);
      ipv6 = SubtractIpv6Ranges(ipv6, picked.ipv6_excepted);
    }
    for (const AddressRange& range : range_union.merged) {
      range_union.distinct_addresses += range.size();
    }
    LeftOut left_out =
        WriteRangeUnion(range_union, format, options_, context.out,
                        {ipv6, with_ipv4, with_ipv6 && picked.file_has_ipv6});
    // Without exceptions the IPv6 ranges left out are counted as taken, not
    // as merged, as WriteRanges counts them.
    if (!pick_.HasExceptions() && !WritesIpv6(format)) {
      left_out.ipv6_ranges = with_ipv6 ? picked.ipv6_lines_taken : 0;
    }
    return left_out;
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

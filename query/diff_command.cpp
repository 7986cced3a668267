// kavrel-query diff OLD NEW: what changed between two versions of a
// database, place by place, as a report or as the commands that update a
// firewall set.
#include <string>
#include <vector>

#include "query/command.h"
#include "query/pick.h"
#include "range_export/change_report.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/coverage/place_changes.h"
#include "range_index/coverage/range_union.h"

namespace kavrel::query {
namespace {

// Run has two paths after both databases are opened and the places selected. The set formats
// compare the merged addresses of the whole selection, and the report formats compare place by
// place. Addresses that move from one selected place to another therefore show in a report but
// leave the set unchanged.
class DiffCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "diff",
        "Print what each place gained and lost from the database OLD to NEW "
        "(--database is not read)");
    command->add_option("OLD", old_, "The older database")->required();
    command->add_option("NEW", new_, "The newer database")->required();
    pick_.AddOptionsTo(*command, /*place_required=*/false);
    command->add_option("--by", by_, "The places compared")
        ->check(CLI::IsMember({"district", "region", "city"}))
        ->capture_default_str();
    command
        ->add_option("--format", format_,
                     "text or json (a report), nft or ipset (the commands "
                     "that turn OLD's set of the places into NEW's)")
        ->check(CLI::IsMember({"text", "json", "nft", "ipset"}))
        ->capture_default_str();
    command
        ->add_option("--set-name", options_.set_name,
                     "The set's name, for nft and ipset")
        ->capture_default_str();
    command
        ->add_option("--family", family_,
                     "The address family compared: ipv4, ipv6 or both (for "
                     "nft and ipset, the IPv6 set NAME_v6 after the IPv4 one)")
        ->check(CLI::IsMember({"ipv4", "ipv6", "both"}))
        ->capture_default_str();
    command->add_flag("--exit-code", exit_code_,
                      "Exit with 1 when something changed");
    return command;
  }

  int Run(const Context& context) override {
    const bool set_changes = format_ == "nft" || format_ == "ipset";
    // For text and json this comes out as kIpset, but it is read only where set_changes holds.
    const RangeFormat set_format =
        format_ == "nft" ? RangeFormat::kNft : RangeFormat::kIpset;
    // Checked before the databases are opened, so that a bad set name fails at once as wrong
    // usage.
    if (set_changes) {
      CheckUsage([&] { CheckWriterOptions(set_format, options_); });
    }
    const Collator collator = Collator::ForUserLocale();
    const bool with_ipv4 = family_ != "ipv6";
    const RecordList old_records = OpenDatabaseSayingSkipped(
        context, old_, collator, pick_.CountryFieldFor(), Ipv6Use::kRead);
    const RecordList new_records = OpenDatabaseSayingSkipped(
        context, new_, collator, pick_.CountryFieldFor(), Ipv6Use::kRead);
    // Each selection is made from its own database but is also given the other's records, so both
    // databases must be open before either selection is made.
    const RecordSelection was = pick_.Select(old_records, &new_records);
    const RecordSelection is = pick_.Select(new_records, &old_records);
    bool changed = false;
    // An IPv4 database compares and writes as it always did.
    const bool with_ipv6 = family_ != "ipv4" && (!old_records.ipv6().empty() ||
                                                 !new_records.ipv6().empty());
    // One database with IPv6 ranges is enough for with_ipv6, so a family that appears or vanishes
    // entirely still counts as a change. With --family ipv6 and no such ranges in either, both
    // flags are false and this branch writes nothing.
    if (set_changes) {
      std::vector<AddressRange> old_union;
      std::vector<AddressRange> new_union;
      if (with_ipv4) {
        old_union = MergeRangesExcept(was.Taken(), was.Excepted()).merged;
        new_union = MergeRangesExcept(is.Taken(), is.Excepted()).merged;
      }
      changed = old_union != new_union;
      std::vector<Ipv6Range> old_ipv6;
      std::vector<Ipv6Range> new_ipv6;
      // The name of the IPv6 set is checked only when that set is needed, so it cannot stop a
      // comparison of IPv4 alone.
      if (with_ipv6) {
        // Checked before anything is written.
        CheckUsage([&] { Ipv6SetName(options_.set_name); });
        old_ipv6 = SubtractIpv6Ranges(MergeIpv6Ranges(was.Ipv6Taken()),
                                      MergeIpv6Ranges(was.Ipv6Excepted()));
        new_ipv6 = SubtractIpv6Ranges(MergeIpv6Ranges(is.Ipv6Taken()),
                                      MergeIpv6Ranges(is.Ipv6Excepted()));
        changed = changed || old_ipv6 != new_ipv6;
      }
      // Said on the error stream, since the output stream holds commands meant to be loaded.
      const auto say_replaced = [&](const char* set) {
        context.err << "The change is larger than the " << set
                    << ": the whole set of NEW is written, which loads over "
                       "OLD's sooner than a delta\n";
      };
      // The condition itself does the writing: the family flag comes first, so a family not asked
      // for is never written. The IPv4 commands go out before the IPv6 ones.
      if (with_ipv4 &&
          WriteSetChanges(old_union, new_union, set_format, options_,
                          context.out) == SetUpdate::kReplacement) {
        say_replaced("set");
      }
      if (with_ipv6 &&
          WriteIpv6SetChanges(old_ipv6, new_ipv6, set_format, options_,
                              context.out) == SetUpdate::kReplacement) {
        say_replaced("IPv6 set");
      }
    } else {
      const Segment by = LevelNamed(by_).segment;
      // Without IPv4 the families are kIpv6 even if neither database has such ranges; kBoth needs
      // with_ipv6 as well.
      const std::vector<PlaceChange> changes =
          ComparePlaces(was, is, by, collator,
                        !with_ipv4  ? AddressFamilies::kIpv6
                        : with_ipv6 ? AddressFamilies::kBoth
                                    : AddressFamilies::kIpv4);
      changed = !changes.empty();
      WriteChangeReport(
          changes,
          format_ == "json" ? ChangeFormat::kJson : ChangeFormat::kText,
          context.out, ReportLanguage::kEnglish, with_ipv6);
    }
    // A change gives status 1 only with --exit-code; without it a finished comparison returns 0
    // either way.
    return exit_code_ && changed ? 1 : 0;
  }

 private:
  std::string old_;
  std::string new_;
  Pick pick_;
  std::string by_ = "city";
  std::string format_ = "text";
  std::string family_ = "both";
  RangeWriterOptions options_;
  bool exit_code_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeDiffCommand() {
  return std::make_unique<DiffCommand>();
}

}  // namespace kavrel::query

// kavrel-query totals: what Label6 and Label7 show for a pick, and the
// totals of its union; with --all, those of every place of a level.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "query/command.h"
#include "query/pick.h"
#include "range_export/place_totals_table.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/coverage/address_totals.h"
#include "range_index/coverage/place_totals.h"
#include "range_index/coverage/range_union.h"
#include "range_index/records/category_list.h"
#include "range_index/text/code_page.h"

namespace kavrel::query {
namespace {

// Run totals one pick, and RunAll every place of a level. Both print what was counted before they
// report a count that stopped, on standard error and with status 1, so output may be present even
// when the run fails.
class TotalsCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "totals", "Print the totals of districts, regions or cities");
    // The parser cannot demand a place, because --all refuses them; Run checks for one itself.
    pick_.AddOptionsTo(*command, /*place_required=*/false);
    CLI::Option* json = command->add_flag(
        "--json", json_, "One JSON object (with --all, one a place a line)");
    CLI::Option* all = command->add_flag(
        "--all", all_,
        "The totals of every place of the level --by, a line each in the "
        "lists' order: name, records, addresses (as the window counts "
        "them), distinct addresses, share of the database's distinct "
        "addresses");
    // Giving --by or --format without --all is refused by the parser, as neither has any effect on
    // the totals of a pick.
    command->add_option("--by", by_, "The level of --all")
        ->check(CLI::IsMember({"district", "region", "city"}))
        ->capture_default_str()
        ->needs(all);
    command
        ->add_option("--format", format_, "--all: text (tab-separated) or csv")
        ->check(CLI::IsMember({"text", "csv"}))
        ->capture_default_str()
        ->needs(all)
        ->excludes(json);
    return command;
  }

  int Run(const Context& context) override {
    // This has to come before the check for a place, since --all is valid only without one.
    if (all_) return RunAll(context);
    // --country alone is enough here, but exceptions alone are not.
    if (!pick_.TakesAny()) {
      throw UsageError(
          "totals needs a place (--district, --region, --city) or --all");
    }
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        pick_.CountryFieldFor(), Ipv6Use::kRead);
    // The records taken, as the window counts them, and the union of their
    // addresses less those excepted.
    const RecordSelection selection = pick_.Select(records);
    const RangeList ranges = selection.Taken();
    const AddressTotals totals = CountAddresses(ranges);
    const RangeUnion range_union =
        MergeRangesExcept(ranges, selection.Excepted());
    // ordered_json keeps the keys in the order they are added, which is the order of the lines in
    // both outputs; the plain json type would sort them.
    nlohmann::ordered_json object;
    object["ranges"] = totals.range_count;
    object["addresses"] = totals.address_count;
    object["merged_ranges"] = range_union.merged.size();
    object["distinct_addresses"] = range_union.distinct_addresses;
    object["cidr_blocks"] = CountCidrBlocks(range_union.merged);
    object["skipped_ranges"] = range_union.skipped;
    AddIpv6Totals(selection, object);
    if (json_) {
      // The key is present in every JSON object, null when the count went through. The text output
      // has no such line and leaves the message to standard error.
      object["error"] = totals.error ? nlohmann::json(totals.error->what())
                                     : nlohmann::json(nullptr);
      context.out << object.dump() << "\n";
    } else {
      // dump() would put quotes around a string, so the IPv6 counts kept as strings are taken out
      // as plain text.
      for (const auto& [name, value] : object.items()) {
        context.out << name << ": "
                    << (value.is_string() ? value.get<std::string>()
                                          : value.dump())
                    << "\n";
      }
    }
    if (totals.error) {
      context.err << "kavrel-query: " << totals.error->what() << "\n";
      return 1;
    }
    return 0;
  }

 private:
  // Where the pick has IPv6 ranges, adds their totals to `object`: the
  // ranges taken, and of their union less the excepted ones the merged
  // ranges, the addresses, the /64 and /48 networks touched (whether one
  // /64 is covered in part) and the CIDR blocks. The counts that may pass
  // 2^53 are decimal strings, which JSON readers keep exact.
  static void AddIpv6Totals(const RecordSelection& selection,
                            nlohmann::ordered_json& object) {
    const std::vector<Ipv6Range> taken = selection.Ipv6Taken();
    // The test is on the ranges taken, not on what is left of them: a pick without IPv6 gets no
    // IPv6 keys, while one whose ranges are all excepted gets them with zero counts.
    if (taken.empty()) return;
    const std::vector<Ipv6Range> merged = SubtractIpv6Ranges(
        MergeIpv6Ranges(taken), MergeIpv6Ranges(selection.Ipv6Excepted()));
    const Ipv6Coverage coverage = CoverageOfIpv6(merged);
    object["ipv6_ranges"] = taken.size();
    object["ipv6_merged_ranges"] = merged.size();
    // A single /64 already holds 2^64 addresses, far past 2^53. A whole /48 touches 65536 networks
    // of /64 and one of /48.
    object["ipv6_addresses"] = coverage.addresses.ToDecimal();
    object["ipv6_networks_64"] = AddressCount(coverage.networks_64).ToDecimal();
    object["ipv6_networks_64_partial"] = coverage.partial_64;
    object["ipv6_networks_48"] = AddressCount(coverage.networks_48).ToDecimal();
    object["ipv6_cidr_blocks"] = CountIpv6CidrBlocks(merged);
  }

  // totals --all --json: a JSON object a place.
  void WriteJsonLines(const AllPlaceTotals& all, CodePage code_page,
                      std::ostream& out) const {
    for (const PlaceTotals& place : all.places) {
      nlohmann::ordered_json object;
      // The level's name is the key, as in "city", and the value is decoded from the file's code
      // page because JSON text is UTF-8.
      object[by_] = DecodeToUtf8(place.value, code_page);
      object["records"] = place.totals.range_count;
      object["addresses"] = place.totals.address_count;
      object["distinct_addresses"] = place.distinct_addresses;
      object["share"] =
          ShareOf(place.distinct_addresses, all.distinct_addresses);
      // This depends on the whole database and not on the place, so either every line has the IPv6
      // keys or none has.
      if (all.has_ipv6) {
        object["ipv6_ranges"] = place.ipv6_ranges;
        object["ipv6_networks_64"] =
            AddressCount(place.ipv6_networks_64).ToDecimal();
      }
      object["error"] = place.totals.error
                            ? nlohmann::json(place.totals.error->what())
                            : nlohmann::json(nullptr);
      // The indent of -1 keeps each object on one line. Bytes that are not valid UTF-8 are
      // replaced, where the default handler would throw and cut the list short.
      out << object.dump(-1, ' ', false,
                         nlohmann::json::error_handler_t::replace)
          << "\n";
    }
  }

  // totals --all: the table of every place of the level --by.
  int RunAll(const Context& context) const {
    // Nothing below reads the pick, so places or exceptions given with --all would otherwise be
    // ignored without a word.
    if (pick_.TakesAny() || pick_.HasExceptions()) {
      throw UsageError("totals --all takes no places");
    }
    const Collator collator = Collator::ForUserLocale();
    // Countries can be dropped, because --country counts as a place and was refused above.
    const RecordList records =
        OpenDatabaseSayingSkipped(context, context.database, collator,
                                  CountryField::kDropped, Ipv6Use::kRead);
    // The level supplies both the field that the list of values is built from and the segment that
    // the totals are grouped by.
    const Level level = LevelNamed(by_);
    const CategoryList values =
        BuildCategoryList(records, level.field, collator);
    const AllPlaceTotals all = TotalsOfPlaces(records, level.segment, values);
    std::uint64_t stopped = 0;
    const Error* first_error = nullptr;
    for (const PlaceTotals& place : all.places) {
      // The increment runs only for a place with an error, so `stopped` counts them all while the
      // pointer is set once. With errors at the third and seventh places it ends at 2 and points
      // to the third's, inside `all`, which outlives it.
      if (place.totals.error && stopped++ == 0) {
        first_error = &*place.totals.error;
      }
    }
    if (json_) {
      WriteJsonLines(all, records.code_page(), context.out);
    } else {
      WritePlaceTotalsTable(
          by_, all.places, all.distinct_addresses, records.code_page(),
          format_ == "csv" ? TableFormat::kCsv : TableFormat::kText,
          context.out, all.has_ipv6);
    }
    if (first_error != nullptr) {
      context.err << "kavrel-query: the count of " << stopped
                  << (stopped == 1 ? " place" : " places")
                  << " stopped at a range it cannot read; the first: "
                  << first_error->what() << "\n";
      return 1;
    }
    return 0;
  }

  Pick pick_;
  bool json_ = false;
  bool all_ = false;
  // Both defaults are read only under --all, so --all alone prints a tab-separated table of
  // cities.
  std::string by_ = "city";
  std::string format_ = "text";
};

}  // namespace

std::unique_ptr<Command> MakeTotalsCommand() {
  return std::make_unique<TotalsCommand>();
}

}  // namespace kavrel::query

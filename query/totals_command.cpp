// kavrel-query totals: what Label6 and Label7 show for a pick, and the
// totals of its union.
#include <nlohmann/json.hpp>

#include "query/command.h"
#include "query/pick.h"
#include "range_index/coverage/address_totals.h"
#include "range_index/coverage/range_union.h"

namespace kavrel::query {
namespace {

class TotalsCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "totals", "Print the totals of districts, regions or cities");
    pick_.AddOptionsTo(*command);
    command->add_flag("--json", json_, "One JSON object");
    return command;
  }

  int Run(const Context& context) override {
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale());
    // The records taken, as the window counts them, and the union of their
    // addresses less those excepted.
    const RecordSelection selection = pick_.Select(records);
    const RangeList ranges = selection.Taken();
    const AddressTotals totals = CountAddresses(ranges);
    const RangeUnion range_union =
        MergeRangesExcept(ranges, selection.Excepted());
    nlohmann::ordered_json object;
    object["ranges"] = totals.range_count;
    object["addresses"] = totals.address_count;
    object["merged_ranges"] = range_union.merged.size();
    object["distinct_addresses"] = range_union.distinct_addresses;
    object["cidr_blocks"] = CountCidrBlocks(range_union.merged);
    object["skipped_ranges"] = range_union.skipped;
    if (json_) {
      object["error"] = totals.error ? nlohmann::json(totals.error->what())
                                     : nlohmann::json(nullptr);
      context.out << object.dump() << "\n";
    } else {
      for (const auto& [name, value] : object.items()) {
        context.out << name << ": " << value.get<std::uint64_t>() << "\n";
      }
    }
    if (totals.error) {
      context.err << "kavrel-query: " << totals.error->what() << "\n";
      return 1;
    }
    return 0;
  }

 private:
  Pick pick_;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeTotalsCommand() {
  return std::make_unique<TotalsCommand>();
}

}  // namespace kavrel::query

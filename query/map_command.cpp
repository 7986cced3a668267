// kavrel-query map: the address map of a pick, or of the places holding
// each part of the space, as a PNG written whole or not at all.
#include <string>
#include <vector>

#include "query/command.h"
#include "query/pick.h"
#include "range_export/whole_file.h"
#include "range_index/coverage/range_union.h"
#include "range_index/text/code_page.h"
#include "range_index/text/collator.h"
#include "range_pictures/address_map.h"
#include "range_pictures/map_picture.h"
#include "range_pictures/png_file.h"

namespace kavrel::query {
namespace {

class MapCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "map",
        "Draw the IPv4 space on a Hilbert curve as a PNG: the pick's share of "
        "each cell over the database's addresses in grey, or with --by each "
        "cell in the colour of the district or region that holds most of it");
    pick_.AddOptionsTo(*command, /*place_required=*/false);
    command->add_option("--by", by_, "Colour the cells by their places")
        ->check(CLI::IsMember({"district", "region"}));
    command
        ->add_option("--prefix", prefix_,
                     "The part of the space drawn: a prefix of an even "
                     "length from /0 to /24")
        ->capture_default_str();
    command
        ->add_option("--size", size_,
                     "Pixels a side: a power of two from 256 to 4096")
        ->capture_default_str();
    command
        ->add_option("--output", output_,
                     "The PNG file; it is replaced only once written whole")
        ->required();
    return command;
  }

  int Run(const Context& context) override {
    MapView view;
    CheckUsage([&] { view = MapViewOf(prefix_, size_); });
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale());
    const RecordSelection selection = pick_.Select(records);
    const MapGrid grid(view);
    const Image image = by_.empty()
                            ? PickPicture(records, selection, grid)
                            : PlacePicture(context, records, selection, grid);
    WriteFileWhole(output_, [&](std::ostream& out) { WritePng(image, out); });
    return 0;
  }

 private:
  Image PickPicture(const RecordList& records, const RecordSelection& selection,
                    const MapGrid& grid) const {
    const RecordRun everything{0, static_cast<std::uint32_t>(records.size())};
    const RangeUnion database =
        MergeRanges(RangeList(records, std::span(&everything, 1)));
    std::vector<AddressRange> pick;
    if (pick_.TakesAny() || pick_.HasExceptions()) {
      pick = MergeRangesExcept(selection.Taken(), selection.Excepted()).merged;
    }
    return PickMap(grid, CoveredAddresses(grid, pick),
                   CoveredAddresses(grid, database.merged));
  }

  Image PlacePicture(const Context& context, const RecordList& records,
                     const RecordSelection& selection,
                     const MapGrid& grid) const {
    const Level level = LevelNamed(by_);
    // The value of each place, by its number.
    const std::vector<std::string_view>& values = records.Values(level.segment);
    std::vector<std::uint32_t> value_of_place(records.place_count(), kNoPlace);
    for (std::uint32_t value = 0; value < values.size(); ++value) {
      for (const RecordRun& run :
           records.RunsOf(level.segment, values[value])) {
        for (std::uint32_t i = run.start; i < run.start + run.length; ++i) {
          value_of_place[records.PlaceOf(i)] = value;
        }
      }
    }
    // The records drawn: those picked, or all.
    std::vector<bool> drawn(records.size(), true);
    if (pick_.TakesAny() || pick_.HasExceptions()) {
      std::fill(drawn.begin(), drawn.end(), false);
      selection.Taken().ForEachPosition(
          [&](std::uint32_t position) { drawn[position] = true; });
    }
    std::vector<PlaceSpan> spans;
    std::vector<MapPlace> places(values.size());
    const std::uint64_t view_first = grid.view().base;
    const std::uint64_t view_last =
        view_first + grid.cell_count() * grid.cell_addresses() - 1;
    for (const RecordSpan& span : BestSpansSayingLeftOut(context, records)) {
      if (!drawn[span.position]) continue;
      const std::uint32_t value =
          value_of_place[records.PlaceOf(span.position)];
      const std::uint64_t first =
          std::max<std::uint64_t>(span.first, view_first);
      const std::uint64_t last = std::min<std::uint64_t>(span.last, view_last);
      if (first > last) continue;
      places[value].addresses += last - first + 1;
      if (!spans.empty() && spans.back().place == value &&
          std::uint64_t{spans.back().range.last} + 1 == span.first) {
        spans.back().range.last = span.last;
      } else {
        spans.push_back({{span.first, span.last}, value});
      }
    }
    for (std::uint32_t value = 0; value < values.size(); ++value) {
      places[value].name = DecodeToUtf8(values[value], records.code_page());
    }
    return PlaceMap(grid, MostCovering(grid, spans), places);
  }

  Pick pick_;
  std::string by_;
  std::string prefix_ = "0.0.0.0/0";
  int size_ = 1024;
  std::string output_;
};

}  // namespace

std::unique_ptr<Command> MakeMapCommand() {
  return std::make_unique<MapCommand>();
}

}  // namespace kavrel::query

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
#include "range_pictures/place_coverage.h"
#include "range_pictures/png_file.h"

namespace kavrel::query {
namespace {

// Run turns the view options into a grid, loads the records and draws one of two pictures:
// PickPicture without --by, PlacePicture with it. The output file comes last, so an error thrown
// by the options, the load or the drawing leaves it untouched.
class MapCommand : public Command {
 public:
  // The options are bound by reference to this object's members, so the command must stay at one
  // address until the parse and Run are over.
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "map",
        "Draw the IPv4 space on a Hilbert curve as a PNG: the pick's share of "
        "each cell over the database's addresses in grey, or with --by each "
        "cell in the colour of the district or region that holds most of it");
    // No place is demanded, since a map of the whole database needs none.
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
    AddOutputOption(*command, output_, "The PNG file");
    return command;
  }

  int Run(const Context& context) override {
    MapView view;
    // The parser only reads the size as an integer and the prefix as text; their ranges are
    // checked here, before the time is spent on a load.
    CheckUsage([&] { view = MapViewOf(prefix_, size_); });
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        pick_.CountryFieldFor());
    const RecordSelection selection = pick_.Select(records);
    const MapGrid grid(view);
    // An empty by_ can only mean that --by was not given, as its check accepts nothing but the two
    // level names.
    const Image image = by_.empty()
                            ? PickPicture(records, selection, grid)
                            : PlacePicture(context, records, selection, grid);
    WriteFileWhole(output_, [&](std::ostream& out) { WritePng(image, out); });
    return 0;
  }

 private:
  Image PickPicture(const RecordList& records, const RecordSelection& selection,
                    const MapGrid& grid) const {
    const RangeUnion database = MergeAllRanges(records);
    std::vector<AddressRange> pick;
    // With neither a place nor an exception, Select takes every record, but the pick drawn here
    // stays empty. Exceptions alone draw the whole database less their addresses.
    if (pick_.TakesAny() || pick_.HasExceptions()) {
      pick = MergeRangesExcept(selection.Taken(), selection.Excepted()).merged;
    }
    return PickMap(grid, CoveredAddresses(grid, pick),
                   CoveredAddresses(grid, database.merged));
  }

  Image PlacePicture(const Context& context, const RecordList& records,
                     const RecordSelection& selection,
                     const MapGrid& grid) const {
    // The records drawn: those picked, or all.
    std::vector<bool> drawn;
    if (pick_.TakesAny() || pick_.HasExceptions()) {
      // The vector needs an entry for each record before the loop below, which indexes it by
      // position without a bounds check. Left empty, it stands for all records.
      drawn.assign(records.size(), false);
      selection.Taken().ForEachPosition(
          [&](std::uint32_t position) { drawn[position] = true; });
    }
    const PlaceCoverage coverage =
        CoverageByValue(records, BestSpansSayingLeftOut(context, records),
                        LevelNamed(by_).segment, grid.addresses(), drawn);
    return PlaceMap(grid, MostCovering(grid, coverage.spans), coverage.places);
  }

  Pick pick_;
  std::string by_;
  // The defaults draw the whole space: 2^32 addresses on 1024 x 1024 pixels, 4096 to a pixel.
  std::string prefix_ = "0.0.0.0/0";
  int size_ = 1024;
  std::string output_;
};

}  // namespace

std::unique_ptr<Command> MakeMapCommand() {
  return std::make_unique<MapCommand>();
}

}  // namespace kavrel::query

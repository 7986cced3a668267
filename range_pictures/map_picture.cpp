/*
 * Paints the cells of a MapGrid as squares of pixels, coloured by the share of picked addresses or
 * by the leading place. PickMap and PlaceCells colour every cell from arrays indexed by cell
 * number, while PaintPickCells works from the ranges themselves and touches only the cells they
 * reach, over an image that already exists. PlaceMap ranks the places with LegendOf, paints the
 * cells and writes the legend below the square. The parallel parts write to the image without a
 * lock, which holds only as long as no two parts paint the same cell.
 */
#include "range_pictures/map_picture.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "range_index/base/in_parallel.h"
#include "range_pictures/legend_text.h"

namespace kavrel {
namespace {

// Fills cell `index` of `grid` in `image` with `colour`.
void FillCell(Image& image, const MapGrid& grid, std::uint64_t index,
              Colour colour) {
  const Cell cell = CellOnCurve(grid.order(), index);
  const int side = grid.cell_pixels();
  image.Fill(static_cast<int>(cell.x) * side, static_cast<int>(cell.y) * side,
             side, side, colour);
}

// Fills every cell of `grid` in `image` with colour_of(cell), on all
// threads: the cells' pixels are apart.
template <typename ColourOf>
void FillCells(Image& image, const MapGrid& grid, const ColourOf& colour_of) {
  const unsigned parts = ParallelWidth();
  InParallel(parts, [&](unsigned part) {
    const std::uint64_t end = PartBound(grid.cell_count(), parts, part + 1);
    for (std::uint64_t cell = PartBound(grid.cell_count(), parts, part);
         cell < end; ++cell) {
      FillCell(image, grid, cell, colour_of(cell));
    }
  });
}

// Indexed by a place's rank, so the order here decides which colour the largest place gets, on the
// map and in the legend alike.
constexpr std::array<Colour, kLegendPlaces> kPlaceColours = {{
    {31, 119, 180},
    {255, 127, 14},
    {44, 160, 44},
    {214, 39, 40},
    {148, 103, 189},
    {140, 86, 75},
    {227, 119, 194},
    {188, 189, 34},
    {23, 190, 207},
    {174, 199, 232},
    {255, 187, 120},
    {152, 223, 138},
}};

// The legend's rows: pixels high, and the glyphs' height.
constexpr int kLegendRow = 20;
constexpr int kLegendText = 13;

}  // namespace

// Does not clip: the rectangle must lie within the image, or the writes run past `rgb`.
void Image::Fill(int x, int y, int w, int h, Colour colour) {
  for (int row = y; row < y + h; ++row) {
    std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(row) * width + x) * 3];
    for (int column = 0; column < w; ++column, pixel += 3) {
      pixel[0] = colour.red;
      pixel[1] = colour.green;
      pixel[2] = colour.blue;
    }
  }
}

Colour PickColour(double share) {
  const double t = std::clamp(share, 0.0, 1.0);
  const auto mix = [t](std::uint8_t light, std::uint8_t full) {
    // The difference is taken as int, so a channel may fall as well as rise; the 0.5 rounds to
    // nearest. From 200 to 100 at a share of 0.25 gives 175.
    return static_cast<std::uint8_t>(light + (full - light) * t + 0.5);
  };
  return {mix(kLightPickColour.red, kFullPickColour.red),
          mix(kLightPickColour.green, kFullPickColour.green),
          mix(kLightPickColour.blue, kFullPickColour.blue)};
}

Colour PlaceColour(std::size_t rank) {
  return rank < kPlaceColours.size() ? kPlaceColours[rank] : kOtherPlacesColour;
}

Image PickMap(const MapGrid& grid, std::span<const std::uint32_t> pick,
              std::span<const std::uint32_t> database) {
  Image image(grid.view().size, grid.view().size);
  FillCells(image, grid, [&](std::uint64_t cell) {
    // A single picked address is enough for the pick's colour to win over the database's.
    if (pick[cell] > 0) {
      return PickColour(static_cast<double>(pick[cell]) /
                        static_cast<double>(grid.cell_addresses()));
    }
    return database[cell] > 0 ? kDatabaseColour : kNoRecordColour;
  });
  return image;
}

// Paints over `image` the cells that `merged` touches and leaves the other pixels as they are. The
// ranges must be ascending and must not overlap, since the binary searches and the running count
// of each cell depend on it.
void PaintPickCells(Image& image, const MapGrid& grid,
                    std::span<const AddressRange> merged) {
  const std::uint64_t view_first = grid.addresses().first;
  const std::uint64_t view_last = grid.addresses().last;
  const auto cell_of = [&](std::uint64_t address) {
    return (address - view_first) / grid.cell_addresses();
  };
  // The ranges in the view.
  const auto begin =
      std::lower_bound(merged.begin(), merged.end(), view_first,
                       [](const AddressRange& range, std::uint64_t address) {
                         // Skips the ranges that end before the view; one that begins before it
                         // and reaches into it stays, and is clipped below.
                         return range.last < address;
                       });
  const auto end =
      std::upper_bound(begin, merged.end(), view_last,
                       [](std::uint64_t address, const AddressRange& range) {
                         return address < range.first;
                       });
  const std::span<const AddressRange> ranges(begin, end);
  const unsigned parts = ParallelWidth();
  // A part starts at a range whose first cell no range before touches, so
  // that each cell is counted whole by one part.
  std::vector<std::size_t> starts(parts + 1, ranges.size());
  starts[0] = 0;
  // The maximum keeps the starts ascending when an earlier part has been pushed beyond its even
  // share; a part left with no ranges paints nothing.
  for (unsigned part = 1; part < parts; ++part) {
    std::size_t at =
        std::max(starts[part - 1], PartBound(ranges.size(), parts, part));
    while (
        at > 0 && at < ranges.size() &&
        cell_of(std::max<std::uint64_t>(ranges[at].first, view_first)) ==
            cell_of(std::min<std::uint64_t>(ranges[at - 1].last, view_last))) {
      ++at;
    }
    starts[part] = at;
  }
  InParallel(parts, [&](unsigned part) {
    std::uint64_t cell = UINT64_MAX;
    std::uint64_t covered = 0;
    // Paints the cell counted so far; UINT64_MAX stands for none yet.
    const auto paint = [&] {
      if (cell == UINT64_MAX) return;
      FillCell(image, grid, cell,
               PickColour(static_cast<double>(covered) /
                          static_cast<double>(grid.cell_addresses())));
    };
    for (std::size_t i = starts[part]; i < starts[part + 1]; ++i) {
      const std::uint64_t first =
          std::max<std::uint64_t>(ranges[i].first, view_first);
      const std::uint64_t last =
          std::min<std::uint64_t>(ranges[i].last, view_last);
      for (std::uint64_t at = first; at <= last;) {
        const std::uint64_t here = cell_of(at);
        const std::uint64_t cell_last =
            view_first + (here + 1) * grid.cell_addresses() - 1;
        const std::uint64_t stop = std::min(last, cell_last);
        // Ranges in the same cell add up until the next cell begins: two of 64 addresses in a cell
        // of 256 give a share of 0.5.
        if (here != cell) {
          paint();
          cell = here;
          covered = 0;
        }
        covered += stop - at + 1;
        at = stop + 1;
      }
    }
    paint();
  });
}

Legend LegendOf(std::span<const MapPlace> places) {
  Legend legend;
  // The places by their addresses, the most first.
  std::vector<std::uint32_t> by_size(places.size());
  std::iota(by_size.begin(), by_size.end(), 0u);
  // Stable, so places with equally many addresses keep the order of their numbers and the colours
  // do not vary between runs.
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](std::uint32_t a, std::uint32_t b) {
                     return places[a].addresses > places[b].addresses;
                   });
  legend.rank.resize(places.size());
  // The inverse of by_size: addresses 5, 9, 7 give by_size 1, 2, 0 and ranks 2, 0, 1.
  for (std::size_t i = 0; i < by_size.size(); ++i) legend.rank[by_size[i]] = i;
  for (std::size_t i = 0; i < by_size.size(); ++i) {
    // The order is descending, so the places after this one are empty too; they have a rank but no
    // row.
    if (places[by_size[i]].addresses == 0) break;
    if (i < kLegendPlaces) {
      legend.shown.push_back(by_size[i]);
    } else {
      legend.others = true;
    }
  }
  return legend;
}

Image PlaceCells(const MapGrid& grid, std::span<const std::uint32_t> most,
                 const Legend& legend, int height) {
  Image image(grid.view().size, std::max(height, grid.view().size));
  // White shows only below the square, since the cells cover all of it.
  std::fill(image.rgb.begin(), image.rgb.end(), std::uint8_t{255});
  FillCells(image, grid, [&](std::uint64_t cell) {
    const std::uint32_t place = most[cell];
    // kNoPlace must be caught before the lookup, as it is no index into `rank`. The other numbers
    // in `most` must count the same places that LegendOf was given.
    return place == kNoPlace ? kNoRecordColour
                             : PlaceColour(legend.rank[place]);
  });
  return image;
}

Image PlaceMap(const MapGrid& grid, std::span<const std::uint32_t> most,
               std::span<const MapPlace> places) {
  const Legend legend = LegendOf(places);
  const std::size_t shown = legend.shown.size();
  const int size = grid.view().size;
  // One row for each place shown, and one more when some did not fit. Three rows at size 1024 make
  // the image 1024 + 60 + 8 = 1092 pixels high; with no rows it stays square.
  const int legend_rows = static_cast<int>(shown) + (legend.others ? 1 : 0);
  Image image =
      PlaceCells(grid, most, legend,
                 size + legend_rows * kLegendRow + (legend_rows > 0 ? 8 : 0));
  for (int row = 0; row < legend_rows; ++row) {
    const bool other_row = row == static_cast<int>(shown);
    // `shown` is filled in order of rank, so the row number is also the rank.
    const Colour colour = other_row ? kOtherPlacesColour : PlaceColour(row);
    const int top = size + 8 + row * kLegendRow;
    // A square of 14 by 14 pixels, with 3 free above and below it in the row.
    image.Fill(8, top + 3, 14, kLegendRow - 6, colour);
    DrawText(image, 30, top + kLegendRow - 5,
             other_row
                 ? std::string("прочие")
                 : places[legend.shown[static_cast<std::size_t>(row)]].name,
             kLegendText, Colour{0, 0, 0});
  }
  return image;
}

}  // namespace kavrel

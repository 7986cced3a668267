// The pictures of the address map: a pick's share of each cell on the
// database's addresses, or each cell in the colour of the place that holds
// most of it, with a legend of the largest places.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "range_index/base/huge_page_allocator.h"
#include "range_pictures/address_map.h"

namespace kavrel {

struct Colour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// Pixels, three bytes (red, green, blue) each, row by row from the top.
struct Image {
  int width = 0;
  int height = 0;
  UnfilledLargeVector<std::uint8_t> rgb;

  // Pixels left unwritten, for the map's drawing to fill: a large image
  // costs no pass of its own.
  Image(int w, int h) : width(w), height(h), rgb(std::size_t(w) * h * 3) {}

  // Paints the `w` by `h` pixels from column `x` and row `y`, which lie in
  // the image, in `colour`.
  void Fill(int x, int y, int w, int h, Colour colour);
};

// The colours of the map: addresses of no record, those of the database
// that the pick lacks, and the ramp of the pick's share of a cell, from a
// few addresses (light) to all (full).
inline constexpr Colour kNoRecordColour{255, 255, 255};
inline constexpr Colour kDatabaseColour{200, 200, 200};
inline constexpr Colour kLightPickColour{255, 205, 160};
inline constexpr Colour kFullPickColour{190, 40, 0};
// The places beyond those of the legend.
inline constexpr Colour kOtherPlacesColour{110, 110, 110};

// The colour of a pick's share of a cell, above 0 and at most 1.
Colour PickColour(double share);

// The colour of the place of rank `rank` (0 the largest) in the legend.
Colour PlaceColour(std::size_t rank);
// The number of places that get colours of their own.
inline constexpr std::size_t kLegendPlaces = 12;

// The map of `grid`'s view: each cell in PickColour of the share of its
// addresses that `pick` (addresses per cell, CoveredAddresses) covers, else
// in kDatabaseColour when `database` covers any, else kNoRecordColour.
Image PickMap(const MapGrid& grid, std::span<const std::uint32_t> pick,
              std::span<const std::uint32_t> database);

// Paints over `image`, a map of `grid` (PickMap's), the cells that
// `merged` (ascending, none overlapping) covers, each in PickColour of its
// share; on all threads. The cells it does not touch stay as they are: a
// map of the database alone (PickMap of no pick) takes a pick so.
void PaintPickCells(Image& image, const MapGrid& grid,
                    std::span<const AddressRange> merged);

// A place for the map by places: its name (UTF-8) and its addresses in
// the view.
struct MapPlace {
  std::string name;
  std::uint64_t addresses = 0;
};

// The places that the legend names, the most addresses first (at most
// kLegendPlaces, none of no address), whether others hold addresses too,
// and each place's rank by its addresses (PlaceColour's).
struct Legend {
  std::vector<std::uint32_t> shown;
  bool others = false;
  std::vector<std::size_t> rank;
};
Legend LegendOf(std::span<const MapPlace> places);

// The cells of PlaceMap alone, in an image of `height` rows (at least the
// view's size; those below the map white).
Image PlaceCells(const MapGrid& grid, std::span<const std::uint32_t> most,
                 const Legend& legend, int height = 0);

// The map of `grid`'s view with each cell in the colour of the place that
// holds most of it (MostCovering; kNoRecordColour for none): the
// kLegendPlaces places of most addresses in `places` in PlaceColour of
// their rank, the others in kOtherPlacesColour; below it a legend strip of
// those colours and names, and "прочие" for the others. Throws Error when
// the legend's font cannot be read.
Image PlaceMap(const MapGrid& grid, std::span<const std::uint32_t> most,
               std::span<const MapPlace> places);

}  // namespace kavrel

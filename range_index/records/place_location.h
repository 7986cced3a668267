// Where a place lies, from fields 8 and 9 of its lines (the latitude and
// longitude in the databases seen): one location a place, as the lines
// give it, or their mean where they differ.
#pragma once

#include <cstdint>
#include <optional>

namespace kavrel {

// Decimal degrees: latitude north, longitude east.
struct Location {
  double latitude;
  double longitude;
  friend bool operator==(const Location&, const Location&) = default;
};

class PlaceLocation {
 public:
  // Adds the location of one line, given as fields 8 and 9 read as numbers:
  // taken when both are degrees within range (latitude -90 to 90, longitude
  // -180 to 180) and not both 0, which the databases seen write for none.
  void Add(double latitude, double longitude);
  // Adds the lines of another place's gathering.
  void Add(const PlaceLocation& other);

  // The location of the lines taken: theirs when they all give the same,
  // else their mean, to four decimals, the longitudes' taken across the
  // 180th meridian where they lie closer so; nullopt when none was taken.
  std::optional<Location> Mean() const;

 private:
  // Sums of the latitudes, and of the longitudes and their squares as
  // given (-180 to 180) and as from 0 to 360.
  double latitude_ = 0;
  double longitude_ = 0;
  double longitude_squares_ = 0;
  double eastward_ = 0;
  double eastward_squares_ = 0;
  std::uint32_t count_ = 0;
  bool all_same_ = true;
  Location first_{0, 0};
};

}  // namespace kavrel

/*
 * Gathers the coordinates of a place's lines as running sums, so that no line need be kept and two
 * gatherings merge by addition. Mean() then chooses between the two longitude sums.
 */
#include "range_index/records/place_location.h"

#include <cmath>

namespace kavrel {
namespace {

double ToFourDecimals(double degrees) {
  return std::round(degrees * 1e4) / 1e4;
}

}  // namespace

void PlaceLocation::Add(double latitude, double longitude) {
  // Written as negated comparisons so that NaN, which fails each of them, is refused too.
  if (!(std::fabs(latitude) <= 90) || !(std::fabs(longitude) <= 180) ||
      (latitude == 0 && longitude == 0)) {
    return;
  }
  const Location location{latitude, longitude};
  if (count_ == 0) first_ = location;
  all_same_ = all_same_ && location == first_;
  ++count_;
  const double eastward = longitude < 0 ? longitude + 360 : longitude;
  latitude_ += latitude;
  longitude_ += longitude;
  longitude_squares_ += longitude * longitude;
  eastward_ += eastward;
  eastward_squares_ += eastward * eastward;
}

void PlaceLocation::Add(const PlaceLocation& other) {
  if (other.count_ == 0) return;
  // An empty gathering's first_ is only a filler, and comparing with it would clear all_same_.
  if (count_ == 0) {
    *this = other;
    return;
  }
  all_same_ = all_same_ && other.all_same_ && other.first_ == first_;
  count_ += other.count_;
  latitude_ += other.latitude_;
  longitude_ += other.longitude_;
  longitude_squares_ += other.longitude_squares_;
  eastward_ += other.eastward_;
  eastward_squares_ += other.eastward_squares_;
}

std::optional<Location> PlaceLocation::Mean() const {
  if (count_ == 0) return std::nullopt;
  if (all_same_) return first_;
  const double n = count_;
  const double west_mean = longitude_ / n;
  const double east_mean = eastward_ / n;
  // The spread of either: the smaller tells which way they lie together.
  const double west_spread = longitude_squares_ / n - west_mean * west_mean;
  const double east_spread = eastward_squares_ / n - east_mean * east_mean;
  double longitude = west_mean;
  // For 179 and -179 the mean as given is 0 with spread 32041; eastward they are 179 and 181, mean
  // 180 with spread 1, so 180 is taken.
  if (east_spread < west_spread) {
    longitude = east_mean > 180 ? east_mean - 360 : east_mean;
  }
  return Location{ToFourDecimals(latitude_ / n), ToFourDecimals(longitude)};
}

}  // namespace kavrel

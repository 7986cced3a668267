// RecordSelection: several places at once, as filters usually combine
// them. The values given for one segment are alternatives (any of them),
// the segments given narrow each other (all of them), and the places
// excepted take their records out: "this district without its capital",
// "these three regions", "the town of this name in that region".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"

namespace kavrel {

// A place named by the value of one segment, as the file's bytes.
struct PlaceChoice {
  Segment segment;
  std::string_view value;
};

class RecordSelection {
 public:
  RecordSelection() = default;

  // The records taken and not excepted, in record order, each once; none
  // for a selection made by the default constructor.
  RangeList Taken() const {
    return records_ != nullptr ? RangeList(*records_, taken_) : RangeList();
  }
  // Every record of a place excepted, in record order.
  RangeList Excepted() const {
    return records_ != nullptr ? RangeList(*records_, excepted_) : RangeList();
  }

  // The IPv6 ranges of the places taken and not excepted, in the order of
  // their addresses (see Ipv6Records); of the places excepted, likewise.
  std::vector<Ipv6Range> Ipv6Taken() const;
  std::vector<Ipv6Range> Ipv6Excepted() const;
  // By place number, whether the place's IPv6 ranges are taken (and not
  // excepted); empty where the records have no IPv6 ranges.
  const std::vector<bool>& Ipv6PlacesTaken() const { return ipv6_taken_; }

  // The records selected from.
  const RecordList& records() const { return *records_; }

  // The same selection narrowed to the records whose `segment` is exactly
  // `value`.
  RecordSelection Narrowed(Segment segment, std::string_view value) const;
  // The same selection narrowed to the records whose country (field 4, kept
  // in the records: CountryField) is one of `countries`, letter case
  // ignored. Takes time that grows with the records taken.
  RecordSelection OfCountries(std::span<const std::string> countries) const;

 private:
  friend RecordSelection SelectRecords(const RecordList&,
                                       std::span<const PlaceChoice>,
                                       std::span<const PlaceChoice>);
  friend RecordSelection SelectAllRecords(const RecordList&,
                                          std::span<const PlaceChoice>);

  const RecordList* records_ = nullptr;
  std::vector<RecordRun> taken_;
  std::vector<RecordRun> excepted_;
  // By place number, the places taken and those excepted, for the IPv6
  // ranges; empty where the records have none.
  std::vector<bool> ipv6_taken_;
  std::vector<bool> ipv6_excepted_;
};

// The value of `segment`'s list (the file's bytes, living with `records`)
// whose text, decoded, is `utf8`, as the lists show it; or nullopt.
std::optional<std::string_view> ValueNamed(const RecordList& records,
                                           Segment segment,
                                           std::string_view utf8);

// Whether two countries' codes (field 4) are the same but for the letter
// case of A to Z.
bool SameCountry(std::string_view a, std::string_view b);

// By place number of `records`, whether the place's country (field 4, kept
// in the records) is one of `countries`, letter case ignored.
std::vector<bool> PlacesOfCountries(const RecordList& records,
                                    std::span<const std::string> countries);

// Every record of `records`, less those of `excepted`.
RecordSelection SelectAllRecords(const RecordList& records,
                                 std::span<const PlaceChoice> excepted);

// The records of `records` that match `taken` (for each segment that
// `taken` names, the record's value is one of those given for it) and no
// choice of `excepted`. With no choice taken, nothing is. The selection
// reads `records`, which must outlive it. Takes time that grows with the
// runs of the places named, not with the number of records.
RecordSelection SelectRecords(const RecordList& records,
                              std::span<const PlaceChoice> taken,
                              std::span<const PlaceChoice> excepted);

}  // namespace kavrel

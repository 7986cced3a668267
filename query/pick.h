// The places picked on the command line, named as the window's lists show
// them, and combined as filters are: any number of --district, --region and
// --city, and of --except-district, --except-region and --except-city; and
// any number of --country, the country codes of field 4 (those of GeoIP
// files, "DE"), which narrow the others as --district does.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <string>
#include <vector>

#include "range_index/place_scan/picked_lines.h"
#include "range_index/records/record_list.h"
#include "range_index/records/record_selection.h"

namespace kavrel::query {

class Pick {
 public:
  // Adds the seven options to `command`: each as often as wanted, and one
  // of --district, --region, --city and --country at least when
  // `place_required`.
  void AddOptionsTo(CLI::App& command, bool place_required = true);
  // Adds --allow-missing to `command`: a place that the database lacks
  // then picks nothing, as one that another version has does in Select.
  void AddAllowMissingTo(CLI::App& command);

  // The records picked (see SelectRecords), which read `records`; with no
  // place taken, every record less those excepted. Throws Error "No
  // district "VALUE" in the database" (or region, or city) for a value
  // that its list lacks, adding ' Did you mean "ENTRY"?' when the list
  // holds it in another letter case, with ё for е, or with other blanks.
  // With `other`, a value that `other`'s list has is no error: it picks
  // nothing in `records`; with --allow-missing, no value is. With
  // --country, `records` must keep their countries (CountryFieldFor); a
  // country that no record has is the error "No country "CC" in the
  // database", as a place is.
  RecordSelection Select(const RecordList& records,
                         const RecordList* other = nullptr) const;

  // The places taken and excepted, and the countries, as given.
  PlacePick Places() const { return {taken_, excepted_, countries_}; }

  // Whether any place is taken; whether any is excepted.
  bool TakesAny() const;
  bool HasExceptions() const;
  // How the records must be read for Select: with their countries kept
  // where --country is given, else as `otherwise` says.
  CountryField CountryFieldFor(
      CountryField otherwise = CountryField::kDropped) const;

 private:
  // By segment (district, region, city): the values taken and excepted,
  // UTF-8, as `lists` prints them.
  std::array<std::vector<std::string>, 3> taken_;
  std::array<std::vector<std::string>, 3> excepted_;
  std::vector<std::string> countries_;
  bool allow_missing_ = false;
};

}  // namespace kavrel::query

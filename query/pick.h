// The places picked on the command line, named as the window's lists show
// them, and combined as filters are: any number of --district, --region and
// --city, and of --except-district, --except-region and --except-city.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <string>
#include <vector>

#include "range_index/record_list.h"
#include "range_index/record_selection.h"

namespace kavrel::query {

class Pick {
 public:
  // Adds the six options to `command`: one of --district, --region and
  // --city at least, each as often as wanted, and the exceptions.
  void AddOptionsTo(CLI::App& command);

  // The records picked (see SelectRecords), which read `records`. Throws
  // Error "No district "VALUE" in the database" (or region, or city) for a
  // value that its list lacks, adding ' Did you mean "ENTRY"?' when the
  // list holds it in another letter case, with ё for е, or with other
  // blanks.
  RecordSelection Select(const RecordList& records) const;

  // Whether any place is excepted.
  bool HasExceptions() const;

 private:
  // By segment (district, region, city): the values taken and excepted,
  // UTF-8, as `lists` prints them.
  std::array<std::vector<std::string>, 3> taken_;
  std::array<std::vector<std::string>, 3> excepted_;
};

}  // namespace kavrel::query

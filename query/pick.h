// A pick of one of the database's lists' entries, named on the command
// line as the window's list shows it.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "range_index/range_selection.h"
#include "range_index/record_list.h"

namespace kavrel::query {

// A pick named on the command line: one of --district, --region and --city
// with the value of a list entry, as `lists` prints it (UTF-8).
class Pick {
 public:
  // Adds the three options to `command`, exactly one of them required.
  void AddOptionsTo(CLI::App& command);

  // The ranges of the entry picked. Throws Error "No district "VALUE" in
  // the database" (or region, or city) when no list has that entry.
  RangeList Select(const RecordList& records) const;

 private:
  std::string district_;
  std::string region_;
  std::string city_;
  CLI::Option* district_option_ = nullptr;
  CLI::Option* region_option_ = nullptr;
};

}  // namespace kavrel::query

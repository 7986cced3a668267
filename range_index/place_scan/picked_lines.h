// Reading the lines of a few places straight from the tab-separated
// database, for a command that answers for those places alone: one pass
// over the file's bytes on all processors, which finds the fields that
// hold the places' names and reads only those lines' ranges, with none of
// the record list that a window needs (every place interned, every record
// sorted, the lists' collation keys).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/ip_address.h"
#include "range_index/addresses/ipv6_address.h"
#include "range_index/base/in_parallel.h"

namespace kavrel {

// The places of a pick as its user names them, in UTF-8 as the lists show
// them, by segment (district, region, city): the values of one segment are
// alternatives, the segments narrow each other, a place excepted takes its
// lines out; the countries (field 4, letter case ignored) narrow the rest.
struct PlacePick {
  std::array<std::vector<std::string>, 3> taken;
  std::array<std::vector<std::string>, 3> excepted;
  std::vector<std::string> countries;
};

// The addresses of a pick's lines: unions, each ascending, none of its
// ranges overlapping or touching another; those of IPv4 lines empty where
// only IPv6 ones were asked for.
struct PickedLines {
  // Of the lines taken and not excepted, and the number of IPv6 ones.
  std::vector<AddressRange> ipv4_taken;
  std::vector<Ipv6Range> ipv6_taken;
  std::size_t ipv6_lines_taken = 0;
  // Of the lines of the places excepted.
  std::vector<AddressRange> ipv4_excepted;
  std::vector<Ipv6Range> ipv6_excepted;
  // Whether any line of the file has an IPv6 range.
  bool file_has_ipv6 = false;
};

// The addresses of the lines of `pick` in the tab-separated database at
// `path`, which must take a district, a region or a city: those of the
// records and IPv6 lines that LoadRecordList and SelectRecords (narrowed by
// OfCountries) pick, read on up to `parts` threads; with
// `families` kIpv6, the IPv4 lines are passed over unread. Nullopt
// wherever the answer might not be theirs, which the caller then gives by
// loading the file: a file that cannot be read, a zero byte, a line longer
// than 256 KiB, more lines than LineParser takes for the file's size, a
// value or a country that no line holds in the file's code page, a line
// of the pick whose range is not a well-formed range of either family (of
// IPv6 with kIpv6).
// Throws only std::bad_alloc.
std::optional<PickedLines> ReadPickedLines(
    const std::filesystem::path& path, const PlacePick& pick,
    AddressFamilies families = AddressFamilies::kBoth,
    unsigned parts = ParallelWidth());

}  // namespace kavrel

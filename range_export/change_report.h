// Writers of what changed between two databases (see place_changes.h): a
// report for people and for scripts, and the commands that bring a
// firewall set written from the old database up to the new one.
#pragma once

#include <ostream>
#include <span>
#include <vector>

#include "range_export/range_writer.h"
#include "range_index/coverage/place_changes.h"

namespace kavrel {

enum class ChangeFormat {
  kText,  // a paragraph a place ("Town, Area, Zone", with what it is: a new
          // place, gone, moved from ..., renamed from ...), its blocks gained
          // and lost, and a summary
  kJson,  // one JSON object a line, a place each: place, district and
          // region where the place lies in them, status (new, gone, moved,
          // renamed, changed), moved_from, renamed_from, gained, lost and
          // their addresses; with IPv6, ipv6_gained, ipv6_lost, their
          // addresses and /64 networks (ipv6_gained_networks_64, ...) as
          // decimal strings
};

// The language of a text report: English for the command line, Russian for
// the window.
enum class ReportLanguage { kEnglish, kRussian };

// Writes `changes` in `format` to `out`. The text, in `language`, ends with
// a summary line: how many places changed, and how many addresses they
// gained and lost; an empty name stands as "(empty)" ("(без названия)").
// A place's IPv6 blocks gained and lost follow its IPv4 ones, counted in
// /64 networks. `with_ipv6` (for databases with IPv6 ranges) adds the IPv6
// members to every JSON object and the /64 networks gained and lost to the
// summary; without it an IPv4 report is written as it always was.
void WriteChangeReport(std::span<const PlaceChange> changes,
                       ChangeFormat format, std::ostream& out,
                       ReportLanguage language = ReportLanguage::kEnglish,
                       bool with_ipv6 = false);

// How WriteSetChanges brings the set up to date.
enum class SetUpdate {
  kDelta,        // only what changed: deleted and added elements
  kReplacement,  // the whole set, as `ranges` writes it, the cheaper here
};

// Writes the commands that turn the set that `ranges --format nft` (or
// ipset) writes for the union `old_merged` into the one it writes for
// `new_merged`, both as MergeRanges makes them, in the form that the tool
// applies sooner: a delta (for nft, "delete element" of the old set's
// elements that the new one lacks, then "add element" of the new ones; for
// ipset, "del" and "add" lines for `ipset restore`), or the whole new set
// as `ranges` writes it, which loads over the old one. nft deletes interval
// elements slowly, each at a tenth of the cost of reloading the set: a
// delta with more than a few deletions is written as the whole set. ipset
// takes a delta unless it has more entries than the new set. Returns which
// of the two was written. `format` is kNft or kIpset. Throws Error for a
// set name that CheckSetName refuses, before anything is written.
SetUpdate WriteSetChanges(std::span<const AddressRange> old_merged,
                          std::span<const AddressRange> new_merged,
                          RangeFormat format, const RangeWriterOptions& options,
                          std::ostream& out);

// The same for the IPv6 set of the same name (NAME_v6, see Ipv6Part) and
// the IPv6 unions `old_merged` and `new_merged`, as MergeIpv6Ranges makes
// them; the whole set is written as `ranges` writes an IPv6 set alone.
// Throws Error for a set name without room for "_v6", before anything is
// written.
SetUpdate WriteIpv6SetChanges(std::span<const Ipv6Range> old_merged,
                              std::span<const Ipv6Range> new_merged,
                              RangeFormat format,
                              const RangeWriterOptions& options,
                              std::ostream& out);

}  // namespace kavrel

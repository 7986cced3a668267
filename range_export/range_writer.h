// Writers of a pick's ranges in the formats that firewalls, web servers and
// scripts read. The window's "copy as" and "save" and kavrel-query's
// `ranges` use the same writers, so that they can never disagree.
//
// Every text written is UTF-8, whatever the database's code page, and every
// line ends with a line end.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "range_index/coverage/range_union.h"
#include "range_index/records/range_selection.h"

namespace kavrel {

enum class RangeFormat {
  kRanges,  // the lines that Memo2 shows: each range text as the file has it
  kMerged,  // a.b.c.d-e.f.g.h: the union, one merged range a line
  kCidr,    // a.b.c.d/n: the fewest blocks of the union, one a line
  kNft,     // an nftables set with flags interval, holding the merged ranges
  kIpset,   // `ipset restore` input: each block added to a new set, which
            // is swapped with the live one (see ipset_restore.h)
  kNginx,   // a whole nginx geo block, geo $kavrel_NAME { default 0;
            // a.b.c.d/n VALUE; ... }, that nginx loads at http level
  kNginxLines,  // the bare lines of such a block: a.b.c.d/n VALUE;
  kCsv,         // start,end,range,district,region,city; RFC 4180
  kJson,        // an array of objects with the keys of the CSV's columns
  kMikrotik,    // a RouterOS script: /ip firewall address-list, add lines
  kCisco,       // ip prefix-list NAME seq N permit a.b.c.d/n le 32, N from 5
                // by 5
  kCiscoObjectGroup,  // object-group network NAME, network-object lines
};

// The formats by their names, as options and menus name them.
inline constexpr std::array<std::pair<std::string_view, RangeFormat>, 12>
    kRangeFormats = {{{"ranges", RangeFormat::kRanges},
                      {"merged", RangeFormat::kMerged},
                      {"cidr", RangeFormat::kCidr},
                      {"nft", RangeFormat::kNft},
                      {"ipset", RangeFormat::kIpset},
                      {"nginx", RangeFormat::kNginx},
                      {"nginx-lines", RangeFormat::kNginxLines},
                      {"csv", RangeFormat::kCsv},
                      {"json", RangeFormat::kJson},
                      {"mikrotik", RangeFormat::kMikrotik},
                      {"cisco", RangeFormat::kCisco},
                      {"cisco-object-group", RangeFormat::kCiscoObjectGroup}}};

// The format called `name`, or nullopt.
std::optional<RangeFormat> RangeFormatNamed(std::string_view name);

// Whether `format` writes the union of the ranges, which leaves out the
// ranges that are no range (see address_range.h). The others write every
// range of the pick.
bool WritesTheUnion(RangeFormat format);

// Whether `format` names what it writes with RangeWriterOptions::set_name.
bool UsesTheSetName(RangeFormat format);

struct RangeWriterOptions {
  // The name of the nftables or ipset set (and of the nftables table), of
  // the MikroTik address list, of the Cisco prefix list or object group,
  // and of the nginx variable: $kavrel_NAME, or $NAME where NAME begins
  // with "kavrel", "." and "-" written "_".
  std::string set_name = "kavrel";
  // The value of each line of an nginx geo block (the block's default is
  // 0).
  std::string nginx_value = "1";
};

// Throws Error unless `name` is a set name that nftables and ipset take:
// a letter or "_" first, then letters, digits, "_", "." or "-", at most 31
// characters. (nftables also refuses its own keywords, such as "counter",
// which this check does not know.)
void CheckSetName(std::string_view name);

// Throws Error unless `value` can stand unquoted as the value of an nginx
// geo line: printable, without blanks, quotes, ";", "{", "}", "#", "$" or
// "\".
void CheckNginxValue(std::string_view value);

// Throws Error unless `options` suit `format`: the set name where it names
// what is written (CheckSetName), the nginx value for the nginx formats
// (CheckNginxValue).
void CheckWriterOptions(RangeFormat format, const RangeWriterOptions& options);

// What a writer left out: the ranges that are no range, when the format
// writes the union, and the record position of the first of them; and the
// IPv6 ranges, in the formats written for IPv4 only (kCsv, kJson,
// kCiscoObjectGroup).
struct LeftOut {
  std::uint64_t ranges = 0;
  std::optional<std::uint32_t> first;
  std::uint64_t ipv6_ranges = 0;
};

// Whether `format` writes IPv6 ranges.
bool WritesIpv6(RangeFormat format);

// The name of the IPv6 set of the set `name` (nft, ipset): `name` with
// "_v6" after it. Throws Error where that is longer than a set name may
// be (`name` of more than 28 characters).
std::string Ipv6SetName(std::string_view name);

// The IPv6 ranges of a pick, which the writers write after its IPv4 ones:
// as they are (kRanges), or their union (each format in its IPv6 form:
// nft's ipv6_addr set NAME_v6 in the same table, ipset's hash:net set
// NAME_v6 of family inet6, RouterOS's /ipv6 firewall address-list, IOS's
// ipv6 prefix-list, the prefixes of nginx's geo). Where a pick has none,
// every output is the IPv4 one alone, unless `always`: the database holds
// IPv6 ranges, so that a set of last month's IPv6 ranges is emptied when
// the place has none any more. Without `with_ipv4` (a choice of IPv6
// alone), the IPv4 part is left out, and the IPv6 part written even when
// empty.
struct Ipv6Part {
  std::span<const Ipv6Range> ranges;  // ascending by first address
  bool with_ipv4 = true;
  bool always = false;
  // False: the IPv6 part left out, whatever `ranges` holds (a choice of
  // IPv4 alone).
  bool with_ipv6 = true;
};

// Writes `range_union` in `format`, one of those that WritesTheUnion, to
// `out`, and returns what the union left out. Throws Error as WriteRanges.
LeftOut WriteRangeUnion(const RangeUnion& range_union, RangeFormat format,
                        const RangeWriterOptions& options, std::ostream& out,
                        const Ipv6Part& ipv6 = {});

// A row of the tables (kCsv, kJson): a range as a text shows it, what it
// reads as (nullopt when it is no range), and its place; UTF-8.
struct TableRow {
  std::optional<AddressRange> range;
  std::string_view range_text;
  std::string_view district;
  std::string_view region;
  std::string_view city;
};

// Rows visited in order: a function that calls its argument with each.
using TableRows =
    std::function<void(const std::function<void(const TableRow&)>&)>;

// Writes in `format` the ranges of `lines` (each row's range_text a line of
// a text such as the window's edited ranges; `range` is read from it), as
// WriteRanges writes a pick's: kRanges the texts, the tables a row each,
// the union formats the union of the ranges, less the lines that are no
// range. Returns what it left out, `first` the number of the first such
// line (from 0). Throws Error as WriteRanges.
//
// A line that reads as an IPv6 range (ReadIpv6Range) is one: kRanges
// writes it as it is, the union formats take it into the IPv6 part of the
// union, the tables leave it out (LeftOut::ipv6_ranges). `families` says
// which families are written, as an Ipv6Part whose ranges are the lines'
// (its own are not read).
LeftOut WriteRangeLines(const TableRows& lines, RangeFormat format,
                        const RangeWriterOptions& options, std::ostream& out,
                        const Ipv6Part& families = {});

// Writes the ranges of `pick` in `format` to `out`, and returns what it left
// out. Throws Error when `options` holds a set name or a value that
// CheckSetName or CheckNginxValue refuses (before anything is written).
LeftOut WriteRanges(const RangeList& pick, RangeFormat format,
                    const RangeWriterOptions& options, std::ostream& out,
                    const Ipv6Part& ipv6 = {});

}  // namespace kavrel

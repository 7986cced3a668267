/*
 * Turns a pick's ranges, or lines of text, into a chosen output format and reports what that
 * format left out. WriteRanges and WriteRangeLines check the options, then branch three ways:
 * range texts, table rows or a merged union. The union branch of both ends in WriteRangeUnion,
 * which applies the choice of families and passes the result to the set or list writer. These
 * checks come before the first write, so a refused name or value leaves the stream untouched.
 */
#include "range_export/range_writer.h"

#include <algorithm>
#include <string>

#include "range_export/format_families.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/base/error.h"
#include "range_index/base/vector_state.h"

namespace kavrel {
namespace {

constexpr std::size_t kMaxSetNameLength = 31;  // ipset's limit

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The union in a list or set format.
void WriteUnion(const FamilyUnion& merged, RangeFormat format,
                const RangeWriterOptions& options, Output& output) {
  // kNginx uses the set name too, but takes the list path; the other formats that use it are
  // written as sets.
  if (UsesTheSetName(format) && format != RangeFormat::kNginx) {
    WriteFirewallSet(merged, format, options, output);
  } else {
    WriteUnionList(merged, format, options, output);
  }
}

}  // namespace

// Scans the table for an exact, case-sensitive match: "cidr" is found, "CIDR" gives nullopt.
std::optional<RangeFormat> RangeFormatNamed(std::string_view name) {
  for (const auto& [format_name, format] : kRangeFormats) {
    if (format_name == name) return format;
  }
  return std::nullopt;
}

bool UsesTheSetName(RangeFormat format) {
  return format == RangeFormat::kNft || format == RangeFormat::kIpset ||
         format == RangeFormat::kMikrotik || format == RangeFormat::kCisco ||
         format == RangeFormat::kCiscoObjectGroup ||
         format == RangeFormat::kNginx;
}

bool WritesIpv6(RangeFormat format) {
  return format != RangeFormat::kCsv && format != RangeFormat::kJson &&
         format != RangeFormat::kCiscoObjectGroup;
}

std::string Ipv6SetName(std::string_view name) {
  // The suffix takes 3 of the 31 characters: a name of 28 gives 31 and passes, one of 29 gives 32
  // and throws.
  std::string ipv6 = std::string(name) + "_v6";
  if (ipv6.size() > kMaxSetNameLength) {
    RaiseError("The set name \"" + std::string(name) +
               "\" leaves no room for its IPv6 set's, \"" + ipv6 +
               "\": a name of IPv6 ranges may be at most " +
               std::to_string(kMaxSetNameLength - 3) + " long");
  }
  return ipv6;
}

// The three formats refused here have their own cases in the switches of WriteRanges and
// WriteRangeLines; the default branches serve the rest, so the lists must agree.
bool WritesTheUnion(RangeFormat format) {
  return format != RangeFormat::kRanges && format != RangeFormat::kCsv &&
         format != RangeFormat::kJson;
}

void CheckSetName(std::string_view name) {
  // The empty test comes first, so that name[0] is not read from an empty name. Digits, "." and
  // "-" may follow but not begin.
  const bool valid = !name.empty() && name.size() <= kMaxSetNameLength &&
                     (IsAsciiLetter(name[0]) || name[0] == '_') &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' ||
                              c == '.' || c == '-';
                     });
  if (!valid) {
    RaiseError("Invalid set name \"" + std::string(name) +
               "\": it must begin with a letter or \"_\", hold only letters, "
               "digits, \"_\", \".\" and \"-\", and be at most 31 long");
  }
}

void CheckNginxValue(std::string_view value) {
  const bool valid =
      !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        // As unsigned, the bytes of non-ASCII UTF-8 text are above 0x7F and pass; as signed chars
        // they would be negative and fail the test against a space, which also refuses tabs and
        // line ends.
        const auto byte = static_cast<unsigned char>(c);
        return byte > ' ' && byte != 0x7F &&
               std::string_view("\"';{}#$\\").find(c) == std::string_view::npos;
      });
  if (!valid) {
    RaiseError("Invalid nginx value \"" + std::string(value) +
               "\": it must not be empty, nor hold blanks, quotes, \";\", "
               "\"{\", \"}\", \"#\", \"$\" or \"\\\"");
  }
}

void CheckWriterOptions(RangeFormat format, const RangeWriterOptions& options) {
  if (UsesTheSetName(format)) CheckSetName(options.set_name);
  if (format == RangeFormat::kNginx || format == RangeFormat::kNginxLines) {
    CheckNginxValue(options.nginx_value);
  }
}

LeftOut WriteRangeUnion(const RangeUnion& range_union, RangeFormat format,
                        const RangeWriterOptions& options, std::ostream& out,
                        const Ipv6Part& ipv6) {
  CheckWriterOptions(format, options);
  if (!ipv6.with_ipv6) {
    // A choice of IPv4 alone calls again with no IPv6 ranges and with_ipv6 true, so it recurses
    // just once. The dropped ranges are not counted as left out.
    return WriteRangeUnion(range_union, format, options, out,
                           {{}, ipv6.with_ipv4, false, true});
  }
  const bool takes_ipv6 = WritesIpv6(format);
  // The IPv6 set's name is checked before anything is written.
  if (takes_ipv6 && (!ipv6.ranges.empty() || !ipv6.with_ipv4 || ipv6.always) &&
      (format == RangeFormat::kNft || format == RangeFormat::kIpset)) {
    // Called for its throw; the name is not kept. A 30-character set name thus passes for an
    // output without an IPv6 part and throws when one is due.
    Ipv6SetName(options.set_name);
  }
  Output output(out);
  WriteUnion({ipv6.with_ipv4 ? std::span<const AddressRange>(range_union.merged)
                             : std::span<const AddressRange>(),
              takes_ipv6 ? ipv6.ranges : std::span<const Ipv6Range>(),
              ipv6.with_ipv4, takes_ipv6 && ipv6.always},
             format, options, output);
  output.Flush();
  LeftOut left_out;
  if (ipv6.with_ipv4) {
    left_out = {range_union.skipped, range_union.first_skipped, 0};
  }
  if (!takes_ipv6) left_out.ipv6_ranges = ipv6.ranges.size();
  return left_out;
}

LeftOut WriteRangeLines(const TableRows& lines, RangeFormat format,
                        const RangeWriterOptions& options, std::ostream& out,
                        const Ipv6Part& families) {
  CheckWriterOptions(format, options);
  LeftOut left_out;
  std::uint32_t line = 0;
  // The rows, each range read from its text; those of IPv6 ranges apart.
  std::vector<Ipv6Range> ipv6;
  const TableRows read =
      [&](const std::function<void(const TableRow&)>& visit) {
        // Reset at each visit, so that a second pass over the rows neither doubles the IPv6 ranges
        // nor shifts the line numbers.
        line = 0;
        ipv6.clear();
        lines([&](const TableRow& row) {
          if (const auto range = ReadIpv6Range(row.range_text)) {
            ipv6.push_back(*range);
          } else {
            TableRow read_row = row;
            read_row.range = ReadAddressRange(row.range_text, CodePage::kUtf8);
            visit(read_row);
          }
          // Counted after visit, and for IPv6 lines too, so that during visit it is the row's own
          // number from 0.
          ++line;
        });
      };
  switch (format) {
    case RangeFormat::kRanges: {
      Output output(out);
      lines([&](const TableRow& row) {
        // A text that reads as no IPv6 range, even one that is no range at all, goes by the IPv4
        // choice.
        const bool is_ipv6 = ReadIpv6Range(row.range_text).has_value();
        if (is_ipv6 ? families.with_ipv6 : families.with_ipv4) {
          output.Line(row.range_text);
        }
      });
      output.Flush();
      break;
    }
    case RangeFormat::kCsv:
    case RangeFormat::kJson: {
      Output output(out);
      if (families.with_ipv4) WriteTableRows(read, format, output);
      output.Flush();
      left_out.ipv6_ranges = ipv6.size();
      break;
    }
    default: {
      std::vector<AddressRange> ranges;
      read([&](const TableRow& row) {
        if (row.range) {
          ranges.push_back(*row.range);
        } else if (left_out.ranges++ == 0) {
          left_out.first = line;
        }
      });
      RangeUnion range_union;
      range_union.merged = MergeAddressRanges(std::move(ranges));
      // The pass above has filled ipv6 as a side effect; merging before it would find the vector
      // empty.
      const std::vector<Ipv6Range> merged = MergeIpv6Ranges(std::move(ipv6));
      const LeftOut written = WriteRangeUnion(
          range_union, format, options, out,
          {merged, families.with_ipv4, families.always, families.with_ipv6});
      left_out.ipv6_ranges = written.ipv6_ranges;
      if (!families.with_ipv4) left_out = {0, std::nullopt, 0};
      break;
    }
  }
  return left_out;
}

LeftOut WriteRanges(const RangeList& pick, RangeFormat format,
                    const RangeWriterOptions& options, std::ostream& out,
                    const Ipv6Part& ipv6_given) {
  // A choice of IPv4 alone becomes an empty IPv6 part here, so the branches below need not test
  // with_ipv6.
  const Ipv6Part ipv6 = ipv6_given.with_ipv6
                            ? ipv6_given
                            : Ipv6Part{{}, ipv6_given.with_ipv4, false, true};
  ClearUpperVectorState();
  CheckWriterOptions(format, options);
  LeftOut left_out;
  switch (format) {
    case RangeFormat::kRanges: {
      Output output(out);
      if (ipv6.with_ipv4) WriteRangeTexts(pick, output);
      // These ranges go in as given, while the union formats merge them first.
      WriteIpv6MergedLines(ipv6.ranges, "", "", RangeEnds::kAlways, output);
      output.Flush();
      break;
    }
    case RangeFormat::kCsv:
    case RangeFormat::kJson: {
      Output output(out);
      if (ipv6.with_ipv4) WriteTable(pick, format, output);
      output.Flush();
      left_out.ipv6_ranges = ipv6.ranges.size();
      break;
    }
    default: {
      const std::vector<Ipv6Range> merged = MergeIpv6Ranges(
          std::vector<Ipv6Range>(ipv6.ranges.begin(), ipv6.ranges.end()));
      left_out = WriteRangeUnion(MergeRanges(pick), format, options, out,
                                 {merged, ipv6.with_ipv4, ipv6.always});
      // The ranges left out are counted as taken, not as merged.
      if (!WritesIpv6(format)) left_out.ipv6_ranges = ipv6.ranges.size();
      break;
    }
  }
  return left_out;
}

}  // namespace kavrel

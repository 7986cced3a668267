/*
 * Checks the options, then sends ranges to the writer their format calls for. Three entry points
 * take a finished union, lines of text or a pick, and each checks its options before it makes the
 * Output and flushes that Output last. The formats fall into three routes: texts as they stand,
 * table rows, and the union, which goes on to either the firewall set writer or the list writer.
 * What the union route could not read as a range is counted and returned to the caller.
 */
#include "range_export/range_writer.h"

#include <algorithm>
#include <string>

#include "range_export/format_families.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/base/error.h"
#include "range_index/base/vector_state.h"

namespace kavrel {
namespace {

// The message in CheckSetName spells this number out, so the two must change together.
constexpr std::size_t kMaxSetNameLength = 31;  // ipset's limit

// Plain comparisons keep the answer independent of the locale, and the bytes of non-ASCII UTF-8
// letters fail them.
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The union in a list or set format.
void WriteUnion(std::span<const AddressRange> merged, RangeFormat format,
                const RangeWriterOptions& options, Output& output) {
  // kNginx uses the set name too, but its block is written by the list writer, along with kMerged,
  // kCidr and kNginxLines.
  if (UsesTheSetName(format) && format != RangeFormat::kNginx) {
    WriteFirewallSet(merged, format, options, output);
  } else {
    WriteUnionList(merged, format, options, output);
  }
}

}  // namespace

// The match is exact and case-sensitive: "csv" is found, "CSV" gives nullopt.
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

bool WritesTheUnion(RangeFormat format) {
  // A format added to the enum counts as a union format until it is named here, just as it falls
  // to the default case in the switches below.
  return format != RangeFormat::kRanges && format != RangeFormat::kCsv &&
         format != RangeFormat::kJson;
}

void CheckSetName(std::string_view name) {
  // The test for empty must come first, since name[0] is read after it.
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
        // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with
        // a blank. As unsigned they pass, so a UTF-8 value such as "é" (0xC3 0xA9) is taken.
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
  // kNginx gets both checks, kNginxLines only this one, as it writes no name.
  if (format == RangeFormat::kNginx || format == RangeFormat::kNginxLines) {
    CheckNginxValue(options.nginx_value);
  }
}

LeftOut WriteRangeUnion(const RangeUnion& range_union, RangeFormat format,
                        const RangeWriterOptions& options, std::ostream& out) {
  CheckWriterOptions(format, options);
  Output output(out);
  WriteUnion(range_union.merged, format, options, output);
  output.Flush();
  return {range_union.skipped, range_union.first_skipped};
}

LeftOut WriteRangeLines(const TableRows& lines, RangeFormat format,
                        const RangeWriterOptions& options, std::ostream& out) {
  CheckWriterOptions(format, options);
  Output output(out);
  LeftOut left_out;
  std::uint32_t line = 0;
  // The rows, each range read from its text.
  const TableRows read =
      [&](const std::function<void(const TableRow&)>& visit) {
        // Starting again from 0 keeps the numbers right however often the rows are walked.
        line = 0;
        lines([&](const TableRow& row) {
          TableRow read_row = row;
          read_row.range = ReadAddressRange(row.range_text, CodePage::kUtf8);
          visit(read_row);
          // Counted after the visit, so that during it `line` is the row's own number from 0.
          ++line;
        });
      };
  switch (format) {
    case RangeFormat::kRanges:
      // Walks `lines` rather than `read`: the texts need no parsing, and one that is no range is
      // still written.
      lines([&](const TableRow& row) { output.Line(row.range_text); });
      break;
    case RangeFormat::kCsv:
    case RangeFormat::kJson:
      WriteTableRows(read, format, output);
      break;
    default: {
      std::vector<AddressRange> ranges;
      read([&](const TableRow& row) {
        if (row.range) {
          ranges.push_back(*row.range);
        } else if (left_out.ranges++ == 0) {
          // The count is raised after the comparison, so this runs for the first unreadable row
          // alone. With rows 2 and 5 unreadable, `first` stays 2 and `ranges` ends at 2.
          left_out.first = line;
        }
      });
      WriteUnion(MergeAddressRanges(std::move(ranges)), format, options,
                 output);
      break;
    }
  }
  output.Flush();
  return left_out;
}

LeftOut WriteRanges(const RangeList& pick, RangeFormat format,
                    const RangeWriterOptions& options, std::ostream& out) {
  ClearUpperVectorState();
  CheckWriterOptions(format, options);
  Output output(out);
  LeftOut left_out;
  switch (format) {
    case RangeFormat::kRanges:
      WriteRangeTexts(pick, output);
      break;
    case RangeFormat::kCsv:
    case RangeFormat::kJson:
      WriteTable(pick, format, output);
      break;
    default: {
      const RangeUnion range_union = MergeRanges(pick);
      WriteUnion(range_union.merged, format, options, output);
      // Set on this route alone; the other formats return a count of 0 and no first position.
      left_out = {range_union.skipped, range_union.first_skipped};
      break;
    }
  }
  output.Flush();
  return left_out;
}

}  // namespace kavrel

#include "range_export/range_writer.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "range_export/block_line_writer.h"
#include "range_export/pieces_in_order.h"
#include "range_index/address_text.h"
#include "range_index/error.h"
#include "range_index/range_union.h"
#include "range_index/vector_state.h"

namespace kavrel {
namespace {

constexpr std::size_t kMaxSetNameLength = 31;  // ipset's limit
// ipset's default; a set of more blocks declares room for them.
constexpr std::size_t kDefaultMaxElements = 65536;
// Output is handed on in pieces of about this size.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// The lines of CIDR blocks are made in pieces of at most this size, two at
// a time. A merged range has at most 62 blocks.
constexpr std::size_t kPieceSize = std::size_t{4} << 20;
constexpr std::size_t kMostBlocksOfARange = 62;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Collects text and hands it to a stream in large pieces.
class Output {
 public:
  // Text still kept when the output ends is dropped: call Flush() at the
  // end. (A stream that throws on failure must not throw from here.)
  explicit Output(std::ostream& out) : out_(out) {}

  // The room for text after what is kept: `size` characters at least, or
  // more. Write there, then pass the end of what was written to Commit
  // before asking again.
  std::span<char> Room(std::size_t size) {
    if (static_cast<std::size_t>(buffer_.data() + buffer_.size() - end_) <
        size) {
      MakeRoom(size);
    }
    return {end_, buffer_.data() + buffer_.size()};
  }
  // Keeps what was written from Room up to `end`.
  void Commit(char* end) { end_ = end; }

  // Appends `text` and a line end.
  void Line(std::string_view text) {
    char* end =
        std::copy(text.begin(), text.end(), Room(text.size() + 1).data());
    *end++ = '\n';
    Commit(end);
  }

  void Flush() {
    if (end_ != buffer_.data()) {
      out_.write(buffer_.data(), end_ - buffer_.data());
    }
    end_ = buffer_.data();
  }
  // Hands on what is kept, then `text`.
  void WriteNow(std::string_view text) {
    Flush();
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

 private:
  // The buffer is made when text first comes: the CIDR lines of a large
  // union bypass it.
  void MakeRoom(std::size_t size) {
    Flush();
    if (buffer_.size() < size) {
      buffer_.resize(std::max(size, kFlushSize));
      end_ = buffer_.data();
    }
  }

  std::ostream& out_;
  std::vector<char> buffer_;
  char* end_ = nullptr;
};

// Writes a line for each CIDR block of `merged`: `before`, "a.b.c.d/n",
// `after`. The lines of a large union are made in pieces of a few thousand
// ranges, on two threads at once.
void WriteBlockLines(std::span<const AddressRange> merged,
                     std::string_view before, std::string_view after,
                     Output& output) {
  const std::size_t line_room = BlockLineWriter(before, after).line_room();
  const std::size_t ranges_a_piece =
      kPieceSize / (kMostBlocksOfARange * line_room);
  if (ranges_a_piece == 0) {
    // Lines so long that a range's lines would not fit in a piece.
    const BlockLineWriter lines(before, after);
    ForEachCidrBlock(merged, [&](const CidrBlock& block) {
      output.Commit(lines.Write(output.Room(line_room).data(), block));
    });
    return;
  }
  const std::size_t pieces =
      (merged.size() + ranges_a_piece - 1) / ranges_a_piece;
  output.Flush();
  HandPiecesInOrder(
      pieces,
      [&](std::size_t piece, std::string& text) {
        const std::span<const AddressRange> ranges = merged.subspan(
            piece * ranges_a_piece,
            std::min(ranges_a_piece, merged.size() - piece * ranges_a_piece));
        // A range of n addresses has at most 2 * bit_width(n) blocks.
        std::size_t most_blocks = 0;
        for (const AddressRange& range : ranges) {
          most_blocks +=
              2 * static_cast<std::size_t>(std::bit_width(range.size()));
        }
        if (text.size() < most_blocks * line_room) {
          text.resize(most_blocks * line_room);
        }
        const BlockLineWriter lines(before, after);
        // Written through a local pointer, which nothing else can alias.
        char* const begin = text.data();
        char* end = begin;
        ForEachCidrBlock(ranges, [&lines, &end](const CidrBlock& block) {
          end = lines.Write(end, block);
        });
        return static_cast<std::size_t>(end - begin);
      },
      [&output](std::string_view text) { output.WriteNow(text); }, pieces > 1);
}

// Whether a range of one address is written "a.b.c.d-a.b.c.d" or alone.
enum class RangeEnds { kAlways, kUnlessSingle };

// Writes a line for each range of `merged`: `before`, "a.b.c.d-e.f.g.h",
// `after`.
void WriteMergedLines(std::span<const AddressRange> merged,
                      std::string_view before, std::string_view after,
                      RangeEnds ends, Output& output) {
  const std::size_t line_room =
      before.size() + 2 * kWriteAddressRoom + 1 + after.size() + 1;
  for (const AddressRange& range : merged) {
    char* end = output.Room(line_room).data();
    end = std::copy(before.begin(), before.end(), end);
    end = WriteAddress(end, range.first);
    if (ends == RangeEnds::kAlways || range.first != range.last) {
      *end++ = '-';
      end = WriteAddress(end, range.last);
    }
    end = std::copy(after.begin(), after.end(), end);
    *end++ = '\n';
    output.Commit(end);
  }
}

// A CSV field, quoted as RFC 4180 wants when it holds a comma, a quote or a
// line end.
void AppendCsvField(std::string& text, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    text.append(field);
    return;
  }
  text.push_back('"');
  for (char c : field) {
    if (c == '"') text.push_back('"');
    text.push_back(c);
  }
  text.push_back('"');
}

LeftOut WriteUnion(const RangeUnion& range_union, RangeFormat format,
                   const RangeWriterOptions& options, Output& output) {
  const LeftOut left_out{range_union.skipped, range_union.first_skipped};
  const std::span<const AddressRange> merged = range_union.merged;
  const std::string& name = options.set_name;
  switch (format) {
    case RangeFormat::kMerged:
      WriteMergedLines(merged, "", "", RangeEnds::kAlways, output);
      return left_out;
    case RangeFormat::kCidr:
      WriteBlockLines(merged, "", "", output);
      return left_out;
    case RangeFormat::kNft:
      output.Line("table inet " + name + " {");
      output.Line("\tset " + name + " {");
      output.Line("\t\ttype ipv4_addr");
      output.Line("\t\tflags interval");
      // nft takes no empty list of elements. The set holds the merged
      // ranges themselves: several times fewer elements than their blocks,
      // which nft checks and loads that much faster.
      if (!merged.empty()) {
        output.Line("\t\telements = {");
        WriteMergedLines(merged, "\t\t\t", ",", RangeEnds::kUnlessSingle,
                         output);
        output.Line("\t\t}");
      }
      output.Line("\t}");
      output.Line("}");
      return left_out;
    case RangeFormat::kIpset: {
      // Created unless it exists, and emptied, so that the same restore
      // can run again and leaves just these blocks in the set.
      const bool whole_space = merged.size() == 1 && merged[0].first == 0 &&
                               merged[0].last == ~std::uint32_t{0};
      const std::uint64_t blocks = whole_space ? 2 : CountCidrBlocks(merged);
      output.Line(
          "create " + name + " hash:net family inet maxelem " +
          std::to_string(std::max<std::uint64_t>(blocks, kDefaultMaxElements)) +
          " -exist");
      output.Line("flush " + name);
      if (whole_space) {
        // hash:net stores no prefix of length 0.
        output.Line("add " + name + " 0.0.0.0/1");
        output.Line("add " + name + " 128.0.0.0/1");
      } else {
        WriteBlockLines(merged, "add " + name + " ", "", output);
      }
      return left_out;
    }
    case RangeFormat::kNginx:
      WriteBlockLines(merged, "", " " + options.nginx_value + ";", output);
      return left_out;
    case RangeFormat::kMikrotik:
      output.Line("/ip firewall address-list");
      WriteBlockLines(merged, "add list=" + name + " address=", "", output);
      return left_out;
    case RangeFormat::kCisco: {
      // Numbered as routers number entries by hand, with room between.
      std::uint64_t sequence = 0;
      ForEachCidrBlock(merged, [&](const CidrBlock& block) {
        sequence += 5;
        output.Line("ip prefix-list " + name + " seq " +
                    std::to_string(sequence) + " permit " +
                    FormatAddress(block.address) + "/" +
                    std::to_string(block.prefix_length));
      });
      return left_out;
    }
    default:
      return left_out;
  }
}

// The CSV and JSON formats: a row for every range of the pick.
void WriteRows(const RangeList& pick, RangeFormat format, Output& output) {
  const CodePage code_page = pick.code_page();
  const bool csv = format == RangeFormat::kCsv;
  if (csv) {
    output.Line("start,end,range,district,region,city");
  } else if (pick.empty()) {
    output.Line("[]");
    return;
  } else {
    output.Line("[");
  }
  RangeBuffer buffer;
  std::string row;
  std::size_t rows = 0;
  pick.ForEachPosition([&](std::uint32_t position) {
    const std::optional<AddressRange> range =
        pick.AddressRangeOf(position, buffer);
    const RecordView record = pick.RecordAt(position);
    const std::string fields[] = {
        range ? FormatAddress(range->first) : std::string(),
        range ? FormatAddress(range->last) : std::string(),
        DecodeToUtf8(record.range, code_page),
        DecodeToUtf8(record.district, code_page),
        DecodeToUtf8(record.region, code_page),
        DecodeToUtf8(record.city, code_page)};
    row.clear();
    if (csv) {
      for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) row.push_back(',');
        AppendCsvField(row, fields[i]);
      }
    } else {
      nlohmann::ordered_json object;
      object["start"] = range ? nlohmann::json(fields[0]) : nullptr;
      object["end"] = range ? nlohmann::json(fields[1]) : nullptr;
      object["range"] = fields[2];
      object["district"] = fields[3];
      object["region"] = fields[4];
      object["city"] = fields[5];
      row = object.dump();
      if (++rows < pick.size()) row.push_back(',');
    }
    output.Line(row);
  });
  if (!csv) output.Line("]");
}

}  // namespace

std::optional<RangeFormat> RangeFormatNamed(std::string_view name) {
  for (const auto& [format_name, format] : kRangeFormats) {
    if (format_name == name) return format;
  }
  return std::nullopt;
}

bool UsesTheSetName(RangeFormat format) {
  return format == RangeFormat::kNft || format == RangeFormat::kIpset ||
         format == RangeFormat::kMikrotik || format == RangeFormat::kCisco;
}

bool WritesTheUnion(RangeFormat format) {
  return format != RangeFormat::kRanges && format != RangeFormat::kCsv &&
         format != RangeFormat::kJson;
}

void CheckSetName(std::string_view name) {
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
  if (format == RangeFormat::kNginx) CheckNginxValue(options.nginx_value);
}

LeftOut WriteRangeUnion(const RangeUnion& range_union, RangeFormat format,
                        const RangeWriterOptions& options, std::ostream& out) {
  CheckWriterOptions(format, options);
  Output output(out);
  const LeftOut left_out = WriteUnion(range_union, format, options, output);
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
    case RangeFormat::kRanges: {
      RangeBuffer buffer;
      pick.ForEachPosition([&](std::uint32_t position) {
        output.Line(
            DecodeToUtf8(pick.RangeOf(position, buffer), pick.code_page()));
      });
      break;
    }
    case RangeFormat::kCsv:
    case RangeFormat::kJson:
      WriteRows(pick, format, output);
      break;
    default:
      left_out = WriteUnion(MergeRanges(pick), format, options, output);
      break;
  }
  output.Flush();
  return left_out;
}

}  // namespace kavrel

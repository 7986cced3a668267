#include "range_export/range_writer.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "range_index/error.h"
#include "range_index/range_union.h"

namespace kavrel {
namespace {

constexpr std::size_t kMaxSetNameLength = 31;  // ipset's limit
// ipset's default; a set of more blocks declares room for them.
constexpr std::size_t kDefaultMaxElements = 65536;
// Output is handed on in pieces of about this size.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Collects text and hands it to a stream in large pieces.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  ~Output() { Flush(); }

  std::string& text() { return text_; }
  // Ends a line; hands the text on when there is enough of it.
  void EndLine() {
    text_.push_back('\n');
    if (text_.size() >= kFlushSize) Flush();
  }
  void Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

void AppendBlock(std::string& text, const CidrBlock& block) {
  AppendAddress(text, block.address);
  const char prefix[3] = {'/',
                          static_cast<char>('0' + block.prefix_length / 10),
                          static_cast<char>('0' + block.prefix_length % 10)};
  // "/8", not "/08".
  if (block.prefix_length < 10) {
    text.append({prefix[0], prefix[2]});
  } else {
    text.append(prefix, 3);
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

LeftOut WriteUnion(const RangeList& pick, RangeFormat format,
                   const RangeWriterOptions& options, Output& output) {
  const RangeUnion range_union = MergeRanges(pick);
  const LeftOut left_out{range_union.skipped, range_union.first_skipped};
  std::string& text = output.text();
  if (format == RangeFormat::kMerged) {
    for (const AddressRange& range : range_union.merged) {
      AppendAddress(text, range.first);
      text.push_back('-');
      AppendAddress(text, range.last);
      output.EndLine();
    }
    return left_out;
  }
  const std::span<const AddressRange> merged = range_union.merged;
  const auto for_each_block = [&merged](auto visit) {
    ForEachCidrBlock(merged, visit);
  };
  const std::string& name = options.set_name;
  switch (format) {
    case RangeFormat::kCidr:
      for_each_block([&](const CidrBlock& block) {
        AppendBlock(text, block);
        output.EndLine();
      });
      return left_out;
    case RangeFormat::kNft:
      text += "table inet " + name + " {";
      output.EndLine();
      text += "\tset " + name + " {";
      output.EndLine();
      text += "\t\ttype ipv4_addr";
      output.EndLine();
      text += "\t\tflags interval";
      output.EndLine();
      // nft takes no empty list of elements.
      if (!merged.empty()) {
        text += "\t\telements = {";
        output.EndLine();
        for_each_block([&](const CidrBlock& block) {
          text += "\t\t\t";
          AppendBlock(text, block);
          text.push_back(',');
          output.EndLine();
        });
        text += "\t\t}";
        output.EndLine();
      }
      text += "\t}";
      output.EndLine();
      text += "}";
      output.EndLine();
      return left_out;
    case RangeFormat::kIpset:
      text += "create " + name + " hash:net family inet maxelem " +
              std::to_string(std::max<std::uint64_t>(CountCidrBlocks(merged),
                                                     kDefaultMaxElements));
      output.EndLine();
      for_each_block([&](const CidrBlock& block) {
        text += "add " + name + " ";
        AppendBlock(text, block);
        output.EndLine();
      });
      return left_out;
    case RangeFormat::kNginx:
      for_each_block([&](const CidrBlock& block) {
        AppendBlock(text, block);
        text += " " + options.nginx_value + ";";
        output.EndLine();
      });
      return left_out;
    default:
      return left_out;
  }
}

// The CSV and JSON formats: a row for every range of the pick.
void WriteRows(const RangeList& pick, RangeFormat format, Output& output) {
  std::string& text = output.text();
  const CodePage code_page = pick.code_page();
  const bool csv = format == RangeFormat::kCsv;
  if (csv) {
    text += "start,end,range,district,region,city";
    output.EndLine();
  } else {
    text += "[";
    if (pick.empty()) {
      text += "]";
      output.EndLine();
      return;
    }
    output.EndLine();
  }
  RangeBuffer buffer;
  std::size_t row = 0;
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
    if (csv) {
      for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) text.push_back(',');
        AppendCsvField(text, fields[i]);
      }
    } else {
      nlohmann::ordered_json object;
      object["start"] = range ? nlohmann::json(fields[0]) : nullptr;
      object["end"] = range ? nlohmann::json(fields[1]) : nullptr;
      object["range"] = fields[2];
      object["district"] = fields[3];
      object["region"] = fields[4];
      object["city"] = fields[5];
      text += object.dump();
      if (++row < pick.size()) text.push_back(',');
    }
    output.EndLine();
  });
  if (!csv) {
    text += "]";
    output.EndLine();
  }
}

}  // namespace

std::optional<RangeFormat> RangeFormatNamed(std::string_view name) {
  for (const auto& [format_name, format] : kRangeFormats) {
    if (format_name == name) return format;
  }
  return std::nullopt;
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

LeftOut WriteRanges(const RangeList& pick, RangeFormat format,
                    const RangeWriterOptions& options, std::ostream& out) {
  if (format == RangeFormat::kNft || format == RangeFormat::kIpset) {
    CheckSetName(options.set_name);
  }
  if (format == RangeFormat::kNginx) CheckNginxValue(options.nginx_value);
  Output output(out);
  switch (format) {
    case RangeFormat::kRanges: {
      RangeBuffer buffer;
      pick.ForEachPosition([&](std::uint32_t position) {
        output.text() +=
            DecodeToUtf8(pick.RangeOf(position, buffer), pick.code_page());
        output.EndLine();
      });
      return {};
    }
    case RangeFormat::kCsv:
    case RangeFormat::kJson:
      WriteRows(pick, format, output);
      return {};
    default:
      return WriteUnion(pick, format, options, output);
  }
}

}  // namespace kavrel

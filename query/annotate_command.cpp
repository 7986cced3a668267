// kavrel-query annotate: each line of standard input (an access log, a CSV,
// any text) with the place of the first IPv4 address in it after a tab, by
// the smallest range that holds the address.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "query/command.h"
#include "range_index/addresses/address_scan.h"
#include "range_index/addresses/address_text.h"
#include "range_index/base/error.h"
#include "range_index/coverage/best_record.h"
#include "range_index/coverage/span_index.h"
#include "range_index/text/code_page.h"
#include "range_index/text/collator.h"

namespace kavrel::query {
namespace {

// Input is read, and output written and flushed, in blocks of this size.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// The `field`-th (from 1) field of `line`, fields being separated by runs
// of blanks and tabs; empty when the line has fewer.
std::string_view FieldOf(std::string_view line, int field) {
  std::size_t pos = 0;
  for (int i = 1;; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) return {};
    const std::size_t end =
        std::min(line.find_first_of(" \t", pos), line.size());
    if (i == field) return line.substr(pos, end - pos);
    pos = end;
  }
}

class AnnotateCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "annotate",
        "Copy standard input to standard output, each line followed by a "
        "tab and the district, region and city (tab-separated) of the first "
        "IPv4 address in it, by the smallest range that holds it; - for each "
        "where there is none");
    command
        ->add_option("--field", field_,
                     "Look for the address only in this blank-separated "
                     "field, counted from 1")
        ->check(CLI::PositiveNumber);
    command->add_flag("--json", json_,
                      "One JSON object a line: line, address, district, "
                      "region, city");
    return command;
  }

  int Run(const Context& context) override {
    const RecordList records =
        LoadRecordList(context.database, Collator::ForUserLocale());
    RecordSpans spans = BestSpansSayingLeftOut(context, records);
    // Every place that an address can get, ready before the lines come, so
    // that two threads can read them; each span then names its place
    // instead of its record, so that a lookup reads no record.
    places_.resize(records.place_count());
    place_ready_.assign(records.place_count(), false);
    for (RecordSpan& span : spans) {
      PreparePlace(records, span.position);
      span.position = records.PlaceOf(span.position);
    }
    const SpanIndex index(spans);

    // The bytes read and not yet annotated: the rest of a line, then the
    // block read after it.
    std::string input;
    std::string first_output;
    std::string output;
    for (;;) {
      const std::size_t rest = input.size();
      input.resize(rest + kBlockSize);
      const ssize_t count = ::read(0, input.data() + rest, kBlockSize);
      if (count < 0) {
        input.resize(rest);
        if (errno == EINTR) continue;
        RaiseError(std::string("Cannot read standard input: ") +
                   std::strerror(errno));
      }
      input.resize(rest + static_cast<std::size_t>(count));
      if (count == 0) break;
      // The complete lines; a line's rest waits for the next block. The
      // rest holds no line end.
      const std::size_t last_end = input.rfind('\n');
      if (last_end == std::string::npos || last_end < rest) continue;
      const std::string_view lines =
          std::string_view(input).substr(0, last_end + 1);
      // A large block's lines are shared between two threads, split after
      // a line end near the middle; their output goes out in order.
      const std::size_t split = lines.size() < kSplitFrom
                                    ? 0
                                    : lines.find('\n', lines.size() / 2) + 1;
      {
        std::jthread helper;
        if (split > 0) {
          helper = std::jthread([&] {
            AnnotateLines(lines.substr(0, split), index, first_output);
          });
        }
        AnnotateLines(lines.substr(split), index, output);
      }
      context.out.write(first_output.data(),
                        static_cast<std::streamsize>(first_output.size()));
      context.out.write(output.data(),
                        static_cast<std::streamsize>(output.size()));
      context.out.flush();
      first_output.clear();
      output.clear();
      input.erase(0, lines.size());
    }
    if (!input.empty()) Annotate(input, index, output);
    context.out.write(output.data(),
                      static_cast<std::streamsize>(output.size()));
    return 0;
  }

 private:
  // Below this many bytes, a block's lines are not worth a second thread.
  static constexpr std::size_t kSplitFrom = std::size_t{64} << 10;

  // The names of a place, in UTF-8.
  struct Place {
    std::string district;
    std::string region;
    std::string city;
    std::string tab_separated;  // "\tDISTRICT\tREGION\tCITY"
  };

  void PreparePlace(const RecordList& records, std::uint32_t position) {
    const std::uint32_t place = records.PlaceOf(position);
    if (place_ready_[place]) return;
    place_ready_[place] = true;
    const RecordView record = records[position];
    const CodePage code_page = records.code_page();
    Place& names = places_[place];
    names.district = DecodeToUtf8(record.district, code_page);
    names.region = DecodeToUtf8(record.region, code_page);
    names.city = DecodeToUtf8(record.city, code_page);
    names.tab_separated =
        "\t" + names.district + "\t" + names.region + "\t" + names.city;
  }

  // A line without its line end, the line end, and the address found in
  // the line (or in its field).
  struct CutLine {
    std::string_view text;
    std::string_view end;
    std::optional<FoundAddress> found;
  };

  // `line`, which ends with its line end or with the text, cut so.
  CutLine Cut(std::string_view line) const {
    CutLine cut{line, {}, std::nullopt};
    if (!line.empty() && line.back() == '\n') {
      const std::size_t length =
          line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
      cut.end = line.substr(line.size() - length);
      cut.text.remove_suffix(length);
    }
    cut.found =
        FindIpv4Address(field_ > 0 ? FieldOf(cut.text, field_) : cut.text);
    return cut;
  }

  // Appends each of `lines`, which ends with a line end, with its place.
  // The lines go in batches: the addresses of a batch are found first and
  // their lookups' memory fetched together, so that the waits overlap.
  void AnnotateLines(std::string_view lines, const SpanIndex& index,
                     std::string& output) const {
    constexpr std::size_t kBatch = 32;
    std::array<CutLine, kBatch> batch;
    for (std::size_t begin = 0; begin < lines.size();) {
      std::size_t count = 0;
      for (; count < kBatch && begin < lines.size(); ++count) {
        const std::size_t end = lines.find('\n', begin);
        batch[count] = Cut(lines.substr(begin, end + 1 - begin));
        begin = end + 1;
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (batch[i].found) index.PrefetchBlock(batch[i].found->address);
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (batch[i].found) index.PrefetchSpans(batch[i].found->address);
      }
      for (std::size_t i = 0; i < count; ++i) Append(batch[i], index, output);
    }
  }

  // Appends `line` with its place.
  void Annotate(std::string_view line, const SpanIndex& index,
                std::string& output) const {
    Append(Cut(line), index, output);
  }

  void Append(const CutLine& cut, const SpanIndex& index,
              std::string& output) const {
    const std::string_view line = cut.text;
    const std::optional<FoundAddress>& found = cut.found;
    const RecordSpan* span = found ? index.Find(found->address) : nullptr;
    const Place* place = span ? &places_[span->position] : nullptr;
    if (json_) {
      nlohmann::ordered_json object;
      object["line"] = line;
      if (found) {
        char text[kWriteAddressRoom];
        object["address"] =
            std::string(text, WriteAddress(text, found->address) - text);
      } else {
        object["address"] = nullptr;
      }
      object["district"] = place ? nlohmann::json(place->district) : nullptr;
      object["region"] = place ? nlohmann::json(place->region) : nullptr;
      object["city"] = place ? nlohmann::json(place->city) : nullptr;
      // Bytes that are not UTF-8 cannot stand in JSON text: they become
      // U+FFFD there.
      output +=
          object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
      output.append(line);
      output.append(place ? std::string_view(place->tab_separated)
                          : std::string_view("\t-\t-\t-"));
    }
    output.append(cut.end);
  }

  int field_ = 0;
  bool json_ = false;
  std::vector<Place> places_;  // by number, those that an address can get
  std::vector<bool> place_ready_;
};

}  // namespace

std::unique_ptr<Command> MakeAnnotateCommand() {
  return std::make_unique<AnnotateCommand>();
}

}  // namespace kavrel::query

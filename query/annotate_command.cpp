// kavrel-query annotate: each line of standard input (an access log, a CSV,
// any text) with the place of the first IPv4 address in it after a tab, by
// the smallest range that holds the address.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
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
    const std::vector<RecordSpan> spans =
        BestSpansSayingLeftOut(context, records);
    const SpanIndex index(spans);
    places_.assign(records.place_count(), std::nullopt);

    // The bytes read and not yet annotated: the rest of a line, then the
    // block read after it.
    std::string input;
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
      // rest holds no line end, so the search starts after it.
      std::size_t begin = 0;
      for (std::size_t end;
           (end = input.find('\n', std::max(begin, rest))) != std::string::npos;
           begin = end + 1) {
        Annotate(std::string_view(input).substr(begin, end + 1 - begin),
                 records, index, output);
      }
      input.erase(0, begin);
      context.out.write(output.data(),
                        static_cast<std::streamsize>(output.size()));
      context.out.flush();
      output.clear();
    }
    if (!input.empty()) Annotate(input, records, index, output);
    context.out.write(output.data(),
                      static_cast<std::streamsize>(output.size()));
    return 0;
  }

 private:
  // The names of a place, in UTF-8.
  struct Place {
    std::string district;
    std::string region;
    std::string city;
    std::string tab_separated;  // "\tDISTRICT\tREGION\tCITY"
  };

  const Place& PlaceOf(const RecordList& records, std::uint32_t position) {
    std::optional<Place>& place = places_[records.PlaceOf(position)];
    if (!place) {
      const RecordView record = records[position];
      const CodePage code_page = records.code_page();
      place = Place{DecodeToUtf8(record.district, code_page),
                    DecodeToUtf8(record.region, code_page),
                    DecodeToUtf8(record.city, code_page),
                    {}};
      place->tab_separated =
          "\t" + place->district + "\t" + place->region + "\t" + place->city;
    }
    return *place;
  }

  // Appends `line`, which ends with its line end or with the text, with
  // its place.
  void Annotate(std::string_view line, const RecordList& records,
                const SpanIndex& index, std::string& output) {
    std::string_view line_end;
    if (!line.empty() && line.back() == '\n') {
      const std::size_t length =
          line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
      line_end = line.substr(line.size() - length);
      line.remove_suffix(length);
    }
    std::optional<FoundAddress> found =
        FindIpv4Address(field_ > 0 ? FieldOf(line, field_) : line);
    const RecordSpan* span = found ? index.Find(found->address) : nullptr;
    const Place* place = span ? &PlaceOf(records, span->position) : nullptr;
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
    output.append(line_end);
  }

  int field_ = 0;
  bool json_ = false;
  std::vector<std::optional<Place>> places_;
};

}  // namespace

std::unique_ptr<Command> MakeAnnotateCommand() {
  return std::make_unique<AnnotateCommand>();
}

}  // namespace kavrel::query

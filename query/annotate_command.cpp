// kavrel-query annotate: each line of standard input (an access log, a CSV,
// any text) with the place of its client's IPv4 or IPv6 address after a
// tab, by the smallest range that holds the address. The client is the line's
// first field, as the common, combined and most nginx formats write it, or the
// field given; --anywhere takes the first address standing alone anywhere
// in the line.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "query/command.h"
#include "query/input_lines.h"
#include "query/log_fields.h"
#include "range_export/database_export.h"
#include "range_index/addresses/address_scan.h"
#include "range_index/addresses/address_text.h"
#include "range_index/base/error.h"
#include "range_index/base/helper_thread.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/coverage/best_record.h"
#include "range_index/coverage/ipv6_lookup.h"
#include "range_index/coverage/span_index.h"
#include "range_index/text/code_page.h"
#include "range_index/text/collator.h"

namespace kavrel::query {
namespace {

// A block's lines are annotated in chunks of about this size.
constexpr std::size_t kChunkSize = std::size_t{256} << 10;

// `lines`, which end with a line end, cut after line ends into chunks of
// about kChunkSize bytes.
std::vector<std::string_view> CutIntoChunks(std::string_view lines) {
  std::vector<std::string_view> chunks;
  while (!lines.empty()) {
    const std::size_t end = lines.size() <= kChunkSize
                                ? lines.size()
                                : LineEndAfter(lines, kChunkSize);
    chunks.push_back(lines.substr(0, end));
    lines.remove_prefix(end);
  }
  return chunks;
}

// The check of --field: a whole number other than 0.
std::string CheckFieldNumber(const std::string& text) {
  int number = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number == 0) {
    return "expected a number other than 0";
  }
  return {};
}

class AnnotateCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "annotate",
        "Copy standard input to standard output, each line followed by a "
        "tab and the district, region and city (tab-separated) of the "
        "client's IPv4 or IPv6 address, by the smallest range that holds "
        "it; - for "
        "each where there is none. The client is the line's first field "
        "(fields split at blanks, \"...\" and [...] one field each), as "
        "access logs write it");
    CLI::Option* field =
        command
            ->add_option("--field", field_,
                         "Take the address from this field: counted from 1, "
                         "or from the end when negative (-1 the last); a "
                         "list \"a, b\" gives its first address")
            ->check(CLI::Validator(CheckFieldNumber, "NUMBER"));
    command->add_flag("--skip-private", skip_private_,
                      "Take the field's first address outside the private, "
                      "loopback, link-local and shared ranges (of IPv6: ::1, "
                      "fe80::/10 and fc00::/7)");
    command
        ->add_flag("--anywhere", anywhere_,
                   "Take the first address anywhere in the line that stands "
                   "alone (not after a letter, digit, '.', '/', ':' or '=', "
                   "nor before a digit or '.'; an IPv6 one only where it can "
                   "be nothing else, with \"::\" or eight groups, never a "
                   "time or a MAC address), for texts that are not logs")
        ->excludes(field);
    command->add_flag("--json", json_,
                      "One JSON object a line: line, address, district, "
                      "region, city");
    return command;
  }

  int Run(const Context& context) override {
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        CountryField::kDropped, Ipv6Use::kRead);
    RecordSpans spans = BestSpansSayingLeftOut(context, records);
    // Every place that an address can get, ready before the lines come, so
    // that two threads can read them; each span then names its place
    // instead of its record, so that a lookup reads no record, and
    // neighbouring spans of one place are one.
    places_.resize(records.place_count());
    place_ready_.assign(records.place_count(), false);
    const UnfilledLargeVector<PlaceRun> runs = PlaceRuns(records, spans);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      PreparePlace(records, runs[i].place);
      spans[i] = {runs[i].span.first, runs[i].span.last, runs[i].place};
    }
    spans.resize(runs.size());
    const SpanIndex index(spans);
    // The IPv6 ranges' places, and the place of each range.
    ipv6_lookup_.emplace(records.ipv6());
    ipv6_place_.resize(records.ipv6().size());
    for (std::uint32_t i = 0; i < records.ipv6().size(); ++i) {
      ipv6_place_[i] = records.ipv6().PlaceOfRange(i);
      PreparePlace(records, ipv6_place_[i]);
    }

    // A file is read a block ahead while the lines before are annotated;
    // a pipe or a terminal as its lines come, so that each line is
    // annotated as soon as it is there.
    InputLines input(0);
    HelperThread helper;
    std::vector<std::string> outputs;
    for (std::string_view lines; !(lines = input.NextLines()).empty();) {
      // The lines are cut into chunks at line ends, which two threads take
      // one after another; their output goes out in order.
      const std::vector<std::string_view> chunks = CutIntoChunks(lines);
      outputs.resize(std::max(outputs.size(), chunks.size()));
      std::atomic<std::size_t> next_chunk = 0;
      const auto annotate = [&](int thread) {
        if (thread == 1) input.ReadAhead();
        for (std::size_t chunk = next_chunk++; chunk < chunks.size();
             chunk = next_chunk++) {
          outputs[chunk].clear();
          AnnotateLines(chunks[chunk], index, outputs[chunk]);
        }
      };
      if (input.reads_ahead() || chunks.size() > 1) {
        helper.InTwoThreads(annotate);
      } else {
        annotate(0);
      }
      for (std::size_t chunk = 0; chunk < chunks.size(); ++chunk) {
        context.out.write(outputs[chunk].data(),
                          static_cast<std::streamsize>(outputs[chunk].size()));
      }
      context.out.flush();
    }
    std::string output;
    if (!input.Rest().empty()) Annotate(input.Rest(), index, output);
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
    // "\tDISTRICT\tREGION\tCITY" and a line end, of each kind.
    std::string tab_separated_lf;
    std::string tab_separated_crlf;
  };

  // Makes ready place number `place`.
  void PreparePlace(const RecordList& records, std::uint32_t place) {
    if (place_ready_[place]) return;
    place_ready_[place] = true;
    const PlaceNames record = records.NamesOfPlace(place);
    const CodePage code_page = records.code_page();
    Place& names = places_[place];
    names.district = DecodeToUtf8(record.district, code_page);
    names.region = DecodeToUtf8(record.region, code_page);
    names.city = DecodeToUtf8(record.city, code_page);
    names.tab_separated_lf =
        "\t" + names.district + "\t" + names.region + "\t" + names.city + "\n";
    names.tab_separated_crlf = names.tab_separated_lf;
    names.tab_separated_crlf.insert(names.tab_separated_crlf.size() - 1, "\r");
    longest_place_ = std::max(longest_place_, names.tab_separated_crlf.size());
  }

  // A line without its line end, the line end, and the client's address.
  struct CutLine {
    std::string_view text;
    std::string_view end;
    std::optional<IpAddress> found;
  };

  // The client's address in `text`, a line without its line end.
  std::optional<IpAddress> ClientAddress(std::string_view text) const {
    if (!anywhere_) {
      return ClientAddressIn(LogField(text, field_), skip_private_);
    }
    for (std::size_t at = 0;;) {
      // The first of either family.
      const std::string_view rest = text.substr(at);
      const std::optional<FoundAddress> ipv4 =
          FindIpv4Address(rest, AddressBounds::kStandalone);
      const std::optional<FoundIpv6Address> ipv6 = FindIpv6Address(rest);
      if (!ipv4 && !ipv6) return std::nullopt;
      const bool take_ipv6 = ipv6 && (!ipv4 || ipv6->offset < ipv4->offset);
      const IpAddress address = take_ipv6 ? IpAddress::Ipv6(ipv6->address)
                                          : IpAddress::Ipv4(ipv4->address);
      if (!skip_private_ || !IsPrivateAddress(address)) return address;
      at +=
          take_ipv6 ? ipv6->offset + ipv6->length : ipv4->offset + ipv4->length;
    }
  }

  // The place number of an IPv6 address, or kNoPlace.
  std::uint32_t Ipv6Place(const Ipv6Address& address) const {
    const std::optional<std::uint32_t> best = ipv6_lookup_->Best(address);
    return best ? ipv6_place_[*best] : kNoPlace;
  }
  static constexpr std::uint32_t kNoPlace = UINT32_MAX;

  // `line`, which ends with its line end (LF, CR LF or CR) or with the
  // text, cut so.
  CutLine Cut(std::string_view line) const {
    CutLine cut{line, {}, std::nullopt};
    if (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      const std::size_t length = line.back() == '\n' && line.size() >= 2 &&
                                         line[line.size() - 2] == '\r'
                                     ? 2
                                     : 1;
      cut.end = line.substr(line.size() - length);
      cut.text.remove_suffix(length);
    }
    cut.found = ClientAddress(cut.text);
    return cut;
  }

  // Appends each of `lines`, which ends with a line end, with its place.
  // The lines go in batches whose addresses are looked up together, so
  // that the waits for memory overlap.
  void AnnotateLines(std::string_view lines, const SpanIndex& index,
                     std::string& output) const {
    constexpr std::size_t kBatch = 32;
    static_assert(kBatch <= SpanIndex::kManyAtOnce);
    std::array<CutLine, kBatch> batch;
    std::array<std::uint32_t, kBatch> addresses;
    std::array<std::size_t, kBatch> line_of_address;
    std::array<const RecordSpan*, kBatch> spans;
    std::array<std::uint32_t, kBatch> place_of_line;
    for (std::size_t begin = 0; begin < lines.size();) {
      const std::size_t batch_begin = begin;
      std::size_t count = 0;
      std::size_t found = 0;
      for (; count < kBatch && begin < lines.size(); ++count) {
        const std::size_t end = LineEndAfter(lines, begin);
        batch[count] = Cut(lines.substr(begin, end - begin));
        begin = end;
        place_of_line[count] = kNoPlace;
        const std::optional<IpAddress>& address = batch[count].found;
        if (address && address->is_ipv6) {
          place_of_line[count] = Ipv6Place(address->ipv6);
        } else if (address) {
          addresses[found] = address->ipv4;
          line_of_address[found++] = count;
        }
      }
      index.FindMany(std::span(addresses).first(found),
                     std::span(spans).first(found));
      for (std::size_t i = 0; i < found; ++i) {
        if (spans[i] != nullptr) {
          place_of_line[line_of_address[i]] = spans[i]->position;
        }
      }
      // Without --json, room for the batch's lines, each with the longest
      // place, is made once, and they are copied in without more checks.
      char* put = nullptr;
      if (!json_) {
        const std::size_t at = output.size();
        output.resize(at + (begin - batch_begin) + count * longest_place_);
        put = output.data() + at;
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (json_) {
          Append(batch[i], place_of_line[i], output);
        } else {
          put = PutText(batch[i], place_of_line[i], put);
        }
      }
      if (!json_) output.resize(static_cast<std::size_t>(put - output.data()));
    }
  }

  // Appends `line` with its place.
  void Annotate(std::string_view line, const SpanIndex& index,
                std::string& output) const {
    const CutLine cut = Cut(line);
    std::uint32_t place = kNoPlace;
    if (cut.found && cut.found->is_ipv6) {
      place = Ipv6Place(cut.found->ipv6);
    } else if (cut.found) {
      const RecordSpan* span = index.Find(cut.found->ipv4);
      if (span != nullptr) place = span->position;
    }
    Append(cut, place, output);
  }

  // Appends `cut` with place number `place_number`, that of its address
  // (kNoPlace for none).
  void Append(const CutLine& cut, std::uint32_t place_number,
              std::string& output) const {
    const std::string_view line = cut.text;
    const std::optional<IpAddress>& found = cut.found;
    const Place* place =
        place_number != kNoPlace ? &places_[place_number] : nullptr;
    if (json_) {
      nlohmann::ordered_json object;
      object["line"] = line;
      if (found) {
        object["address"] = FormatIpAddress(*found);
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
      output.append(cut.end);
    } else {
      const std::size_t at = output.size();
      output.resize(at + line.size() + longest_place_);
      output.resize(static_cast<std::size_t>(
          PutText(cut, place_number, output.data() + at) - output.data()));
    }
  }

  // Puts `cut` with place number `place_number` at `put`, which has room
  // for the line and longest_place_ more, and returns the end of what it
  // put.
  char* PutText(const CutLine& cut, std::uint32_t place_number,
                char* put) const {
    const Place* place =
        place_number != kNoPlace ? &places_[place_number] : nullptr;
    // The place and the line end in one piece.
    const std::string_view lf =
        place ? std::string_view(place->tab_separated_lf) : kNoPlaceLf;
    const std::string_view crlf =
        place ? std::string_view(place->tab_separated_crlf) : kNoPlaceCrlf;
    const std::string_view after = cut.end == "\r\n" ? crlf
                                   : cut.end == "\n"
                                       ? lf
                                       : lf.substr(0, lf.size() - 1);
    std::memcpy(put, cut.text.data(), cut.text.size());
    put += cut.text.size();
    std::memcpy(put, after.data(), after.size());
    put += after.size();
    // A line that ends with CR alone keeps its end.
    if (cut.end == "\r") *put++ = '\r';
    return put;
  }

  static constexpr std::string_view kNoPlaceLf = "\t-\t-\t-\n";
  static constexpr std::string_view kNoPlaceCrlf = "\t-\t-\t-\r\n";

  int field_ = 1;
  bool skip_private_ = false;
  bool anywhere_ = false;
  bool json_ = false;
  // The bytes of the longest place with a line end, or of none.
  std::size_t longest_place_ = kNoPlaceCrlf.size();
  std::vector<Place> places_;  // by number, those that an address can get
  std::vector<bool> place_ready_;
  std::optional<Ipv6Lookup> ipv6_lookup_;
  std::vector<std::uint32_t> ipv6_place_;  // by IPv6 range
};

}  // namespace

std::unique_ptr<Command> MakeAnnotateCommand() {
  return std::make_unique<AnnotateCommand>();
}

}  // namespace kavrel::query

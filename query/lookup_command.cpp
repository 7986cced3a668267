// kavrel-query lookup: the records whose range holds each address.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "query/command.h"
#include "query/pick.h"
#include "range_index/addresses/ip_address.h"
#include "range_index/base/keyed_hash.h"
#include "range_index/coverage/address_lookup.h"
#include "range_index/coverage/best_record.h"
#include "range_index/coverage/ipv6_lookup.h"
#include "range_index/text/code_page.h"
#include "range_index/text/message_text.h"

namespace kavrel::query {
namespace {

// The names of the records, decoded once each: a database has far fewer
// names than lookups may ask for.
class DecodedNames {
 public:
  explicit DecodedNames(CodePage code_page) : code_page_(code_page) {}

  // try_emplace adds an empty string for a new name, and only then is the name decoded into it.
  // The keys are views, so the bytes behind them must outlive this object. The reference returned
  // stays good as more names are added, since an unordered_map does not move its elements.
  const std::string& operator()(std::string_view name) {
    auto [it, added] = decoded_.try_emplace(name);
    if (added) it->second = DecodeToUtf8(name, code_page_);
    return it->second;
  }

 private:
  CodePage code_page_;
  // Keyed: the names are the file's (see keyed_hash.h).
  std::unordered_map<std::string_view, std::string, KeyedTextHash> decoded_;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The database is loaded and indexed once per run, and each address is then answered by the same
// steps, whether it came as an argument or from standard input.
class LookupCommand : public Command {
 public:
  CLI::App* AddTo(CLI::App& app) override {
    CLI::App* command = app.add_subcommand(
        "lookup",
        "Print the records whose range holds each address; without "
        "addresses, read them from standard input, one a line");
    command->add_flag("--json", json_, "One JSON object a line");
    command->add_flag("--best", best_,
                      "Only the record of the smallest range that holds the "
                      "address (the first in record order among equals)");
    command->add_option("ADDRESS", addresses_,
                        "IPv4 or IPv6 addresses (::ffff:a.b.c.d is a.b.c.d)");
    return command;
  }

  // Returns 1 if any address could not be read, though the others are still answered; an address
  // that no range holds leaves the status at 0.
  int Run(const Context& context) override {
    const RecordList records = OpenDatabaseSayingSkipped(
        context, context.database, Collator::ForUserLocale(),
        CountryField::kDropped, Ipv6Use::kRead);
    const AddressLookup lookup(records);
    const BestRecord best(lookup, records);
    const Ipv6Records& ipv6 = records.ipv6();
    const Ipv6Lookup ipv6_lookup(ipv6);
    // A lookup smaller than the record list means that some records have no place in it, so --best
    // could pass over them unnoticed.
    if (best_ && lookup.size() < records.size()) {
      // The ranges left out of the lookup, and the first of them.
      std::string why;
      RangeBuffer buffer;
      // Stops at the first record for which AddressRangeOf() gives a reason; that one reason is
      // reported along with the count of all left out.
      for (std::size_t i = 0; i < records.size() && why.empty(); ++i) {
        records.AddressRangeOf(static_cast<std::uint32_t>(i), buffer, &why);
      }
      ReportLeftOut(context, records.size() - lookup.size(), why);
    }
    DecodedNames names(records.code_page());
    // Shared by all lookups, as found is, and cleared for each, so their memory is used again.
    std::vector<std::uint32_t> positions;
    // A record found: its names, as the file's bytes, and its range text.
    struct FoundRecord {
      std::string_view district;
      std::string_view region;
      std::string_view city;
      std::string range;
    };
    // The names are views into records, which outlives this vector; the range is a string of its
    // own because it is built or decoded for each record.
    std::vector<FoundRecord> found;
    std::string text;
    int status = 0;
    // Trims and parses one address, finds its records in the index of its family, and appends the
    // answer to text, which is written out in large pieces.
    const auto look_up = [&](std::string_view given) {
      // getline leaves the CR of a CR LF line end in place. The trimmed text is also what the
      // answer prints as the address.
      while (!given.empty() && (given.back() == '\r' || given.back() == ' ' ||
                                given.back() == '\t')) {
        given.remove_suffix(1);
      }
      while (!given.empty() &&
             (given.front() == ' ' || given.front() == '\t')) {
        given.remove_prefix(1);
      }
      // ParseAddress reads IPv4 addresses as the window's search does.
      std::optional<std::uint32_t> address = ParseAddress(given);
      std::optional<Ipv6Address> ipv6_address;
      if (!address) {
        if (const std::optional<IpAddress> either = ParseIpAddress(given)) {
          if (either->is_ipv6) {
            ipv6_address = either->ipv6;
          } else {
            address = either->ipv4;
          }
        }
      }
      if (!address && !ipv6_address) {
        // The answers gathered so far are handed over before the message, so that they are not
        // held back behind it.
        context.out << text;
        text.clear();
        context.err << "kavrel-query: "
                    << QuoteForMessage(given, CodePage::kUtf8, '"')
                    << " is not an IPv4 or IPv6 address\n";
        status = 1;
        return;
      }
      // The places and ranges found, each a line.
      found.clear();
      // In this branch positions holds indexes into ipv6.ranges(), in the other one positions in
      // records; the two must not be mixed. Both branches fill found alike, so the printing below
      // need not know the family.
      if (ipv6_address) {
        positions.clear();
        if (best_) {
          if (const auto index = ipv6_lookup.Best(*ipv6_address)) {
            positions.push_back(*index);
          }
        } else {
          ipv6_lookup.Find(*ipv6_address, positions);
        }
        for (const std::uint32_t index : positions) {
          const PlaceNames place =
              records.NamesOfPlace(ipv6.PlaceOfRange(index));
          const Ipv6Range& range = ipv6.ranges()[index];
          found.push_back({place.district, place.region, place.city,
                           FormatIpv6Address(range.first) + "-" +
                               FormatIpv6Address(range.last)});
        }
      } else {
        positions.clear();
        if (best_) {
          if (const auto position = best.Find(*address)) {
            positions.push_back(*position);
          }
        } else {
          lookup.Find(*address, positions);
        }
        for (const std::uint32_t position : positions) {
          const RecordView record = records[position];
          // An IPv4 range is shown as the file writes it, only decoded, while an IPv6 range is
          // formatted anew from its two ends.
          found.push_back({record.district, record.region, record.city,
                           DecodeToUtf8(record.range, records.code_page())});
        }
      }
      // ordered_json keeps the keys in the order they are set here. An address without records
      // still gets "records", as an empty array, with "found" false.
      if (json_) {
        nlohmann::ordered_json line;
        line["address"] = given;
        line["found"] = !found.empty();
        line["records"] = nlohmann::json::array();
        for (const FoundRecord& record : found) {
          line["records"].push_back({{"district", names(record.district)},
                                     {"region", names(record.region)},
                                     {"city", names(record.city)},
                                     {"range", record.range}});
        }
        text += line.dump();
        text += '\n';
      } else if (found.empty()) {
        text.append(given).append("\tnot found\n");
      } else {
        // One line for each record, with the address repeated: five columns, against the two of a
        // "not found" line.
        for (const FoundRecord& record : found) {
          text.append(given).append("\t");
          text.append(names(record.district)).append("\t");
          text.append(names(record.region)).append("\t");
          text.append(names(record.city)).append("\t");
          text.append(record.range);
          text += '\n';
        }
      }
      // Once text holds 1,048,576 bytes or more it is written and emptied, which bounds its growth
      // over a long input. Shorter output waits for an unreadable address or the end.
      if (text.size() >= (1u << 20)) {
        context.out << text;
        text.clear();
      }
    };
    // Standard input is left unread when even one address is given as an argument.
    if (!addresses_.empty()) {
      for (const std::string& address : addresses_) look_up(address);
    } else {
      // A byte-order mark may open the input, and blank lines (a batch's
      // last line end, say) stand between addresses: neither is an address.
      bool first = true;
      // first is cleared in the loop's step, which continue also runs, so a mark is looked for on
      // the first line alone, even when that line is blank.
      for (std::string line; std::getline(std::cin, line); first = false) {
        std::string_view given = line;
        if (first && given.starts_with(kByteOrderMark)) {
          given.remove_prefix(kByteOrderMark.size());
        }
        // CR counts as blank here, because an empty line of a CR LF file arrives as "\r".
        if (given.find_first_not_of(" \t\r") == std::string_view::npos) {
          continue;
        }
        look_up(given);
      }
    }
    context.out << text;
    return status;
  }

 private:
  bool json_ = false;
  bool best_ = false;
  std::vector<std::string> addresses_;
};

}  // namespace

std::unique_ptr<Command> MakeLookupCommand() {
  return std::make_unique<LookupCommand>();
}

}  // namespace kavrel::query

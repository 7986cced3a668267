// Fuzzes the count of one range text with arbitrary bytes: it returns a
// count of 1 to 2^32 or raises one of its two errors, and a selection's fast
// count of a packed range agrees with reading its text. The same bytes as
// an IPv6 address or range: what is read prints in RFC 5952's form, which
// reads back as the same and prints the same again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_reach.h"
#include "range_index/addresses/ipv6_address.h"
#include "range_index/addresses/packed_range.h"
#include "range_index/coverage/address_totals.h"
#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kavrel;
  // A range text from a file holds no zero byte, tab, line end or blank.
  std::string range(reinterpret_cast<const char*>(data), size);
  std::erase_if(range, [](char c) {
    return c == '\0' || c == '\t' || c == '\r' || c == '\n' || c == ' ';
  });
  std::uint64_t count = 0;
  std::string message;
  try {
    count = CountRangeAddresses(range, CodePage::kWindows1251);
    Require(count >= 1 && count <= (std::uint64_t{1} << 32), "count bounds");
    fuzzing::Reached();
  } catch (const Error& error) {
    message = error.what();
    Require(EndsWith(message, "' is not a valid integer value") ||
                EndsWith(message, "' is not a valid address range"),
            "message form");
  }

  // IPv6: what reads prints canonically and reads back the same.
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  if (const std::optional<Ipv6Address> address = ParseIpv6Address(raw)) {
    const std::string text = FormatIpv6Address(*address);
    Require(ParseIpv6Address(text) == address, "an address read back");
    Require(FormatIpv6Address(*ParseIpv6Address(text)) == text,
            "a printed address printed again");
    Require(text.size() < kWriteIpv6AddressRoom, "an address's room");
    fuzzing::Reached();
  }
  if (const std::optional<Ipv6Range> ipv6 = ReadIpv6Range(raw)) {
    Require(ipv6->first <= ipv6->last, "a range runs backwards");
    const std::string text =
        FormatIpv6Address(ipv6->first) + " - " + FormatIpv6Address(ipv6->last);
    Require(ReadIpv6Range(text) == ipv6, "a range read back");
    fuzzing::Reached();
  }

  PackedRange packed;
  if (PackRange(range, packed)) {
    static const Collator collator("C");
    const RecordList records =
        ParseRecordList("1\t2\t" + range + "\tRU\tcity\n", collator);
    const AddressTotals totals =
        CountAddresses(SelectRanges(records, Segment::kCity, "city"));
    Require(totals.range_count == 1, "one range");
    if (message.empty()) {
      Require(!totals.error && totals.address_count == count, "fast count");
    } else {
      Require(totals.error && message == totals.error->what(), "fast error");
    }
  }
  return 0;
}

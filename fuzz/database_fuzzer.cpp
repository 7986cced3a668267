// Fuzzes the whole range index with arbitrary bytes as a database: parsing,
// ordering, category lists, selection and counting. The first byte picks
// the locale and where the bytes are cut in two pieces.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_reach.h"
#include "range_index/coverage/address_totals.h"
#include "range_index/records/category_list.h"
#include "range_index/records/line_parser.h"
#include "range_index/records/range_selection.h"
#include "range_index/records/record_list.h"
#include "range_index/text/collator.h"

namespace {

using namespace kavrel;

// Aborts instead of returning, so that libFuzzer takes a broken invariant for a crash and keeps
// the input. Unlike assert, the check also stays in builds that define NDEBUG.
void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

const Collator& CollatorFor(std::uint8_t choice) {
  // Built once, on the first call, because the target runs again for each input. A first byte of 6
  // gives 6 % 4 = 2, the Swedish collator.
  static const Collator collators[] = {Collator("C"), Collator("ru_RU"),
                                       Collator("sv_SE"), Collator("th_TH")};
  return collators[choice % 4];
}

// The count of a selection must equal the ranges' own counts, one by one.
void CheckCount(const RangeList& ranges) {
  const AddressTotals totals = CountAddresses(ranges);
  Require(totals.range_count == ranges.size(), "range count");
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    try {
      sum += CountRangeAddresses(ranges[i], ranges.code_page());
    } catch (const Error& error) {
      // The first range that fails ends the comparison: CountAddresses must report that range's
      // error, word for word, and a total of just the ranges before it. With ranges of 256 and 256
      // addresses and then a bad one, the total must be 512, while range_count above is still 3.
      Require(totals.error.has_value(), "an error was missed");
      Require(std::strcmp(totals.error->what(), error.what()) == 0,
              "the error's message");
      Require(totals.address_count == sum, "the total before the error");
      return;
    }
  }
  Require(!totals.error.has_value(), "an error without a bad range");
  Require(totals.address_count == sum, "the total");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  const Collator& collator = CollatorFor(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1,
                               size - 1);

  const RecordList records = ParseRecordList(bytes, collator);

  // Pieces of any size parse to the same records.
  LineParser parser;
  // The modulus is one more than the length, so the cut may fall at either end and leave a piece
  // empty. With 10 bytes and a first byte of 200, the cut is 200 % 11 = 2, which may split a line
  // or a multibyte character.
  const std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  parser.Feed(bytes.substr(0, cut));
  parser.Feed(bytes.substr(cut));
  const RecordList in_pieces(parser.Finish(), collator);
  // Must come before the loop below, which reads in_pieces at the indices of records.
  Require(in_pieces.size() == records.size(), "records in pieces");

  // Records ascend by collation of their whole texts, ties by bytes.
  std::u16string previous;
  std::string previous_bytes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string text = records.Text(i);
    Require(text == in_pieces.Text(i), "the same record in pieces");
    const std::u16string decoded = DecodeToUtf16(text, records.code_page());
    if (i > 0) {
      const int order = collator.Compare(previous, decoded);
      // Equal neighbours pass, since a database may repeat a line; the category lists below must
      // ascend strictly.
      Require(order < 0 || (order == 0 && previous_bytes <= text),
              "record order");
    }
    previous = decoded;
    previous_bytes = text;
  }

  bool selected = false;
  for (auto [field, segment] :
       {std::pair{Field::kCity, Segment::kCity},
        std::pair{Field::kRegion, Segment::kRegion},
        std::pair{Field::kDistrict, Segment::kDistrict}}) {
    const CategoryList list = BuildCategoryList(records, field, collator);
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The set finds a repeat anywhere in the list, where the order check compares neighbours
      // only.
      Require(seen.insert(list[i]).second, "a repeat in a list");
      if (i > 0) {
        const int order =
            collator.Compare(DecodeToUtf16(list[i - 1], records.code_page()),
                             DecodeToUtf16(list[i], records.code_page()));
        // Values that collate as equal but differ in bytes are separate entries, in byte order.
        Require(order < 0 || (order == 0 && list[i - 1] < list[i]),
                "list order");
      }
      const RangeList ranges = SelectRanges(records, segment, list[i]);
      Require(!ranges.empty(), "a listed value selects no range");
      CheckCount(ranges);
      selected = true;
    }
  }
  // An input that leaves all three lists empty has tested no selection or counting, so it does not
  // count as reaching them.
  if (selected) fuzzing::Reached();
  return 0;
}

// One answer per address where records overlap: of the records whose range
// holds an address, the one of the smallest range, and among ranges of the
// same size the first in record order. Every export that maps an address
// to one place answers by this rule.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "range_index/base/huge_page_allocator.h"
#include "range_index/coverage/address_lookup.h"
#include "range_index/records/record_list.h"

namespace kavrel {

class BestRecord {
 public:
  // Answers from `lookup`, built from `records`; both must outlive this.
  BestRecord(const AddressLookup& lookup, const RecordList& records)
      : lookup_(lookup), records_(records) {}

  // The position of the record that rule above gives for `address`, or
  // nullopt when no record's range holds it. Not for use from several
  // threads at once.
  std::optional<std::uint32_t> Find(std::uint32_t address) const;

 private:
  const AddressLookup& lookup_;
  const RecordList& records_;
  mutable std::vector<std::uint32_t> positions_;
};

// A run of addresses to which the rule above gives one record.
struct RecordSpan {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t position;  // of the record
};

// Spans in memory that is first touched when written (see
// huge_page_allocator.h): a database's spans are a million or more.
using RecordSpans = UnfilledLargeVector<RecordSpan>;

// The addresses that any record's range holds, cut into the fewest
// ascending spans in each of which BestRecord gives one record. Records
// whose range is no range (see address_range.h) are left out; `skipped`,
// when given, gets their number and the position of the first. Takes time
// O(n log n) in the number of records.
RecordSpans BestRecordSpans(
    const RecordList& records, std::uint64_t* skipped = nullptr,
    std::optional<std::uint32_t>* first_skipped = nullptr);

}  // namespace kavrel

// Fuzzes the interval code with random ranges: a pick's merged ranges, its
// distinct addresses and its CIDR blocks against a bitmap of the addresses,
// and address lookup against a scan of all records.
//
// Each 6 bytes of the input make a range within a window of 8192 addresses
// (at an address from the first 4 bytes of the input): its first address
// and its length, and which of two cities it belongs to.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_reach.h"
#include "range_index/coverage/address_lookup.h"
#include "range_index/coverage/range_union.h"
#include "range_index/records/record_list.h"

namespace {

using namespace kavrel;

constexpr std::uint32_t kWindow = 8192;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

std::uint32_t Read(const std::uint8_t* data, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | data[i];
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 4) return 0;
  // A window that fits below 2^32, sometimes at its very end.
  std::uint32_t base = Read(data, 4);
  base = std::min(base, UINT32_MAX - (kWindow - 1));
  data += 4;
  size -= 4;

  std::string file;
  // The ranges of city a that begin and end at each address of the window.
  std::vector<int> starts(kWindow + 1, 0);
  std::vector<std::uint32_t> probes;
  for (; size >= 6; data += 6, size -= 6) {
    const std::uint32_t offset = Read(data, 2) % kWindow;
    const std::uint32_t length =
        Read(data + 2, 3) % (data[5] & 1 ? kWindow : 64);
    const AddressRange range{base + offset,
                             base + std::min(offset + length, kWindow - 1)};
    const char* city = data[5] & 2 ? "a" : "b";
    file += "1\t2\t" + FormatAddress(range.first) + "-" +
            FormatAddress(range.last) + "\tRU\t" + city + "\tr\td\n";
    if (*city == 'a') {
      ++starts[range.first - base];
      --starts[range.last - base + 1];
    }
    probes.push_back(range.first);
    probes.push_back(range.last);
    if (range.first > 0) probes.push_back(range.first - 1);
  }
  std::bitset<kWindow> truth;
  for (std::uint32_t a = 0, open = 0; a < kWindow; ++a) {
    open += static_cast<std::uint32_t>(starts[a]);
    truth.set(a, open > 0);
  }
  const RecordList records = ParseRecordList(file, Collator("C"));
  const RangeUnion range_union =
      MergeRanges(SelectRanges(records, Segment::kCity, "a"));

  // The merged ranges: ascending, apart, and exactly the bitmap's runs.
  std::uint64_t distinct = 0;
  std::bitset<kWindow> merged;
  for (std::size_t i = 0; i < range_union.merged.size(); ++i) {
    const AddressRange& range = range_union.merged[i];
    Require(range.first <= range.last, "a merged range runs backwards");
    if (i > 0) {
      Require(std::uint64_t{range_union.merged[i - 1].last} + 1 < range.first,
              "merged ranges touch or overlap");
    }
    for (std::uint64_t a = range.first; a <= range.last; ++a)
      merged.set(a - base);
    distinct += range.size();
  }
  Require(merged == truth, "the merged ranges are not the union");
  Require(
      distinct == range_union.distinct_addresses && distinct == truth.count(),
      "the distinct count is not the union's size");
  Require(range_union.skipped == 0, "a well-formed range was skipped");

  // The blocks: aligned, ascending, apart, covering exactly the union, and
  // no two that could be one.
  std::bitset<kWindow> covered;
  const std::vector<CidrBlock> blocks = CidrBlocks(range_union.merged);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const AddressRange range = blocks[i].range();
    const std::uint64_t size = range.size();
    Require(blocks[i].address % size == 0, "a block is not aligned");
    if (i > 0) {
      const AddressRange before = blocks[i - 1].range();
      Require(before.last < range.first, "blocks overlap or run backwards");
      const bool buddies =
          blocks[i - 1].prefix_length == blocks[i].prefix_length &&
          std::uint64_t{before.last} + 1 == range.first &&
          before.first % (2 * size) == 0;
      Require(!buddies, "two blocks could be one");
    }
    for (std::uint64_t a = range.first; a <= range.last; ++a) {
      Require(a >= base && a - base < kWindow, "a block leaves the union");
      covered.set(a - base);
    }
  }
  Require(covered == truth, "the blocks are not the union");
  Require(CountCidrBlocks(range_union.merged) == blocks.size(),
          "the blocks' count is not their number");

  // Lookup: the same records as a scan, at and around the ranges' ends.
  const AddressLookup lookup(records);
  if (probes.size() > 24) probes.resize(24);
  for (const std::uint32_t address : probes) {
    std::vector<std::uint32_t> found;
    lookup.Find(address, found);
    std::vector<std::uint32_t> scanned;
    for (std::uint32_t i = 0; i < records.size(); ++i) {
      const auto range =
          ReadAddressRange(records[i].range, records.code_page());
      if (range && range->first <= address && address <= range->last) {
        scanned.push_back(i);
      }
    }
    Require(found == scanned, "lookup and scan disagree");
  }
  if (!probes.empty()) fuzzing::Reached();
  return 0;
}

// Fuzzes the interval code with random ranges: a pick's merged ranges, its
// distinct addresses and its CIDR blocks against a bitmap of the addresses,
// and address lookup against a scan of all records.
//
// Each 6 bytes of the input make a range within a window of 8192 addresses
// (at an address from the first 4 bytes of the input): its first address
// and its length, and which of two cities it belongs to. An input whose
// first byte has its top bit set fuzzes IPv6 instead: the window lies at a
// 128-bit address from the 16 bytes after it (at the space's very end too),
// and the union, blocks, coverage and lookup of IPv6 ranges are checked
// the same way.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_reach.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/coverage/address_lookup.h"
#include "range_index/coverage/ipv6_lookup.h"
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

// The IPv6 half: see the file's comment.
int FuzzIpv6(const std::uint8_t* data, std::size_t size) {
  if (size < 17) return 0;
  Uint128 base = 0;
  for (int i = 1; i <= 16; ++i) base = base << 8 | data[i];
  base = std::min(base, kMaxUint128 - (kWindow - 1));
  data += 17;
  size -= 17;
  std::string file;
  std::vector<int> starts(kWindow + 1, 0);
  std::vector<Uint128> probes;
  std::vector<std::pair<Ipv6Range, bool>> lines;  // and whether city a's
  for (; size >= 6; data += 6, size -= 6) {
    const std::uint32_t offset = Read(data, 2) % kWindow;
    const std::uint32_t length =
        Read(data + 2, 3) % (data[5] & 1 ? kWindow : 64);
    const Uint128 first = base + offset;
    const Uint128 last = base + std::min(offset + length, kWindow - 1);
    const Ipv6Range range{Ipv6Address::FromNumber(first),
                          Ipv6Address::FromNumber(last)};
    const bool in_a = data[5] & 2;
    file += "1\t2\t" + FormatIpv6Address(range.first) + "-" +
            FormatIpv6Address(range.last) + "\tRU\t" + (in_a ? "a" : "b") +
            "\tr\td\n";
    lines.push_back({range, in_a});
    if (in_a) {
      ++starts[static_cast<std::size_t>(first - base)];
      --starts[static_cast<std::size_t>(last - base) + 1];
    }
    probes.insert(probes.end(), {first, last});
    if (first > 0) probes.push_back(first - 1);
  }
  std::bitset<kWindow> truth;
  for (std::uint32_t a = 0, open = 0; a < kWindow; ++a) {
    open += static_cast<std::uint32_t>(starts[a]);
    truth.set(a, open > 0);
  }
  const RecordList records = ParseRecordList(file, Collator("C"));
  Require(records.ipv6().size() == lines.size(), "an IPv6 line was lost");
  const std::vector<Ipv6Range> merged =
      MergeIpv6Ranges(SelectIpv6Ranges(records, Segment::kCity, "a"));
  std::bitset<kWindow> covered;
  for (std::size_t i = 0; i < merged.size(); ++i) {
    if (i > 0) {
      Require(merged[i - 1].last.number() + 1 < merged[i].first.number(),
              "merged IPv6 ranges touch or overlap");
    }
    for (Uint128 a = merged[i].first.number(); a <= merged[i].last.number();
         ++a) {
      covered.set(static_cast<std::size_t>(a - base));
      if (a == kMaxUint128) break;
    }
  }
  Require(covered == truth, "the merged IPv6 ranges are not the union");
  std::bitset<kWindow> in_blocks;
  const std::vector<Ipv6CidrBlock> blocks = Ipv6CidrBlocks(merged);
  for (const Ipv6CidrBlock& block : blocks) {
    const Uint128 first = block.address.number();
    const Uint128 size_less_one =
        block.prefix_length == 0
            ? kMaxUint128
            : (Uint128{1} << (128 - block.prefix_length)) - 1;
    Require((first & size_less_one) == 0, "an IPv6 block is not aligned");
    Require(first >= base && first + size_less_one - base < kWindow,
            "an IPv6 block leaves the window");
    for (Uint128 a = first; a - first <= size_less_one; ++a) {
      Require(!in_blocks.test(static_cast<std::size_t>(a - base)),
              "IPv6 blocks overlap");
      in_blocks.set(static_cast<std::size_t>(a - base));
      if (a == kMaxUint128) break;
    }
  }
  Require(in_blocks == truth, "the IPv6 blocks are not the union");
  Require(CountIpv6CidrBlocks(merged) == blocks.size(),
          "the IPv6 blocks' count is not their number");
  Require(CoverageOfIpv6(merged).addresses.ToDecimal() ==
              std::to_string(truth.count()),
          "the IPv6 count is not the union's size");
  // Lookup against a scan of the store's ranges.
  const Ipv6Records& ipv6 = records.ipv6();
  const Ipv6Lookup lookup(ipv6);
  if (probes.size() > 24) probes.resize(24);
  for (const Uint128 number : probes) {
    const Ipv6Address address = Ipv6Address::FromNumber(number);
    std::vector<std::uint32_t> found;
    lookup.Find(address, found);
    std::vector<std::uint32_t> scanned;
    std::optional<std::uint32_t> best;
    for (std::uint32_t i = 0; i < ipv6.size(); ++i) {
      const Ipv6Range& range = ipv6.ranges()[i];
      if (range.first > address || range.last < address) continue;
      scanned.push_back(i);
      const auto size_of = [&](std::uint32_t j) {
        return ipv6.ranges()[j].last.number() - ipv6.ranges()[j].first.number();
      };
      if (!best || size_of(i) < size_of(*best)) best = i;
    }
    Require(found == scanned, "IPv6 lookup and scan disagree");
    Require(lookup.Best(address) == best, "the best IPv6 range differs");
  }
  if (!probes.empty()) fuzzing::Reached();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size >= 1 && data[0] & 0x80) return FuzzIpv6(data, size);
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

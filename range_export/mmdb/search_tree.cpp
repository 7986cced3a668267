#include "range_export/mmdb/search_tree.h"

#include <algorithm>

#include "range_index/base/error.h"

namespace kavrel::mmdb {
namespace {

// IPv4 address a.b.c.d is ::a.b.c.d, under 96 zero bits, and ::ffff:a.b.c.d,
// under 80 zero bits and 16 one bits.
constexpr int kIpv4Depth = 96;
constexpr int kMappedOnesFrom = 80;
// The bytes between the tree and the data section.
constexpr std::uint64_t kSeparatorSize = 16;

}  // namespace

SearchTree::SearchTree(std::span<const DataRun> runs) {
  // Nodes 0 to 95 lead down the zero bits to the IPv4 space; the 15 after
  // them lead along the one bits of the mapped alias.
  constexpr int kAliasNodes = kIpv4Depth - kMappedOnesFrom - 1;
  nodes_.resize(kIpv4Depth + kAliasNodes,
                Node{{Record::Kind::kEmpty, 0}, {Record::Kind::kEmpty, 0}});
  const Record ipv4 = Build(0, 32, runs);
  for (int depth = 0; depth < kIpv4Depth; ++depth) {
    nodes_[depth].left =
        depth + 1 < kIpv4Depth
            ? Record{Record::Kind::kNode, static_cast<std::uint32_t>(depth + 1)}
            : ipv4;
  }
  nodes_[kMappedOnesFrom].right = {Record::Kind::kNode, kIpv4Depth};
  for (int i = 0; i < kAliasNodes; ++i) {
    nodes_[kIpv4Depth + i].right =
        i + 1 < kAliasNodes
            ? Record{Record::Kind::kNode,
                     static_cast<std::uint32_t>(kIpv4Depth + i + 1)}
            : ipv4;
  }
}

SearchTree::Record SearchTree::NewNode() {
  if (nodes_.size() >= UINT32_MAX) {
    RaiseError("The database has too many networks for a MaxMind DB file");
  }
  nodes_.push_back({});
  return {Record::Kind::kNode, static_cast<std::uint32_t>(nodes_.size() - 1)};
}

SearchTree::Record SearchTree::Build(std::uint64_t low, int bits,
                                     std::span<const DataRun> runs) {
  if (runs.empty()) return {Record::Kind::kEmpty, 0};
  const std::uint64_t high = low + (std::uint64_t{1} << bits) - 1;
  if (runs.size() == 1 && runs[0].first <= low && runs[0].last >= high) {
    return {Record::Kind::kData, runs[0].data};
  }
  const Record node = NewNode();
  const std::uint64_t middle = low + (std::uint64_t{1} << (bits - 1));
  // The runs that begin below the middle hold addresses of the lower half;
  // the last of them may reach into the upper half too.
  const auto upper = std::partition_point(
      runs.begin(), runs.end(),
      [middle](const DataRun& run) { return run.first < middle; });
  const auto lower_end = static_cast<std::size_t>(upper - runs.begin());
  const std::size_t upper_begin =
      lower_end > 0 && runs[lower_end - 1].last >= middle ? lower_end - 1
                                                          : lower_end;
  const Record left = Build(low, bits - 1, runs.first(lower_end));
  const Record right = Build(middle, bits - 1, runs.subspan(upper_begin));
  nodes_[node.value] = {left, right};
  return node;
}

int SearchTree::RecordSize(std::uint32_t data_size, int at_least) const {
  const std::uint64_t largest = nodes_.size() + kSeparatorSize + data_size;
  for (int bits : {24, 28, 32}) {
    if (bits >= at_least && largest < (std::uint64_t{1} << bits)) return bits;
  }
  RaiseError("The database is too large for a MaxMind DB file");
}

std::uint64_t SearchTree::ValueOf(Record record) const {
  switch (record.kind) {
    case Record::Kind::kNode:
      return record.value;
    case Record::Kind::kData:
      return nodes_.size() + kSeparatorSize + record.value;
    case Record::Kind::kEmpty:
      break;
  }
  return nodes_.size();
}

void SearchTree::AppendTo(std::string& out, int record_size) const {
  const auto put = [&out](std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
      out.push_back(static_cast<char>(value >> (8 * i)));
    }
  };
  out.reserve(out.size() + nodes_.size() * record_size / 4);
  for (const Node& node : nodes_) {
    const std::uint64_t left = ValueOf(node.left);
    const std::uint64_t right = ValueOf(node.right);
    if (record_size == 28) {
      // The top four bits of each record share the middle byte.
      put(left & 0xFFFFFF, 3);
      put((left >> 24) << 4 | right >> 24, 1);
      put(right & 0xFFFFFF, 3);
    } else {
      put(left, record_size / 8);
      put(right, record_size / 8);
    }
  }
}

}  // namespace kavrel::mmdb

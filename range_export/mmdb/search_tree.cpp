#include "range_export/mmdb/search_tree.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "range_index/addresses/interval_union.h"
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

namespace {

// The number of CIDR blocks of `runs` within the addresses from `low` to
// `high`.
std::uint64_t BlocksWithin(std::span<const DataRun> runs, std::uint64_t low,
                           std::uint64_t high) {
  std::uint64_t blocks = 0;
  for (const DataRun& run : runs) {
    const AddressRange range{
        static_cast<std::uint32_t>(std::max<std::uint64_t>(run.first, low)),
        static_cast<std::uint32_t>(std::min<std::uint64_t>(run.last, high))};
    if (range.first <= range.last) {
      blocks += CountCidrBlocks(std::span(&range, 1));
    }
  }
  return blocks;
}

// Where the runs of `runs` that hold addresses below `middle` end, and
// where those that hold addresses from `middle` on begin: the last of the
// first may reach into the second.
std::pair<std::size_t, std::size_t> SplitAt(std::span<const DataRun> runs,
                                            std::uint64_t middle) {
  const auto upper = std::partition_point(
      runs.begin(), runs.end(),
      [middle](const DataRun& run) { return run.first < middle; });
  const auto lower_end = static_cast<std::size_t>(upper - runs.begin());
  const std::size_t upper_begin =
      lower_end > 0 && runs[lower_end - 1].last >= middle ? lower_end - 1
                                                          : lower_end;
  return {lower_end, upper_begin};
}

}  // namespace

SearchTree::SearchTree(std::span<const DataRun> runs) {
  // Nodes 0 to 95 lead down the zero bits to the IPv4 space; the 15 after
  // them lead along the one bits of the mapped alias.
  constexpr int kAliasNodes = kIpv4Depth - kMappedOnesFrom - 1;
  for (const DataRun& run : runs) {
    if (run.data >= kData) {
      RaiseError("The database's places are too large for a MaxMind DB file");
    }
  }
  nodes_.resize(kIpv4Depth + kAliasNodes, Node{kEmpty, kEmpty});
  const Record ipv4 = BuildIpv4(runs);
  for (int depth = 0; depth < kIpv4Depth; ++depth) {
    nodes_[depth].left =
        depth + 1 < kIpv4Depth ? static_cast<Record>(depth + 1) : ipv4;
  }
  nodes_[kMappedOnesFrom].right = kIpv4Depth;
  for (int i = 0; i < kAliasNodes; ++i) {
    nodes_[kIpv4Depth + i].right =
        i + 1 < kAliasNodes ? static_cast<Record>(kIpv4Depth + i + 1) : ipv4;
  }
}

SearchTree::Record SearchTree::BuildIpv4(std::span<const DataRun> runs) {
  constexpr std::uint64_t kMiddle = std::uint64_t{1} << 31;
  if (runs.empty()) return kEmpty;
  if (runs.size() == 1 && runs[0].first == 0 && runs[0].last == UINT32_MAX) {
    return kData | runs[0].data;
  }
  // The two halves of the space are built at once, the upper one apart and
  // then numbered after the lower, so that the nodes stand as one build
  // would place them: each node before its lower subtree, and that before
  // its upper one. A tree has fewer inner nodes than leaves, and each
  // network of the fewest CIDR blocks is a leaf.
  const auto root = static_cast<Record>(nodes_.size());
  const auto [lower_end, upper_begin] = SplitAt(runs, kMiddle);
  const std::span<const DataRun> lower = runs.first(lower_end);
  const std::span<const DataRun> upper = runs.subspan(upper_begin);
  nodes_.reserve(nodes_.size() + 1 + 2 * BlocksWithin(lower, 0, kMiddle - 1));
  nodes_.push_back({});
  std::vector<Node> upper_nodes;
  upper_nodes.reserve(2 * BlocksWithin(upper, kMiddle, UINT32_MAX));
  Record left;
  Record right;
  std::exception_ptr upper_failure;
  {
    std::jthread helper([&] {
      try {
        right = Build(upper_nodes, kMiddle, 31, upper);
      } catch (...) {
        upper_failure = std::current_exception();
      }
    });
    left = Build(nodes_, 0, 31, lower);
  }
  if (upper_failure) std::rethrow_exception(upper_failure);
  const std::uint64_t offset = nodes_.size();
  if (offset + upper_nodes.size() >= kData) {
    RaiseError("The database has too many networks for a MaxMind DB file");
  }
  const auto renumber = [offset](Record record) {
    return record == kEmpty || (record & kData) != 0
               ? record
               : static_cast<Record>(record + offset);
  };
  nodes_.reserve(offset + upper_nodes.size());
  for (const Node& node : upper_nodes) {
    nodes_.push_back({renumber(node.left), renumber(node.right)});
  }
  nodes_[root] = {left, renumber(right)};
  return root;
}

SearchTree::Record SearchTree::Build(std::vector<Node>& nodes,
                                     std::uint64_t low, int bits,
                                     std::span<const DataRun> runs) {
  if (runs.empty()) return kEmpty;
  const std::uint64_t high = low + (std::uint64_t{1} << bits) - 1;
  if (runs.size() == 1 && runs[0].first <= low && runs[0].last >= high) {
    return kData | runs[0].data;
  }
  if (nodes.size() >= kData) {
    RaiseError("The database has too many networks for a MaxMind DB file");
  }
  const auto node = static_cast<Record>(nodes.size());
  nodes.push_back({});
  const std::uint64_t middle = low + (std::uint64_t{1} << (bits - 1));
  const auto [lower_end, upper_begin] = SplitAt(runs, middle);
  const Record left = Build(nodes, low, bits - 1, runs.first(lower_end));
  const Record right =
      Build(nodes, middle, bits - 1, runs.subspan(upper_begin));
  nodes[node] = {left, right};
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
  if (record == kEmpty) return nodes_.size();
  if (record & kData) return nodes_.size() + kSeparatorSize + (record & ~kData);
  return record;
}

void SearchTree::WriteTo(std::ostream& out, int record_size) const {
  // The nodes go out a piece at a time, each record's bytes big-endian.
  constexpr std::size_t kPieceNodes = 1 << 16;
  const std::size_t node_bytes = static_cast<std::size_t>(record_size) / 4;
  std::string piece(kPieceNodes * node_bytes, '\0');
  for (std::size_t begin = 0; begin < nodes_.size(); begin += kPieceNodes) {
    const std::size_t end = std::min(begin + kPieceNodes, nodes_.size());
    auto* at = reinterpret_cast<unsigned char*>(piece.data());
    for (std::size_t i = begin; i < end; ++i, at += node_bytes) {
      const std::uint64_t left = ValueOf(nodes_[i].left);
      const std::uint64_t right = ValueOf(nodes_[i].right);
      if (record_size == 24) {
        at[0] = static_cast<unsigned char>(left >> 16);
        at[1] = static_cast<unsigned char>(left >> 8);
        at[2] = static_cast<unsigned char>(left);
        at[3] = static_cast<unsigned char>(right >> 16);
        at[4] = static_cast<unsigned char>(right >> 8);
        at[5] = static_cast<unsigned char>(right);
      } else if (record_size == 28) {
        // The top four bits of each record share the middle byte.
        at[0] = static_cast<unsigned char>(left >> 16);
        at[1] = static_cast<unsigned char>(left >> 8);
        at[2] = static_cast<unsigned char>(left);
        at[3] = static_cast<unsigned char>((left >> 24) << 4 | right >> 24);
        at[4] = static_cast<unsigned char>(right >> 16);
        at[5] = static_cast<unsigned char>(right >> 8);
        at[6] = static_cast<unsigned char>(right);
      } else {
        for (int byte = 0; byte < 4; ++byte) {
          at[byte] = static_cast<unsigned char>(left >> (24 - 8 * byte));
          at[4 + byte] = static_cast<unsigned char>(right >> (24 - 8 * byte));
        }
      }
    }
    out.write(piece.data(),
              static_cast<std::streamsize>((end - begin) * node_bytes));
  }
}

}  // namespace kavrel::mmdb

#include "range_export/mmdb/search_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "range_index/addresses/interval_union.h"
#include "range_index/base/error.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/base/two_threads.h"

namespace kavrel::mmdb {
namespace {

// IPv4 address a.b.c.d is ::a.b.c.d, under 96 zero bits, and ::ffff:a.b.c.d,
// under 80 zero bits and 16 one bits. Nodes 0 to 95 lead down the zero bits
// to the IPv4 space; the 15 after them lead along the one bits of the
// mapped alias. The IPv4 space's subtree comes after them.
constexpr int kIpv4Depth = 96;
constexpr int kMappedOnesFrom = 80;
constexpr std::uint32_t kAliasNodes = kIpv4Depth - kMappedOnesFrom - 1;
constexpr std::uint32_t kTopNodes = kIpv4Depth + kAliasNodes;
// The bytes between the tree and the data section.
constexpr std::uint64_t kSeparatorSize = 16;
constexpr std::uint64_t kIpv4Space = std::uint64_t{1} << 32;
// Below this many runs their leaves are counted on one thread.
constexpr std::uint64_t kTwoThreadsFrom = std::uint64_t{1} << 16;

// A record while the tree is made, before the nodes' final numbers are
// known: its top two bits say what it refers to, the rest which one.
//   0: a node by its number in the file: a top node or one of the first
//      part's;
//   1: a node made after the first part, by its number from there on;
//   2: data, by its offset in the data section;
//   3: nothing (kNothing alone).
constexpr std::uint32_t kKindShift = 30;
constexpr std::uint32_t kLaterNodes = 1u << kKindShift;
constexpr std::uint32_t kData = 2u << kKindShift;
constexpr std::uint32_t kNothing = 3u << kKindShift;
// Each kind holds fewer than this many.
constexpr std::uint64_t kOfEachKind = std::uint64_t{1} << kKindShift;

// Calls visit(range, run) for each piece of the addresses from `low` to
// `high`, ascending: the parts of `runs` (each of which holds some of them)
// within them, with the run, and the gaps between, with nullptr.
template <typename Visit>
[[gnu::always_inline]] inline void ForEachPiece(std::span<const DataRun> runs,
                                                std::uint64_t low,
                                                std::uint64_t high,
                                                const Visit& visit) {
  std::uint64_t next = low;
  for (const DataRun& run : runs) {
    const std::uint64_t first = std::max<std::uint64_t>(run.first, low);
    const std::uint64_t last = std::min<std::uint64_t>(run.last, high);
    if (first > next) {
      visit(AddressRange{static_cast<std::uint32_t>(next),
                         static_cast<std::uint32_t>(first - 1)},
            nullptr);
    }
    visit(AddressRange{static_cast<std::uint32_t>(first),
                       static_cast<std::uint32_t>(last)},
          &run);
    next = last + 1;
  }
  if (next <= high) {
    visit(AddressRange{static_cast<std::uint32_t>(next),
                       static_cast<std::uint32_t>(high)},
          nullptr);
  }
}

// The leaves of the subtree of the addresses from `low` to `high`: the
// CIDR blocks of its pieces.
std::uint64_t LeavesWithin(std::span<const DataRun> runs, std::uint64_t low,
                           std::uint64_t high) {
  std::uint64_t leaves = 0;
  ForEachPiece(runs, low, high, [&leaves](AddressRange range, const DataRun*) {
    leaves += CountCidrBlocks(std::span(&range, 1));
  });
  return leaves;
}

// Puts a node of two records of kRecordSize bits at `at`, each big-endian;
// in 28-bit records the top four bits of each share the middle byte. Eight
// bytes are written, in one store: those after a node of fewer are zeros,
// for the next node to overwrite.
template <int kRecordSize>
void PutNode(unsigned char* at, std::uint32_t left, std::uint32_t right) {
  constexpr int kNodeBits = 2 * kRecordSize;
  // The node as one number, its first byte highest, put in one copy.
  std::uint64_t node;
  if constexpr (kRecordSize == 28) {
    node = std::uint64_t{left & 0xFFFFFF} << 32 |
           std::uint64_t{(left >> 24) << 4 | right >> 24} << 24 |
           (right & 0xFFFFFF);
  } else {
    node = std::uint64_t{left} << kRecordSize | right;
  }
  node <<= 64 - kNodeBits;
  if constexpr (std::endian::native == std::endian::little) {
    node = __builtin_bswap64(node);
  }
  std::memcpy(at, &node, sizeof node);
}

// A complete subtree: the 2^bits addresses from `first`, its record, and
// its height, the most nodes on a way down from it (none for a leaf).
struct Subtree {
  std::uint32_t first;
  int bits;
  std::uint32_t record;
  int height;
};

// Makes nodes from the leaves of the tree, the CIDR blocks of the pieces,
// given in ascending order. A complete subtree that is a lower sibling
// waits, at most one of each size, until its upper sibling is complete;
// the two make their parent, which may complete a larger subtree in turn.
// Parents thus come after their children, in post-order, which readers do
// not mind: they only follow the records.
//
// Where the same places meet in the same way, the same small subtrees come
// out again and again. A node whose two records were made lately is not
// made again: its parent takes the one made before. A table of the low
// nodes made lately, two for each hash of their records, finds most of
// them; higher nodes are seldom the same and are not remembered. The same
// leaves give the same table, so the same nodes.
class NodeMaker {
 public:
  // Makes nodes into `nodes`, numbered from `first_number` on as records:
  // at most one for each of the leaves to be added, `leaves` about, and
  // one for each size for subtrees added whole. `nodes` has room for one
  // more, which is put and not kept.
  NodeMaker(std::uint32_t first_number, SearchTree::Node* nodes,
            std::uint64_t leaves)
      : nodes_(nodes),
        state_{nodes, first_number, 0},
        made_lately_(std::clamp<std::uint64_t>(std::bit_ceil(leaves) / 2, 32,
                                               kMadeLatelySize)),
        made_lately_shift_(64 - std::countr_zero(made_lately_.size())) {}

  // Adds the leaves of the addresses from `low` to `high`, which come next:
  // the pieces of `runs` within them, each of which holds some.
  void AddPieces(std::span<const DataRun> runs, std::uint64_t low,
                 std::uint64_t high) {
    // The state is worked on in a copy of its own, which the compiler keeps
    // in registers.
    State state = state_;
    ForEachPiece(
        runs, low, high,
        [&](AddressRange piece, const DataRun* run)
            __attribute__((always_inline)) {
              AddPiece(state, piece.first, std::uint64_t{piece.last} + 1,
                       run == nullptr ? kNothing : kData | run->data);
            });
    state_ = state;
  }

  // Adds `subtree`, complete, which comes next.
  void Add(const Subtree& subtree) {
    Climb(state_, subtree,
          std::uint64_t{subtree.first} + (std::uint64_t{1} << subtree.bits),
          kNothing);
  }

  // Numbers the nodes made from now on from `number` on.
  void NumberFrom(std::uint32_t number) { state_.next_number = number; }

  // The sizes, as bits set, of the lower siblings that wait.
  std::uint64_t waiting_sizes() const { return state_.waiting_sizes; }
  // The record of the lower sibling of 2^bits addresses that waits: the
  // root's, once all of the space is added.
  std::uint32_t waiting(int bits) const { return lower_[bits]; }
  // The complete upper siblings whose lower one was never added (the
  // second part of a tree made in two), ascending.
  std::span<const Subtree> orphans() const { return orphans_; }
  // The nodes made.
  std::size_t made() const {
    return static_cast<std::size_t>(state_.at - nodes_);
  }

 private:
  // The pairs of nodes made lately that are remembered, in a table of 512
  // KiB that stays in the processor's cache, and the highest of them.
  static constexpr std::uint64_t kMadeLatelySize = std::uint64_t{1} << 14;
  static constexpr int kHighestRemembered = 8;

  struct State {
    SearchTree::Node* at;
    std::uint32_t next_number;
    std::uint64_t waiting_sizes;
  };
  // The two nodes last made, or found, whose records hash alike, the last
  // first: their records, left one highest, and their own.
  struct alignas(32) MadeLately {
    std::array<std::uint64_t, 2> records;
    std::array<std::uint32_t, 2> record;
  };

  // Adds the leaves of the addresses from `from` to `end`, not inclusive,
  // all of `record`.
  [[gnu::always_inline]] void AddPiece(State& state, std::uint64_t from,
                                       std::uint64_t end,
                                       std::uint32_t record) {
    do {
      // The first leaf is the largest block that starts at `from`; where it
      // would not end within the piece, no leaf does that makes a parent.
      const int bits = std::countr_zero(from);
      if (bits >= 32 || from + (std::uint64_t{1} << bits) > end) {
        Fill(state, from, end, record);
        return;
      }
      from = Climb(state, {static_cast<std::uint32_t>(from), bits, record, 0},
                   end, record);
    } while (from != end);
  }

  // Makes the parents of `done`, complete, one for each size up from its
  // own: with the lower sibling that waits where it is an upper sibling,
  // and with a leaf of `record` where it is a lower one and the addresses
  // up to `end` fill its upper sibling. What is left then waits: the
  // subtree made, and the leaves after it up to `end`, all lower siblings.
  // Returns `end`, or where to go on when an upper sibling finds no lower
  // one and waits apart.
  [[gnu::always_inline]] std::uint64_t Climb(State& state, Subtree done,
                                             std::uint64_t end,
                                             std::uint32_t record) {
    std::uint64_t first = done.first;
    for (; done.bits < 32; ++done.bits) {
      const std::uint64_t size = std::uint64_t{1} << done.bits;
      const bool upper = (first & size) != 0;
      if (!upper && first + 2 * size > end) break;
      if (upper && (state.waiting_sizes & size) == 0) {
        orphans_.push_back(done);
        return first + size;
      }
      // Chosen without branches, which would go either way as often.
      const std::uint32_t left = upper ? lower_[done.bits] : done.record;
      const std::uint32_t right = upper ? done.record : record;
      done.height = (upper ? std::max(lower_height_[done.bits], done.height)
                           : done.height) +
                    1;
      state.waiting_sizes &= ~(upper ? size : 0);
      first -= upper ? size : 0;
      done.first = static_cast<std::uint32_t>(first);
      // Higher nodes are not looked for, nor remembered.
      if (done.height > kHighestRemembered) {
        *state.at++ = {left, right};
        done.record = state.next_number++;
      } else {
        done.record = Parent(state, left, right);
      }
    }
    lower_[done.bits] = done.record;
    lower_height_[done.bits] = done.height;
    state.waiting_sizes |= std::uint64_t{1} << done.bits;
    Fill(state, first + (std::uint64_t{1} << done.bits), end, record);
    return end;
  }

  // The leaves of the addresses from `from` to `end`, not inclusive, all
  // of `record`, where none is larger than the lowest bit of `from`: lower
  // siblings all, one of each size that the bits of their count say.
  [[gnu::always_inline]] void Fill(State& state, std::uint64_t from,
                                   std::uint64_t end, std::uint32_t record) {
    const std::uint64_t sizes = end - from;
    state.waiting_sizes |= sizes;
    for (std::uint64_t left = sizes; left != 0; left &= left - 1) {
      const int bits = std::countr_zero(left);
      lower_[bits] = record;
      lower_height_[bits] = 0;
    }
  }

  // The record of the node of `left` and `right`: one made lately, or a
  // new one, and remembered. Without branches, which would go either way
  // as often: the new node is put in any case and kept only when it is
  // new.
  [[gnu::always_inline]] std::uint32_t Parent(State& state, std::uint32_t left,
                                              std::uint32_t right) {
    // Node 0, the top of the tree, is no node's child: a key of 0 is never
    // a node's records, and the table starts out empty.
    const std::uint64_t records = std::uint64_t{left} << 32 | right;
    MadeLately& lately =
        made_lately_[(records * 0x9E3779B97F4A7C15u) >> made_lately_shift_];
    // Masks of all ones or none, as compilers turn conditions into
    // branches.
    const std::uint64_t first = Mask(lately.records[0] == records);
    const std::uint64_t second = Mask(lately.records[1] == records) & ~first;
    const std::uint64_t made = ~(first | second);
    *state.at = {left, right};
    state.at += made & 1;
    const auto record = static_cast<std::uint32_t>((first & lately.record[0]) |
                                                   (second & lately.record[1]) |
                                                   (made & state.next_number));
    state.next_number += static_cast<std::uint32_t>(made & 1);
    // The node goes first, and the other one of the two after it.
    lately.records[1] =
        (first & lately.records[1]) | (~first & lately.records[0]);
    lately.record[1] = static_cast<std::uint32_t>((first & lately.record[1]) |
                                                  (~first & lately.record[0]));
    lately.records[0] = records;
    lately.record[0] = record;
    return record;
  }

  // All ones when `condition` holds, else none.
  static std::uint64_t Mask(bool condition) {
    return std::uint64_t{0} - static_cast<std::uint64_t>(condition);
  }

  SearchTree::Node* nodes_;
  State state_;
  LargeVector<MadeLately> made_lately_;
  int made_lately_shift_;
  // The record and height of the lower sibling that waits, by its size.
  std::array<std::uint32_t, 33> lower_;
  std::array<int, 33> lower_height_;
  std::vector<Subtree> orphans_;
};

// The nodes of a tree whose IPv4 space is at `ipv4_record`, apart from the
// IPv4 space's subtree, into `nodes`, which has room for 8 bytes more.
template <int kRecordSize>
void WriteTopNodes(std::uint32_t ipv4_record, std::uint32_t empty,
                   unsigned char* nodes) {
  constexpr std::size_t kNodeBytes = kRecordSize / 4;
  for (std::uint32_t depth = 0; depth < kIpv4Depth; ++depth) {
    const std::uint32_t left = depth + 1 < kIpv4Depth ? depth + 1 : ipv4_record;
    const std::uint32_t right = depth == kMappedOnesFrom ? kIpv4Depth : empty;
    PutNode<kRecordSize>(nodes + depth * kNodeBytes, left, right);
  }
  for (std::uint32_t i = 0; i < kAliasNodes; ++i) {
    const std::uint32_t right =
        i + 1 < kAliasNodes ? kIpv4Depth + i + 1 : ipv4_record;
    PutNode<kRecordSize>(nodes + (kIpv4Depth + i) * kNodeBytes, empty, right);
  }
}

// The leaves of the IPv4 space's subtree, and where to cut it in two
// parts, about half of the leaves on each side: at the first address of
// runs[split], where a leaf begins; no cut when split is 0.
struct LeafCount {
  std::uint64_t leaves = 0;
  std::size_t split = 0;
  std::uint64_t leaves_before_split = 0;
};

LeafCount CountLeaves(std::span<const DataRun> runs,
                      std::uint64_t two_parts_from) {
  LeafCount count;
  // The leaves of each stride of runs, each run's with those of the gap
  // before it, counted in two threads; then summed, for the total and for
  // the cut, which falls at the beginning of a stride. Strides of fewer
  // runs where there are few, so that even a small tree can be cut.
  const std::size_t kStride =
      std::clamp<std::size_t>(runs.size() / 64, 1, 1024);
  const std::size_t strides = (runs.size() + kStride - 1) / kStride;
  std::vector<std::uint64_t> leaves_before(strides + 1, 0);
  InTwoThreads(
      [&](int half) {
        const std::size_t end = half == 0 ? strides / 2 : strides;
        for (std::size_t stride = half == 0 ? 0 : strides / 2; stride < end;
             ++stride) {
          const std::size_t first = stride * kStride;
          const std::size_t last = std::min(first + kStride, runs.size()) - 1;
          const std::uint64_t low =
              first == 0 ? 0 : std::uint64_t{runs[first - 1].last} + 1;
          leaves_before[stride + 1] = LeavesWithin(
              runs.subspan(first, last - first + 1), low, runs[last].last);
        }
      },
      runs.size() >= kTwoThreadsFrom);
  for (std::size_t stride = 0; stride < strides; ++stride) {
    leaves_before[stride + 1] += leaves_before[stride];
  }
  // And the gap after the last run.
  const std::uint64_t after_runs =
      runs.empty() ? 0 : std::uint64_t{runs.back().last} + 1;
  count.leaves =
      leaves_before[strides] + LeavesWithin({}, after_runs, kIpv4Space - 1);
  if (count.leaves >= two_parts_from) {
    const auto middle = static_cast<std::size_t>(
        std::lower_bound(leaves_before.begin() + 1, leaves_before.end() - 1,
                         count.leaves / 2) -
        leaves_before.begin());
    if (middle < strides) {
      // The cut is where the run begins: the leaves of the gap before it
      // fall below it.
      count.split = middle * kStride;
      const std::uint64_t gap_low =
          std::uint64_t{runs[count.split - 1].last} + 1;
      count.leaves_before_split =
          leaves_before[middle] +
          (gap_low < runs[count.split].first
               ? LeavesWithin({}, gap_low, runs[count.split].first - 1)
               : 0);
    }
  }
  return count;
}

// Throws Error unless `runs` keep the contract that the makers rest on:
// each run a range, ascending and disjoint, touching runs of other data,
// data offsets that a record holds.
void CheckRuns(std::span<const DataRun> runs) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const DataRun& run = runs[i];
    const bool after_the_last =
        i == 0 || (runs[i - 1].last < run.first &&
                   (std::uint64_t{runs[i - 1].last} + 1 < run.first ||
                    runs[i - 1].data != run.data));
    if (run.first > run.last || !after_the_last || run.data >= kOfEachKind) {
      RaiseError("The MaxMind DB tree was given runs out of order");
    }
  }
}

}  // namespace

SearchTree::SearchTree(std::span<const DataRun> runs,
                       std::uint64_t two_parts_from) {
  CheckRuns(runs);
  // Copied out rather than bound: the lambda below captures them, which
  // clang 14 does not allow of structured bindings.
  const LeafCount count = CountLeaves(runs, two_parts_from);
  const std::uint64_t leaves = count.leaves;
  const std::size_t split = count.split;
  const std::uint64_t leaves_before_split = count.leaves_before_split;
  const auto malformed = [] {
    RaiseError("The MaxMind DB tree came out malformed");
  };
  if (kTopNodes + leaves >= kOfEachKind) {
    RaiseError("The database has too many networks for a MaxMind DB file");
  }
  // A tree of one leaf is no node: the record that leads to the IPv4
  // space is the leaf.
  if (leaves == 1) {
    root_ = runs.empty() ? kNothing : kData | runs[0].data;
    node_count_ = kTopNodes;
    return;
  }
  // Each part makes at most a node for each of its leaves; the nodes that
  // join the two parts, one for each size at most, come after the second
  // part's, from the first part's maker.
  const std::uint64_t first_leaves = split == 0 ? leaves : leaves_before_split;
  first_nodes_.resize(first_leaves + 33);
  NodeMaker first(kTopNodes, first_nodes_.data(), first_leaves);
  if (split == 0) {
    first.AddPieces(runs, 0, kIpv4Space - 1);
    first_part_nodes_ = first.made();
  } else {
    const std::uint32_t cut = runs[split].first;
    second_nodes_.resize(leaves - leaves_before_split + 1);
    NodeMaker second(kLaterNodes, second_nodes_.data(),
                     leaves - leaves_before_split);
    InTwoThreads([&](int part) {
      if (part == 0) {
        first.AddPieces(runs.first(split), 0, cut - 1);
      } else {
        second.AddPieces(runs.subspan(split), cut, kIpv4Space - 1);
      }
    });
    // Below the cut, the largest blocks wait, one for each bit of it.
    if (first.waiting_sizes() != cut || second.waiting_sizes() != 0) {
      malformed();
    }
    first_part_nodes_ = first.made();
    second_nodes_.resize(second.made());
    first.NumberFrom(kLaterNodes + static_cast<std::uint32_t>(second.made()));
    for (const Subtree& subtree : second.orphans()) first.Add(subtree);
  }
  // Joined, the whole space is one subtree.
  if (!first.orphans().empty() || first.waiting_sizes() != std::uint64_t{1}
                                                               << 32) {
    malformed();
  }
  root_ = first.waiting(32);
  first_nodes_.resize(first.made());
  node_count_ = static_cast<std::uint32_t>(kTopNodes + first_nodes_.size() +
                                           second_nodes_.size());
}

std::uint32_t SearchTree::InFile(std::uint32_t record) const {
  // The nodes stand in the file in the order they are written: the top
  // nodes, the first part's, the second part's, then the nodes that join
  // the parts (made by the first part's maker after it, numbered after the
  // second part's). Records as made name the top and first-part nodes by
  // their number in the file and the others by their number from the
  // second part's first node; data follows the tree and the separator;
  // nothing is the node count.
  switch (record >> kKindShift) {
    case 0:
      return record;
    case 1:
      return record - kLaterNodes + kTopNodes +
             static_cast<std::uint32_t>(first_part_nodes_);
    case 2:
      return record - kData + node_count_ +
             static_cast<std::uint32_t>(kSeparatorSize);
    default:
      return node_count_;
  }
}

int SearchTree::RecordSize(std::uint32_t data_size, int at_least) const {
  const std::uint64_t largest = node_count_ + kSeparatorSize + data_size;
  if (data_size < kOfEachKind) {
    for (int bits : {24, 28, 32}) {
      if (bits >= at_least && largest < (std::uint64_t{1} << bits)) return bits;
    }
  }
  RaiseError("The database is too large for a MaxMind DB file");
}

template <int kRecordSize>
void SearchTree::WriteNodes(std::ostream& out,
                            std::span<const std::uint32_t> data_offsets) const {
  constexpr std::size_t kNodeBytes = kRecordSize / 4;
  // What to add to a record as made, by its kind, for its value in the
  // file (InFile, for each kind at once).
  std::array<std::uint32_t, 4> add_by_kind;
  for (std::uint32_t kind = 0; kind < 4; ++kind) {
    add_by_kind[kind] = InFile(kind << kKindShift) - (kind << kKindShift);
  }
  const bool numbered = !data_offsets.empty();
  const auto value = [&](std::uint32_t record) {
    if (numbered && record >> kKindShift == kData >> kKindShift) {
      record = kData | data_offsets[record - kData];
    }
    return record + add_by_kind[record >> kKindShift];
  };
  // Out in pieces, with room for the last node's 8-byte store.
  const std::size_t kPieceNodes =
      std::min<std::size_t>(std::size_t{1} << 15, node_count_);
  std::vector<unsigned char> piece(
      std::max<std::size_t>(kPieceNodes, kTopNodes) * kNodeBytes + 8);
  WriteTopNodes<kRecordSize>(value(root_), node_count_, piece.data());
  out.write(reinterpret_cast<const char*>(piece.data()),
            static_cast<std::streamsize>(kTopNodes * kNodeBytes));
  const auto write_nodes = [&](std::span<const Node> nodes) {
    while (!nodes.empty()) {
      const std::size_t count = std::min(nodes.size(), kPieceNodes);
      unsigned char* at = piece.data();
      for (const Node& node : nodes.first(count)) {
        PutNode<kRecordSize>(at, value(node.left), value(node.right));
        at += kNodeBytes;
      }
      out.write(reinterpret_cast<const char*>(piece.data()),
                static_cast<std::streamsize>(count * kNodeBytes));
      nodes = nodes.subspan(count);
    }
  };
  const std::span<const Node> first_nodes(first_nodes_);
  write_nodes(first_nodes.first(first_part_nodes_));
  write_nodes(second_nodes_);
  write_nodes(first_nodes.subspan(first_part_nodes_));
}

void SearchTree::WriteTo(std::ostream& out, int record_size,
                         std::span<const std::uint32_t> data_offsets) const {
  switch (record_size) {
    case 24:
      WriteNodes<24>(out, data_offsets);
      break;
    case 28:
      WriteNodes<28>(out, data_offsets);
      break;
    default:
      WriteNodes<32>(out, data_offsets);
      break;
  }
}

}  // namespace kavrel::mmdb

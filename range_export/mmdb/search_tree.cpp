#include "range_export/mmdb/search_tree.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/base/error.h"
#include "range_index/base/huge_page_allocator.h"
#include "range_index/base/in_parallel.h"

namespace kavrel::mmdb {
namespace {

// IPv4 address a.b.c.d is ::a.b.c.d, under 96 zero bits, ::ffff:a.b.c.d,
// under 80 zero bits and 16 one bits, and 2002:aabb:ccdd:: (6to4, RFC
// 3056), its 32 bits after the 16 of 2002::/16. Nodes 0 to 95 lead down the
// zero bits to the IPv4 space; the 15 after them lead along the one bits of
// the mapped alias; the 13 after those along the bits of 2002::/16 from its
// first one bit (bit 2), where it leaves the zero bits. The IPv4 space's
// subtree comes after them.
constexpr int kIpv4Depth = 96;
constexpr int kMappedOnesFrom = 80;
constexpr std::uint32_t kAliasNodes = kIpv4Depth - kMappedOnesFrom - 1;
constexpr std::uint32_t kSixToFourPrefix = 0x2002;
constexpr std::uint32_t kSixToFourBits = 16;
constexpr std::uint32_t kSixToFourLeaves = 2;  // the depth of its first one
constexpr std::uint32_t kSixToFourNodes = kSixToFourBits - kSixToFourLeaves - 1;
constexpr std::uint32_t kTopNodes = kIpv4Depth + kAliasNodes + kSixToFourNodes;
// The bytes between the tree and the data section.
constexpr std::uint64_t kSeparatorSize = 16;

// A record while the tree is made, before the nodes' final numbers are
// known: its top two bits say what it refers to, the rest which one.
//   0: a node, by its number within its part (see SearchTree) (the join
//      nodes' records: by its number in the file);
//   2: data, by its offset in the data section;
//   3: nothing (kNothing alone).
constexpr std::uint32_t kKindShift = 30;
constexpr std::uint32_t kData = 2u << kKindShift;
constexpr std::uint32_t kNothing = 3u << kKindShift;
// A record of the IPv6 top that leads to the IPv4 space's root.
constexpr std::uint32_t kIpv4Root = 1u << kKindShift;
// Each kind holds fewer than this many.
constexpr std::uint64_t kOfEachKind = std::uint64_t{1} << kKindShift;
// The blocks are made in parts of at least this many leaves, and at most
// this many parts.
constexpr std::uint64_t kLeastPartLeaves = std::uint64_t{1} << 18;
constexpr std::uint64_t kMostParts = 64;

bool IsNode(std::uint32_t record) { return record >> kKindShift == 0; }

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
  // The two nodes last made, or found, whose records hash alike, the last
  // first: their records, left one highest, and their own.
  struct alignas(32) MadeLately {
    std::array<std::uint64_t, 2> records;
    std::array<std::uint32_t, 2> record;
  };
  // The pairs of nodes made lately that are remembered, at most: a table of
  // 512 KiB, which stays in the processor's cache.
  static constexpr std::uint64_t kMadeLatelySize = std::uint64_t{1} << 14;

  // Makes nodes into `nodes`, numbered from 0 on as records, at most one
  // for each leaf added; `nodes` has room for one more, which is put and
  // not kept. `room` is a table of kMadeLatelySize, which the maker uses
  // (and clears) as much of as a tree of `tree_leaves` leaves needs.
  NodeMaker(SearchTree::Node* nodes, std::uint64_t tree_leaves,
            std::span<MadeLately> room)
      : nodes_(nodes),
        state_{nodes, 0, 0},
        made_lately_(room.first(std::clamp<std::uint64_t>(
            std::bit_ceil(tree_leaves) / 2, 32, kMadeLatelySize))),
        made_lately_shift_(64 - std::countr_zero(made_lately_.size())) {
    // The table starts out empty: a key of all ones is no node's records,
    // as no record is all ones (nothing is kNothing alone). (A key of 0 is:
    // node 0 may be both children of a node, equal subtrees side by side.)
    std::fill(made_lately_.begin(), made_lately_.end(),
              MadeLately{{kNoRecords, kNoRecords}, {0, 0}});
  }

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

  // Starts a block, whose addresses come next.
  void StartBlock() {
    state_.waiting_sizes = 0;
    orphans_.clear();
  }

  // The record of the subtree of the 2^bits addresses added, all of an
  // aligned block: a lower sibling that waits, or an upper one that found
  // none. Nullopt when the nodes made do not make it.
  std::optional<std::uint32_t> Root(int bits) const {
    if (orphans_.empty() && state_.waiting_sizes == std::uint64_t{1} << bits) {
      return lower_[bits];
    }
    if (orphans_.size() == 1 && orphans_[0].bits == bits &&
        state_.waiting_sizes == 0) {
      return orphans_[0].record;
    }
    return std::nullopt;
  }

  // The nodes made.
  std::size_t made() const {
    return static_cast<std::size_t>(state_.at - nodes_);
  }

 private:
  // The highest of the nodes made lately that are remembered.
  static constexpr int kHighestRemembered = 8;
  // The key of an empty entry of the table.
  static constexpr std::uint64_t kNoRecords = UINT64_MAX;

  struct State {
    SearchTree::Node* at;
    std::uint32_t next_number;
    std::uint64_t waiting_sizes;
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
  std::span<MadeLately> made_lately_;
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
  constexpr std::uint32_t kSixToFourFirst = kIpv4Depth + kAliasNodes;
  for (std::uint32_t depth = 0; depth < kIpv4Depth; ++depth) {
    const std::uint32_t left = depth + 1 < kIpv4Depth ? depth + 1 : ipv4_record;
    const std::uint32_t right = depth == kMappedOnesFrom    ? kIpv4Depth
                                : depth == kSixToFourLeaves ? kSixToFourFirst
                                                            : empty;
    PutNode<kRecordSize>(nodes + depth * kNodeBytes, left, right);
  }
  for (std::uint32_t i = 0; i < kAliasNodes; ++i) {
    const std::uint32_t right =
        i + 1 < kAliasNodes ? kIpv4Depth + i + 1 : ipv4_record;
    PutNode<kRecordSize>(nodes + (kIpv4Depth + i) * kNodeBytes, empty, right);
  }
  for (std::uint32_t i = 0; i < kSixToFourNodes; ++i) {
    const std::uint32_t depth = kSixToFourLeaves + 1 + i;
    const std::uint32_t next =
        i + 1 < kSixToFourNodes ? kSixToFourFirst + i + 1 : ipv4_record;
    const bool one = (kSixToFourPrefix >> (kSixToFourBits - 1 - depth)) & 1;
    PutNode<kRecordSize>(nodes + (kSixToFourFirst + i) * kNodeBytes,
                         one ? empty : next, one ? next : empty);
  }
}

// A CIDR block of the IPv6 top and its record.
struct TopLeaf {
  Uint128 first;
  int prefix_length;
  std::uint32_t record;
};

// The leaves of the IPv6 top: the IPv4 space's three places, and the CIDR
// blocks of `ipv6_runs` outside them, ascending.
std::vector<TopLeaf> TopLeaves(std::span<const Ipv6DataRun> ipv6_runs) {
  const std::array<TopLeaf, 3> ipv4_places = {{
      {0, kIpv4Depth, kIpv4Root},
      {Uint128{0xFFFF} << 32, kIpv4Depth, kIpv4Root},
      {Uint128{kSixToFourPrefix} << (128 - kSixToFourBits), kSixToFourBits,
       kIpv4Root},
  }};
  std::vector<Ipv6Range> taken;
  for (const TopLeaf& place : ipv4_places) {
    const Uint128 last =
        place.first | ((Uint128{1} << (128 - place.prefix_length)) - 1);
    taken.push_back(
        {Ipv6Address::FromNumber(place.first), Ipv6Address::FromNumber(last)});
  }
  std::sort(
      taken.begin(), taken.end(),
      [](const Ipv6Range& a, const Ipv6Range& b) { return a.first < b.first; });
  std::vector<TopLeaf> leaves;
  leaves.reserve(ipv6_runs.size() * 2);
  for (const Ipv6DataRun& run : ipv6_runs) {
    const Ipv6Range range{Ipv6Address::FromNumber(run.first),
                          Ipv6Address::FromNumber(run.last)};
    const auto put = [&](const Ipv6CidrBlock& block) {
      leaves.push_back(
          {block.address.number(), block.prefix_length, kData + run.data});
    };
    // Most runs lie clear of the IPv4 space's places.
    const bool clear =
        std::none_of(taken.begin(), taken.end(), [&](const Ipv6Range& place) {
          return !(run.last < place.first.number() ||
                   run.first > place.last.number());
        });
    if (clear) {
      ForEachIpv6CidrBlock(std::span(&range, 1), put);
    } else {
      ForEachIpv6CidrBlock(SubtractIpv6Ranges(std::span(&range, 1), taken),
                           put);
    }
  }
  // The runs' blocks come ascending: the three places go in among them.
  const auto middle = static_cast<std::ptrdiff_t>(leaves.size());
  leaves.insert(leaves.end(), ipv4_places.begin(), ipv4_places.end());
  const auto before = [](const TopLeaf& a, const TopLeaf& b) {
    return a.first < b.first;
  };
  std::sort(leaves.begin() + middle, leaves.end(), before);
  std::inplace_merge(leaves.begin(), leaves.begin() + middle, leaves.end(),
                     before);
  return leaves;
}

// Makes the nodes of the subtree of the 2^(128 - depth) addresses from
// `first`, which hold `leaves`, numbering them from `next` on, each node
// before those under it (as a walk from the left meets them), and gives
// each to put(number, node); returns its record. Below `piece_depth`, a
// subtree is piece(leaves, first) instead, which returns its record and
// takes its numbers from `next` on.
template <typename Put, typename Piece>
std::uint32_t MakeTop(std::span<const TopLeaf> leaves, Uint128 first, int depth,
                      int piece_depth, std::uint64_t& next, const Put& put,
                      const Piece& piece) {
  if (leaves.empty()) return kNothing;
  if (depth == piece_depth) return piece(leaves, first);
  if (leaves.size() == 1 && leaves[0].prefix_length == depth) {
    return leaves[0].record;
  }
  if (next >= kOfEachKind) {
    RaiseError("The database has too many networks for a MaxMind DB file");
  }
  const auto number = static_cast<std::uint32_t>(next++);
  const Uint128 middle = first + (Uint128{1} << (127 - depth));
  const auto split = static_cast<std::size_t>(
      std::partition_point(
          leaves.begin(), leaves.end(),
          [middle](const TopLeaf& leaf) { return leaf.first < middle; }) -
      leaves.begin());
  const std::uint32_t left = MakeTop(leaves.first(split), first, depth + 1,
                                     piece_depth, next, put, piece);
  const std::uint32_t right = MakeTop(leaves.subspan(split), middle, depth + 1,
                                      piece_depth, next, put, piece);
  put(number, SearchTree::Node{left, right});
  return number;
}

// The depth at which the IPv6 top is cut into pieces made apart, on all
// threads: the registries give out their networks in a few hundred /16s
// at most (the generated world fills all 8,192 of 2000::/3), and deeper
// cuts make more nodes above the pieces than they share out.
constexpr int kTopPieceDepth = 16;

// Makes the nodes of the IPv6 top of `leaves` into `nodes`, numbered from
// 0 from the root on as MakeTop numbers them: the pieces under each node
// kTopPieceDepth bits down are first counted on all threads, then the
// nodes above them made, each piece's taking its numbers where its root
// stands, then the pieces made into their places on all threads. The
// nodes are written once, into memory taken once.
void MakeTopInPieces(std::span<const TopLeaf> leaves,
                     UnfilledLargeVector<SearchTree::Node>& nodes) {
  struct Piece {
    std::span<const TopLeaf> leaves;
    Uint128 first;
    std::uint64_t size = 0;    // its nodes
    std::uint64_t number = 0;  // of its first node
  };
  // The leaves of each piece: those of kTopPieceDepth bits or more, by
  // their first addresses' top bits.
  constexpr int kPieceShift = 128 - kTopPieceDepth;
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < leaves.size();) {
    if (leaves[i].prefix_length < kTopPieceDepth) {
      ++i;
      continue;
    }
    const Uint128 top = leaves[i].first >> kPieceShift;
    std::size_t end = i + 1;
    while (end < leaves.size() && leaves[end].first >> kPieceShift == top) {
      ++end;
    }
    pieces.push_back({leaves.subspan(i, end - i), top << kPieceShift});
    i = end;
  }
  const auto no_piece = [](std::span<const TopLeaf>, Uint128) {
    return kNothing;  // not reached: the pieces go no deeper than 128
  };
  const auto each_piece = [&](const auto& make) {
    std::atomic<std::size_t> next_piece{0};
    InParallel(PartsFor(pieces.size(), 1), [&](unsigned) {
      for (std::size_t i; (i = next_piece++) < pieces.size();) make(pieces[i]);
    });
  };
  each_piece([&](Piece& piece) {
    MakeTop(
        piece.leaves, piece.first, kTopPieceDepth, /*piece_depth=*/-1,
        piece.size, [](std::uint32_t, SearchTree::Node) {}, no_piece);
  });
  // The nodes above the pieces; the pieces come in the order of their
  // addresses.
  std::vector<std::pair<std::uint32_t, SearchTree::Node>> above;
  std::uint64_t count = 0;
  std::size_t next_in_order = 0;
  MakeTop(
      leaves, 0, 0, kTopPieceDepth, count,
      [&](std::uint32_t number, SearchTree::Node node) {
        above.emplace_back(number, node);
      },
      [&](std::span<const TopLeaf>, Uint128) {
        const std::size_t i = next_in_order++;
        Piece& piece = pieces[i];
        piece.number = count;
        count += piece.size;
        if (count >= kOfEachKind) {
          RaiseError(
              "The database has too many networks for a MaxMind DB file");
        }
        // A piece of one leaf is no node: its record stands for it.
        if (piece.size == 0) {
          std::uint64_t none = 0;
          return MakeTop(
              piece.leaves, piece.first, kTopPieceDepth, -1, none,
              [](std::uint32_t, SearchTree::Node) {}, no_piece);
        }
        return static_cast<std::uint32_t>(piece.number);
      });
  // The nodes above go in last: they lie between the pieces' all through
  // the array, whose fresh pages the pieces' threads then have touched.
  nodes.resize(count);
  each_piece([&](Piece& piece) {
    if (piece.size == 0) return;
    std::uint64_t next = piece.number;
    MakeTop(
        piece.leaves, piece.first, kTopPieceDepth, -1, next,
        [&nodes](std::uint32_t number, SearchTree::Node node) {
          nodes[number] = node;
        },
        no_piece);
  });
  for (const auto& [number, node] : above) nodes[number] = node;
}

// Throws Error unless `runs` keep the contract that the makers rest on:
// each run a range, ascending and disjoint, touching runs of other data,
// data offsets that a record holds.
void CheckRuns(std::span<const DataRun> runs) {
  const unsigned parts = PartsFor(runs.size(), std::size_t{1} << 16);
  std::vector<char> in_order(parts, 0);
  InParallel(parts, [&](unsigned part) {
    const std::size_t end = PartBound(runs.size(), parts, part + 1);
    for (std::size_t i = PartBound(runs.size(), parts, part); i < end; ++i) {
      const DataRun& run = runs[i];
      const bool after_the_last =
          i == 0 || (runs[i - 1].last < run.first &&
                     (std::uint64_t{runs[i - 1].last} + 1 < run.first ||
                      runs[i - 1].data != run.data));
      if (run.first > run.last || !after_the_last || run.data >= kOfEachKind) {
        return;
      }
    }
    in_order[part] = 1;
  });
  if (std::find(in_order.begin(), in_order.end(), 0) != in_order.end()) {
    RaiseError("The MaxMind DB tree was given runs out of order");
  }
}

// Calls work(item, thread) for each of items 0 up to `count`, on all
// threads, each taking the next item left; `thread`, below
// kMaxParallelWidth, tells apart the threads at work. `work` throws
// nothing.
template <typename Work>
void ForEachOnAllThreads(std::size_t count, const Work& work) {
  std::atomic<std::size_t> next{0};
  InParallel(PartsFor(count, 1), [&](unsigned thread) {
    for (std::size_t item = next++; item < count; item = next++) {
      work(item, thread);
    }
  });
}

}  // namespace

SearchTree::SearchTree(std::span<const DataRun> runs, int block_bits,
                       std::span<const Ipv6DataRun> ipv6_runs) {
  CheckRuns(runs);
  // The IPv6 top is made on a thread of its own while the IPv4 space's
  // blocks are counted; the IPv4 nodes are numbered after it.
  std::future<void> top;
  if (!ipv6_runs.empty()) {
    top = std::async(std::launch::async, [this, ipv6_runs] {
      const std::vector<TopLeaf> leaves = TopLeaves(ipv6_runs);
      MakeTopInPieces(leaves, top_nodes_);
    });
  }
  block_bits = std::clamp(block_bits, 16, 32);
  const std::size_t blocks = std::size_t{1} << (32 - block_bits);
  const std::uint64_t block_size = std::uint64_t{1} << block_bits;
  // The runs within each block, from the first that ends in it (or after
  // it) on, and the block's leaves: the CIDR blocks of its pieces.
  std::vector<std::size_t> first_run(blocks + 1, runs.size());
  std::vector<std::uint64_t> leaves_before(blocks + 1, 0);
  ForEachOnAllThreads(blocks, [&](std::size_t block, unsigned) {
    const std::uint64_t low = block * block_size;
    first_run[block] = static_cast<std::size_t>(
        std::partition_point(
            runs.begin(), runs.end(),
            [low](const DataRun& run) { return run.last < low; }) -
        runs.begin());
  });
  const auto runs_of = [&](std::size_t block) {
    // The runs that begin in the block, and the one before them where it
    // reaches in.
    std::size_t end = first_run[block];
    while (end < runs.size() && runs[end].first < (block + 1) * block_size) {
      ++end;
    }
    return runs.subspan(first_run[block], end - first_run[block]);
  };
  ForEachOnAllThreads(blocks, [&](std::size_t block, unsigned) {
    const std::uint64_t low = block * block_size;
    leaves_before[block + 1] =
        LeavesWithin(runs_of(block), low, low + block_size - 1);
  });
  for (std::size_t block = 0; block < blocks; ++block) {
    leaves_before[block + 1] += leaves_before[block];
  }
  if (top.valid()) top.get();
  top_count_ = top_nodes_.empty()
                   ? kTopNodes
                   : static_cast<std::uint32_t>(top_nodes_.size());
  if (top_count_ + leaves_before[blocks] >= kOfEachKind) {
    RaiseError("The database has too many networks for a MaxMind DB file");
  }
  // The blocks are made in parts of about as many leaves each, one maker
  // a part, which goes through its blocks in turn: equal subtrees are
  // found within the part, across its blocks. The parts fall by the leaves
  // alone, so that any number of threads makes the same nodes.
  const std::uint64_t leaves = leaves_before[blocks];
  const auto parts = static_cast<std::size_t>(std::min<std::uint64_t>(
      std::clamp<std::uint64_t>(leaves / kLeastPartLeaves, 1, kMostParts),
      blocks));
  std::vector<std::size_t> first_block(parts + 1, blocks);
  for (std::size_t part = 0; part < parts; ++part) {
    const std::uint64_t from = leaves * part / parts;
    first_block[part] = static_cast<std::size_t>(
        std::lower_bound(leaves_before.begin(), leaves_before.end() - 1, from) -
        leaves_before.begin());
  }
  first_block[0] = 0;
  // Each part makes at most a node for each of its leaves, and puts one
  // more that it does not keep.
  nodes_.resize(leaves_before[blocks] + parts);
  part_start_.resize(parts);
  part_nodes_.resize(parts);
  std::vector<std::uint32_t> roots(blocks);
  std::vector<std::size_t> part_of_block(blocks);
  std::vector<char> whole(blocks, 0);
  // A table of the nodes made lately for each thread, taken by each part
  // it makes in turn.
  std::vector<std::vector<NodeMaker::MadeLately>> tables(kMaxParallelWidth);
  ForEachOnAllThreads(parts, [&](std::size_t part, unsigned thread) {
    std::vector<NodeMaker::MadeLately>& table = tables[thread];
    table.resize(NodeMaker::kMadeLatelySize);
    const std::size_t begin = first_block[part];
    const std::size_t end = first_block[part + 1];
    part_start_[part] = leaves_before[begin] + part;
    NodeMaker maker(nodes_.data() + part_start_[part], leaves, table);
    for (std::size_t block = begin; block < end; ++block) {
      const std::uint64_t low = block * block_size;
      maker.StartBlock();
      maker.AddPieces(runs_of(block), low, low + block_size - 1);
      const std::optional<std::uint32_t> root = maker.Root(block_bits);
      whole[block] = root.has_value();
      roots[block] = root.value_or(kNothing);
      part_of_block[block] = part;
    }
    part_nodes_[part] = static_cast<std::uint32_t>(maker.made());
  });
  if (std::find(whole.begin(), whole.end(), 0) != whole.end()) {
    RaiseError("The MaxMind DB tree came out malformed");
  }
  // In the file the parts' nodes follow the top nodes, part by part; then
  // come the nodes that join the blocks' subtrees, level by level.
  part_number_.resize(parts);
  std::uint64_t number = top_count_;
  for (std::size_t part = 0; part < parts; ++part) {
    part_number_[part] = static_cast<std::uint32_t>(number);
    number += part_nodes_[part];
  }
  for (std::size_t block = 0; block < blocks; ++block) {
    if (IsNode(roots[block])) {
      roots[block] += part_number_[part_of_block[block]];
    }
  }
  // Two equal leaves make the leaf of both: a run that holds both blocks.
  std::vector<std::uint32_t> level = std::move(roots);
  while (level.size() > 1) {
    std::vector<std::uint32_t> parents(level.size() / 2);
    for (std::size_t i = 0; i < parents.size(); ++i) {
      const std::uint32_t left = level[2 * i];
      const std::uint32_t right = level[2 * i + 1];
      if (left == right && !IsNode(left)) {
        parents[i] = left;
      } else {
        parents[i] = static_cast<std::uint32_t>(number + join_nodes_.size());
        join_nodes_.push_back({left, right});
      }
    }
    level = std::move(parents);
  }
  root_ = level[0];
  node_count_ = static_cast<std::uint32_t>(number + join_nodes_.size());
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
  // A record's value in the file: a node's number there (a block's nodes
  // are numbered from `first_node` on), the data's place after the tree
  // and the separator, or the node count for nothing.
  const bool numbered = !data_offsets.empty();
  const auto value = [&](std::uint32_t record, std::uint32_t first_node) {
    if (IsNode(record)) return record + first_node;
    if (record == kNothing) return node_count_;
    const std::uint32_t offset =
        numbered ? data_offsets[record - kData] : record - kData;
    return offset + node_count_ + static_cast<std::uint32_t>(kSeparatorSize);
  };
  // The IPv6 top's records: its own nodes by number, or the IPv4 root.
  const std::uint32_t ipv4_root = value(root_, 0);
  const auto top_value = [&](std::uint32_t record) {
    return record == kIpv4Root ? ipv4_root : value(record, 0);
  };
  // Where the nodes come from, in the order of their numbers: the top (the
  // fixed one's bytes, or the IPv6 top's nodes), each part's nodes, the
  // nodes that join the blocks.
  struct Source {
    std::uint64_t first;  // the number of its first node
    std::span<const Node> nodes;
    bool top;                     // records valued by top_value
    std::uint32_t numbered_from;  // else by value(record, numbered_from)
  };
  std::vector<Source> sources;
  std::vector<unsigned char> fixed_top;
  if (top_nodes_.empty()) {
    fixed_top.resize(std::size_t{top_count_} * kNodeBytes + 8);
    WriteTopNodes<kRecordSize>(ipv4_root, node_count_, fixed_top.data());
  } else {
    sources.push_back({0, top_nodes_, true, 0});
  }
  for (std::size_t part = 0; part < part_nodes_.size(); ++part) {
    sources.push_back(
        {part_number_[part],
         std::span(nodes_).subspan(part_start_[part], part_nodes_[part]), false,
         part_number_[part]});
  }
  sources.push_back({node_count_ - join_nodes_.size(), join_nodes_, false, 0});
  // The nodes are put a stretch at a time into one buffer, taken once with
  // room for a node's 8-byte store past its end, on all threads, and each
  // stretch written out: fresh memory costs a fault and the kernel's
  // zeroing of every page, which the file's size would take twice over.
  constexpr std::uint64_t kStretchNodes = std::uint64_t{1} << 20;
  constexpr std::uint64_t kPieceNodes = std::uint64_t{1} << 16;
  UnfilledLargeVector<unsigned char> bytes(
      std::min<std::uint64_t>(node_count_, kStretchNodes) * kNodeBytes + 8);
  unsigned char* const at = bytes.data();
  struct Piece {
    const Source* source;
    std::uint64_t begin;  // node numbers
    std::uint64_t end;
  };
  std::vector<Piece> pieces;
  for (std::uint64_t begin = 0; begin < node_count_; begin += kStretchNodes) {
    const std::uint64_t end =
        std::min<std::uint64_t>(node_count_, begin + kStretchNodes);
    pieces.clear();
    for (const Source& source : sources) {
      const std::uint64_t from = std::max(begin, source.first);
      const std::uint64_t to =
          std::min<std::uint64_t>(end, source.first + source.nodes.size());
      for (std::uint64_t piece = from; piece < to; piece += kPieceNodes) {
        pieces.push_back({&source, piece, std::min(to, piece + kPieceNodes)});
      }
    }
    ForEachOnAllThreads(pieces.size(), [&](std::size_t i, unsigned) {
      const Piece& piece = pieces[i];
      const Source& source = *piece.source;
      const auto value_of = [&](std::uint32_t record) {
        return source.top ? top_value(record)
                          : value(record, source.numbered_from);
      };
      // The piece's last node is put through a copy, so that its store
      // does not reach into the next piece, which another thread may
      // write.
      unsigned char* to = at + (piece.begin - begin) * kNodeBytes;
      for (std::uint64_t n = piece.begin; n < piece.end;
           ++n, to += kNodeBytes) {
        const Node& node = source.nodes[n - source.first];
        if (n + 1 < piece.end) {
          PutNode<kRecordSize>(to, value_of(node.left), value_of(node.right));
        } else {
          unsigned char last[8];
          PutNode<kRecordSize>(last, value_of(node.left), value_of(node.right));
          std::memcpy(to, last, kNodeBytes);
        }
      }
    });
    if (begin < top_count_ && !fixed_top.empty()) {
      std::memcpy(at, fixed_top.data(),
                  std::min<std::uint64_t>(top_count_, end) * kNodeBytes);
    }
    out.write(reinterpret_cast<const char*>(at),
              static_cast<std::streamsize>((end - begin) * kNodeBytes));
  }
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

#include "range_export/mmdb/search_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "range_export/descriptor_buffer.h"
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
// Below this many leaves the tree is made on one thread.
constexpr std::uint64_t kTwoThreadsFrom = std::uint64_t{1} << 16;

// Calls visit(range, run) for each piece of the addresses from `low` to
// `high`, ascending: the parts of `runs` (each of which holds some of them)
// within them, with the run, and the gaps between, with nullptr.
template <typename Visit>
void ForEachPiece(std::span<const DataRun> runs, std::uint64_t low,
                  std::uint64_t high, const Visit& visit) {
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
// in 28-bit records the top four bits of each share the middle byte.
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
  std::memcpy(at, &node, kNodeBits / 8);
}

// What a record holds: a node's number, or, from node_count on, nothing
// (node_count) or data (its offset from data_base).
struct RecordValues {
  std::uint32_t empty;
  std::uint32_t data_base;

  std::uint32_t Of(const DataRun* run) const {
    return run == nullptr ? empty : data_base + run->data;
  }
};

// A piece of memory for nodes' bytes, handed on with hand_on(bytes, size)
// whenever it is full and when asked.
struct NodePieces {
  unsigned char* begin;
  unsigned char* end;
  std::function<void(const unsigned char*, std::size_t)> hand_on;
};

// A complete subtree whose sibling is not yet complete: the 2^bits
// addresses from `first`, and its record.
struct Waiting {
  std::uint32_t first;
  int bits;
  std::uint32_t record;
};

// Makes nodes from the leaves of the tree, the CIDR blocks of the pieces,
// given in ascending order. Each complete subtree waits until its sibling
// is complete, and two complete siblings make their parent. Parents thus
// come after their children, in post-order, which readers do not mind:
// they only follow the records. The nodes are numbered in the order made.
template <int kRecordSize>
class NodeMaker {
 public:
  NodeMaker(std::uint32_t first_number, const RecordValues& values,
            NodePieces pieces)
      : values_(values),
        pieces_(std::move(pieces)),
        state_{pieces_.begin, 0, first_number} {}

  // Adds the leaves of the addresses from `low` to `high`, which come next:
  // the pieces of `runs` within them, each of which holds some.
  void AddPieces(std::span<const DataRun> runs, std::uint64_t low,
                 std::uint64_t high) {
    // The state is worked on in a copy of its own, which the compiler keeps
    // in registers: to it, a byte put could be anything in memory.
    State state = state_;
    ForEachPiece(runs, low, high, [&](AddressRange piece, const DataRun* run) {
      const std::uint32_t record = values_.Of(run);
      ForEachCidrBlock(std::span(&piece, 1), [&](const CidrBlock& block) {
        Add(state, {block.address, 32 - block.prefix_length, record});
      });
    });
    state_ = state;
  }

  // Adds `subtree`, complete, which comes next.
  void Add(const Waiting& subtree) { Add(state_, subtree); }

  // Hands on the nodes made and not yet handed on.
  void HandOn() {
    pieces_.hand_on(pieces_.begin,
                    static_cast<std::size_t>(state_.at - pieces_.begin));
    state_.at = pieces_.begin;
  }

  // Numbers the nodes made from now on from `number` on.
  void NumberFrom(std::uint32_t number) { state_.next_number = number; }

  // The complete subtrees waiting for siblings, ascending: the root alone
  // once every address has been added.
  std::span<const Waiting> waiting() const {
    return std::span(waiting_).first(state_.waiting_count);
  }
  std::uint32_t next_number() const { return state_.next_number; }

 private:
  static constexpr std::size_t kNodeBytes = kRecordSize / 4;
  struct State {
    unsigned char* at;
    std::size_t waiting_count;
    std::uint32_t next_number;
  };

  [[gnu::always_inline]] void Add(State& state, Waiting done) {
    // A subtree whose first address has its size's bit set is an upper
    // sibling; the lower one, when it was added here, waits on top.
    while (done.bits < 32 && (done.first >> done.bits & 1) != 0 &&
           state.waiting_count > 0 &&
           waiting_[state.waiting_count - 1].bits == done.bits) {
      const Waiting lower = waiting_[--state.waiting_count];
      if (state.at == pieces_.end) {
        pieces_.hand_on(pieces_.begin,
                        static_cast<std::size_t>(state.at - pieces_.begin));
        state.at = pieces_.begin;
      }
      PutNode<kRecordSize>(state.at, lower.record, done.record);
      state.at += kNodeBytes;
      done = {lower.first, done.bits + 1, state.next_number++};
    }
    // Lower siblings wait in falling sizes, at most one of each; upper
    // siblings whose lower one was never added (the second part of a tree
    // made in two) wait below them in rising sizes.
    if (state.waiting_count == waiting_.size()) {
      RaiseError("The MaxMind DB tree came out malformed");
    }
    waiting_[state.waiting_count++] = done;
  }

  RecordValues values_;
  NodePieces pieces_;
  State state_;
  std::array<Waiting, 2 * 33> waiting_;
};

// The nodes of a tree whose IPv4 space is at `ipv4_record`, apart from the
// IPv4 space's subtree, into `nodes`.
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

}  // namespace

SearchTree::SearchTree(std::span<const DataRun> runs) : runs_(runs) {
  // The leaves of each stride of runs, each run's with those of the gap
  // before it, counted in two threads; then summed, for the total and for
  // the cut, which falls at the beginning of a stride.
  constexpr std::size_t kStride = 1024;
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
  leaves_ =
      leaves_before[strides] + LeavesWithin({}, after_runs, kIpv4Space - 1);
  if (leaves_ >= kTwoThreadsFrom) {
    const auto middle = static_cast<std::size_t>(
        std::lower_bound(leaves_before.begin() + 1, leaves_before.end() - 1,
                         leaves_ / 2) -
        leaves_before.begin());
    if (middle < strides) {
      // The cut is where the run begins: the leaves of the gap before it
      // fall below it.
      split_ = middle * kStride;
      const std::uint64_t gap_low = std::uint64_t{runs[split_ - 1].last} + 1;
      leaves_before_split_ =
          leaves_before[middle] +
          (gap_low < runs[split_].first
               ? LeavesWithin({}, gap_low, runs[split_].first - 1)
               : 0);
    }
  }
  // A tree of one leaf is no node: the record that leads to the IPv4
  // space is the leaf.
  const std::uint64_t nodes = kTopNodes + leaves_ - 1;
  if (nodes > UINT32_MAX) {
    RaiseError("The database has too many networks for a MaxMind DB file");
  }
  node_count_ = static_cast<std::uint32_t>(nodes);
}

int SearchTree::RecordSize(std::uint32_t data_size, int at_least) const {
  const std::uint64_t largest = node_count_ + kSeparatorSize + data_size;
  for (int bits : {24, 28, 32}) {
    if (bits >= at_least && largest < (std::uint64_t{1} << bits)) return bits;
  }
  RaiseError("The database is too large for a MaxMind DB file");
}

template <int kRecordSize>
void SearchTree::WriteNodes(std::ostream& out) const {
  constexpr std::size_t kNodeBytes = kRecordSize / 4;
  const RecordValues values{
      node_count_, static_cast<std::uint32_t>(node_count_ + kSeparatorSize)};
  // The top nodes, then the IPv4 space's subtree, its root last.
  std::uint32_t ipv4_record = node_count_ - 1;
  if (leaves_ == 1)
    ipv4_record = runs_.empty() ? values.empty : values.Of(&runs_[0]);
  std::string top(kTopNodes * kNodeBytes, '\0');
  WriteTopNodes<kRecordSize>(ipv4_record, values.empty,
                             reinterpret_cast<unsigned char*>(top.data()));
  out.write(top.data(), static_cast<std::streamsize>(top.size()));
  if (leaves_ == 1) return;

  // The first part's nodes go out as they are made. The second part's go
  // straight to their place in the file where the stream writes to one
  // that takes writes ahead, and otherwise into memory, out after the first
  // part's. Then the first part's maker takes the second part's waiting
  // subtrees, and makes the nodes that join the two.
  const auto write = [&out](const unsigned char* bytes, std::size_t size) {
    out.write(reinterpret_cast<const char*>(bytes),
              static_cast<std::streamsize>(size));
  };
  constexpr std::size_t kPieceNodes = std::size_t{1} << 15;
  std::vector<unsigned char> piece(kPieceNodes * kNodeBytes);
  NodeMaker<kRecordSize> first(
      kTopNodes, values, {piece.data(), piece.data() + piece.size(), write});
  if (split_ == 0) {
    first.AddPieces(runs_, 0, kIpv4Space - 1);
  } else {
    const std::uint32_t cut = runs_[split_].first;
    // The first part's leaves make nodes of their own but for the subtrees
    // that wait at the end: the largest blocks of addresses below the cut,
    // one for each bit of the cut.
    const std::uint64_t first_part_nodes =
        leaves_before_split_ - static_cast<std::uint64_t>(std::popcount(cut));
    auto* const file = dynamic_cast<DescriptorBuffer*>(out.rdbuf());
    const bool ahead = file != nullptr && file->CanWriteAhead();
    const std::uint64_t second_begin =
        (ahead ? file->position() : 0) + first_part_nodes * kNodeBytes;
    UnfilledLargeVector<unsigned char> second_memory(
        ahead ? 4 * kPieceNodes * kNodeBytes
              : (leaves_ - leaves_before_split_) * kNodeBytes);
    std::uint64_t second_size = 0;
    std::string second_failure;
    NodeMaker<kRecordSize> second(
        static_cast<std::uint32_t>(kTopNodes + first_part_nodes), values,
        {second_memory.data(), second_memory.data() + second_memory.size(),
         [&](const unsigned char* bytes, std::size_t size) {
           if (!ahead) {
             second_size = size;  // the whole part, handed on at the end
             return;
           }
           if (second_failure.empty()) {
             second_failure =
                 file->WriteAhead(second_begin + second_size,
                                  reinterpret_cast<const char*>(bytes), size);
           }
           second_size += size;
         }});
    InTwoThreads([&](int part) {
      if (part == 0) {
        first.AddPieces(runs_.first(split_), 0, cut - 1);
        first.HandOn();
      } else {
        second.AddPieces(runs_.subspan(split_), cut, kIpv4Space - 1);
        second.HandOn();
      }
    });
    if (first.next_number() != kTopNodes + first_part_nodes) {
      RaiseError("The MaxMind DB tree came out malformed");
    }
    if (!ahead) {
      write(second_memory.data(), second_size);
    } else if (!second_failure.empty()) {
      file->Fail(second_failure);
      out.setstate(std::ios::badbit);
    } else if (!file->SkipTo(second_begin + second_size)) {
      out.setstate(std::ios::badbit);
    }
    first.NumberFrom(second.next_number());
    for (const Waiting& subtree : second.waiting()) first.Add(subtree);
  }
  first.HandOn();
  if (first.waiting().size() != 1 || first.next_number() != node_count_) {
    RaiseError("The MaxMind DB tree came out malformed");
  }
}

void SearchTree::WriteTo(std::ostream& out, int record_size) const {
  switch (record_size) {
    case 24:
      WriteNodes<24>(out);
      break;
    case 28:
      WriteNodes<28>(out);
      break;
    default:
      WriteNodes<32>(out);
      break;
  }
}

}  // namespace kavrel::mmdb

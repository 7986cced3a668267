// The search tree of a MaxMind DB file (format 2.0) for IPv4 data: a binary
// trie over the bits of IPv6 addresses in which the IPv4 space sits at
// ::/96 and its IPv4-mapped alias ::ffff:0:0/96 leads to the same nodes, so
// that readers given either form of an address find it.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

namespace kavrel::mmdb {

// Addresses from `first` to `last` whose data is at `data` in the data
// section.
struct DataRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t data;
};

class SearchTree {
 public:
  // The tree of `runs`: ascending and disjoint, and no two touching runs
  // with the same data, so that each run becomes the fewest CIDR blocks.
  // Addresses of no run are not found.
  explicit SearchTree(std::span<const DataRun> runs);

  std::uint32_t node_count() const {
    return static_cast<std::uint32_t>(nodes_.size());
  }

  // The fewest bits, 24, 28 or 32 and at least `at_least`, of a record that
  // can point into a data section of `data_size` bytes. Throws Error when
  // none can.
  int RecordSize(std::uint32_t data_size, int at_least = 24) const;

  // Writes the nodes to `out`, with records of `record_size` bits that
  // point into the data section that follows the tree and its 16-byte
  // separator.
  void WriteTo(std::ostream& out, int record_size) const;

 private:
  // A record before the nodes are written: a node's number, data's offset
  // with kData set, or kEmpty.
  using Record = std::uint32_t;
  static constexpr Record kData = 1u << 31;
  static constexpr Record kEmpty = UINT32_MAX;
  struct Node {
    Record left;
    Record right;
  };

  // The record for the whole IPv4 space, built on two threads.
  Record BuildIpv4(std::span<const DataRun> runs);
  // The record for the 2^bits addresses from `low` on, of which the runs
  // `runs` (and no others) hold some, its nodes added to `nodes`, numbered
  // by their place there.
  static Record Build(std::vector<Node>& nodes, std::uint64_t low, int bits,
                      std::span<const DataRun> runs);
  std::uint64_t ValueOf(Record record) const;

  std::vector<Node> nodes_;
};

}  // namespace kavrel::mmdb

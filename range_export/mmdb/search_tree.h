// The search tree of a MaxMind DB file (format 2.0) for IPv4 data: a binary
// trie over the bits of IPv6 addresses in which the IPv4 space sits at
// ::/96 and its IPv4-mapped alias ::ffff:0:0/96 leads to the same nodes, so
// that readers given either form of an address find it.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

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
  // The tree of `runs`, which must outlive it: ascending and disjoint, and
  // no two touching runs with the same data, so that each run becomes the
  // fewest CIDR blocks. Addresses of no run are not found. Counts the
  // nodes; the tree itself is made as it is written. Throws Error when the
  // tree is too large for the format.
  explicit SearchTree(std::span<const DataRun> runs);

  std::uint32_t node_count() const { return node_count_; }

  // The fewest bits, 24, 28 or 32 and at least `at_least`, of a record that
  // can point into a data section of `data_size` bytes. Throws Error when
  // none can.
  int RecordSize(std::uint32_t data_size, int at_least = 24) const;

  // Writes the nodes to `out`, with records of `record_size` bits (from
  // RecordSize) that point into the data section that follows the tree and
  // its 16-byte separator. The subtrees of the two halves of the IPv4 space
  // are made on two threads, the lower one written as it is made. The same
  // runs give the same bytes.
  void WriteTo(std::ostream& out, int record_size) const;

 private:
  // Writes the whole tree's nodes, of kRecordSize-bit records, to `out`.
  template <int kRecordSize>
  void WriteNodes(std::ostream& out) const;

  std::span<const DataRun> runs_;
  // The IPv4 space's subtree is made in two parts, on two threads: the
  // addresses below runs_[split_].first, and the rest. The cut falls where
  // a leaf begins, about half of the leaves on each side; none when
  // split_ is 0.
  std::size_t split_ = 0;
  std::uint64_t leaves_before_split_ = 0;
  std::uint64_t leaves_ = 0;
  std::uint32_t node_count_ = 0;
};

}  // namespace kavrel::mmdb

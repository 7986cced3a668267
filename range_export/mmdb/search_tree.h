// The search tree of a MaxMind DB file (format 2.0) for IPv4 data: a binary
// trie over the bits of IPv6 addresses in which the IPv4 space sits at
// ::/96 and its IPv4-mapped alias ::ffff:0:0/96 leads to the same nodes, so
// that readers given either form of an address find it.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "range_index/base/huge_page_allocator.h"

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
  // A node as made: its two records, before the nodes' numbers in the file
  // are known.
  struct Node {
    std::uint32_t left;
    std::uint32_t right;
  };

  // A tree of this many leaves or more is made in two parts, on two
  // threads.
  static constexpr std::uint64_t kTwoPartsFrom = std::uint64_t{1} << 16;

  // Makes the tree of `runs`: ascending and disjoint, no two touching runs
  // with the same data, so that each run becomes the fewest CIDR blocks,
  // and data offsets below 2^30 (else throws Error "The MaxMind DB tree
  // was given runs out of order"). Addresses of no run are not found. Equal
  // subtrees, common where the same places meet in the same way, are
  // mostly made once and shared by their parents. A tree of
  // `two_parts_from` leaves or more is made in two parts (tests give a
  // small number, so that small trees take that way too); the same runs
  // and number give the same tree. Throws Error when the tree is too large
  // for the format, and Error "The MaxMind DB tree came out malformed" when
  // the parts do not join as they must (which would be a fault of ours).
  explicit SearchTree(std::span<const DataRun> runs,
                      std::uint64_t two_parts_from = kTwoPartsFrom);

  std::uint32_t node_count() const { return node_count_; }

  // The fewest bits, 24, 28 or 32 and at least `at_least`, of a record that
  // can point into a data section of `data_size` bytes. Throws Error when
  // none can.
  int RecordSize(std::uint32_t data_size, int at_least = 24) const;

  // Writes the nodes to `out`, with records of `record_size` bits (from
  // RecordSize) that point into the data section that follows the tree and
  // its 16-byte separator. The same runs give the same bytes. With
  // `data_offsets`, the runs' data are numbers into it, each standing for
  // the offset it holds: a tree can then be made before its data is
  // written. Where the numbers stand for distinct offsets, each address
  // finds what runs of those offsets give it (the tree may share other
  // subtrees than theirs would).
  void WriteTo(std::ostream& out, int record_size,
               std::span<const std::uint32_t> data_offsets = {}) const;

 private:
  // The value in the file of a record as made: the number of the node it
  // names, where the nodes stand in the file, or the data's place.
  std::uint32_t InFile(std::uint32_t record) const;

  // Writes the whole tree's nodes, of kRecordSize-bit records, to `out`.
  template <int kRecordSize>
  void WriteNodes(std::ostream& out,
                  std::span<const std::uint32_t> data_offsets) const;

  // The IPv4 space's subtree is made in two parts, on two threads, each
  // of about half of its leaves. The first part's nodes, then the nodes that
  // join the two parts; in the file they come after the top nodes, with the
  // second part's between.
  UnfilledLargeVector<Node> first_nodes_;
  std::size_t first_part_nodes_ = 0;
  UnfilledLargeVector<Node> second_nodes_;
  // The record that leads to the IPv4 space, as made.
  std::uint32_t root_ = 0;
  std::uint32_t node_count_ = 0;
};

}  // namespace kavrel::mmdb

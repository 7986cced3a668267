// The search tree of a MaxMind DB file (format 2.0) for IPv4 data: a binary
// trie over the bits of IPv6 addresses in which the IPv4 space sits at
// ::/96 and its IPv4-mapped alias ::ffff:0:0/96 and 6to4 alias 2002::/16
// lead to the same nodes, so that readers given any form of an address
// find it.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "range_index/addresses/ipv6_address.h"
#include "range_index/base/huge_page_allocator.h"

namespace kavrel::mmdb {

// Addresses from `first` to `last` whose data is at `data` in the data
// section.
struct DataRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t data;
};

// The same of IPv6 addresses.
struct Ipv6DataRun {
  Uint128 first;
  Uint128 last;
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

  // The IPv4 space's subtree is made in blocks of 2^kBlockBits addresses,
  // whose subtrees are made apart, many at once, and then joined.
  static constexpr int kBlockBits = 20;

  // Makes the tree of `runs`: ascending and disjoint, no two touching runs
  // with the same data, so that each run becomes the fewest CIDR blocks,
  // and data offsets below 2^30 (else throws Error "The MaxMind DB tree
  // was given runs out of order"). Addresses of no run are not found. Equal
  // subtrees, common where the same places meet in the same way, are
  // mostly made once and shared by their parents. The
  // blocks are of 2^block_bits addresses, 16 to 32 (tests give 32, one
  // block, to make the whole subtree in one); the same runs and block size
  // give the same tree, on any number of threads. Throws Error when the
  // tree is too large for the format, and Error "The MaxMind DB tree came
  // out malformed" when a block's nodes do not make its subtree (which
  // would be a fault of ours).
  //
  // `ipv6_runs`, ascending and disjoint, are the IPv6 networks: the tree's
  // top is then made of them and of the IPv4 space's three places in the
  // IPv6 space (::/96, ::ffff:0:0/96, 2002::/16), whose addresses the
  // IPv6 runs cannot take (the parts of them there are left out). Without
  // them the top is the fixed one of IPv4 data alone.
  explicit SearchTree(std::span<const DataRun> runs,
                      int block_bits = kBlockBits,
                      std::span<const Ipv6DataRun> ipv6_runs = {});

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
  // Writes the whole tree's nodes, of kRecordSize-bit records, to `out`.
  template <int kRecordSize>
  void WriteNodes(std::ostream& out,
                  std::span<const std::uint32_t> data_offsets) const;

  // The nodes of each part of the blocks, part p's nodes_[part_start_[p]]
  // on, of which there are part_nodes_[p], numbered in the file from
  // part_number_[p] on; their records name the part's nodes by their
  // number within it.
  UnfilledLargeVector<Node> nodes_;
  std::vector<std::uint64_t> part_start_;
  std::vector<std::uint32_t> part_nodes_;
  std::vector<std::uint32_t> part_number_;
  // The nodes that join the blocks' subtrees, after all of the blocks'
  // nodes in the file; their records name nodes by their number there.
  std::vector<Node> join_nodes_;
  // The record that leads to the IPv4 space, as the join nodes' are.
  std::uint32_t root_ = 0;
  // The nodes of the top made of IPv6 runs, numbered in the file from 0;
  // their records name nodes by that number (empty: the fixed top).
  UnfilledLargeVector<Node> top_nodes_;
  std::uint32_t top_count_ = 0;  // the nodes before the IPv4 space's
  std::uint32_t node_count_ = 0;
};

}  // namespace kavrel::mmdb

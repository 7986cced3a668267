#include "range_index/sources/mmdb_source.h"

#include <maxminddb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "range_index/base/atomic_bits.h"
#include "range_index/base/error.h"
#include "range_index/base/in_parallel.h"
#include "range_index/sources/file_snapshot.h"
#include "range_index/sources/mmdb_data_check.h"
#include "range_index/sources/mmdb_snapshot.h"
#include "range_index/sources/place_records.h"

namespace kavrel {
namespace {

// An IPv4 address a.b.c.d is ::a.b.c.d in an IPv6 tree: under 96 zero bits.
constexpr int kIpv4Depth = 96;
constexpr int kIpv6Bits = 128;
constexpr int kIpv4Bits = 32;

// A walk of a tree must not make more records than this many bytes of them
// (nor, for a small file, than 256 MiB): a file of a few subtrees shared
// again and again would otherwise stand for billions of networks.
constexpr std::uint64_t kRecordBytesPerFileByte = 16;
// A data section up to this size has its offset sets mapped at once (an
// eighth of its size each).
constexpr std::uint64_t kDenseDataSection = std::uint64_t{1} << 30;
constexpr std::uint64_t kLeastRecordBytes = std::uint64_t{256} << 20;
// A walk reads each node once where no subtree is shared, and where one
// is, at most 32 nodes again for each network it finds there: a thread that
// has read more than the tree's nodes, 32 for each network it found and a
// few to spare has met a tree of dead ends leading to dead ends, which
// would take as long as 2^32 networks and find none.
constexpr std::uint64_t kNodesPerNetwork = 32;
constexpr std::uint64_t kSpareNodeReads = 4096;
// The bytes between a tree and its data, all zero.
constexpr std::size_t kSeparatorBytes = 16;

// A set of the offsets into a data section of known size, which threads
// add to at once: a bit for each byte of the section.
class OffsetSet {
 public:
  void Resize(std::uint64_t size) { bits_ = AtomicBits(size); }
  // See AtomicBits::Populate.
  void Populate() { bits_.Populate(); }
  // Adds `offset`, below the size.
  void Mark(std::uint32_t offset) { bits_.Add(offset); }
  // Whether `offset`, below the size, was added.
  bool Has(std::uint32_t offset) const { return bits_.Has(offset); }
  // The offsets added, ascending; from then on Rank may be asked.
  std::vector<std::uint32_t> Offsets() {
    std::vector<std::uint32_t> offsets;
    ranks_.resize(bits_.word_count());
    for (std::uint64_t i = 0; i < bits_.word_count(); ++i) {
      ranks_[i] = static_cast<std::uint32_t>(offsets.size());
      for (std::uint64_t word = bits_.Word(i); word != 0; word &= word - 1) {
        offsets.push_back(
            static_cast<std::uint32_t>(i * 64 + std::countr_zero(word)));
      }
    }
    return offsets;
  }
  // The place of `offset`, one added, among those Offsets gave.
  std::uint32_t Rank(std::uint32_t offset) const {
    const std::uint64_t below =
        bits_.Word(offset / 64) & ((std::uint64_t{1} << (offset % 64)) - 1);
    return ranks_[offset / 64] +
           static_cast<std::uint32_t>(std::popcount(below));
  }

 private:
  AtomicBits bits_;
  std::vector<std::uint32_t> ranks_;  // of the first offset of each word
};

class MmdbReader {
 public:
  MmdbReader(const std::filesystem::path& path, CountryField country,
             const SourceOptions& options)
      : path_(std::filesystem::absolute(path).string()),
        language_(NamesLanguage(options)),
        country_(country),
        records_(country),
        // libmaxminddb maps the file it opens: it reads a copy of it, which
        // no other process can cut short or change while it is read.
        snapshot_(path, FailurePrefix()) {
    const int status = OpenMmdbSnapshot(snapshot_, db_);
    if (status != MMDB_SUCCESS) {
      std::string what = MMDB_strerror(status);
      if (status == MMDB_IO_ERROR)
        what += std::string(": ") + std::strerror(errno);
      Fail(what);
    }
    closer_.db = &db_;
    // The user's language as the file names it: "zh-CN" for "zh".
    std::vector<std::string> languages;
    for (std::size_t i = 0; i < db_.metadata.languages.count; ++i) {
      if (db_.metadata.languages.names[i] != nullptr) {
        languages.emplace_back(db_.metadata.languages.names[i]);
      }
    }
    language_ = MatchLanguage(language_, languages);
    if (db_.metadata.record_size != 24 && db_.metadata.record_size != 28 &&
        db_.metadata.record_size != 32) {
      Fail("its metadata gives a record size of " +
           std::to_string(db_.metadata.record_size) + " bits");
    }
    node_bytes_ = db_.metadata.record_size / 4;
    if (std::uint64_t{db_.metadata.node_count} * node_bytes_ + 16 >
        static_cast<std::uint64_t>(db_.file_size)) {
      Fail("its metadata gives more nodes than the file holds");
    }
    const std::uint8_t* separator =
        db_.file_content + db_.metadata.node_count * node_bytes_;
    if (std::any_of(separator, separator + kSeparatorBytes,
                    [](std::uint8_t byte) { return byte != 0; })) {
      Fail("the 16 bytes between its tree and its data are not all zero");
    }
    // The same bound as ReadNode's: offsets below the data section's size.
    data_seen_.Resize(db_.data_section_size);
    data_check_.emplace(db_.data_section, db_.data_section_size);
    // The sets of data offsets, a bit a byte, are written by all threads;
    // a file's data is in memory whole, but for the holes of a sparse one,
    // whose sets are left to take only the pages written.
    if (db_.data_section_size <= kDenseDataSection) {
      data_seen_.Populate();
      data_check_->Populate();
    }
    max_networks_ = std::max(kLeastRecordBytes,
                             snapshot_.size() * kRecordBytesPerFileByte) /
                    sizeof(RawRecord);
    if (options.most_networks > 0) {
      max_networks_ = std::min(max_networks_, options.most_networks);
    }
  }
  MmdbReader(const MmdbReader&) = delete;
  MmdbReader& operator=(const MmdbReader&) = delete;

  SourceLines Read() {
    SourceLines source;
    try {
      if (db_.metadata.ip_version == 4) {
        WalkIpv4(0);
      } else if (db_.metadata.ip_version == 6) {
        ReadIpv6Tree();
      } else {
        Fail("its metadata gives IP version " +
             std::to_string(db_.metadata.ip_version));
      }
    } catch (const Error& error) {
      // The places' own errors (a name too long) name no file.
      const std::string message = error.what();
      if (message.starts_with(FailurePrefix())) throw;
      Fail(message);
    }
    source.lines = records_.Finish();
    source.names_language = language_;
    source.districts_are_countries = !saw_federal_district_;
    return source;
  }

 private:
  // A record of a node: what it leads to.
  struct Record {
    std::uint64_t value;
    std::uint8_t type;
    MMDB_entry_s entry;
  };

  std::string FailurePrefix() const {
    return "Cannot read \"" + path_ + "\" as a MaxMind DB file: ";
  }
  [[noreturn]] void Fail(const std::string& what) const {
    RaiseError(FailurePrefix() + what);
  }

  // The two records of node number `node`, read from the tree in place:
  // libmaxminddb's MMDB_read_node, whose checks it makes, costs several
  // times as much, and a walk reads millions of nodes.
  std::array<Record, 2> ReadNode(std::uint64_t node) const {
    if (node >= db_.metadata.node_count) {
      Fail("node " + std::to_string(node) + " is not in its tree of " +
           std::to_string(db_.metadata.node_count) + " nodes");
    }
    const std::uint8_t* at = db_.file_content + node * node_bytes_;
    const auto bytes = [at](int from, int count) {
      std::uint64_t value = 0;
      for (int i = 0; i < count; ++i) value = value << 8 | at[from + i];
      return value;
    };
    std::array<std::uint64_t, 2> values;
    switch (db_.metadata.record_size) {
      case 24:
        values = {bytes(0, 3), bytes(3, 3)};
        break;
      case 28:
        values = {std::uint64_t{at[3] & 0xF0u} << 20 | bytes(0, 3),
                  std::uint64_t{at[3] & 0x0Fu} << 24 | bytes(4, 3)};
        break;
      default:
        values = {bytes(0, 4), bytes(4, 4)};
        break;
    }
    std::array<Record, 2> records;
    for (int side = 0; side < 2; ++side) {
      const std::uint64_t value = values[side];
      const std::uint64_t node_count = db_.metadata.node_count;
      Record& record = records[side];
      record.value = value;
      if (value < node_count && value != 0) {
        record.type = MMDB_RECORD_TYPE_SEARCH_NODE;
      } else if (value == node_count) {
        record.type = MMDB_RECORD_TYPE_EMPTY;
      } else if (value > node_count + 15 &&
                 value - node_count - 16 < db_.data_section_size) {
        record.type = MMDB_RECORD_TYPE_DATA;
        record.entry = {&db_,
                        static_cast<std::uint32_t>(value - node_count - 16)};
      } else {
        Fail("node " + std::to_string(node) +
             " points back to the root or past the end of the data section");
      }
    }
    return records;
  }

  // The nodes one thread's walks have read, and the networks they found,
  // against the bound of kNodesPerNetwork.
  struct NodeReads {
    std::uint64_t nodes = 0;
    std::uint64_t networks = 0;
  };

  // Goes down the 96 zero bits to the IPv4 space and reads it, then the
  // IPv6 networks beside the way.
  void ReadIpv6Tree() {
    std::vector<Record> beside;
    std::uint64_t node = 0;
    std::optional<Record> ipv4;
    for (int depth = 0; depth < kIpv4Depth; ++depth) {
      const std::array<Record, 2> records = ReadNode(node);
      beside.push_back(records[1]);
      if (records[0].type != MMDB_RECORD_TYPE_SEARCH_NODE ||
          depth + 1 == kIpv4Depth) {
        ipv4 = records[0];
        break;
      }
      node = records[0].value;
    }
    const bool ipv4_is_a_node =
        ipv4->type == MMDB_RECORD_TYPE_SEARCH_NODE && beside.size() == 96;
    if (ipv4_is_a_node) {
      WalkIpv4(ipv4->value);
    } else if (ipv4->type == MMDB_RECORD_TYPE_DATA) {
      // A network larger than the IPv4 space holds all of it.
      AddNetwork(AddressRange{0, UINT32_MAX}, ipv4->entry);
    }
    // The IPv6 networks: those under the records beside the way, but for
    // the aliases of the IPv4 space (records that lead back to its root).
    const std::uint64_t ipv4_node = ipv4_is_a_node ? ipv4->value : UINT64_MAX;
    std::vector<Pending6> tops;
    for (std::size_t depth = 0; depth < beside.size(); ++depth) {
      tops.push_back({beside[depth], static_cast<int>(depth) + 1,
                      Uint128{1} << (kIpv6Bits - 1 - depth)});
    }
    WalkIpv6(Ipv6TopSubtrees(std::move(tops), ipv4_node), ipv4_node);
    if (ipv4->type == MMDB_RECORD_TYPE_DATA && beside.size() < kIpv4Depth) {
      // A network above ::/96 holds IPv6 addresses too: those beyond the
      // IPv4 space.
      const Uint128 last =
          (Uint128{1} << (kIpv6Bits - static_cast<int>(beside.size()))) - 1;
      AddIpv6Network(Ipv6Range{Ipv6Address::FromNumber(Uint128{1} << 32),
                               Ipv6Address::FromNumber(last)},
                     ipv4->entry);
    }
  }

  // A network of an IPv6 tree on the way down: its record, its prefix
  // length and its first address.
  struct Pending6 {
    Record record;
    int depth;
    Uint128 first;
  };

  // Whether the walks of an IPv6 tree go on below `at`: a node that is
  // not an alias of the IPv4 space (a record that leads to `ipv4_node`).
  // Fails where the tree goes deeper than 128 bits.
  bool GoesOnBelow(const Pending6& at, std::uint64_t ipv4_node) const {
    if (at.record.type != MMDB_RECORD_TYPE_SEARCH_NODE) return false;
    if (at.record.value == ipv4_node) return false;
    if (at.depth >= kIpv6Bits) Fail("its IPv6 tree is deeper than 128 bits");
    return true;
  }

  // Puts the records of the node below `at` that are not empty onto
  // `below`, the left one first.
  void PutBelow(const Pending6& at, std::vector<Pending6>& below,
                bool right_first) const {
    const std::array<Record, 2> records = ReadNode(at.record.value);
    for (int i = 0; i < 2; ++i) {
      const int side = right_first ? 1 - i : i;
      if (records[side].type == MMDB_RECORD_TYPE_EMPTY) continue;
      below.push_back({records[side], at.depth + 1,
                       at.first | Uint128{static_cast<unsigned>(side)}
                                      << (kIpv6Bits - 1 - at.depth)});
    }
  }

  // The subtrees under `tops` down to the level that gives the threads
  // enough of them to share out evenly, in the order of `tops` and, under
  // each, of the addresses; the aliases of the IPv4 space left out.
  std::vector<Pending6> Ipv6TopSubtrees(std::vector<Pending6> level,
                                        std::uint64_t ipv4_node) const {
    const std::size_t enough = std::size_t{64} * ParallelWidth();
    for (int round = 0; round < 16 && level.size() < enough; ++round) {
      std::vector<Pending6> below;
      for (const Pending6& at : level) {
        if (at.record.type == MMDB_RECORD_TYPE_DATA) {
          below.push_back(at);
        } else if (GoesOnBelow(at, ipv4_node)) {
          PutBelow(at, below, /*right_first=*/false);
        }
      }
      level = std::move(below);
    }
    return level;
  }

  // A network of an IPv6 subtree's walk, and the offset of its data.
  struct FoundIpv6 {
    Ipv6Range range;
    std::uint32_t data;
    // The place of the data where the IPv4 networks took it, else
    // kPlaceUnknown.
    std::uint32_t place = kPlaceUnknown;
  };
  static constexpr std::uint32_t kPlaceUnknown = UINT32_MAX;

  // Adds an IPv6 record of each network under `tops`, in their order and,
  // under each, in address order, but for the aliases of the IPv4 space:
  // the records that lead to `ipv4_node`. The subtrees are walked on all
  // threads, each counting its reads against the bound of
  // kNodesPerNetwork and finding the places of the data that the IPv4
  // networks took; the data that they did not take is then decoded in
  // the networks' order, once each, and the records are written on all
  // threads, each top's into its own stretch.
  void WalkIpv6(const std::vector<Pending6>& tops, std::uint64_t ipv4_node) {
    std::vector<std::vector<FoundIpv6>> found(tops.size());
    // Of each top, the networks whose data the IPv4 networks did not take.
    std::vector<std::vector<std::size_t>> unknown(tops.size());
    std::atomic<std::size_t> next_top{0};
    std::atomic<std::uint64_t> networks{0};
    InParallel(ParallelWidth(), [&](unsigned) {
      NodeReads reads;
      for (std::size_t i; (i = next_top++) < tops.size();) {
        WalkIpv6Subtree(tops[i], ipv4_node, reads, [&](FoundIpv6 one) {
          if (data_seen_.Has(one.data)) {
            one.place = place_of_rank_[data_seen_.Rank(one.data)];
          } else {
            unknown[i].push_back(found[i].size());
          }
          found[i].push_back(one);
          // Each takes more than twice a record's room.
          if (found[i].size() % 4096 == 0 &&
              (networks += 4096) > max_networks_ / 2) {
            TooManyNetworks();
          }
        });
      }
    });
    // The networks one after another, as they would be added one at a
    // time: the first beyond the bound fails, after the data of those
    // before it.
    const std::uint64_t room =
        max_networks_ / 2 - std::min(ipv6_networks_, max_networks_ / 2);
    std::vector<std::size_t> start(tops.size() + 1, 0);
    for (std::size_t i = 0; i < tops.size(); ++i) {
      for (const std::size_t at : unknown[i]) {
        if (start[i] + at >= room) TooManyNetworks();
        found[i][at].place =
            PlaceOfIpv6Data(MMDB_entry_s{&db_, found[i][at].data});
      }
      start[i + 1] = start[i] + found[i].size();
    }
    if (start.back() > room) TooManyNetworks();
    ipv6_networks_ += start.back();
    const std::span<RawIpv6Record> records = records_.AddIpv6(start.back());
    next_top = 0;
    InParallel(ParallelWidth(), [&](unsigned) {
      for (std::size_t i; (i = next_top++) < tops.size();) {
        RawIpv6Record* out = records.data() + start[i];
        for (const FoundIpv6& one : found[i]) *out++ = {one.range, one.place};
        std::vector<FoundIpv6>().swap(found[i]);
      }
    });
  }

  // Walks the IPv6 subtree `top`: found(network) for each network, in
  // address order, but for the aliases of the IPv4 space, counting into
  // `reads`.
  template <typename Found>
  void WalkIpv6Subtree(const Pending6& top, std::uint64_t ipv4_node,
                       NodeReads& reads, const Found& found) const {
    const std::uint64_t spare_reads =
        std::uint64_t{db_.metadata.node_count} + kSpareNodeReads;
    std::vector<Pending6> pending = {top};
    while (!pending.empty()) {
      const Pending6 at = pending.back();
      pending.pop_back();
      if (at.record.type == MMDB_RECORD_TYPE_DATA) {
        const Uint128 size_less_one =
            at.depth == 0 ? kMaxUint128
                          : (Uint128{1} << (kIpv6Bits - at.depth)) - 1;
        found(FoundIpv6{{Ipv6Address::FromNumber(at.first),
                         Ipv6Address::FromNumber(at.first | size_less_one)},
                        at.record.entry.offset});
        ++reads.networks;
        continue;
      }
      if (!GoesOnBelow(at, ipv4_node)) continue;
      if (++reads.nodes > spare_reads + kNodesPerNetwork * reads.networks) {
        Fail("its tree leads to more dead ends than networks: " +
             std::to_string(reads.nodes) + " nodes read for " +
             std::to_string(reads.networks) + " networks");
      }
      // The right one first onto the stack, so that the left comes off
      // first.
      PutBelow(at, pending, /*right_first=*/true);
    }
  }

  // Adds the IPv6 record of `range`, whose data is at `entry`.
  void AddIpv6Network(const Ipv6Range& range, const MMDB_entry_s& entry) {
    // Each takes more than twice a record's room.
    if (++ipv6_networks_ > max_networks_ / 2) TooManyNetworks();
    records_.AddIpv6(range, PlaceOfIpv6Data(entry));
  }

  // The place of the data at `entry` of an IPv6 network: that of the data
  // as the IPv4 networks took it, or else decoded once.
  std::uint32_t PlaceOfIpv6Data(const MMDB_entry_s& entry) {
    if (data_seen_.Has(entry.offset)) {
      return place_of_rank_[data_seen_.Rank(entry.offset)];
    }
    const auto [found, added] = ipv6_places_.try_emplace(entry.offset, 0);
    if (added) found->second = Intern(Decode(entry));
    return found->second;
  }

  // What waits on the way down a tree: a node to read, or the data of a
  // network.
  struct Pending {
    Record record;
    int depth;  // of the record's network, in bits
    std::uint32_t first;
  };
  // Makes a record of each network of the IPv4 space under `root`, in
  // address order. The subtrees of the top levels are walked on all
  // threads twice: first to count their networks and learn which data they
  // take, whose places are then read; then to write their records, each
  // subtree's into its own stretch of the list.
  void WalkIpv4(std::uint64_t root) {
    const std::vector<Pending> tops = TopSubtrees(root);
    const unsigned parts = ParallelWidth();
    std::vector<std::uint64_t> counts(tops.size());
    std::atomic<std::size_t> next_top{0};
    std::atomic<std::uint64_t> networks{0};
    InParallel(parts, [&](unsigned) {
      NodeReads reads;
      for (std::size_t i; (i = next_top++) < tops.size();) {
        std::uint64_t count = 0;
        std::uint32_t last_data = UINT32_MAX;
        Walk(tops[i], reads, [&](AddressRange, std::uint32_t data) {
          if (data != last_data) data_seen_.Mark(data);
          last_data = data;
          if (++count % 4096 == 0 && (networks += 4096) > max_networks_) {
            TooManyNetworks();
          }
        });
        counts[i] = count;
      }
    });
    // The places of the data seen, decoded on all threads in the order of
    // their offsets, and numbered so.
    const std::vector<std::uint32_t> offsets = data_seen_.Offsets();
    std::vector<ReadyPlace> decoded(offsets.size());
    InParallel(parts, [&](unsigned part) {
      const std::size_t end = PartBound(offsets.size(), parts, part + 1);
      for (std::size_t i = PartBound(offsets.size(), parts, part); i < end;
           ++i) {
        const DecodedPlace place = Decode(MMDB_entry_s{&db_, offsets[i]});
        decoded[i] = {PlaceRecords::Prepare(place.names, country_),
                      place.location};
      }
    });
    std::vector<std::uint32_t>& place_of_rank = place_of_rank_;
    place_of_rank.resize(offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      place_of_rank[i] = Intern(decoded[i]);
    }
    std::vector<std::uint64_t> starts(tops.size() + 1, 0);
    for (std::size_t i = 0; i < tops.size(); ++i) {
      starts[i + 1] = starts[i] + counts[i];
    }
    if (starts.back() > max_networks_) TooManyNetworks();
    UnfilledLargeVector<RawRecord> records(starts.back());
    next_top = 0;
    // The second walk takes nothing of the first on trust: a tree that gave
    // other networks the second time (its file changed in place) must not
    // write past its stretch, nor leave some of it unwritten.
    InParallel(parts, [&](unsigned) {
      NodeReads reads;
      for (std::size_t i; (i = next_top++) < tops.size();) {
        RawRecord* out = records.data() + starts[i];
        RawRecord* const end = records.data() + starts[i + 1];
        Walk(tops[i], reads, [&](AddressRange range, std::uint32_t data) {
          if (out == end || !data_seen_.Has(data)) FileChanged();
          *out++ = PlaceRecords::RecordOf(range,
                                          place_of_rank[data_seen_.Rank(data)]);
        });
        if (out != end) FileChanged();
      }
    });
    records_.Add(std::move(records));
  }

  // The subtrees of the IPv4 space under `root` down to the level that
  // gives the threads enough of them to share out evenly, in address order.
  std::vector<Pending> TopSubtrees(std::uint64_t root) const {
    const std::size_t enough = std::size_t{64} * ParallelWidth();
    std::vector<Pending> level = {
        {Record{root, MMDB_RECORD_TYPE_SEARCH_NODE, {}}, 0, 0}};
    for (int depth = 0; depth < 16 && level.size() < enough; ++depth) {
      std::vector<Pending> below;
      for (const Pending& at : level) {
        if (at.record.type != MMDB_RECORD_TYPE_SEARCH_NODE) {
          below.push_back(at);
          continue;
        }
        const std::array<Record, 2> records = ReadNode(at.record.value);
        for (int side = 0; side < 2; ++side) {
          if (records[side].type == MMDB_RECORD_TYPE_EMPTY) continue;
          below.push_back({records[side], at.depth + 1,
                           at.first | SideBit(side, at.depth)});
        }
      }
      level = std::move(below);
    }
    return level;
  }

  // The first address's bit that tells the two records of a node `depth`
  // bits down apart, set for the right one.
  static std::uint32_t SideBit(int side, int depth) {
    return static_cast<std::uint32_t>(std::uint64_t{static_cast<unsigned>(side)}
                                      << (kIpv4Bits - 1 - depth));
  }

  [[noreturn]] void TooManyNetworks() const {
    Fail("its tree holds more networks than memory allows");
  }
  [[noreturn]] void FileChanged() const {
    Fail("the file changed while it was read");
  }

  // Walks the subtree `top`: found(range, data offset) for each network,
  // in address order, counting into `reads`.
  template <typename Found>
  void Walk(const Pending& top, NodeReads& reads, const Found& found) const {
    const std::uint64_t spare_reads =
        std::uint64_t{db_.metadata.node_count} + kSpareNodeReads;
    std::vector<Pending> pending = {top};
    while (!pending.empty()) {
      const Pending at = pending.back();
      pending.pop_back();
      const int bits_below = kIpv4Bits - at.depth;
      if (at.record.type == MMDB_RECORD_TYPE_DATA) {
        const std::uint64_t size = std::uint64_t{1} << bits_below;
        found(AddressRange{at.first,
                           static_cast<std::uint32_t>(at.first + size - 1)},
              at.record.entry.offset);
        ++reads.networks;
        continue;
      }
      if (bits_below == 0) Fail("its IPv4 tree is deeper than 32 bits");
      if (++reads.nodes > spare_reads + kNodesPerNetwork * reads.networks) {
        Fail("its tree leads to more dead ends than networks: " +
             std::to_string(reads.nodes) + " nodes read for " +
             std::to_string(reads.networks) + " networks");
      }
      const std::array<Record, 2> records = ReadNode(at.record.value);
      // The right one first onto the stack, so that the left comes off
      // first.
      for (int side = 1; side >= 0; --side) {
        if (records[side].type == MMDB_RECORD_TYPE_EMPTY) continue;
        pending.push_back(
            {records[side], at.depth + 1, at.first | SideBit(side, at.depth)});
      }
    }
  }

  // Adds the record of a network whose data is at `entry`, the only one.
  void AddNetwork(AddressRange range, const MMDB_entry_s& entry) {
    records_.Add(range, Intern(Decode(entry)));
  }

  // The value at `path` (ending in nullptr) of the data at `entry`: nullopt
  // when the data has none there, or data of another shape.
  std::optional<MMDB_entry_data_s> ValueAt(const MMDB_entry_s& entry,
                                           const char* const* path) const {
    MMDB_entry_s start = entry;
    MMDB_entry_data_s data{};
    const int status = MMDB_aget_value(&start, &data, path);
    if (status == MMDB_LOOKUP_PATH_DOES_NOT_MATCH_DATA_ERROR ||
        status == MMDB_INVALID_LOOKUP_PATH_ERROR) {
      return std::nullopt;
    }
    if (status != MMDB_SUCCESS) {
      Fail("the data at offset " + std::to_string(entry.offset) + ": " +
           MMDB_strerror(status));
    }
    if (!data.has_data) return std::nullopt;
    return data;
  }

  static std::string_view Text(const std::optional<MMDB_entry_data_s>& data) {
    if (!data || data->type != MMDB_DATA_TYPE_UTF8_STRING) return {};
    return std::string_view(data->utf8_string, data->data_size);
  }

  // The name in the map under `path` (two keys, or three with an index):
  // in the language, else in English, else the map's first.
  std::string_view NameAt(const MMDB_entry_s& entry,
                          std::initializer_list<const char*> keys) const {
    std::array<const char*, 5> path{};
    std::copy(keys.begin(), keys.end(), path.begin());
    const std::size_t language_at = keys.size();
    for (const char* language : {language_.c_str(), "en"}) {
      path[language_at] = language;
      const std::string_view name = Text(ValueAt(entry, path.data()));
      if (!name.empty()) return name;
    }
    path[language_at] = nullptr;
    const std::optional<MMDB_entry_data_s> names = ValueAt(entry, path.data());
    if (!names || names->type != MMDB_DATA_TYPE_MAP || names->data_size == 0) {
      return {};
    }
    MMDB_entry_s map{&db_, names->offset};
    MMDB_entry_data_list_s* list = nullptr;
    const int status = MMDB_get_entry_data_list(&map, &list);
    std::string_view name;
    if (status == MMDB_SUCCESS && list != nullptr && list->next != nullptr &&
        list->next->next != nullptr) {
      const MMDB_entry_data_s& value = list->next->next->entry_data;
      if (value.type == MMDB_DATA_TYPE_UTF8_STRING) {
        name = std::string_view(value.utf8_string, value.data_size);
      }
    }
    MMDB_free_entry_data_list(list);
    if (status != MMDB_SUCCESS) {
      Fail("the data at offset " + std::to_string(names->offset) + ": " +
           MMDB_strerror(status));
    }
    return name;
  }

  // The names and location of a place, as views into the file.
  struct DecodedPlace {
    SourcePlace names;
    std::optional<Location> location;
  };
  // A place decoded and made ready to number.
  struct ReadyPlace {
    PreparedPlace place;
    std::optional<Location> location;
  };

  // The place of the data at `entry`, its value checked first.
  DecodedPlace Decode(const MMDB_entry_s& entry) const {
    if (const std::optional<std::string> wrong =
            data_check_->Check(entry.offset)) {
      Fail("the data at offset " + std::to_string(entry.offset) + ": " +
           *wrong);
    }
    DecodedPlace decoded;
    SourcePlace& place = decoded.names;
    static constexpr std::array<const char*, 2> kCity = {"city", nullptr};
    const std::optional<MMDB_entry_data_s> city = ValueAt(entry, kCity.data());
    if (city && city->type == MMDB_DATA_TYPE_UTF8_STRING) {
      // The flat layout.
      static constexpr std::array<const char*, 2> kCountry = {"country_code",
                                                              nullptr};
      static constexpr std::array<const char*, 2> kState = {"state1", nullptr};
      place.city = Text(city);
      place.district = Text(ValueAt(entry, kCountry.data()));
      place.region = Text(ValueAt(entry, kState.data()));
      place.country = place.district;
    } else {
      static constexpr std::array<const char*, 3> kIsoCode = {
          "country", "iso_code", nullptr};
      place.city = NameAt(entry, {"city", "names"});
      place.region = NameAt(entry, {"subdivisions", "0", "names"});
      place.district = NameAt(entry, {"federal_district", "names"});
      if (place.district.empty()) {
        place.district = NameAt(entry, {"country", "names"});
      } else if (!saw_federal_district_.load(std::memory_order_relaxed)) {
        saw_federal_district_.store(true, std::memory_order_relaxed);
      }
      place.country = Text(ValueAt(entry, kIsoCode.data()));
    }
    static constexpr std::array<const char*, 3> kLatitude = {
        "location", "latitude", nullptr};
    static constexpr std::array<const char*, 3> kLongitude = {
        "location", "longitude", nullptr};
    const auto degrees = [](const std::optional<MMDB_entry_data_s>& data)
        -> std::optional<double> {
      if (!data) return std::nullopt;
      if (data->type == MMDB_DATA_TYPE_DOUBLE) return data->double_value;
      if (data->type == MMDB_DATA_TYPE_FLOAT) return data->float_value;
      return std::nullopt;
    };
    const std::optional<double> latitude =
        degrees(ValueAt(entry, kLatitude.data()));
    const std::optional<double> longitude =
        degrees(ValueAt(entry, kLongitude.data()));
    if (latitude && longitude) decoded.location = {*latitude, *longitude};
    return decoded;
  }

  // The number of a place decoded.
  std::uint32_t Intern(const DecodedPlace& decoded) {
    return Intern(ReadyPlace{PlaceRecords::Prepare(decoded.names, country_),
                             decoded.location});
  }
  std::uint32_t Intern(const ReadyPlace& decoded) {
    const std::uint32_t number = records_.Place(decoded.place);
    if (decoded.location) {
      records_.AddLocation(number, decoded.location->latitude,
                           decoded.location->longitude);
    }
    return number;
  }

  OffsetSet data_seen_;  // the data that the IPv4 space's networks take
  // The places of that data, by rank among its offsets.
  std::vector<std::uint32_t> place_of_rank_;
  // The places of data that IPv6 networks alone take, by offset.
  std::unordered_map<std::uint32_t, std::uint32_t> ipv6_places_;
  std::uint64_t ipv6_networks_ = 0;
  std::string path_;
  std::string language_;
  CountryField country_;
  PlaceRecords records_;
  FileSnapshot snapshot_;
  // Checks on any thread, its own state kept safe.
  mutable std::optional<MmdbDataCheck> data_check_;
  // Whether some place's district was a federal district, not a country;
  // set on any thread.
  mutable std::atomic<bool> saw_federal_district_{false};
  MMDB_s db_{};
  // Closes db_ once it is open, however the reader ends: where its
  // constructor refuses the file after opening it, no destructor of the
  // reader's runs, and the mapping of the copy (and so the copy) would
  // stay.
  struct Closer {
    MMDB_s* db = nullptr;
    Closer() = default;
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
    ~Closer() {
      if (db != nullptr) MMDB_close(db);
    }
  } closer_;
  std::uint64_t max_networks_ = 0;
  std::uint64_t node_bytes_ = 0;  // of a node of two records
};

}  // namespace

SourceLines ReadMmdbSource(const std::filesystem::path& path,
                           CountryField country, const SourceOptions& options) {
  return MmdbReader(path, country, options).Read();
}

}  // namespace kavrel

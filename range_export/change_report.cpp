#include "range_export/change_report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "range_export/format_families.h"
#include "range_export/ipset_restore.h"
#include "range_export/line_output.h"
#include "range_index/coverage/range_union.h"

namespace kavrel {
namespace {

// An nft command takes its elements in lines of this many at most.
constexpr std::size_t kElementsALine = 500;

std::string BlockText(const CidrBlock& block) {
  return FormatAddress(block.address) + "/" +
         std::to_string(block.prefix_length);
}

std::vector<std::string> BlockTexts(std::span<const AddressRange> merged) {
  std::vector<std::string> texts;
  ForEachCidrBlock(merged, [&texts](const CidrBlock& block) {
    texts.push_back(BlockText(block));
  });
  return texts;
}

std::string Decimal(Uint128 count) { return AddressCount(count).ToDecimal(); }

std::string Counted(Uint128 count, const char* one, const char* many) {
  return Decimal(count) + " " + (count == 1 ? one : many);
}

// `count` with the Russian form of its noun that agrees with it: `one`
// (1, 21, ...), `few` (2-4, 22-24, ...) or `many`.
std::string CountedInRussian(Uint128 count, const char* one, const char* few,
                             const char* many) {
  const auto tens = static_cast<unsigned>(count % 100);
  const unsigned units = tens % 10;
  const char* noun = tens >= 11 && tens <= 14   ? many
                     : units == 1               ? one
                     : units >= 2 && units <= 4 ? few
                                                : many;
  return Decimal(count) + " " + noun;
}

std::string Ipv6BlockText(const Ipv6CidrBlock& block) {
  return FormatIpv6Address(block.address) + "/" +
         std::to_string(block.prefix_length);
}

std::vector<std::string> Ipv6BlockTexts(std::span<const Ipv6Range> merged) {
  std::vector<std::string> texts;
  ForEachIpv6CidrBlock(merged, [&texts](const Ipv6CidrBlock& block) {
    texts.push_back(Ipv6BlockText(block));
  });
  return texts;
}

// The first match wins, so a place both moved and renamed has the status "moved"; the report still
// writes its renamed_from. "changed" is left for a place in both versions with neither flag set.
const char* StatusOf(const PlaceChange& change) {
  return !change.in_old   ? "new"
         : !change.in_new ? "gone"
         : change.moved   ? "moved"
         : change.renamed ? "renamed"
                          : "changed";
}

// The words of a text report in one language.
struct ReportWords {
  const char* empty_name;
  const char* new_place;
  const char* gone;
  const char* moved_from;
  const char* renamed_from;
  const char* gained;
  const char* lost;
  // "N addresses in M blocks".
  std::string (*addresses_in_blocks)(std::uint64_t addresses,
                                     std::uint64_t blocks);
  // "N places changed: X addresses gained, Y lost".
  std::string (*summary)(std::uint64_t places, std::uint64_t gained,
                         std::uint64_t lost);
  // "N /64 networks", and whether one of them is covered in part.
  std::string (*networks_64)(Uint128 networks, bool partial);
  // "M blocks", after "in".
  std::string (*in_blocks)(std::uint64_t blocks);
  // The summary's IPv6 part: "X /64 networks gained, Y lost".
  std::string (*ipv6_summary)(Uint128 gained, Uint128 lost);
};

constexpr ReportWords kEnglish = {
    "(empty)",
    " (new place)",
    " (gone)",
    " (moved from ",
    " (renamed from ",
    "gained",
    "lost",
    [](std::uint64_t addresses, std::uint64_t blocks) {
      return Counted(addresses, "address", "addresses") + " in " +
             Counted(blocks, "block", "blocks");
    },
    [](std::uint64_t places, std::uint64_t gained, std::uint64_t lost) {
      return Counted(places, "place", "places") +
             " changed: " + Counted(gained, "address", "addresses") +
             " gained, " + std::to_string(lost) + " lost";
    },
    [](Uint128 networks, bool partial) {
      return Counted(networks, "/64 network", "/64 networks") +
             (partial ? " (one in part)" : "");
    },
    [](std::uint64_t blocks) {
      return " in " + Counted(blocks, "block", "blocks");
    },
    [](Uint128 gained, Uint128 lost) {
      return "; IPv6: " + Counted(gained, "/64 network", "/64 networks") +
             " gained, " + Decimal(lost) + " lost";
    },
};

constexpr ReportWords kRussian = {
    "(без названия)",
    " (новый)",
    " (исчез)",
    " (перенесён из ",
    " (переименован из ",
    "получено",
    "потеряно",
    [](std::uint64_t addresses, std::uint64_t blocks) {
      // "в 1 блоке", "в 21 блоке", else "в N блоках".
      const bool one = blocks % 10 == 1 && blocks % 100 != 11;
      return CountedInRussian(addresses, "адрес", "адреса", "адресов") + " в " +
             std::to_string(blocks) + (one ? " блоке" : " блоках");
    },
    [](std::uint64_t places, std::uint64_t gained, std::uint64_t lost) {
      return "Изменилось мест: " + std::to_string(places) +
             "; адресов получено: " + std::to_string(gained) +
             ", потеряно: " + std::to_string(lost);
    },
    [](Uint128 networks, bool partial) {
      return CountedInRussian(networks, "сеть", "сети", "сетей") + " /64" +
             (partial ? " (одна частично)" : "");
    },
    [](std::uint64_t blocks) {
      const bool one = blocks % 10 == 1 && blocks % 100 != 11;
      return " в " + std::to_string(blocks) + (one ? " блоке" : " блоках");
    },
    [](Uint128 gained, Uint128 lost) {
      return "; сетей IPv6 /64 получено: " + Decimal(gained) +
             ", потеряно: " + Decimal(lost);
    },
};

// `name`, or the words' stand-in for an empty one.
std::string Shown(const std::string& name, const ReportWords& words) {
  return name.empty() ? words.empty_name : name;
}

// A place's name with the places it lies in, smallest first: "Town, Area,
// Zone".
std::string WithParents(const std::string& name, const PlaceParents& parents,
                        const ReportWords& words) {
  std::string text = Shown(name, words);
  for (const std::string* parent : {&parents.region, &parents.district}) {
    if (!parent->empty()) text += ", " + *parent;
  }
  return text;
}

// The parents as JSON members of `object`.
void AddParents(const PlaceParents& parents, nlohmann::ordered_json& object) {
  // An empty parent gives no member at all, rather than an empty string.
  if (!parents.district.empty()) object["district"] = parents.district;
  if (!parents.region.empty()) object["region"] = parents.region;
}

void WriteBlocks(const char* what, std::uint64_t addresses,
                 std::span<const AddressRange> merged, const ReportWords& words,
                 std::ostream& out) {
  // A side with no blocks gets no heading either, so a place that just moved has its title line
  // alone.
  if (merged.empty()) return;
  const std::vector<std::string> blocks = BlockTexts(merged);
  out << "  " << what << " "
      << words.addresses_in_blocks(addresses, blocks.size()) << ":\n";
  for (const std::string& block : blocks) out << "    " << block << "\n";
}

void WriteIpv6Blocks(const char* what, const Ipv6Coverage& coverage,
                     std::span<const Ipv6Range> merged,
                     const ReportWords& words, std::ostream& out) {
  if (merged.empty()) return;
  const std::vector<std::string> blocks = Ipv6BlockTexts(merged);
  out << "  " << what << " IPv6: "
      << words.networks_64(coverage.networks_64, coverage.partial_64)
      << words.in_blocks(blocks.size()) << ":\n";
  for (const std::string& block : blocks) out << "    " << block << "\n";
}

// The elements of `a` that `b` lacks; both ascending.
template <typename T, typename Less>
std::vector<T> Missing(const std::vector<T>& a, const std::vector<T>& b,
                       Less less) {
  std::vector<T> missing;
  // set_difference needs both inputs sorted by `less`, and takes two elements as the same when
  // neither is less than the other.
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(),
                      std::back_inserter(missing), less);
  return missing;
}

// The blocks of an ipset set of `merged`: hash:net takes no /0, so the
// whole space is its two halves.
std::vector<CidrBlock> IpsetBlocks(std::span<const AddressRange> merged) {
  std::vector<CidrBlock> blocks = CidrBlocks(merged);
  if (blocks.size() == 1 && blocks[0].prefix_length == 0) {
    return {{0, 1}, {0x80000000u, 1}};
  }
  return blocks;
}

std::vector<Ipv6CidrBlock> IpsetBlocks(std::span<const Ipv6Range> merged) {
  std::vector<Ipv6CidrBlock> blocks = Ipv6CidrBlocks(merged);
  if (blocks.size() == 1 && blocks[0].prefix_length == 0) {
    return {{Ipv6Address::FromNumber(0), 1},
            {Ipv6Address::FromNumber(Uint128{1} << 127), 1}};
  }
  return blocks;
}

std::string BlockTextOf(const CidrBlock& block) { return BlockText(block); }
std::string BlockTextOf(const Ipv6CidrBlock& block) {
  return Ipv6BlockText(block);
}

std::string AddressText(std::uint32_t address) {
  return FormatAddress(address);
}
std::string AddressText(const Ipv6Address& address) {
  return FormatIpv6Address(address);
}

// Whether nft applies a delta of `added` and `deleted` interval elements to
// a set of `old_size` elements sooner than it reloads the set of `new_size`
// (bench/nft_delta_cost.py measures both with the real nft in a namespace).
// In units of one element of a reload: an element added to a live set costs
// about 5, as nft checks it against the set's intervals; an element deleted
// costs about a tenth of the whole old set, as nft 1.0.6 goes through the
// set's intervals anew for each (500 deleted of 200,000 took 121 s against
// 2.1 s for the reload).
bool NftDeltaIsCheaper(std::uint64_t added, std::uint64_t deleted,
                       std::uint64_t old_size, std::uint64_t new_size) {
  constexpr std::uint64_t kAddedCost = 5;
  constexpr std::uint64_t kDeletedShareOfSet = 10;
  const double delta_cost = static_cast<double>(added) * kAddedCost +
                            static_cast<double>(deleted) *
                                static_cast<double>(old_size) /
                                kDeletedShareOfSet;
  return delta_cost <= static_cast<double>(new_size);
}

template <typename Range>
std::string NftElement(const Range& range) {
  std::string text = AddressText(range.first);
  if (range.first != range.last) text += "-" + AddressText(range.last);
  return text;
}

template <typename Range>
void WriteNftElements(const char* command, const std::string& table,
                      const std::string& set, const std::vector<Range>& ranges,
                      std::ostream& out) {
  for (std::size_t i = 0; i < ranges.size(); i += kElementsALine) {
    out << command << " element inet " << table << " " << set << " { ";
    const std::size_t end = std::min(ranges.size(), i + kElementsALine);
    for (std::size_t j = i; j < end; ++j) {
      out << (j > i ? ", " : "") << NftElement(ranges[j]);
    }
    out << " }\n";
  }
}

// The delta that turns the set `set` (of nft's table `table`, or ipset's
// set) of the union `old_merged` into that of `new_merged`, where it is the
// cheaper; otherwise replace(), which writes the whole set.
template <typename Range, typename Replace>
SetUpdate WriteSetDelta(std::span<const Range> old_merged,
                        std::span<const Range> new_merged, RangeFormat format,
                        const std::string& table, const std::string& set,
                        std::ostream& out, Replace replace) {
  if (format == RangeFormat::kNft) {
    const std::vector<Range> was(old_merged.begin(), old_merged.end());
    const std::vector<Range> is(new_merged.begin(), new_merged.end());
    const auto less = [](const Range& a, const Range& b) {
      return a.first != b.first ? a.first < b.first : a.last < b.last;
    };
    const std::vector<Range> deleted = Missing(was, is, less);
    const std::vector<Range> added = Missing(is, was, less);
    if (!NftDeltaIsCheaper(added.size(), deleted.size(), was.size(),
                           is.size())) {
      replace();
      return SetUpdate::kReplacement;
    }
    // Deleted first: an added element may overlap an old one.
    WriteNftElements("delete", table, set, deleted, out);
    WriteNftElements("add", table, set, added, out);
    return SetUpdate::kDelta;
  }
  const auto was = IpsetBlocks(old_merged);
  const auto is = IpsetBlocks(new_merged);
  using Block = typename decltype(was)::value_type;
  const auto less = [](const Block& a, const Block& b) {
    return a.address != b.address ? a.address < b.address
                                  : a.prefix_length < b.prefix_length;
  };
  const std::vector<Block> deleted = Missing(was, is, less);
  const std::vector<Block> added = Missing(is, was, less);
  // ipset adds and deletes an entry at the cost of a reload's: a delta of
  // more entries than the new set has costs more than the set itself.
  if (deleted.size() + added.size() > is.size()) {
    replace();
    return SetUpdate::kReplacement;
  }
  for (const Block& block : deleted) {
    out << "del " << set << " " << BlockTextOf(block) << "\n";
  }
  for (const Block& block : added) {
    out << "add " << set << " " << BlockTextOf(block) << "\n";
  }
  return SetUpdate::kDelta;
}

}  // namespace

void WriteChangeReport(std::span<const PlaceChange> changes,
                       ChangeFormat format, std::ostream& out,
                       ReportLanguage language, bool with_ipv6) {
  const ReportWords& words =
      language == ReportLanguage::kRussian ? kRussian : kEnglish;
  std::uint64_t gained = 0;
  std::uint64_t lost = 0;
  Uint128 ipv6_gained = 0;
  Uint128 ipv6_lost = 0;
  for (const PlaceChange& change : changes) {
    gained += change.gained_addresses;
    lost += change.lost_addresses;
    ipv6_gained += change.ipv6_gained_coverage.networks_64;
    ipv6_lost += change.ipv6_lost_coverage.networks_64;
    if (format == ChangeFormat::kJson) {
      nlohmann::ordered_json object;
      object["place"] = change.place;
      AddParents(change.parents, object);
      object["status"] = StatusOf(change);
      if (change.moved) AddParents(change.moved_from, object["moved_from"]);
      if (change.renamed) object["renamed_from"] = change.renamed_from;
      object["gained"] = BlockTexts(change.gained);
      object["lost"] = BlockTexts(change.lost);
      object["gained_addresses"] = change.gained_addresses;
      object["lost_addresses"] = change.lost_addresses;
      if (with_ipv6) {
        // Decimal strings: JSON readers lose the digits of a number past
        // 2^53.
        object["ipv6_gained"] = Ipv6BlockTexts(change.ipv6_gained);
        object["ipv6_lost"] = Ipv6BlockTexts(change.ipv6_lost);
        object["ipv6_gained_addresses"] =
            change.ipv6_gained_coverage.addresses.ToDecimal();
        object["ipv6_lost_addresses"] =
            change.ipv6_lost_coverage.addresses.ToDecimal();
        object["ipv6_gained_networks_64"] =
            Decimal(change.ipv6_gained_coverage.networks_64);
        object["ipv6_lost_networks_64"] =
            Decimal(change.ipv6_lost_coverage.networks_64);
      }
      out << object.dump() << "\n";
      continue;
    }
    out << WithParents(change.place, change.parents, words);
    if (!change.in_old) out << words.new_place;
    if (!change.in_new) out << words.gone;
    if (change.moved) {
      out << words.moved_from
          << WithParents(change.place, change.moved_from, words) << ")";
    }
    if (change.renamed) {
      out << words.renamed_from << Shown(change.renamed_from, words) << ")";
    }
    out << "\n";
    WriteBlocks(words.gained, change.gained_addresses, change.gained, words,
                out);
    WriteBlocks(words.lost, change.lost_addresses, change.lost, words, out);
    WriteIpv6Blocks(words.gained, change.ipv6_gained_coverage,
                    change.ipv6_gained, words, out);
    WriteIpv6Blocks(words.lost, change.ipv6_lost_coverage, change.ipv6_lost,
                    words, out);
    out << "\n";
  }
  if (format == ChangeFormat::kText) {
    out << words.summary(changes.size(), gained, lost);
    if (with_ipv6) out << words.ipv6_summary(ipv6_gained, ipv6_lost);
    out << "\n";
  }
}

SetUpdate WriteIpv6SetChanges(std::span<const Ipv6Range> old_merged,
                              std::span<const Ipv6Range> new_merged,
                              RangeFormat format,
                              const RangeWriterOptions& options,
                              std::ostream& out) {
  CheckSetName(options.set_name);
  const std::string set = Ipv6SetName(options.set_name);
  return WriteSetDelta(old_merged, new_merged, format, options.set_name, set,
                       out, [&] {
                         Output output(out);
                         WriteFirewallSet({{}, new_merged, /*with_ipv4=*/false},
                                          format, options, output);
                         output.Flush();
                       });
}

SetUpdate WriteSetChanges(std::span<const AddressRange> old_merged,
                          std::span<const AddressRange> new_merged,
                          RangeFormat format, const RangeWriterOptions& options,
                          std::ostream& out) {
  CheckSetName(options.set_name);
  return WriteSetDelta(
      old_merged, new_merged, format, options.set_name, options.set_name, out,
      [&] {
        Output output(out);
        WriteFirewallSet({new_merged, {}}, format, options, output);
        output.Flush();
      });
}

}  // namespace kavrel

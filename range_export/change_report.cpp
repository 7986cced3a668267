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

std::string Counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// `count` with the Russian form of its noun that agrees with it: `one`
// (1, 21, ...), `few` (2-4, 22-24, ...) or `many`.
std::string CountedInRussian(std::uint64_t count, const char* one,
                             const char* few, const char* many) {
  const std::uint64_t tens = count % 100;
  const std::uint64_t units = count % 10;
  const char* noun = tens >= 11 && tens <= 14   ? many
                     : units == 1               ? one
                     : units >= 2 && units <= 4 ? few
                                                : many;
  return std::to_string(count) + " " + noun;
}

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
  if (!parents.district.empty()) object["district"] = parents.district;
  if (!parents.region.empty()) object["region"] = parents.region;
}

void WriteBlocks(const char* what, std::uint64_t addresses,
                 std::span<const AddressRange> merged, const ReportWords& words,
                 std::ostream& out) {
  if (merged.empty()) return;
  const std::vector<std::string> blocks = BlockTexts(merged);
  out << "  " << what << " "
      << words.addresses_in_blocks(addresses, blocks.size()) << ":\n";
  for (const std::string& block : blocks) out << "    " << block << "\n";
}

// The elements of `a` that `b` lacks; both ascending.
template <typename T, typename Less>
std::vector<T> Missing(const std::vector<T>& a, const std::vector<T>& b,
                       Less less) {
  std::vector<T> missing;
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

std::string NftElement(const AddressRange& range) {
  std::string text = FormatAddress(range.first);
  if (range.first != range.last) text += "-" + FormatAddress(range.last);
  return text;
}

void WriteNftElements(const char* command, const std::string& name,
                      const std::vector<AddressRange>& ranges,
                      std::ostream& out) {
  for (std::size_t i = 0; i < ranges.size(); i += kElementsALine) {
    out << command << " element inet " << name << " " << name << " { ";
    const std::size_t end = std::min(ranges.size(), i + kElementsALine);
    for (std::size_t j = i; j < end; ++j) {
      out << (j > i ? ", " : "") << NftElement(ranges[j]);
    }
    out << " }\n";
  }
}

}  // namespace

void WriteChangeReport(std::span<const PlaceChange> changes,
                       ChangeFormat format, std::ostream& out,
                       ReportLanguage language) {
  const ReportWords& words =
      language == ReportLanguage::kRussian ? kRussian : kEnglish;
  std::uint64_t gained = 0;
  std::uint64_t lost = 0;
  for (const PlaceChange& change : changes) {
    gained += change.gained_addresses;
    lost += change.lost_addresses;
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
    out << "\n";
  }
  if (format == ChangeFormat::kText) {
    out << words.summary(changes.size(), gained, lost) << "\n";
  }
}

void WriteIpv6Set(std::span<const Ipv6Range> new_merged, RangeFormat format,
                  const RangeWriterOptions& options, std::ostream& out) {
  Ipv6SetName(options.set_name);
  Output output(out);
  WriteFirewallSet({{}, new_merged, /*with_ipv4=*/false}, format, options,
                   output);
  output.Flush();
}

SetUpdate WriteSetChanges(std::span<const AddressRange> old_merged,
                          std::span<const AddressRange> new_merged,
                          RangeFormat format, const RangeWriterOptions& options,
                          std::ostream& out) {
  CheckSetName(options.set_name);
  const std::string& name = options.set_name;
  // The whole set, as `ranges` writes it.
  const auto replace = [&] {
    Output output(out);
    WriteFirewallSet({new_merged, {}}, format, options, output);
    output.Flush();
    return SetUpdate::kReplacement;
  };
  if (format == RangeFormat::kNft) {
    const std::vector<AddressRange> was(old_merged.begin(), old_merged.end());
    const std::vector<AddressRange> is(new_merged.begin(), new_merged.end());
    const auto less = [](const AddressRange& a, const AddressRange& b) {
      return a.first != b.first ? a.first < b.first : a.last < b.last;
    };
    const std::vector<AddressRange> deleted = Missing(was, is, less);
    const std::vector<AddressRange> added = Missing(is, was, less);
    if (!NftDeltaIsCheaper(added.size(), deleted.size(), was.size(),
                           is.size())) {
      return replace();
    }
    // Deleted first: an added element may overlap an old one.
    WriteNftElements("delete", name, deleted, out);
    WriteNftElements("add", name, added, out);
    return SetUpdate::kDelta;
  }
  const std::vector<CidrBlock> was = IpsetBlocks(old_merged);
  const std::vector<CidrBlock> is = IpsetBlocks(new_merged);
  const auto less = [](const CidrBlock& a, const CidrBlock& b) {
    return a.address != b.address ? a.address < b.address
                                  : a.prefix_length < b.prefix_length;
  };
  const std::vector<CidrBlock> deleted = Missing(was, is, less);
  const std::vector<CidrBlock> added = Missing(is, was, less);
  // ipset adds and deletes an entry at the cost of a reload's: a delta of
  // more entries than the new set has costs more than the set itself.
  if (deleted.size() + added.size() > is.size()) return replace();
  for (const CidrBlock& block : deleted) {
    out << "del " << name << " " << BlockText(block) << "\n";
  }
  for (const CidrBlock& block : added) {
    out << "add " << name << " " << BlockText(block) << "\n";
  }
  return SetUpdate::kDelta;
}

}  // namespace kavrel

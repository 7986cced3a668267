#include "range_export/change_report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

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

const char* StatusOf(const PlaceChange& change) {
  return !change.in_old   ? "new"
         : !change.in_new ? "gone"
         : change.moved   ? "moved"
                          : "changed";
}

// A place's name with the places it lies in, smallest first: "Town, Area,
// Zone".
std::string WithParents(const std::string& name, const PlaceParents& parents) {
  std::string text = name;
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
                 std::span<const AddressRange> merged, std::ostream& out) {
  if (merged.empty()) return;
  const std::vector<std::string> blocks = BlockTexts(merged);
  out << "  " << what << " " << Counted(addresses, "address", "addresses")
      << " in " << Counted(blocks.size(), "block", "blocks") << ":\n";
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

// Whether a set made for `old_merged` takes the ipset delta to `new_merged`.
// Only when both take the same maxelem: the live set keeps its own through
// a delta, so that the next version's maxelem, reckoned from this one's
// blocks, is again the live set's.
bool IpsetDeltaFits(std::span<const AddressRange> old_merged,
                    std::span<const AddressRange> new_merged) {
  return IpsetMaxElements(IpsetEntryCount(old_merged)) ==
         IpsetMaxElements(IpsetEntryCount(new_merged));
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
                       ChangeFormat format, std::ostream& out) {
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
      object["gained"] = BlockTexts(change.gained);
      object["lost"] = BlockTexts(change.lost);
      object["gained_addresses"] = change.gained_addresses;
      object["lost_addresses"] = change.lost_addresses;
      out << object.dump() << "\n";
      continue;
    }
    out << WithParents(change.place, change.parents);
    if (!change.in_old) out << " (new place)";
    if (!change.in_new) out << " (gone)";
    if (change.moved) {
      out << " (moved from " << WithParents(change.place, change.moved_from)
          << ")";
    }
    out << "\n";
    WriteBlocks("gained", change.gained_addresses, change.gained, out);
    WriteBlocks("lost", change.lost_addresses, change.lost, out);
    out << "\n";
  }
  if (format == ChangeFormat::kText) {
    out << Counted(changes.size(), "place", "places")
        << " changed: " << Counted(gained, "address", "addresses")
        << " gained, " << lost << " lost\n";
  }
}

SetUpdate WriteSetChanges(std::span<const AddressRange> old_merged,
                          std::span<const AddressRange> new_merged,
                          RangeFormat format, const RangeWriterOptions& options,
                          std::ostream& out) {
  CheckSetName(options.set_name);
  const std::string& name = options.set_name;
  if (format == RangeFormat::kNft) {
    const std::vector<AddressRange> was(old_merged.begin(), old_merged.end());
    const std::vector<AddressRange> is(new_merged.begin(), new_merged.end());
    const auto less = [](const AddressRange& a, const AddressRange& b) {
      return a.first != b.first ? a.first < b.first : a.last < b.last;
    };
    // Deleted first: an added element may overlap an old one.
    WriteNftElements("delete", name, Missing(was, is, less), out);
    WriteNftElements("add", name, Missing(is, was, less), out);
    return SetUpdate::kDelta;
  }
  if (!IpsetDeltaFits(old_merged, new_merged)) {
    Output output(out);
    WriteIpsetReplacement(new_merged, name,
                          IpsetMaxElements(IpsetEntryCount(old_merged)),
                          output);
    output.Flush();
    return SetUpdate::kReplacement;
  }
  const std::vector<CidrBlock> was = IpsetBlocks(old_merged);
  const std::vector<CidrBlock> is = IpsetBlocks(new_merged);
  const auto less = [](const CidrBlock& a, const CidrBlock& b) {
    return a.address != b.address ? a.address < b.address
                                  : a.prefix_length < b.prefix_length;
  };
  for (const CidrBlock& block : Missing(was, is, less)) {
    out << "del " << name << " " << BlockText(block) << "\n";
  }
  for (const CidrBlock& block : Missing(is, was, less)) {
    out << "add " << name << " " << BlockText(block) << "\n";
  }
  return SetUpdate::kDelta;
}

}  // namespace kavrel

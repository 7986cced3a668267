#include "range_index/base/merged_numbering.h"

#include <algorithm>
#include <utility>

#include "range_index/base/error.h"
#include "range_index/base/in_parallel.h"
#include "range_index/base/intern_table.h"

namespace kavrel {
namespace {

// A text by its part and its place in the part.
struct TextAt {
  std::uint32_t part;
  std::uint32_t index;
};

// The shard of a text of `hash`, by the hash's upper bits: the tables
// place texts by the lower ones.
unsigned ShardOf(std::uint32_t hash, unsigned shards) {
  return static_cast<unsigned>((std::uint64_t{hash} * shards) >> 32);
}

}  // namespace

NumberedParts NumberAcrossParts(
    const std::vector<std::vector<std::string_view>>& texts) {
  const auto parts = static_cast<std::uint32_t>(texts.size());
  std::size_t total = 0;
  for (const auto& part : texts) total += part.size();
  // Too few texts to be worth the threads: one table, in order.
  constexpr std::size_t kThreadsFrom = 4096;
  const unsigned shards = total < kThreadsFrom ? 1 : ParallelWidth();

  // Each part's texts hashed, and sorted out by the shard they fall to.
  std::vector<std::vector<std::uint32_t>> hashes(parts);
  std::vector<std::vector<std::vector<std::uint32_t>>> in_shard(parts);
  std::vector<std::vector<TextAt>> first_of(parts);
  InParallel(std::min<unsigned>(shards, parts), [&](unsigned thread) {
    for (std::uint32_t part = thread; part < parts; part += shards) {
      const std::vector<std::string_view>& part_texts = texts[part];
      hashes[part].resize(part_texts.size());
      first_of[part].resize(part_texts.size());
      in_shard[part].resize(shards);
      for (std::uint32_t i = 0; i < part_texts.size(); ++i) {
        const std::uint32_t hash = InternTable::UnkeyedHash(part_texts[i]);
        hashes[part][i] = hash;
        in_shard[part][ShardOf(hash, shards)].push_back(i);
      }
    }
  });
  // Each shard finds, for each of its texts, where it first came.
  InParallel(shards, [&](unsigned shard) {
    InternTable table;
    std::vector<TextAt> firsts;
    const auto text_of = [&](std::uint32_t number) {
      return texts[firsts[number].part][firsts[number].index];
    };
    for (std::uint32_t part = 0; part < parts; ++part) {
      for (const std::uint32_t i : in_shard[part][shard]) {
        const auto [number, added] =
            table.Intern(texts[part][i], {hashes[part][i], false}, text_of);
        if (added) firsts.push_back({part, i});
        first_of[part][i] = firsts[number];
      }
    }
  });
  // Then each text takes the next number where it first came, and that
  // number elsewhere.
  NumberedParts numbered;
  numbered.numbers.resize(parts);
  numbered.firsts.resize(parts);
  std::uint32_t next = 0;
  for (std::uint32_t part = 0; part < parts; ++part) {
    std::vector<std::uint32_t>& numbers = numbered.numbers[part];
    numbers.resize(texts[part].size());
    for (std::uint32_t i = 0; i < texts[part].size(); ++i) {
      const TextAt first = first_of[part][i];
      if (first.part == part && first.index == i) {
        if (next == UINT32_MAX) RaiseError("Too many distinct texts");
        numbered.firsts[part].push_back(i);
        numbers[i] = next++;
      } else {
        numbers[i] = numbered.numbers[first.part][first.index];
      }
    }
  }
  return numbered;
}

}  // namespace kavrel

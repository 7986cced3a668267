#include "range_index/sources/mmdb_data_check.h"

#include <algorithm>
#include <array>

namespace kavrel {
namespace {

// The data types of the format, as the control bytes give them.
enum : int {
  kPointer = 1,
  kString = 2,
  kDouble = 3,
  kBytes = 4,
  kUint16 = 5,
  kUint32 = 6,
  kMap = 7,
  kInt32 = 8,
  kUint64 = 9,
  kUint128 = 10,
  kArray = 11,
  kBoolean = 14,
  kFloat = 15,
};

// Items read between two takings from the shared budget.
constexpr std::int64_t kBudgetStep = 4096;

std::string At(std::uint64_t offset) {
  return " at offset " + std::to_string(offset);
}

}  // namespace

MmdbDataCheck::MmdbDataCheck(const std::uint8_t* data, std::uint64_t size)
    : data_(data),
      size_(size),
      checked_(size),
      item_budget_(static_cast<std::int64_t>(4 * size + (1 << 20))) {}

std::optional<std::string> MmdbDataCheck::Check(std::uint32_t offset) {
  // The pointers' targets found in this check. They count as checked for
  // all only once the whole check has passed: a thread that took one as
  // checked while another was still checking what it leads to would hand
  // libmaxminddb a value not checked yet.
  Targets found;
  std::vector<std::uint64_t> pending = {offset};
  while (!pending.empty()) {
    const std::uint64_t at = pending.back();
    pending.pop_back();
    if (std::optional<std::string> wrong = CheckStretch(at, found, pending)) {
      return wrong;
    }
  }
  for (const std::uint64_t target : found.list) checked_.Add(target);
  return std::nullopt;
}

bool MmdbDataCheck::Targets::Add(std::uint64_t target) {
  // A value leads to a few dozen targets: a search of them costs less than
  // a hash set, but for values made to lead to thousands.
  constexpr std::size_t kListed = 64;
  if (list.size() < kListed) {
    if (std::find(list.begin(), list.end(), target) != list.end()) {
      return false;
    }
  } else {
    if (set.empty()) set.insert(list.begin(), list.end());
    if (!set.insert(target).second) return false;
  }
  list.push_back(target);
  return true;
}

std::optional<std::string> MmdbDataCheck::CheckStretch(
    std::uint64_t offset, Targets& found, std::vector<std::uint64_t>& pending) {
  // The maps and arrays open around the item being read: how many of their
  // items (a map's keys and values apart) are still to come.
  struct Level {
    std::uint64_t items_left;
    bool map;
  };
  std::array<Level, kMaxNesting> levels;
  int depth = 0;
  std::uint64_t at = offset;
  std::int64_t items = 0;
  const auto past_end = [&](std::uint64_t start) {
    return "the value" + At(start) + " runs past the end of the data section";
  };
  do {
    const bool is_key = depth > 0 && levels[depth - 1].map &&
                        levels[depth - 1].items_left % 2 == 0;
    if (depth > 0) --levels[depth - 1].items_left;
    if (++items % kBudgetStep == 0 &&
        item_budget_.fetch_sub(kBudgetStep, std::memory_order_relaxed) <
            kBudgetStep) {
      return "its values overlap, more than its size can hold";
    }
    const std::uint64_t start = at;
    if (at >= size_) return past_end(start);
    const std::uint8_t control = data_[at++];
    int type = control >> 5;
    if (type == kPointer) {
      const int extra = ((control >> 3) & 3) + 1;
      if (at + static_cast<std::uint64_t>(extra) > size_) {
        return past_end(start);
      }
      std::uint64_t target = extra == 4 ? 0 : control & 7u;
      for (int i = 0; i < extra; ++i) target = target << 8 | data_[at++];
      static constexpr std::array<std::uint64_t, 4> kBias = {0, 2048, 526336,
                                                             0};
      target += kBias[static_cast<std::size_t>(extra - 1)];
      if (target >= size_) {
        return "a pointer" + At(start) + " leads past the data section";
      }
      // A value checked before is no pointer: only a key's target needs
      // its type read again (most values' targets are far apart in the
      // section, each read a miss of the cache).
      if (is_key || !checked_.Has(target)) {
        const int target_type = data_[target] >> 5;
        if (target_type == kPointer) {
          return "a pointer" + At(start) + " leads to another pointer";
        }
        if (is_key && target_type != kString) {
          return "a map's key" + At(start) + " is no string";
        }
        if (!checked_.Has(target) && found.Add(target)) {
          pending.push_back(target);
        }
      }
    } else {
      if (type == 0) {
        if (at >= size_) return past_end(start);
        const int extended = data_[at++];
        type = 7 + extended;
        if (extended == 0 || type == 12 || type == 13 || type > kFloat) {
          return "the value" + At(start) + " is of type " +
                 std::to_string(type) + ", which data may not hold";
        }
      }
      std::uint64_t size = control & 0x1Fu;
      if (size >= 29) {
        const int extra = static_cast<int>(size) - 28;
        if (at + static_cast<std::uint64_t>(extra) > size_) {
          return past_end(start);
        }
        std::uint64_t value = 0;
        for (int i = 0; i < extra; ++i) value = value << 8 | data_[at++];
        static constexpr std::array<std::uint64_t, 3> kBase = {29, 285, 65821};
        size = kBase[static_cast<std::size_t>(extra - 1)] + value;
      }
      if (is_key && type != kString) {
        return "a map's key" + At(start) + " is no string";
      }
      // The largest size of each type of fixed width; 0 for the others.
      std::uint64_t payload = size;
      bool size_fits = true;
      switch (type) {
        case kDouble:
          size_fits = size == 8;
          break;
        case kFloat:
          size_fits = size == 4;
          break;
        case kUint16:
          size_fits = size <= 2;
          break;
        case kUint32:
        case kInt32:
          size_fits = size <= 4;
          break;
        case kUint64:
          size_fits = size <= 8;
          break;
        case kUint128:
          size_fits = size <= 16;
          break;
        case kBoolean:
          size_fits = size <= 1;
          payload = 0;
          break;
        case kMap:
        case kArray:
          payload = 0;
          break;
        default:  // strings and bytes
          break;
      }
      if (!size_fits) {
        return "the value" + At(start) + " of type " + std::to_string(type) +
               " has a size of " + std::to_string(size) + " bytes";
      }
      if (payload > size_ - at) return past_end(start);
      at += payload;
      if ((type == kMap || type == kArray) && size > 0) {
        if (depth == kMaxNesting) {
          return "the value" + At(start) +
                 " nests maps and arrays deeper than " +
                 std::to_string(kMaxNesting);
        }
        // Each item takes a byte at least: a count past the section's end
        // is found as the items run out of bytes.
        levels[depth++] = {type == kMap ? 2 * size : size, type == kMap};
      }
    }
    while (depth > 0 && levels[depth - 1].items_left == 0) --depth;
  } while (depth > 0);
  // The items short of a step are paid through the thread's own slot, which
  // pays the budget a step at a time: one count for all threads would have
  // each stretch's end wait its turn for the count's line of the cache.
  static std::atomic<unsigned> next_slot{0};
  thread_local const unsigned slot = next_slot++ % kUnpaidSlots;
  const std::int64_t rest = items % kBudgetStep;
  if (unpaid_[slot].items.fetch_add(rest, std::memory_order_relaxed) + rest >=
      kBudgetStep) {
    unpaid_[slot].items.fetch_sub(kBudgetStep, std::memory_order_relaxed);
    if (item_budget_.fetch_sub(kBudgetStep, std::memory_order_relaxed) <
        kBudgetStep) {
      return "its values overlap, more than its size can hold";
    }
  }
  return std::nullopt;
}

}  // namespace kavrel

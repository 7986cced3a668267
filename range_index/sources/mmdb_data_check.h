// MmdbDataCheck makes sure that a value of a MaxMind DB file's data section
// is sound before libmaxminddb decodes it: libmaxminddb skips the values a
// lookup passes over by recursion, with no bound on their nesting (arrays
// nested 400,000 deep overflow the stack), and takes some corrupt values
// (types that data may not hold, pointers to pointers) for values without
// data, which would read as empty names rather than as errors.
//
// A value is sound when, followed through its pointers:
//   - each control byte gives a type that data may hold (not 12, the data
//     cache container, nor 13, the end marker, nor an extended type past
//     15), with a size that fits the type (a double of 8 bytes, a float of
//     4, a uint16 of at most 2, ...) and bytes that lie within the section;
//   - a pointer leads into the section, and to no pointer;
//   - a map's keys are strings, or pointers to strings;
//   - maps and arrays nest at most kMaxNesting deep within the stretch of
//     bytes that holds them (pointers start a stretch of their own).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "range_index/base/atomic_bits.h"

namespace kavrel {

class MmdbDataCheck {
 public:
  // The nesting of maps and arrays that a value may have: the formats'
  // own data is a few levels deep.
  static constexpr int kMaxNesting = 32;

  // Checks values of the data section `data` of `size` bytes, which must
  // outlive this.
  MmdbDataCheck(const std::uint8_t* data, std::uint64_t size);

  // What is wrong with the value at `offset` (below the size) or a value it
  // leads to, such as "a pointer at offset 52 leads to another pointer";
  // nullopt when all are sound. The values that pointers lead to are
  // checked once for all calls that pass. May be called on several threads
  // at once.
  std::optional<std::string> Check(std::uint32_t offset);

  // Maps the memory that the checks of many values on several threads
  // write (see AtomicBits::Populate).
  void Populate() { checked_.Populate(); }

 private:
  // The targets of pointers that one check has found.
  struct Targets {
    std::vector<std::uint64_t> list;
    std::unordered_set<std::uint64_t> set;  // of the list, once it is long
    // Adds `target`; false when it was found before.
    bool Add(std::uint64_t target);
  };
  // Checks the stretch of one value at `offset`, adding the offsets its
  // pointers lead to, not checked nor found yet, to `found` and `pending`.
  std::optional<std::string> CheckStretch(std::uint64_t offset, Targets& found,
                                          std::vector<std::uint64_t>& pending);

  const std::uint8_t* data_;
  std::uint64_t size_;
  // The pointers' targets of the checks that passed, a bit a byte.
  AtomicBits checked_;
  // What is left of the items that all checks may read together: sound
  // values do not overlap, so a file's checks read about as many items as
  // its data has bytes; values that crafted offsets make overlap could
  // otherwise cost the square of that.
  std::atomic<std::int64_t> item_budget_;
  // The items read and not yet paid from the budget, by a slot of each
  // thread's (see CheckStretch).
  static constexpr unsigned kUnpaidSlots = 16;
  struct alignas(64) Unpaid {
    std::atomic<std::int64_t> items{0};
  };
  std::array<Unpaid, kUnpaidSlots> unpaid_;
};

}  // namespace kavrel

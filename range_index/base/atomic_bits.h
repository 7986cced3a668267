// AtomicBits: a set of the numbers below a size, as one bit each, that
// threads add to at once. Its words come zeroed from calloc, which takes
// large blocks fresh from the system: a set of billions of numbers costs
// only the pages its numbers fall in, not its size, until they are written.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace kavrel {

class AtomicBits {
 public:
  AtomicBits() = default;
  // A set of the numbers below `size`, none of them in it. Throws
  // std::bad_alloc when there is no memory.
  explicit AtomicBits(std::uint64_t size)
      : word_count_(size / 64 + 1),
        words_(static_cast<std::uint64_t*>(
            std::calloc(word_count_, sizeof(std::uint64_t)))) {
    if (!words_) throw std::bad_alloc();
  }

  // Maps all of the set's pages at once, zeroed, for a set that several
  // threads will write densely: each thread's first write to a page would
  // otherwise fault it in, in turn with the others on the page tables'
  // locks (twice where a read came first). Only advice: where the kernel
  // cannot, the pages come as they are written.
  void Populate() {
#if defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(words_.get());
    const std::uintptr_t end = begin + word_count_ * sizeof(std::uint64_t);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = end / page * page;
    if (first < last) {
      ::madvise(reinterpret_cast<void*>(first), last - first,
                MADV_POPULATE_WRITE);
    }
#endif
  }

  // Adds `number`, below the size; true when it was not in the set yet.
  bool Add(std::uint64_t number) {
    std::atomic_ref<std::uint64_t> word(words_[number / 64]);
    const std::uint64_t bit = std::uint64_t{1} << (number % 64);
    // Most numbers come again and again: the word's line is written only
    // the first time, so that the threads' caches keep sharing it.
    if ((word.load(std::memory_order_relaxed) & bit) != 0) return false;
    return (word.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
  }
  // Whether `number`, below the size, is in the set.
  bool Has(std::uint64_t number) const {
    return (Word(number / 64) >> (number % 64) & 1) != 0;
  }
  // The word of the numbers 64 * `index` to 64 * `index` + 63, bit by bit.
  std::uint64_t Word(std::uint64_t index) const {
    return std::atomic_ref<std::uint64_t>(words_[index])
        .load(std::memory_order_relaxed);
  }
  std::uint64_t word_count() const { return word_count_; }

 private:
  struct Free {
    void operator()(std::uint64_t* words) const { std::free(words); }
  };
  std::uint64_t word_count_ = 0;
  std::unique_ptr<std::uint64_t[], Free> words_;
};

}  // namespace kavrel

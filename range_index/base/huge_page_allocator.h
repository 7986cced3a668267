// HugePageAllocator: an allocator for the large arrays of a record list.
//
// The first write to a fresh 4 KiB page costs a page fault, and on a large
// database the faults cost more than the parsing itself. Blocks of 4 MiB and
// more are therefore mapped on their own, aligned to 2 MiB and marked for
// transparent huge pages, which take one fault per 2 MiB; they are unmapped
// when freed. (Taken from malloc instead, a large block freed would make
// malloc serve the next ones from its heap, in reused small pages, where an
// array scattered into costs a TLB miss on nearly every write.) Smaller
// blocks come from operator new.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kavrel {

// Allocates `bytes` (at least 1), preferring huge pages for large blocks.
// Throws std::bad_alloc when there is no memory.
void* AllocateLarge(std::size_t bytes);
// Frees a block from AllocateLarge of the same size.
void FreeLarge(void* block, std::size_t bytes) noexcept;

template <typename T>
class HugePageAllocator {
 public:
  using value_type = T;

  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
      throw std::bad_array_new_length();
    }
    return static_cast<T*>(AllocateLarge(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept {
    FreeLarge(block, count * sizeof(T));
  }

  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

// A HugePageAllocator that leaves the elements that resize() and the size
// constructor add unwritten when they are plain numbers and structs of them
// (trivially copyable), else default-initialized: for arrays written in full
// before they are read, whose pages are then first touched by the threads
// that write them.
template <typename T>
class UnfilledHugePageAllocator : public HugePageAllocator<T> {
 public:
  using HugePageAllocator<T>::HugePageAllocator;

  template <typename U>
  void construct(U* place) noexcept(
      std::is_nothrow_default_constructible_v<U>) {
    // Plain structs are left unwritten even where their members have
    // default values: their block's allocation made them.
    if constexpr (!std::is_trivially_copyable_v<U> ||
                  !std::is_trivially_destructible_v<U>) {
      ::new (static_cast<void*>(place)) U;
    }
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using LargeVector = std::vector<T, HugePageAllocator<T>>;
template <typename T>
using UnfilledLargeVector = std::vector<T, UnfilledHugePageAllocator<T>>;
using LargeString =
    std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>>;

}  // namespace kavrel

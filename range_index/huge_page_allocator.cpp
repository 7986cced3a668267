/*
 * Gives blocks from 4 MiB on 2 MiB alignment and advice to use huge pages, and leaves smaller ones
 * to operator new.
 */
#include "range_index/huge_page_allocator.h"

#include <sys/mman.h>

#include <cstdlib>

namespace kavrel {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes == 0 ? 1 : bytes);
  // aligned_alloc gets a multiple of the alignment: 5 MiB becomes 6 MiB.
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = std::aligned_alloc(kHugePage, rounded);
  if (block == nullptr) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  ::madvise(block, rounded, MADV_HUGEPAGE);  // only advice: failure is fine
#endif
  return block;
}

// `bytes` must be the count given to AllocateLarge, as it alone picks the matching release.
void FreeLarge(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
  } else {
    std::free(block);
  }
}

}  // namespace kavrel

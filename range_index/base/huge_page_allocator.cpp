#include "range_index/base/huge_page_allocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace kavrel {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

std::size_t RoundUpToHugePage(std::size_t size) {
  return (size + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes == 0 ? 1 : bytes);
  if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) {
    throw std::bad_alloc();
  }
  // Mapped here rather than taken from malloc, whose heap would hand out
  // reused memory in small pages once a large block has been freed. A huge
  // page more than needed is mapped, and the unaligned ends are unmapped.
  const std::size_t rounded = RoundUpToHugePage(bytes);
  const std::size_t mapped = rounded + kHugePage;
  void* const mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  char* const begin = static_cast<char*>(mapping);
  char* const block =
      begin + (RoundUpToHugePage(reinterpret_cast<std::uintptr_t>(begin)) -
               reinterpret_cast<std::uintptr_t>(begin));
  if (block != begin) ::munmap(begin, static_cast<std::size_t>(block - begin));
  char* const block_end = block + rounded;
  if (block_end != begin + mapped) {
    ::munmap(block_end, static_cast<std::size_t>(begin + mapped - block_end));
  }
#if defined(MADV_HUGEPAGE)
  ::madvise(block, rounded, MADV_HUGEPAGE);  // only advice: failure is fine
#endif
  return block;
}

void FreeLarge(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlock) {
    ::operator delete(block);
  } else {
    ::munmap(block, RoundUpToHugePage(bytes));
  }
}

}  // namespace kavrel

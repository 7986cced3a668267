/*
 * Checks that a snapshot holds a file's exact bytes, that MoveOver puts them in place of another
 * mapping, and that paths which are no regular file throw. One loop takes a large, a sparse and an
 * empty file through the same steps: copy, compare, move over a mapping of a file of x's, compare
 * again through that mapping. The kernel's own list of mappings then shows what stands at the
 * address.
 */
#include "range_index/sources/file_snapshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "range_index/base/error.h"
#include "range_index/base/file_descriptor.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::TemporaryDirectory;

// The permissions of the mapping that starts at `address`, as
// /proc/self/maps gives them ("r--p"); empty where none starts there.
std::string PermissionsAt(const void* address) {
  std::ifstream maps("/proc/self/maps");
  char start[32];
  // The dash ends the start address in a maps line, so a longer address that begins with the same
  // digits does not match.
  std::snprintf(
      start, sizeof start, "%lx-",
      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)));
  for (std::string line; std::getline(maps, line);) {
    if (line.starts_with(start)) {
      return line.substr(line.find(' ') + 1, 4);
    }
  }
  return {};
}

TEST(FileSnapshotTest, CopiesEveryByteAndHolesAsZeros) {
  const TemporaryDirectory directory;
  // Large enough to be copied in shares on several threads, with a byte
  // that tells each position apart.
  std::string large(40 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) {
    // 4096 * 7 is a multiple of 256, so without i / 4096 each page would look alike; with it, page
    // 0 starts with 0 and page 1 with 1.
    large[i] = static_cast<char>(i * 7 + i / 4096);
  }
  const std::string sparse_path = directory.Write("sparse", "head");
  {
    std::FILE* file = std::fopen(sparse_path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // Writing past the end leaves a gap after "head" that reads as zeros; "tail" starts at 64 MiB
    // exactly.
    ASSERT_EQ(fseeko(file, off_t{64} << 20, SEEK_SET), 0);
    std::fputs("tail", file);
    std::fclose(file);
  }
  std::string sparse = "head" + std::string((64 << 20) - 4, '\0') + "tail";
  for (const auto& [path, bytes] :
       {std::pair{directory.Write("large", large), large},
        std::pair{sparse_path, sparse},
        std::pair{directory.Write("empty", ""), std::string()}}) {
    SCOPED_TRACE(path);
    FileSnapshot snapshot(path, "Cannot read: ");
    EXPECT_EQ(snapshot.size(), bytes.size());
    const std::span<const std::uint8_t> copy = snapshot.bytes();
    EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(copy.data()),
                                 copy.size()) == bytes);
    // mmap refuses a length of zero, so an empty file has no mapping to move over.
    if (bytes.empty()) continue;
    // Moved over another mapping of the same size, of a file of other
    // bytes, the copy is what that mapping reads, until it is unmapped.
    const std::string other_path =
        directory.Write("other", std::string(bytes.size(), 'x'));
    const FileDescriptor other(::open(other_path.c_str(), O_RDONLY));
    void* mapping =
        ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, other.get(), 0);
    ASSERT_NE(mapping, MAP_FAILED);
    ASSERT_TRUE(snapshot.MoveOver(mapping));
    EXPECT_TRUE(snapshot.bytes().empty());
    EXPECT_EQ(snapshot.size(), bytes.size());
    EXPECT_TRUE(std::string_view(static_cast<const char*>(mapping),
                                 bytes.size()) == bytes);
    // The test's own MAP_SHARED mapping would show "r--s"; the "p" tells that the snapshot's
    // private pages replaced it, and the missing "w" that MoveOver took writing away.
    EXPECT_EQ(PermissionsAt(mapping), "r--p");
    EXPECT_EQ(::munmap(mapping, bytes.size()), 0);
  }
}

TEST(FileSnapshotTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const TemporaryDirectory directory;
  const std::string fifo = directory.path() + "/fifo";
  // Nothing opens the FIFO for writing, so a blocking open would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [path, error] :
       {std::pair{fifo, "Cannot read: it is not a regular file"},
        std::pair{directory.path(), "Cannot read: Is a directory"},
        std::pair{directory.path() + "/none",
                  "Cannot read: No such file or directory"}}) {
    try {
      FileSnapshot(path, "Cannot read: ");
      ADD_FAILURE() << path;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), error);
    }
  }
}

}  // namespace
}  // namespace kavrel

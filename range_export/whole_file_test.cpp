/*
 * Checks file writing against the real file system: a successful replacement, failures midway, and
 * targets that are devices, links or folders. Failures are forced with a process file size limit,
 * an error thrown by the callback, a missing folder and /dev/full. After the failures midway, the
 * old content must still be there and no temporary file may be left.
 */
#include "range_export/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "range_index/base/error.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

std::size_t FilesIn(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(folder)) {
    ++count;
  }
  return count;
}

TEST(WholeFileTest, WritesTheFileOrLeavesTheOldOne) {
  const testing::TemporaryDirectory directory;
  const std::string path = directory.Write("out.txt", "old");
  WriteFileWhole(path, [](std::ostream& out) { out << "new text\n"; });
  EXPECT_EQ(testing::ReadFile(path), "new text\n");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // Reads the process's umask so that the expected mode holds under whatever mask the tests run
  // with.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

  // A write that fails midway (a file size limit, as a full disk would).
  std::signal(SIGXFSZ, SIG_IGN);
  // Past the limit the system sends SIGXFSZ, which would end the process; with the signal ignored,
  // the write fails with EFBIG instead. Only the soft limit is lowered, so it can be raised again
  // afterwards.
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit small{100, limit.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  try {
    WriteFileWhole(path, [](std::ostream& out) {
      // 100,000 lines of 21 bytes make 2.1 million bytes, far above the limit of 100.
      for (int i = 0; i < 100'000; ++i) out << "a line of the export\n";
    });
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot write \"" + path + "\": " + std::strerror(EFBIG));
  }
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_EQ(testing::ReadFile(path), "new text\n");

  // An error of the writer's own.
  EXPECT_THROW(WriteFileWhole(path,
                              [](std::ostream& out) {
                                out << "half";
                                RaiseError("stopped");
                              }),
               Error);
  EXPECT_EQ(testing::ReadFile(path), "new text\n");
  // One file means that both failed writes have removed their temporary files.
  EXPECT_EQ(FilesIn(std::filesystem::path(path).parent_path()), 1u);

  EXPECT_THROW(WriteFileWhole(directory.path() + "/no/such/folder/x",
                              [](std::ostream&) {}),
               Error);
}

// What is not a file is written in place, never replaced: a device stays a
// device, a link a link.
TEST(WholeFileTest, WritesDevicesAndLinksInPlace) {
  // /dev/full opens normally and refuses each write with ENOSPC, so the failure comes from writing
  // and not from opening.
  try {
    WriteFileWhole("/dev/full", [](std::ostream& out) { out << "text\n"; });
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(
        std::string(error.what()),
        "Cannot write \"/dev/full\": " + std::string(std::strerror(ENOSPC)));
  }
  // A rename over the device would have left a regular file here.
  struct stat status {};
  ASSERT_EQ(::stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  WriteFileWhole("/dev/null", [](std::ostream& out) { out << "text\n"; });
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));

  const testing::TemporaryDirectory directory;
  const std::string target = directory.Write("target.txt", "old");
  const std::string link = directory.path() + "/link.txt";
  std::filesystem::create_symlink(target, link);
  WriteFileWhole(link, [](std::ostream& out) { out << "new"; });
  // The new text must reach the target while the link itself survives; renaming over the link's
  // own name would replace it with a file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(testing::ReadFile(target), "new");
  EXPECT_THROW(WriteFileWhole(directory.path(), [](std::ostream&) {}), Error);
}

}  // namespace
}  // namespace kavrel

/*
 * Loads files from disk through LoadRecordList, which reads them with ReadDatabaseFile and then
 * sorts, and checks both the records and the exact error texts. LoadError turns a thrown Error
 * into its message, so the failure tests compare whole strings. The files lie in temporary
 * directories, except for the device.
 */
#include "range_index/database_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "range_index/error.h"
#include "range_index/record_list.h"
#include "range_index/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::TemporaryDirectory;

std::string LoadError(const std::filesystem::path& path) {
  try {
    LoadRecordList(path, Collator("C"));
  } catch (const Error& error) {
    return error.what();
  }
  // Equals no expected message, so a load that succeeds where it must fail is noticed.
  return "no error";
}

TEST(DatabaseFileTest, LoadsTheSameRecordsAsTheBytes) {
  const TemporaryDirectory directory;
  std::string bytes;
  for (int i = 0; i < 5000; ++i) {
    bytes += Line(std::to_string(i), "City" + std::to_string(i % 7), "r", "d");
  }
  const std::string path = directory.Write(kDatabaseFileName, bytes);
  const RecordList loaded = LoadRecordList(path, Collator("C"));
  EXPECT_EQ(testing::Texts(loaded), testing::Texts(testing::Parse(bytes)));
}

TEST(DatabaseFileTest, MissingFileNamesItsFullPathAndTheReason) {
  const TemporaryDirectory directory;
  const auto previous = std::filesystem::current_path();
  // The error text makes the path absolute from the directory current at the throw, so the
  // previous one is restored only after the load has failed.
  std::filesystem::current_path(directory.path());
  const std::string message = LoadError(kDatabaseFileName);
  std::filesystem::current_path(previous);
  EXPECT_EQ(message, "Cannot open file \"" + directory.path() + "/" +
                         std::string(kDatabaseFileName) +
                         "\". No such file or directory");
}

TEST(DatabaseFileTest, RefusesWhatIsNotARegularFile) {
  const TemporaryDirectory directory;
  const std::string folder = directory.path() + "/folder";
  std::filesystem::create_directory(folder);
  // On Linux a directory opens read-only without failure; the refusal comes from the check of its
  // type, which borrows the system's text for EISDIR.
  EXPECT_EQ(LoadError(folder),
            "Cannot open file \"" + folder + "\". Is a directory");

  // Reading a pipe with no writer would wait forever.
  const std::string fifo = directory.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the open return at once, and the type is then refused before anything is read.
  EXPECT_EQ(LoadError(fifo),
            "Cannot open file \"" + fifo + "\". Not a regular file");

  EXPECT_EQ(LoadError("/dev/zero"),
            "Cannot open file \"/dev/zero\". Not a regular file");
}

TEST(DatabaseFileTest, UnreadableFileGivesTheSystemsReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const TemporaryDirectory directory;
  const std::string path = directory.Write("locked.db", "1\t2\t3\n");
  ::chmod(path.c_str(), 0);
  EXPECT_EQ(LoadError(path),
            "Cannot open file \"" + path + "\". Permission denied");
}

TEST(DatabaseFileTest, ChangesAfterTheLoadDoNotReachTheRecords) {
  const TemporaryDirectory directory;
  const std::string path =
      directory.Write("db", Line("1.0.0.0 - 1.0.0.9", "Town", "Area", "Zone"));
  const RecordList records = LoadRecordList(path, Collator("C"));
  directory.Write("db", "");  // truncated by another program
  std::filesystem::remove(path);
  // Text does not check its index, so the test must stop here when the list is empty.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.Text(0), "Zone:Area:Town:1.0.0.0-1.0.0.9");
}

}  // namespace
}  // namespace kavrel

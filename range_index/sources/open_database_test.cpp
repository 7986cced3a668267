/*
 * Feeds OpenDatabase files it must refuse, a FIFO and the cut versions of a small MaxMind DB file,
 * and compares the messages. OpenError turns the raised Error into text, so an empty string stands
 * for success.
 */
#include "range_index/sources/open_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "range_index/base/error.h"
#include "range_index/sources/testing/hand_made_mmdb.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::TemporaryDirectory;

// The message of the error that opening `path` raises; empty when it opens.
std::string OpenError(const std::string& path) {
  try {
    OpenDatabase(path, Collator("C"));
  } catch (const Error& error) {
    return error.what();
  }
  return {};
}

// Opening a FIFO for reading normally blocks until a writer comes, so a regression would hang
// here, not fail.
TEST(OpenDatabaseTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  const TemporaryDirectory directory;
  const std::string fifo = directory.path() + "/cidr_ru_master_index.db";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenError(fifo),
            "Cannot open file \"" + fifo + "\". Not a regular file");
}

TEST(OpenDatabaseTest, AMaxMindDbFileCutShortIsRefusedNeverAnEmptyDatabase) {
  const TemporaryDirectory directory;
  // With two nodes, record 1 leads to the second node, 2 (the node count) to nothing, and 18 to
  // data offset 18 - 2 - 16 = 0.
  const std::string whole =
      testing::MmdbFile({{1, 2}, {18, 18}}, testing::kMmdbCountryData, 4);
  ASSERT_EQ(OpenError(directory.Write("whole.mmdb", whole)), "");
  EXPECT_EQ(
      OpenDatabase(directory.Write("empty", ""), Collator("C")).records.size(),
      0u);
  // Every cut but the empty file, which is a database of no lines.
  for (std::size_t size = 1; size < whole.size(); ++size) {
    SCOPED_TRACE("cut to " + std::to_string(size));
    const std::string message =
        OpenError(directory.Write("cut.mmdb", whole.substr(0, size)));
    // A cut that keeps the metadata marker fails in the MaxMind DB reader; a shorter one is
    // refused earlier, for its leading zero byte.
    EXPECT_TRUE(message.find("as a MaxMind DB file: ") != std::string::npos ||
                message.find(": expected a tab-separated database, a MaxMind "
                             "DB file or a CSV") != std::string::npos)
        << message;
  }
}

}  // namespace
}  // namespace kavrel

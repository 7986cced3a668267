/*
 * Checks loading a database from disk: the records read, the errors raised for a path or content
 * that cannot be loaded, and the splitting of large files. Many tests write bytes to a temporary
 * directory, load them with LoadRecordList and compare the record texts with those of the same
 * bytes parsed in memory. Two go a level lower: one compares a ReadDatabaseFile in several parts
 * with one in a single part, the other calls PartStarts on an open descriptor.
 */
#include "range_index/records/database_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/records/record_list.h"
#include "range_index/testing/test_support.h"

namespace kavrel {
namespace {

using testing::Line;
using testing::TemporaryDirectory;

// Gives the message of the Error a load raises, or "no error", so that an unexpected success shows
// up in the comparison. Any other exception passes through and fails the test.
std::string LoadError(const std::filesystem::path& path) {
  try {
    LoadRecordList(path, Collator("C"));
  } catch (const Error& error) {
    return error.what();
  }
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

// Large files are parsed in parts at once (two, for these); the parts must join
// seamlessly, whatever lies at the split.
class LargeDatabaseFileTest : public ::testing::Test {
 protected:
  // Builds a little over 10 MiB: City lines up to 5 MiB, then `middle`, then Town lines. Two parts
  // of at least 4 MiB fit, and the split falls close to `middle`. The names tell which half a
  // record came from.
  static std::string LargeText(std::string_view middle) {
    std::string bytes;
    while (bytes.size() < (5u << 20)) {
      bytes += Line("1.0.0.0 - 1.0.0." + std::to_string(bytes.size() % 251),
                    "City" + std::to_string(bytes.size() % 13), "r", "d");
    }
    bytes += middle;
    while (bytes.size() < (10u << 20)) {
      bytes += Line("2.0.0.0 - 2.0." + std::to_string(bytes.size() % 241),
                    "Town" + std::to_string(bytes.size() % 17), "r", "d");
    }
    return bytes;
  }

  RecordList Load(const std::string& bytes) const {
    return LoadRecordList(directory_.Write("large.db", bytes), Collator("C"));
  }

  TemporaryDirectory directory_;
};

TEST_F(LargeDatabaseFileTest, GivesTheSameRecordsAsTheBytes) {
  const std::string bytes = LargeText(Line("3", "Ost:Brin", "r", "d"));
  const RecordList loaded = Load(bytes);
  EXPECT_EQ(loaded.code_page(), CodePage::kUtf8);
  EXPECT_EQ(testing::Texts(loaded), testing::Texts(testing::Parse(bytes)));
}

TEST_F(LargeDatabaseFileTest, AZeroByteInTheFirstHalfEndsTheText) {
  const std::string bytes = LargeText(std::string("\0", 1));
  const RecordList loaded = Load(bytes);
  EXPECT_EQ(testing::Texts(loaded), testing::Texts(testing::Parse(bytes)));
  // The comparison above would hold if both readings ran past the zero byte. That no Town record
  // is left shows that the second half was dropped, wherever the split fell.
  for (size_t i = 0; i < loaded.size(); ++i) {
    ASSERT_EQ(loaded[i].city.substr(0, 4), "City") << i;
  }
}

TEST_F(LargeDatabaseFileTest, OneWindows1251ByteAnywhereDecidesTheCodePage) {
  std::string bytes = LargeText("");
  // The line lies past the split, so the code page of the whole must take the later part into
  // account. 0xCC opens a two-byte sequence in UTF-8, which 0xEE cannot continue.
  bytes += Line("4", "\xCC\xEE\xF1\xEA\xE2\xE0", "r", "d");
  EXPECT_EQ(Load(bytes).code_page(), CodePage::kWindows1251);
}

TEST_F(LargeDatabaseFileTest, KeepsTheCountriesOfBothHalves) {
  std::string bytes = LargeText("");
  bytes += "1\t2\t9.0.0.0 - 9.0.0.1\tKZ\tTown1\tr\td\n";
  const RecordList loaded = LoadRecordList(directory_.Write("large.db", bytes),
                                           Collator("C"), CountryField::kKept);
  EXPECT_EQ(testing::Texts(loaded), testing::Texts(testing::Parse(bytes)));
  // Loading sorts the records, so the added line is found by its range, which no other line has;
  // the blanks around its hyphen are gone by then.
  for (size_t i = 0; i < loaded.size(); ++i) {
    ASSERT_EQ(loaded.CountryOf(i),
              loaded[i].range == "9.0.0.0-9.0.0.1" ? "KZ" : "RU")
        << i;
  }
}

TEST(DatabaseFileTest, MissingFileNamesItsFullPathAndTheReason) {
  const TemporaryDirectory directory;
  // The current directory belongs to the whole process, so it is put back before anything is
  // checked.
  const auto previous = std::filesystem::current_path();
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
  // A directory can be opened for reading, so the refusal comes from the check of its type, with
  // the text of EISDIR.
  EXPECT_EQ(LoadError(folder),
            "Cannot open file \"" + folder + "\". Is a directory");

  // Reading a pipe with no writer would wait forever.
  const std::string fifo = directory.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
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

// Odd files load in full, into the records the line rules give.
struct OddFileCase {
  const char* name;
  // A function rather than the text, so the large texts are built when their case runs instead of
  // being held from registration on.
  std::string (*make)();
  size_t records;
  std::string first_record;  // after sorting
};

// googletest finds this by argument-dependent lookup; without it, a parameter would be printed as
// the raw bytes of the struct.
void PrintTo(const OddFileCase& test, std::ostream* out) { *out << test.name; }

class OddFileTest : public ::testing::TestWithParam<OddFileCase> {};

TEST_P(OddFileTest, LoadsTheRecordsOfItsLines) {
  const TemporaryDirectory directory;
  const std::string path = directory.Write("odd.db", GetParam().make());
  const RecordList records = LoadRecordList(path, Collator("C"));
  ASSERT_EQ(records.size(), GetParam().records);
  // A file without records, as in ZeroByteFirst, has no Text(0) to ask for.
  if (!records.empty()) {
    EXPECT_EQ(records.Text(0), GetParam().first_record);
  }
}

// A record's text is district:region:city:range, with fields the line lacks left empty, so the
// range 3 alone gives ":::3". In MixedLineEnds a CR LF, a lone LF and a lone CR all end lines, and
// the empty line makes no record, which leaves 3. TenMillionEmptyLines is above 8 MiB, so it can
// be read in parts, with its one record in the last.
INSTANTIATE_TEST_SUITE_P(
    Files, OddFileTest,
    ::testing::Values(
        OddFileCase{"CarriageReturnsOnly",
                    [] {
                      std::string text;
                      for (int i = 0; i < 1000; ++i) {
                        text += "1\t2\t" + std::to_string(i) + "\tRU\tc\r";
                      }
                      return text;
                    },
                    1000, "::c:0"},
        OddFileCase{
            "MixedLineEnds",
            [] { return std::string("1\t2\t3\r\n1\t2\t4\n\r1\t2\t5\r"); }, 3,
            ":::3"},
        OddFileCase{"ZeroByteFirst",
                    [] {
                      // The length, 1 + 6 bytes, must be given, since construction from a plain
                      // literal would stop at the zero byte. The literal is in two pieces because
                      // a 1 right after \0 would join the octal escape.
                      return std::string(
                          "\0"
                          "1\t2\t3\n",
                          7);
                    },
                    0, ""},
        OddFileCase{"TabsOnly",
                    [] {
                      // Unlike an empty line, a line of bare tabs makes a record, here with all
                      // four fields empty.
                      std::string text;
                      for (int i = 0; i < 1000; ++i)
                        text += "\t\t\t\t\t\t\t\t\r\n";
                      return text;
                    },
                    1000, ":::"},
        OddFileCase{"TenMillionEmptyLines",
                    [] { return std::string(10'000'000, '\n') + "1\t2\t3"; }, 1,
                    ":::3"},
        OddFileCase{"HundredThousandCities",
                    [] {
                      std::string text;
                      for (int i = 0; i < 100'000; ++i) {
                        text += Line("1.0.0.0 - 1.0.0.1",
                                     "City" + std::to_string(i), "r", "d");
                      }
                      return text;
                    },
                    100'000, "d:r:City0:1.0.0.0-1.0.0.1"},
        OddFileCase{"OneLineOf20MegabytesInTheRange",
                    [] {
                      // Over 8 MiB but without a line feed: PartStarts searches 1 MiB from a
                      // share's start, finds none, and one parser takes the whole line.
                      return "1\t2\t" + std::string(20'000'000, '7') +
                             "\tRU\tc\tr\td";
                    },
                    1, "d:r:c:" + std::string(20'000'000, '7')},
        OddFileCase{
            "ACityOfAMegabyte",
            [] { return "1\t2\t3\tRU\t" + std::string(kMaxNameLength, 'c'); },
            1, "::" + std::string(kMaxNameLength, 'c') + ":3"},
        OddFileCase{"OneLineOf20MegabytesWithoutTabs",
                    [] { return std::string(20'000'000, 'x'); }, 1, ":::"}),
    [](const ::testing::TestParamInfo<OddFileCase>& info) {
      return std::string(info.param.name);
    });

#if !defined(KAVREL_ADDRESS_SANITIZER)
// Loads `path` with far less memory left than it needs; exits with 0 when
// the load raised an Error, whose message it prints.
[[noreturn]] void LoadUnderAMemoryLimit(const std::string& path) {
  // The first number of statm is the size of the address space in pages, counted here as 4096
  // bytes. The limit leaves 48 MiB on top of it, about half of what the 96 MB file holds.
  std::ifstream status("/proc/self/statm");
  std::uint64_t pages = 0;
  status >> pages;
  const rlim_t limit = pages * 4096 + (48u << 20);
  const rlimit bound{limit, limit};
  ::setrlimit(RLIMIT_AS, &bound);
  try {
    LoadRecordList(path, Collator("C"));
  } catch (const Error& error) {
    // EXPECT_EXIT matches its pattern against standard error.
    std::fprintf(stderr, "%s\n", error.what());
    // _Exit skips exit handlers and static destructors, which would otherwise run under the memory
    // limit.
    std::_Exit(0);
  }
  std::_Exit(1);
}
#endif

TEST(DatabaseFileDeathTest, AFileTooLargeForMemoryGivesAClearError) {
#if defined(KAVREL_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the sanitizer's shadow memory needs all address space";
#else
  const TemporaryDirectory directory;
  const std::string path =
      directory.Write("huge.db", "1\t2\t" + std::string(96'000'000, '7'));
  // EXPECT_EXIT runs the load in a child process, so the limit does not touch the tests that
  // follow.
  EXPECT_EXIT(LoadUnderAMemoryLimit(path), ::testing::ExitedWithCode(0),
              "Not enough memory to load the file \".*huge.db\"");
#endif
}

TEST(DatabaseFileTest, MillionsOfTinyLinesGiveAClearErrorNotGigabytes) {
  std::string tabs;
  // At one in 16, these 20,000,000 bytes allow 1,250,000 lines, an eighth of what is written. The
  // ratio is not enforced on small files: TabsOnly has 1000 records in 10,000 bytes and loads.
  for (int i = 0; i < 10'000'000; ++i) tabs += "\t\n";
  const TemporaryDirectory directory;
  try {
    LoadRecordList(directory.Write("tabs.db", tabs), Collator("C"));
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(),
                 "The database has too many lines for its size: more than one "
                 "in every 16 bytes");
  }
}

// The bound on tiny lines holds for the whole file: the same lines load in
// either order. Many tiny lines in the second half once met a bound made of
// that half's size alone.
TEST(DatabaseFileTest, TheLineLimitDoesNotDependOnTheOrderOfTheLines) {
  // Together 90,090,000 bytes of long lines and 12,000,000 of tiny ones allow 6,380,625 lines at
  // one in 16, above the 6,090,000 present. The tiny lines' own bytes would allow just 750,000.
  std::string long_lines;
  for (int i = 0; i < 90'000; ++i) long_lines += std::string(1000, 'x') + "\n";
  std::string tiny_lines;
  for (int i = 0; i < 6'000'000; ++i) tiny_lines += "\t\n";
  const TemporaryDirectory directory;
  for (const std::string& bytes :
       {long_lines + tiny_lines, tiny_lines + long_lines}) {
    const RecordList records =
        LoadRecordList(directory.Write("db", bytes), Collator("C"));
    EXPECT_EQ(records.size(), 6'090'000u);
  }
}

// A file read in many parts at once gives what it gives read whole: the
// same places in the same numbers, records, odd ranges, IPv6 ranges,
// countries, locations and code page, wherever the parts meet, and however
// a zero byte or a byte that is not UTF-8 ends or marks a later part.
TEST(DatabaseFileTest, ManyPartsReadAsOne) {
  std::string text;
  // 40 MiB has room for ten parts of 4 MiB, so the 8 asked for below are really made.
  for (int line = 0; text.size() < (40u << 20); ++line) {
    // Places met in every part, and some only in one; ranges too long to
    // pack, each of its own text; IPv6 ranges, some of a place of IPv6
    // lines alone.
    const int place = line % 7 == 0 ? line : line % 613;
    const std::string range =
        line % 101 == 0 ? std::to_string(line) + " -- " + std::string(40, '5')
        : line % 13 == 0
            ? "2001:db8:" + std::to_string(line % 9000) +
                  ":: - 2001:db8:" + std::to_string(line % 9000) + "::ffff"
            : "10.0." + std::to_string(line % 256) + ".0 - 10.0." +
                  std::to_string(line % 256) + ".255";
    text += "1\t2\t" + range + "\t" + (line % 3 == 0 ? "KZ" : "RU") +
            "\tГород " + std::to_string(place) + "\tОбласть " +
            std::to_string(place % 37) + "\tОкруг\t" +
            std::to_string(place % 90) + "\t" + std::to_string(line % 5) +
            (line % 11 == 0 ? "\r\n" : "\n");
  }
  const struct {
    const char* name;
    std::size_t at;  // where `bytes` go, as a share of the text in 1000ths
    std::string bytes;
  } kCases[] = {
      {"plain", 0, ""},
      {"a zero byte in a middle part", 610, std::string("\0", 1)},
      {"a windows-1251 byte in the last part", 990,
       "1\t2\t3\tRU\t\xCC\xEE\xF1\xEA\xE2\xE0\tr\td\n"},
  };
  const TemporaryDirectory directory;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = text;
    // Moves on to the start of the next line, so the inserted bytes do not cut a line in two. At
    // 610 they fall in the second of three parts and the fifth of eight.
    const std::size_t at = bytes.find('\n', bytes.size() / 1000 * c.at) + 1;
    bytes.insert(at, c.bytes);
    const std::string path = directory.Write("parts.db", bytes);
    // Sorted into a record list, whose records are distributed from the
    // parts as they lie.
    const RecordList loaded = LoadRecordList(path, Collator("C"));
    const RecordList parsed = testing::Parse(bytes);
    EXPECT_EQ(testing::Texts(loaded), testing::Texts(parsed));
    EXPECT_EQ(testing::Ipv6Texts(loaded), testing::Ipv6Texts(parsed));
    const ParsedLines whole =
        ReadDatabaseFile(path, CountryField::kKeptWithLocation, 1);
    for (unsigned parts : {3u, 8u}) {
      SCOPED_TRACE(std::to_string(parts) + " parts");
      ParsedLines parted =
          ReadDatabaseFile(path, CountryField::kKeptWithLocation, parts);
      // After the read the later parts' records are still pending, and `records` alone would hold
      // just the first part's.
      parted.JoinPending();
      ASSERT_EQ(parted.records.size(), whole.records.size());
      ASSERT_EQ(parted.ipv6_records.size(), whole.ipv6_records.size());
      // Without IPv6 records the loop below would check nothing.
      ASSERT_GT(whole.ipv6_records.size(), 0u);
      for (std::size_t i = 0; i < whole.ipv6_records.size(); ++i) {
        ASSERT_EQ(parted.ipv6_records[i].place, whole.ipv6_records[i].place);
        ASSERT_EQ(parted.ipv6_records[i].range, whole.ipv6_records[i].range);
      }
      EXPECT_EQ(parted.code_page, whole.code_page);
      EXPECT_EQ(parted.names, whole.names);
      ASSERT_EQ(parted.places.size(), whole.places.size());
      for (std::uint32_t i = 0; i < whole.places.size(); ++i) {
        ASSERT_EQ(parted.places[i].offset, whole.places[i].offset) << i;
        ASSERT_EQ(parted.KeyLength(i), whole.KeyLength(i)) << i;
        ASSERT_EQ(parted.CountryOf(i), whole.CountryOf(i)) << i;
        ASSERT_EQ(parted.locations[i].Mean(), whole.locations[i].Mean()) << i;
      }
      for (std::size_t i = 0; i < whole.records.size(); ++i) {
        const RawRecord& a = parted.records[i];
        const RawRecord& b = whole.records[i];
        ASSERT_EQ(a.place, b.place) << i;
        ASSERT_EQ(a.packed(), b.packed()) << i;
        // A range too long to pack is compared by its text, not by its `range` member.
        if (a.packed()) {
          ASSERT_EQ(a.range, b.range) << i;
        } else {
          ASSERT_EQ(parted.OddText(a), whole.OddText(b)) << i;
        }
      }
    }
  }
}

// A file is read in at most the parts asked for, each of at least 4 MiB,
// split after a line feed near its share's start; a part with no line feed
// near goes to the part before, and a zero byte ends the list.
TEST(DatabaseFileTest, SplitsIntoPartsNearTheirShares) {
  // The shares of four parts start at 8, 16 and 24 MiB, the second of two at 16 MiB. A part starts
  // one past the line feed found: one at kQuarter + 5 gives kQuarter + 6.
  constexpr std::uint64_t kSize = 32u << 20;
  constexpr std::uint64_t kQuarter = kSize / 4;
  constexpr std::uint64_t kMiddle = kSize / 2;
  // In "line feed too far" the search covers 1 MiB from the middle, and the line feed lies 10
  // bytes beyond. A zero byte ends the whole list, so the line feed at 3 * kQuarter after it gives
  // no start.
  const struct {
    const char* name;
    std::uint64_t size;
    unsigned parts;
    std::vector<std::uint64_t> line_feeds;
    std::uint64_t zero;  // offset of a zero byte, or 0
    std::vector<std::uint64_t> starts;
  } kCases[] = {
      {"four parts",
       kSize,
       4,
       {kQuarter + 5, 2 * kQuarter, 3 * kQuarter + 70},
       0,
       {0, kQuarter + 6, 2 * kQuarter + 1, 3 * kQuarter + 71}},
      {"no line feed near the second share",
       kSize,
       4,
       {2 * kQuarter, 3 * kQuarter},
       0,
       {0, 2 * kQuarter + 1, 3 * kQuarter + 1}},
      {"parts of at least 4 MiB", 12u << 20, 8, {}, 0, {0}},
      {"a zero byte before the third share's line feed",
       kSize,
       4,
       {kQuarter, 2 * kQuarter + 10, 3 * kQuarter},
       2 * kQuarter + 5,
       {0, kQuarter + 1}},
      {"one part asked for", kSize, 1, {kQuarter}, 0, {0}},
      // In two parts: near the middle only, never past the end of the text.
      {"line feed after the middle",
       kSize,
       2,
       {kMiddle + 100},
       0,
       {0, kMiddle + 101}},
      {"line feed at the middle", kSize, 2, {kMiddle}, 0, {0, kMiddle + 1}},
      {"small file", 4u << 20, 2, {(2u << 20) + 10}, 0, {0}},
      {"line feed too far", kSize, 2, {kMiddle + (1u << 20) + 10}, 0, {0}},
      {"no line feed", kSize, 2, {}, 0, {0}},
      {"zero byte first", kSize, 2, {kMiddle + 100}, kMiddle + 50, {0}},
  };
  const TemporaryDirectory directory;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Filler without line feeds, so the listed ones are the only places to split after.
    std::string bytes(c.size, 'x');
    for (std::uint64_t line_feed : c.line_feeds) bytes[line_feed] = '\n';
    if (c.zero != 0) bytes[c.zero] = '\0';
    const std::string path = directory.Write("split", bytes);
    const int file = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    // EXPECT rather than ASSERT, so that a mismatch still reaches the close below.
    EXPECT_EQ(PartStarts(file, c.size, c.parts), c.starts);
    ::close(file);
  }
}

// A sparse file of a terabyte whose first byte is zero holds no text: the
// load reads next to nothing of it.
TEST(DatabaseFileTest, AHugeFileOfZerosLoadsAtOnce) {
  const TemporaryDirectory directory;
  const std::string path = directory.Write("sparse", "");
  if (::truncate(path.c_str(), std::int64_t{1} << 40) != 0) {
    GTEST_SKIP() << "no sparse file of a terabyte here";
  }
  // The window at the second share's start begins with a zero byte, so the file stays one part,
  // and the first piece read ends the text.
  EXPECT_TRUE(LoadRecordList(path, Collator("C")).empty());
}

TEST(DatabaseFileTest, ChangesAfterTheLoadDoNotReachTheRecords) {
  const TemporaryDirectory directory;
  const std::string path =
      directory.Write("db", Line("1.0.0.0 - 1.0.0.9", "Town", "Area", "Zone"));
  const RecordList records = LoadRecordList(path, Collator("C"));
  // The bytes were copied with pread, so neither emptying nor removing the file changes the
  // records, as it could with a mapping.
  directory.Write("db", "");  // truncated by another program
  std::filesystem::remove(path);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.Text(0), "Zone:Area:Town:1.0.0.0-1.0.0.9");
}

}  // namespace
}  // namespace kavrel

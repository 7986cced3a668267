// Fuzzes the format detection and the readers of the free city databases'
// CSV files (GeoLite2's pair, IP2Location, DB-IP) with arbitrary bytes, as
// OpenDatabase opens them. Whatever the bytes, the opening ends with a
// record list or an Error whose message names the file it is about.
//
// Byte 0 picks the files: 0, one file of the rest of the input, whose
// format detection finds; 1 or 2, a GeoLite2 pair, the rest cut at its
// first "\n==\n" into the Blocks file and the Locations file, opened by
// the one or the other.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_reach.h"
#include "fuzz/scratch_file.h"
#include "range_index/base/error.h"
#include "range_index/sources/open_database.h"
#include "range_index/text/collator.h"

namespace {

// A folder of this process's own for the files.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/kavrel-csv-fuzz-XXXXXX";
    kavrel::fuzzing::Require(mkdtemp(pattern.data()) != nullptr,
                             "a folder for the files");
    return pattern;
  }();
  return folder;
}

std::string WriteFile(const std::string& name, std::string_view bytes) {
  const std::string path = Folder() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace

// The reading runs on one thread: libFuzzer's coverage counters are
// shared, and threads that walk a tree at once would spend their time
// fighting over them (a tree of dead ends took a minute on 15). Set before
// anything asks for the width, which is read once.
[[maybe_unused]] const bool kOneThread = [] {
  setenv("KAVREL_THREADS", "1", 0);
  return true;
}();

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace kavrel;
  using fuzzing::Require;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1,
                               size - 1);
  const int layout = data[0] % 3;
  std::string path;
  if (layout == 0) {
    path = WriteFile("source.csv", input);
  } else {
    const std::size_t cut = input.find("\n==\n");
    const std::string blocks =
        WriteFile("GeoLite2-City-Blocks-IPv4.csv", input.substr(0, cut));
    const std::string locations = WriteFile(
        "GeoLite2-City-Locations-en.csv",
        cut == input.npos ? std::string_view() : input.substr(cut + 4));
    path = layout == 1 ? blocks : locations;
  }
  static const Collator collator("C");
  try {
    const OpenedDatabase opened = OpenDatabase(
        path, collator, CountryField::kKeptWithLocation, SourceOptions{"en"});
    if (opened.format != SourceFormat::kDatabase && opened.records.size() > 0) {
      fuzzing::Reached();
    }
  } catch (const Error& error) {
    const std::string_view message = error.what();
    Require(message.starts_with("Cannot ") &&
                message.find(Folder()) != message.npos,
            "an error names its file");
  }
  return 0;
}

// Loading the database named on the command line while the application
// connects to the display and builds the window: the two take about as long
// on a large database, and each mostly waits on its own work.
#pragma once

#include <filesystem>
#include <optional>

#include "range_index/records/category_list.h"
#include "range_index/records/record_list.h"
#include "range_index/sources/open_database.h"

namespace kavrel {

// A database read and listed: what the window shows once it is open.
struct LoadedDatabase {
  RecordList records;
  // Views into `records`, which a move of the struct keeps valid.
  CategoryLists lists;
  SourceFormat format = SourceFormat::kDatabase;
};

// The choice of names of the sources of several languages that the window
// opens: --language, or by default the user's.
void SetSourceOptions(SourceOptions options);
const SourceOptions& WindowSourceOptions();

// Reads the database at `path`, of any format OpenDatabase reads, and builds
// its three lists by `collator`, as the window does. Throws OpenDatabase's
// errors.
LoadedDatabase LoadDatabase(const std::filesystem::path& path,
                            const Collator& collator);

// Starts loading the database at `path` on a thread of its own, by the
// user's locale's collation. One load at a time: a load not taken is
// waited for and dropped at the program's end.
void StartPreload(std::filesystem::path path);

// The load of `path` that StartPreload started, once it is done: its
// database, or its error thrown here. nullopt when no load of `path` was
// started, or it was taken before.
std::optional<LoadedDatabase> TakePreload(const std::filesystem::path& path);

}  // namespace kavrel

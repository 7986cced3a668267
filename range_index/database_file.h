// Reading the database file from disk.
#pragma once

#include <filesystem>
#include <string_view>

#include "range_index/line_parser.h"

namespace kavrel {

// The name of the database file, looked up in the current directory.
inline constexpr std::string_view kDatabaseFileName = "cidr_ru_master_index.db";

// Reads the whole file at `path` once, front to back, parses its lines with
// LineParser and closes it again. The file is opened read-only and is not
// mapped, so a later change to it cannot affect what was read. Throws Error
// "Cannot open file
// "<absolute path>". <reason>" when it cannot be opened or is not a regular
// file (a directory, a pipe or a device), or fails while it is read.
ParsedLines ReadDatabaseFile(const std::filesystem::path& path);

}  // namespace kavrel

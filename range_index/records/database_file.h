// Reading the database file from disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "range_index/records/line_parser.h"

namespace kavrel {

// The name of the database file, looked up in the current directory.
inline constexpr std::string_view kDatabaseFileName = "cidr_ru_master_index.db";

// Reads the file at `path` up to the end of its text (its first zero byte,
// or its end), parses its lines with LineParser and closes it again. The
// file is read with pread in pieces and never mapped, so a later change to
// it cannot affect what was read. `country`: whether field 4 is kept. A file of
// 8 MiB or more is read in two halves at once, split after a line feed near its
// middle (SplitPoint); when the text ends in the first half, the second stops
// too. Throws Error "Cannot open file "<absolute path>". <reason>" when it
// cannot be opened or is not a regular file (a directory, a pipe or a device),
// or fails while it is read, and LineParser's errors.
ParsedLines ReadDatabaseFile(const std::filesystem::path& path,
                             CountryField country = CountryField::kDropped);

// Where the second half of the open file `file` of `size` bytes starts: just
// after the first line feed within 1 MiB from its middle. 0, to read the
// file whole, when it is under 8 MiB, or has no line feed there, or a zero
// byte comes first.
std::uint64_t SplitPoint(int file, std::uint64_t size);

}  // namespace kavrel

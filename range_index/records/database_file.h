// Reading the database file from disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "range_index/base/in_parallel.h"
#include "range_index/records/line_parser.h"

namespace kavrel {

// The name of the database file, looked up in the current directory.
inline constexpr std::string_view kDatabaseFileName = "cidr_ru_master_index.db";

// Reads the file at `path` up to the end of its text (its first zero byte,
// or its end), parses its lines with LineParser and closes it again. The
// file is read with pread in pieces and never mapped, so a later change to
// it cannot affect what was read. `country`: whether field 4 is kept. A file of
// 8 MiB or more is read in parts at once, up to `parts` of them, each split
// after a line feed (PartStarts); when the text ends in one part, the later
// ones stop too. The records of the parts after the first are left pending
// (ParsedLines::pending). Throws Error "Cannot open file "<absolute path>".
// <reason>" when it cannot be opened or is not a regular file (a directory, a
// pipe or a device), or fails while it is read, and LineParser's errors.
ParsedLines ReadDatabaseFile(const std::filesystem::path& path,
                             CountryField country = CountryField::kDropped,
                             unsigned parts = ParallelWidth());

// Where each part of the open file `file` of `size` bytes starts when it is
// read in at most `parts` parts at once, ascending: 0, then for each further
// part just after the first line feed within 1 MiB from its even share's
// start. A part is at least 4 MiB, and a file under 8 MiB is read whole. A
// part with no line feed that near is left to the part before it; a zero byte
// found first ends the text, and with it the list.
std::vector<std::uint64_t> PartStarts(int file, std::uint64_t size,
                                      unsigned parts);

}  // namespace kavrel

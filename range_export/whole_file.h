// Writing a file whole or not at all, without Qt: the text goes to a
// temporary file beside the target, which is flushed to the disk and then
// renamed over the target. A failed or interrupted write never leaves a
// partial file under the target's name, and an earlier file stays as it
// was.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>

namespace kavrel {

// Writes the file at `path` with `write`, which puts the whole text into the
// stream it is given; a new file gets the permissions a new file gets
// (0666 less the umask). A link is followed and stays a link. What is not
// a regular file (/dev/stdout, a pipe, a device) is written in place, as
// there is nothing there to replace; a directory is an error. Throws Error
// "Cannot write "PATH": REASON" (the system's reason) on any failure, after
// removing the temporary file; an Error that `write` throws passes after the
// same clean-up. A write that fails stops `write` at once (the stream throws).
void WriteFileWhole(const std::filesystem::path& path,
                    const std::function<void(std::ostream&)>& write);

}  // namespace kavrel

/*
 * Puts a text under a file name through a temporary file and a rename, or straight into the target
 * when that is a device or a pipe. `WriteFileWhole` resolves a link, picks one of the two ways and
 * turns system failures into an `Error`. On the temporary path the order is write, set
 * permissions, sync, close, rename, and a failure at any of these steps removes the temporary
 * file.
 */
#include "range_export/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "range_export/descriptor_buffer.h"
#include "range_index/base/error.h"

namespace kavrel {
namespace {

[[noreturn]] void RaiseCannotWrite(const std::filesystem::path& path,
                                   const std::string& reason) {
  RaiseError("Cannot write \"" + path.string() + "\": " + reason);
}

// The umask can be read only by setting it, so it is set to 0 and put straight back. A mask of 022
// gives 0644.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes straight into what is at `path` (a device, a pipe): there is no
// file there to replace.
void WriteInPlace(const std::filesystem::path& path,
                  const std::function<void(std::ostream&)>& write) {
  // Without O_CREAT, a target that has vanished since the check is an error and not a new file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) RaiseCannotWrite(path, std::strerror(errno));
  std::string failure;
  try {
    failure = WriteThrough(fd, write);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // A failed close counts too, but an earlier failure keeps its own reason.
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) RaiseCannotWrite(path, failure);
}

}  // namespace

void WriteFileWhole(const std::filesystem::path& given,
                    const std::function<void(std::ostream&)>& write) {
  // A link is followed, so that it stays a link to the new file.
  std::error_code error;
  std::filesystem::path path = given;
  if (std::filesystem::is_symlink(given, error)) {
    const std::filesystem::path target =
        std::filesystem::weakly_canonical(given, error);
    if (!error) path = target;
  }
  const std::filesystem::file_status status =
      std::filesystem::status(path, error);
  if (std::filesystem::exists(status) &&
      !std::filesystem::is_regular_file(status)) {
    if (std::filesystem::is_directory(status)) {
      RaiseCannotWrite(given, std::strerror(EISDIR));
    }
    WriteInPlace(path, write);
    return;
  }
  // Renaming works only within one file system, so the temporary file goes into the target's
  // folder: "out.txt" gives "./.out.txt.XXXXXX".
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : ".";
  std::string temporary =
      (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) RaiseCannotWrite(path, std::strerror(errno));
  const auto fail = [&](const std::string& reason) {
    ::close(fd);
    ::unlink(temporary.c_str());
    RaiseCannotWrite(path, reason);
  };
  std::string failure;
  try {
    failure = WriteThrough(fd, write, /*start_writeback=*/true);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (!failure.empty()) fail(failure);
  // mkstemp creates the file with mode 0600, hence the change of permissions. The sync comes
  // before the rename so that a crash cannot leave the name on data that never reached the disk.
  if (::fchmod(fd, NewFileMode()) != 0 || ::fsync(fd) != 0) {
    fail(std::strerror(errno));
  }
  // `fail` is not used from here on, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    RaiseCannotWrite(path, reason);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    RaiseCannotWrite(path, reason);
  }
}

}  // namespace kavrel

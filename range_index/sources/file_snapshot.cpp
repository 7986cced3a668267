#include "range_index/sources/file_snapshot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

// Closes a descriptor at the end of a scope.
struct ClosedAtExit {
  int file;
  ~ClosedAtExit() {
    if (file >= 0) ::close(file);
  }
};

}  // namespace

FileSnapshot::FileSnapshot(const std::filesystem::path& path,
                           const std::string& failure_prefix) {
  const auto fail = [&](const std::string& what) {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
    RaiseError(failure_prefix + what);
  };
  // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
  const ClosedAtExit source{
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (source.file < 0) fail(std::strerror(errno));
  struct stat status {};
  if (::fstat(source.file, &status) != 0) fail(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) fail(std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) fail("it is not a regular file");
  const auto size = static_cast<std::uint64_t>(status.st_size);

  file_ = ::memfd_create("kavrel-snapshot", MFD_CLOEXEC);
  if (file_ < 0)
    fail(std::string("no file in memory: ") + std::strerror(errno));
  if (::ftruncate(file_, static_cast<off_t>(size)) != 0) {
    fail(std::string("no file in memory of its size: ") + std::strerror(errno));
  }
  // The stretches that hold data, found with SEEK_DATA and SEEK_HOLE, are
  // copied; the holes between them read as zeros in the copy as in the file,
  // without taking memory (a sparse file of gigabytes costs what it holds).
  std::vector<char> buffer(std::size_t{1} << 20);
  size_ = size;
  off_t at = 0;
  while (static_cast<std::uint64_t>(at) < size) {
    off_t data = ::lseek(source.file, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      data = at;                  // no SEEK_DATA here: copy it all
    }
    off_t hole = ::lseek(source.file, data, SEEK_HOLE);
    if (hole < 0 || static_cast<std::uint64_t>(hole) > size) {
      hole = static_cast<off_t>(size);
    }
    bool cut_short = false;
    off_t from = data;
    while (from < hole) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
          buffer.size(), static_cast<std::uint64_t>(hole - from)));
      const ssize_t got = ::pread(source.file, buffer.data(), want, from);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail(std::strerror(errno));
      if (got == 0) {
        cut_short = true;
        break;
      }
      for (ssize_t put = 0; put < got;) {
        const ssize_t wrote =
            ::pwrite(file_, buffer.data() + put,
                     static_cast<std::size_t>(got - put), from + put);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
          fail(std::string("no room in memory for a copy: ") +
               std::strerror(errno));
        }
        put += wrote;
      }
      from += got;
    }
    if (cut_short) {
      // Cut short by another process: the copy ends where the file did.
      size_ = static_cast<std::uint64_t>(from);
      break;
    }
    at = hole;
  }
  if (size_ != size && ::ftruncate(file_, static_cast<off_t>(size_)) != 0) {
    fail(std::strerror(errno));
  }
  path_ = "/proc/self/fd/" + std::to_string(file_);
}

FileSnapshot::~FileSnapshot() {
  if (file_ >= 0) ::close(file_);
}

}  // namespace kavrel

#include "range_index/sources/mmdb_snapshot.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "range_index/base/file_descriptor.h"

namespace kavrel {
namespace {

// The bytes at the end of the copy that the stand-in holds: more than the
// 128 KiB that libmaxminddb looks through for the metadata.
constexpr std::uint64_t kTailBytes = std::uint64_t{1} << 20;

// Writes `size` bytes from `bytes` at `offset` of `file`.
bool WriteAt(int file, const std::uint8_t* bytes, std::uint64_t size,
             std::uint64_t offset) {
  for (std::uint64_t put = 0; put < size;) {
    const ssize_t wrote = ::pwrite(file, bytes + put, size - put,
                                   static_cast<off_t>(offset + put));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    put += static_cast<std::uint64_t>(wrote);
  }
  return true;
}

}  // namespace

int OpenMmdbSnapshot(FileSnapshot& snapshot, MMDB_s& db) {
  const FileDescriptor stand_in(
      ::memfd_create("kavrel-mmdb-stand-in", MFD_CLOEXEC));
  const std::uint64_t size = snapshot.size();
  const std::uint8_t* const bytes = snapshot.bytes().data();
  const std::uint64_t tail = std::min(size, kTailBytes);
  if (stand_in.get() < 0 ||
      ::ftruncate(stand_in.get(), static_cast<off_t>(size)) != 0 ||
      !WriteAt(stand_in.get(), bytes + (size - tail), tail, size - tail)) {
    return MMDB_IO_ERROR;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(stand_in.get());
  const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &db);
  if (status != MMDB_SUCCESS) return status;
  if (static_cast<std::uint64_t>(db.file_size) == size &&
      snapshot.MoveOver(db.file_content)) {
    return MMDB_SUCCESS;
  }
  // The mapping of the stand-in shows what is written into it.
  if (!WriteAt(stand_in.get(), bytes, size - tail, 0)) {
    const int error = errno;
    MMDB_close(&db);
    errno = error;
    return MMDB_IO_ERROR;
  }
  return MMDB_SUCCESS;
}

}  // namespace kavrel

#include "range_index/sources/file_snapshot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/base/in_parallel.h"

namespace kavrel {
namespace {

// Closes a descriptor at the end of a scope.
struct ClosedAtExit {
  int file;
  ~ClosedAtExit() {
    if (file >= 0) ::close(file);
  }
};

// A stretch of a file that holds data, [first, end).
struct Stretch {
  std::uint64_t first;
  std::uint64_t end;
};

// The stretches of the open file `file` of `size` bytes that hold data,
// found with SEEK_DATA and SEEK_HOLE; the whole file where the file system
// tells none.
std::vector<Stretch> DataStretches(int file, std::uint64_t size) {
  std::vector<Stretch> stretches;
  off_t at = 0;
  while (static_cast<std::uint64_t>(at) < size) {
    off_t data = ::lseek(file, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      return {{static_cast<std::uint64_t>(at), size}};
    }
    off_t hole = ::lseek(file, data, SEEK_HOLE);
    if (hole < 0 || static_cast<std::uint64_t>(hole) > size) {
      hole = static_cast<off_t>(size);
    }
    stretches.push_back(
        {static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole)});
    at = hole;
  }
  return stretches;
}

// Each thread copies a share of this many bytes at least, this many at a
// read.
constexpr std::uint64_t kLeastShare = std::uint64_t{8} << 20;
constexpr std::uint64_t kMostRead = std::uint64_t{64} << 20;

// Copies the first `size` bytes of the open file `source` into `copy`, of
// that size and all zeros, in shares on all threads, each read straight
// into the copy: its pages are allocated as they are written, which one
// thread would do at a fraction of the memory's speed. Only the stretches
// that hold data are copied; the holes between them are left untouched,
// without taking memory (a sparse file of gigabytes costs what it holds).
// Returns where the file ended: `size`, or less where another process cut
// it short. Returns the errno of a failed read as `error`.
std::uint64_t CopyStretches(int source, const std::vector<Stretch>& stretches,
                            std::uint8_t* copy, std::uint64_t size,
                            int& error) {
  std::vector<std::uint64_t> before(stretches.size() + 1, 0);
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    before[i + 1] = before[i] + (stretches[i].end - stretches[i].first);
  }
  const std::uint64_t total = before.back();
  const unsigned parts = PartsFor(total, kLeastShare);
  std::atomic<std::uint64_t> cut_at{size};
  std::atomic<int> failed{0};
  InParallel(parts, [&](unsigned part) {
    const std::uint64_t share_first = PartBound(total, parts, part);
    const std::uint64_t share_end = PartBound(total, parts, part + 1);
    // The stretch that the share's first byte lies in.
    std::size_t stretch =
        static_cast<std::size_t>(
            std::upper_bound(before.begin(), before.end(), share_first) -
            before.begin()) -
        1;
    for (std::uint64_t copied = share_first;
         copied < share_end && stretch < stretches.size();) {
      const std::uint64_t in_stretch = copied - before[stretch];
      const std::uint64_t from = stretches[stretch].first + in_stretch;
      const std::uint64_t left =
          std::min(share_end, before[stretch + 1]) - copied;
      const ssize_t got =
          ::pread(source, copy + from, std::min(left, kMostRead),
                  static_cast<off_t>(from));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failed = errno;
        return;
      }
      if (got == 0) {
        // Cut short by another process: the copy ends where the file did.
        std::uint64_t seen = cut_at.load();
        while (from < seen && !cut_at.compare_exchange_weak(seen, from)) {
        }
        return;
      }
      copied += static_cast<std::uint64_t>(got);
      if (copied == before[stretch + 1]) ++stretch;
    }
  });
  error = failed;
  return cut_at;
}

// The bytes of the mapping that holds a copy of `size` bytes: whole pages.
std::uint64_t MappedBytes(std::uint64_t size) {
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

// Whether two `fstat`s of one file show no write, cut or growth between
// them. The times are the file system's, which may be coarse (a clock
// tick): a write within the tick of the first `fstat` goes unseen.
bool Unchanged(const struct stat& before, const struct stat& after) {
  return before.st_size == after.st_size &&
         before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec &&
         before.st_ctim.tv_sec == after.st_ctim.tv_sec &&
         before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

// A copy of this many bytes or more is unmapped on a thread of its own.
constexpr std::uint64_t kClosedAside = std::uint64_t{16} << 20;

// Copies taken before a file that keeps changing is given up.
constexpr int kCopyAttempts = 3;

}  // namespace

FileSnapshot::FileSnapshot(const std::filesystem::path& path,
                           const std::string& failure_prefix) {
  const auto fail = [&](const std::string& what) {
    if (data_ != nullptr) ::munmap(data_, mapped_);
    data_ = nullptr;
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

  // A file written while it is copied (`cp` over it, say) gives a copy of
  // old and new bytes mixed, which may still read as a database: the copy
  // is taken again while the file's size or times moved under it.
  for (int attempt = 1;; ++attempt) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (data_ != nullptr) ::munmap(data_, mapped_);
    data_ = nullptr;
    mapped_ = MappedBytes(size);
    if (mapped_ > 0) {
      void* mapping =
          ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (mapping == MAP_FAILED) {
        fail(std::string("no room in memory for a copy of it: ") +
             std::strerror(errno));
      }
      data_ = static_cast<std::uint8_t*>(mapping);
    }
    const std::vector<Stretch> stretches = DataStretches(source.file, size);
    std::uint64_t held = 0;
    for (const Stretch& stretch : stretches) {
      held += stretch.end - stretch.first;
    }
    // Huge pages, one fault for each 2 MiB, where the file is nearly all
    // data: in a sparse one, each stretch of data would take a huge page
    // of its own, however short.
    if (data_ != nullptr && held >= size - size / 8) {
      ::madvise(data_, mapped_, MADV_HUGEPAGE);
    }
    int error = 0;
    size_ = CopyStretches(source.file, stretches, data_, size, error);
    if (error != 0) {
      fail(std::string("no copy of it in memory: ") + std::strerror(error));
    }
    struct stat after {};
    if (::fstat(source.file, &after) != 0) fail(std::strerror(errno));
    if (Unchanged(status, after) && size_ == size) break;
    if (attempt == kCopyAttempts) fail("the file changed while it was read");
    status = after;
  }
}

FileSnapshot::~FileSnapshot() {
  if (data_ == nullptr) return;
  // Unmapping frees the copy's pages, which takes a while for a large file:
  // a thread of its own does it, past the reader's end; the process's exit
  // frees them as well. A small copy's unmapping costs less than starting a
  // thread.
  if (mapped_ < kClosedAside) {
    ::munmap(data_, mapped_);
    return;
  }
  try {
    std::thread([data = data_, mapped = mapped_] {
      ::munmap(data, mapped);
    }).detach();
  } catch (const std::system_error&) {
    ::munmap(data_, mapped_);
  }
}

bool FileSnapshot::MoveOver(const void* mapping) {
  if (data_ == nullptr) return true;
  // Read only from then on, as a mapping of a file opened for reading is.
  if (::mprotect(data_, mapped_, PROT_READ) != 0) return false;
  void* moved = ::mremap(data_, mapped_, mapped_, MREMAP_MAYMOVE | MREMAP_FIXED,
                         const_cast<void*>(mapping));
  if (moved == MAP_FAILED) return false;
  data_ = nullptr;
  mapped_ = 0;
  return true;
}

}  // namespace kavrel

#include "range_index/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "range_index/error.h"

namespace kavrel {
namespace {

// Pieces of this size stay in the processor's cache while they are parsed.
constexpr size_t kPieceSize = size_t{1} << 18;
// Files from this size on are parsed by two threads.
constexpr std::uint64_t kSplitSize = std::uint64_t{8} << 20;

// The system's text for a failure, without trailing blanks, control
// characters and periods.
std::string Reason(int error_number) {
  std::string reason = std::strerror(error_number);
  while (!reason.empty() && (static_cast<unsigned char>(reason.back()) <= ' ' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

[[noreturn]] void RaiseCannotOpen(const std::filesystem::path& path,
                                  const std::string& reason) {
  std::error_code ignored;
  std::filesystem::path full = std::filesystem::absolute(path, ignored);
  if (full.empty()) full = path;
  RaiseError("Cannot open file \"" + full.lexically_normal().string() + "\". " +
             reason);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Feeds the bytes of `file` from `begin` on, up to `end` or the end of the
// file, to `parser`. Returns false when the text ended at a zero byte.
bool ParseSpan(int file, const std::filesystem::path& path, std::uint64_t begin,
               std::uint64_t end, LineParser& parser) {
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  for (std::uint64_t offset = begin; offset < end;) {
    const size_t wanted =
        static_cast<size_t>(std::min<std::uint64_t>(kPieceSize, end - offset));
    const ssize_t count =
        ::pread(file, piece.get(), wanted, static_cast<off_t>(offset));
    if (count < 0) {
      if (errno == EINTR) continue;
      RaiseCannotOpen(path, Reason(errno));
    }
    if (count == 0) break;
    offset += static_cast<std::uint64_t>(count);
    if (!parser.Feed(
            std::string_view(piece.get(), static_cast<size_t>(count)))) {
      return false;
    }
  }
  return true;
}

// The offset just after the first line feed at or after `from`, or 0 when
// there is none.
std::uint64_t LineStartAfter(int file, std::uint64_t from) {
  char window[1 << 16];
  for (std::uint64_t offset = from;;) {
    const ssize_t count =
        ::pread(file, window, sizeof window, static_cast<off_t>(offset));
    if (count <= 0) return 0;
    if (const void* lf =
            std::memchr(window, '\n', static_cast<size_t>(count))) {
      return offset +
             static_cast<std::uint64_t>(static_cast<const char*>(lf) - window) +
             1;
    }
    offset += static_cast<std::uint64_t>(count);
  }
}

}  // namespace

ParsedLines ReadDatabaseFile(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a pipe that has no writer must not wait for one.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) RaiseCannotOpen(path, Reason(errno));
  struct stat status;
  if (::fstat(file.get(), &status) != 0) RaiseCannotOpen(path, Reason(errno));
  if (S_ISDIR(status.st_mode)) RaiseCannotOpen(path, Reason(EISDIR));
  if (!S_ISREG(status.st_mode)) RaiseCannotOpen(path, "Not a regular file");
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  const auto size = static_cast<std::uint64_t>(status.st_size);
  const std::uint64_t split =
      size >= kSplitSize ? LineStartAfter(file.get(), size / 2) : 0;
  constexpr std::uint64_t kToTheEnd = UINT64_MAX;
  LineParser parser(size);
  if (split == 0) {
    ParseSpan(file.get(), path, 0, kToTheEnd, parser);
    return parser.Finish();
  }

  // A large file is parsed in two halves at once, split after a line feed,
  // and the second half's records are appended to the first's.
  std::exception_ptr later_failure;
  LineParser later_parser(size - split);
  std::optional<ParsedLines> later;
  {
    std::jthread helper([&] {
      try {
        ParseSpan(file.get(), path, split, kToTheEnd, later_parser);
        later = later_parser.Finish();
      } catch (...) {
        later_failure = std::current_exception();
      }
    });
    if (!ParseSpan(file.get(), path, 0, split, parser)) return parser.Finish();
  }
  if (later_failure) std::rethrow_exception(later_failure);
  parser.Append(std::move(*later));
  return parser.Finish();
}

}  // namespace kavrel

#include "range_index/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "range_index/error.h"

namespace kavrel {
namespace {

// Pieces of this size stay in the processor's cache while they are parsed.
constexpr size_t kPieceSize = size_t{1} << 18;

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

  LineParser parser(static_cast<std::uint64_t>(status.st_size));
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  for (;;) {
    const ssize_t count = ::read(file.get(), piece.get(), kPieceSize);
    if (count < 0) {
      if (errno == EINTR) continue;
      RaiseCannotOpen(path, Reason(errno));
    }
    if (count == 0) break;
    if (!parser.Feed(
            std::string_view(piece.get(), static_cast<size_t>(count)))) {
      break;  // the text ended at a zero byte
    }
  }
  return parser.Finish();
}

}  // namespace kavrel

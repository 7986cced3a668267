#include "range_index/records/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

// Pieces of this size stay in the processor's cache while they are parsed.
constexpr size_t kPieceSize = size_t{1} << 18;
// Files from this size on are parsed by two threads.
constexpr std::uint64_t kSplitSize = std::uint64_t{8} << 20;
// How far from a file's middle a line end is looked for to split it at. A
// file without one that near is parsed by one thread: its lines are long,
// and the search must not read what the parse may never reach.
constexpr std::uint64_t kSplitSearchLength = std::uint64_t{1} << 20;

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
// file, to `parser`, until `stop` is requested. Returns false when the text
// ended at a zero byte.
bool ParseSpan(int file, const std::filesystem::path& path, std::uint64_t begin,
               std::uint64_t end, LineParser& parser,
               std::stop_token stop = {}) {
  const std::unique_ptr<char[]> piece(new char[kPieceSize]);
  for (std::uint64_t offset = begin; offset < end;) {
    if (stop.stop_requested()) return true;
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

}  // namespace

std::uint64_t SplitPoint(int file, std::uint64_t size) {
  if (size < kSplitSize) return 0;
  char window[1 << 16];
  const std::uint64_t from = size / 2;
  for (std::uint64_t offset = from; offset < from + kSplitSearchLength;) {
    const ssize_t count =
        ::pread(file, window, sizeof window, static_cast<off_t>(offset));
    if (count <= 0) return 0;
    const auto* begin = window;
    const auto* end = window + count;
    const char* lf = std::find(begin, end, '\n');
    // Past a zero byte the text has ended: nothing there to parse.
    if (std::find(begin, lf, '\0') != lf) return 0;
    if (lf != end) return offset + static_cast<std::uint64_t>(lf - begin) + 1;
    offset += static_cast<std::uint64_t>(count);
  }
  return 0;
}

ParsedLines ReadDatabaseFile(const std::filesystem::path& path,
                             CountryField country) {
  // O_NONBLOCK: opening a pipe that has no writer must not wait for one.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) RaiseCannotOpen(path, Reason(errno));
  struct stat status;
  if (::fstat(file.get(), &status) != 0) RaiseCannotOpen(path, Reason(errno));
  if (S_ISDIR(status.st_mode)) RaiseCannotOpen(path, Reason(EISDIR));
  if (!S_ISREG(status.st_mode)) RaiseCannotOpen(path, "Not a regular file");
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  const auto size = static_cast<std::uint64_t>(status.st_size);
  const std::uint64_t split = SplitPoint(file.get(), size);
  constexpr std::uint64_t kToTheEnd = UINT64_MAX;
  LineParser parser(size, size, country);
  if (split == 0) {
    ParseSpan(file.get(), path, 0, kToTheEnd, parser);
    return parser.Finish();
  }

  // A large file is parsed in two halves at once, split after a line feed,
  // and the second half's records are appended to the first's. The records
  // of both together are bounded by the whole file's size.
  std::exception_ptr later_failure;
  std::atomic<std::uint64_t> first_half_records = 0;
  parser.PublishRecordCountTo(first_half_records);
  LineParser later_parser(size - split, size, country);
  later_parser.CountEarlierRecords(first_half_records);
  std::optional<ParsedLines> later;
  {
    std::jthread helper([&](std::stop_token stop) {
      try {
        ParseSpan(file.get(), path, split, kToTheEnd, later_parser, stop);
        later = later_parser.Finish();
      } catch (...) {
        later_failure = std::current_exception();
      }
    });
    // When the text ends in the first half, or its parse fails, the helper
    // is stopped as this block is left; else it goes on to its end.
    if (!ParseSpan(file.get(), path, 0, split, parser)) return parser.Finish();
    helper.join();
  }
  if (later_failure) std::rethrow_exception(later_failure);
  parser.Append(std::move(*later));
  return parser.Finish();
}

}  // namespace kavrel

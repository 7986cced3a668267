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
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "range_index/base/error.h"
#include "range_index/base/file_descriptor.h"
#include "range_index/base/in_parallel.h"

namespace kavrel {
namespace {

// Pieces of this size stay in the processor's cache while they are parsed.
constexpr size_t kPieceSize = size_t{1} << 18;
// Files from this size on are parsed by several threads, in parts of at
// least kMinPartSize.
constexpr std::uint64_t kSplitSize = std::uint64_t{8} << 20;
constexpr std::uint64_t kMinPartSize = std::uint64_t{4} << 20;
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

std::vector<std::uint64_t> PartStarts(int file, std::uint64_t size,
                                      unsigned parts) {
  std::vector<std::uint64_t> starts = {0};
  if (size < kSplitSize) return starts;
  parts = static_cast<unsigned>(
      std::clamp<std::uint64_t>(size / kMinPartSize, 1, std::max(parts, 1u)));
  char window[1 << 16];
  for (unsigned part = 1; part < parts; ++part) {
    const std::uint64_t from = PartBound(size, parts, part);
    for (std::uint64_t offset = from; offset < from + kSplitSearchLength;) {
      const ssize_t count =
          ::pread(file, window, sizeof window, static_cast<off_t>(offset));
      if (count <= 0) return starts;
      const auto* begin = window;
      const auto* end = window + count;
      const char* lf = std::find(begin, end, '\n');
      // Past a zero byte the text has ended: nothing there to parse.
      if (std::find(begin, lf, '\0') != lf) return starts;
      if (lf != end) {
        starts.push_back(offset + static_cast<std::uint64_t>(lf - begin) + 1);
        break;
      }
      offset += static_cast<std::uint64_t>(count);
    }
  }
  return starts;
}

ParsedLines ReadDatabaseFile(const std::filesystem::path& path,
                             CountryField country, unsigned parts_wanted) {
  // O_NONBLOCK: opening a pipe that has no writer must not wait for one.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) RaiseCannotOpen(path, Reason(errno));
  struct stat status;
  if (::fstat(file.get(), &status) != 0) RaiseCannotOpen(path, Reason(errno));
  if (S_ISDIR(status.st_mode)) RaiseCannotOpen(path, Reason(EISDIR));
  if (!S_ISREG(status.st_mode)) RaiseCannotOpen(path, "Not a regular file");
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  const auto size = static_cast<std::uint64_t>(status.st_size);
  const std::vector<std::uint64_t> starts =
      PartStarts(file.get(), size, parts_wanted);
  const auto parts = static_cast<unsigned>(starts.size());
  constexpr std::uint64_t kToTheEnd = UINT64_MAX;
  const auto end_of = [&](unsigned part) {
    return part + 1 < parts ? starts[part + 1] : kToTheEnd;
  };
  // Each parser reserves room for the records of its own part only.
  LineParser parser(parts == 1 ? size : starts[1], size, country);
  if (parts == 1) {
    ParseSpan(file.get(), path, 0, kToTheEnd, parser);
    return parser.Finish();
  }

  // A large file is parsed in parts at once, each split after a line feed,
  // and the later parts' records are appended to the first's. The records
  // of all together are bounded by the whole file's size: each parser
  // counts those of the parts before its own.
  struct LaterPart {
    std::unique_ptr<LineParser> parser;
    std::stop_source stop;
    std::optional<ParsedLines> parsed;
    bool text_ended = false;  // at a zero byte within the part
    std::exception_ptr failure;
  };
  const std::unique_ptr<std::atomic<std::uint64_t>[]> counts(
      new std::atomic<std::uint64_t>[parts]());
  parser.PublishRecordCountTo(counts[0]);
  std::vector<LaterPart> later(parts);  // later[0] stays unused
  for (unsigned part = 1; part < parts; ++part) {
    later[part].parser = std::make_unique<LineParser>(
        std::min(end_of(part), size) - starts[part], size, country);
    later[part].parser->PublishRecordCountTo(counts[part]);
    later[part].parser->CountEarlierRecords(
        std::span<const std::atomic<std::uint64_t>>(counts.get(), part));
  }
  // Once a part's text ends or its parse fails, the parts after it can add
  // nothing: they are stopped.
  const auto stop_after = [&](unsigned part) {
    for (unsigned next = part + 1; next < parts; ++next) {
      later[next].stop.request_stop();
    }
  };
  // When the text ends in the first part, or its parse fails, the other
  // parts are stopped; all have returned when InParallel does.
  bool first_whole = true;
  InParallel(parts, [&](unsigned part) {
    if (part == 0) {
      try {
        first_whole = ParseSpan(file.get(), path, 0, starts[1], parser);
      } catch (...) {
        stop_after(0);
        throw;
      }
      if (!first_whole) stop_after(0);
      return;
    }
    LaterPart& mine = later[part];
    try {
      mine.text_ended = !ParseSpan(file.get(), path, starts[part], end_of(part),
                                   *mine.parser, mine.stop.get_token());
      if (mine.text_ended) stop_after(part);
      mine.parsed = mine.parser->Finish();
    } catch (...) {
      mine.failure = std::current_exception();
      stop_after(part);
    }
    mine.parser.reset();
  });
  if (!first_whole) return parser.Finish();
  std::vector<ParsedLines> following;
  for (unsigned part = 1; part < parts; ++part) {
    if (later[part].failure) std::rethrow_exception(later[part].failure);
    following.push_back(std::move(*later[part].parsed));
    later[part].parsed.reset();
    if (later[part].text_ended) break;
  }
  parser.Append(std::move(following));
  return parser.Finish();
}

}  // namespace kavrel

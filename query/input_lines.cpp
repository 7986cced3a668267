#include "query/input_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "range_index/base/error.h"

namespace kavrel::query {

std::size_t LineEndAfter(std::string_view lines, std::size_t from) {
  // Lines end with LF far more often than with CR: the LF is found first,
  // then a CR before it, both with memchr, which reads many bytes a step.
  const char* begin = lines.data() + from;
  const std::size_t size = lines.size() - from;
  const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', size));
  const std::size_t before_lf =
      lf != nullptr ? static_cast<std::size_t>(lf - begin) : size;
  const auto* cr =
      static_cast<const char*>(std::memchr(begin, '\r', before_lf));
  if (cr == nullptr) {
    return lf != nullptr ? from + before_lf + 1 : lines.size();
  }
  const std::size_t at = from + static_cast<std::size_t>(cr - begin);
  return at + 1 < lines.size() && lines[at + 1] == '\n' ? at + 2 : at + 1;
}

void InputLines::Buffer::Read(int descriptor) {
  const std::size_t size = bytes_.size();
  bytes_.resize(size + kBlockSize);
  ssize_t count;
  do {
    count = ::read(descriptor, bytes_.data() + size, kBlockSize);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    const int error = errno;
    bytes_.resize(size);
    RaiseError(std::string("Cannot read standard input: ") +
               std::strerror(error));
  }
  bytes_.resize(size + static_cast<std::size_t>(count));
  last_read_ = static_cast<std::size_t>(count);
}

std::string_view InputLines::Buffer::CompleteLines(bool at_end) const {
  const std::string_view all = bytes();
  // Only the last read is searched, and the byte before it, a CR that
  // waited for what follows: the rest before holds no line end, and a line
  // of many blocks is not searched again for each.
  std::size_t from = all.size() - last_read_;
  if (from > 0 && all[from - 1] == '\r') --from;
  std::size_t end = all.find_last_of("\r\n");
  if (end == std::string_view::npos || end < from) return {};
  if (all[end] == '\r' && end + 1 == all.size() && !at_end) {
    // An LF may come next: the lines before it are complete.
    if (end == from) return {};
    end = all.find_last_of("\r\n", end - 1);
    if (end == std::string_view::npos || end < from) return {};
  }
  return all.substr(0, end + 1);
}

void InputLines::Buffer::Drop(std::size_t count) {
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(count));
}

void InputLines::Buffer::TakeRest(const Buffer& other, std::size_t from) {
  bytes_.assign(other.bytes_.begin() + static_cast<long>(from),
                other.bytes_.end());
  last_read_ = 0;
}

InputLines::InputLines(int descriptor) : descriptor_(descriptor) {
  struct stat status;
  reads_ahead_ = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

void InputLines::Read(Buffer& buffer) {
  buffer.Read(descriptor_);
  if (buffer.last_read() == 0) input_ended_ = true;
}

void InputLines::ReadAhead() {
  if (!reads_ahead_ || read_ahead_ || ended_) return;
  next_.TakeRest(current_, handed_);
  if (!input_ended_) Read(next_);
  read_ahead_ = true;
}

std::string_view InputLines::NextLines() {
  if (ended_) return {};
  // Past the lines handed on last: the block read ahead, or the rest with
  // a block read after it. Nothing is read once the input has ended: a
  // terminal would wait for more.
  if (!started_) {
    started_ = true;
    Read(current_);
  } else if (reads_ahead_) {
    ReadAhead();
    std::swap(current_, next_);
    read_ahead_ = false;
  } else {
    current_.Drop(handed_);
    if (!input_ended_) Read(current_);
  }
  handed_ = 0;
  for (;;) {
    const std::string_view lines = current_.CompleteLines(input_ended_);
    if (!lines.empty()) {
      handed_ = lines.size();
      return lines;
    }
    if (input_ended_) {
      ended_ = true;
      return {};
    }
    // A line longer than a block: its rest comes in the next.
    Read(current_);
  }
}

std::string_view InputLines::Rest() const {
  return ended_ ? current_.bytes() : std::string_view();
}

}  // namespace kavrel::query

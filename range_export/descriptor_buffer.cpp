/*
 * Gathers a stream's small pieces in a 64 KiB buffer and passes them to write(2). Overflow,
 * oversized pieces, flushes and destruction all go through Drain, and so through WriteAll, which
 * refuses further writes after a failure so that failure_ keeps the first reason. WriteThrough
 * makes such a failure stop the writing callback and returns the reason as text.
 */
#include "range_export/descriptor_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavrel {

namespace {

// Writeback is started for each this many bytes written.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

}  // namespace

DescriptorBuffer::DescriptorBuffer(int fd, bool start_writeback)
    : fd_(fd), start_writeback_(start_writeback) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorBuffer::~DescriptorBuffer() { Drain(); }

bool DescriptorBuffer::WriteAll(const char* text, std::size_t size) {
  if (!failure_.empty()) return false;
  while (size > 0) {
    const ssize_t written = ::write(fd_, text, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      failure_ = std::strerror(errno);
      return false;
    }
    text += written;
    size -= static_cast<std::size_t>(written);
    written_ += static_cast<std::uint64_t>(written);
  }
  // The offsets count from the first byte written here, so they match the file's own when writing
  // began at its start.
  if (start_writeback_ && written_ - writeback_started_ >= kWritebackStep) {
    // Only a hint: where it fails, the flush at the end does it all.
    ::sync_file_range(fd_, static_cast<off_t>(writeback_started_),
                      static_cast<off_t>(written_ - writeback_started_),
                      SYNC_FILE_RANGE_WRITE);
    writeback_started_ = written_;
  }
  return true;
}

bool DescriptorBuffer::Drain() {
  const bool written =
      WriteAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // Emptied even after a failed write: those bytes are dropped, and failure_ tells of it.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* text,
                                         std::streamsize size) {
  // With 10 bytes free, a 40-byte piece causes two writes: the 65,526 buffered bytes, then the
  // piece itself.
  if (size <= epptr() - pptr()) {
    std::memcpy(pptr(), text, static_cast<std::size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  // A large piece goes out as it is, after what is buffered.
  if (!Drain() || !WriteAll(text, static_cast<std::size_t>(size))) return 0;
  return size;
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

std::string WriteThrough(int fd,
                         const std::function<void(std::ostream&)>& write,
                         bool start_writeback) {
  DescriptorBuffer buffer(fd, start_writeback);
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  try {
    write(out);
    // Flushed inside the try, since an error met later in the buffer's destructor would come too
    // late to be returned.
    out.flush();
  } catch (const std::ios_base::failure&) {
    return buffer.failure().empty() ? "write failed" : buffer.failure();
  }
  return {};
}

}  // namespace kavrel

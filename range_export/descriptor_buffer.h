// DescriptorBuffer: a stream buffer that writes to a file descriptor in
// large pieces and remembers why a write failed, so that a full disk or a
// closed descriptor is reported with the system's reason, never lost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace kavrel {

class DescriptorBuffer : public std::streambuf {
 public:
  // Writes to `fd`, which the caller opens and closes. With
  // `start_writeback`, for a file that is to be flushed to the disk at the
  // end, the system is asked to start writing each few megabytes out as
  // they come, so that the flush at the end has little left to wait for.
  explicit DescriptorBuffer(int fd, bool start_writeback = false);
  // Writes what is left; a failure then stays in failure().
  ~DescriptorBuffer() override;

  // The system's reason for the first write that failed ("No space left on
  // device"), or an empty text while every write went through.
  const std::string& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;

 private:
  bool Drain();
  // Writes `size` bytes whole, retrying short writes and interruptions.
  bool WriteAll(const char* text, std::size_t size);

  int fd_;
  bool start_writeback_;
  // The bytes written, and those of them whose writeback has been started.
  std::uint64_t written_ = 0;
  std::uint64_t writeback_started_ = 0;
  std::array<char, 1 << 16> buffer_;
  std::string failure_;
};

// Runs `write` on a stream over `fd` that throws at the first write that
// fails, and flushes it; `start_writeback` as DescriptorBuffer has it.
// Returns the system's reason for a failed write, or an empty text.
// Exceptions of `write`'s own pass.
std::string WriteThrough(int fd,
                         const std::function<void(std::ostream&)>& write,
                         bool start_writeback = false);

}  // namespace kavrel

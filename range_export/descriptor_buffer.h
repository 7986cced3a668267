// DescriptorBuffer: a stream buffer that writes to a file descriptor in
// large pieces and remembers why a write failed, so that a full disk or a
// closed descriptor is reported with the system's reason, never lost.
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>

namespace kavrel {

class DescriptorBuffer : public std::streambuf {
 public:
  // Writes to `fd`, which the caller opens and closes.
  explicit DescriptorBuffer(int fd);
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
  std::array<char, 1 << 16> buffer_;
  std::string failure_;
};

// Runs `write` on a stream over `fd` that throws at the first write that
// fails, and flushes it. Returns the system's reason for a failed write,
// or an empty text. Exceptions of `write`'s own pass.
std::string WriteThrough(int fd,
                         const std::function<void(std::ostream&)>& write);

}  // namespace kavrel

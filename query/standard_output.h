// StandardOutput: the stream buffer behind kavrel-query's std::cout. It
// writes to file descriptor 1 in large pieces and remembers why a write
// failed, so that a full disk, /dev/full or a closed standard output ends the
// run with the system's reason instead of a silent success.
#pragma once

#include <array>
#include <streambuf>
#include <string>

namespace kavrel::query {

class StandardOutput : public std::streambuf {
 public:
  // Writes to `fd` (standard output unless a test gives another).
  explicit StandardOutput(int fd = 1);
  ~StandardOutput() override;

  // The system's reason for the first write that failed ("No space left on
  // device"), or an empty text while every write went through.
  const std::string& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;

 private:
  // Writes what is buffered; false once a write has failed.
  bool Drain();
  // Writes `size` bytes at `text` whole, retrying short writes and
  // interruptions; false, with failure_ set, when the system refuses.
  bool WriteAll(const char* text, std::size_t size);

  int fd_;
  std::array<char, 1 << 16> buffer_;
  std::string failure_;
};

}  // namespace kavrel::query

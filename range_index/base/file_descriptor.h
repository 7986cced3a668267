// An open file descriptor, closed with the object.
#pragma once

#include <unistd.h>

namespace kavrel {

class FileDescriptor {
 public:
  // Owns `fd`, or nothing when it is negative (a failed open).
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

}  // namespace kavrel

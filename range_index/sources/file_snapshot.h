// A private copy of a file that no other process can change or cut short
// while it is read: the file's bytes copied into an anonymous file in memory
// (memfd), its holes kept as holes. Readers that map a file (libmaxminddb
// maps the MaxMind DB file it opens) would otherwise die of SIGBUS when
// another process truncates the file under them. A file written while it
// is copied is copied again, so that the copy is of one form of it, not old
// and new bytes mixed, as far as the file system's times show a write.
#pragma once

#include <filesystem>
#include <string>

namespace kavrel {

class FileSnapshot {
 public:
  // Copies the regular file at `path`, opened without blocking (a FIFO or a
  // device is refused before it is read). Throws Error "<what>" prefixed by
  // `failure_prefix` when the file cannot be opened or read, or is not a
  // regular file, and "the file changed while it was read" when its size or
  // times still moved during the last of three copies. A write that falls
  // within the clock tick of the copy's start can go unseen (the file
  // system's times are that coarse); such a copy mixes the file's forms.
  FileSnapshot(const std::filesystem::path& path,
               const std::string& failure_prefix);
  // Lets go of the copy; a large one's memory is freed on a thread of its
  // own.
  ~FileSnapshot();
  FileSnapshot(const FileSnapshot&) = delete;
  FileSnapshot& operator=(const FileSnapshot&) = delete;

  // A path that opens the copy ("/proc/self/fd/N"), valid while this lives.
  const std::string& path() const { return path_; }
  // The copy's size in bytes.
  std::uint64_t size() const { return size_; }

 private:
  int file_ = -1;
  std::uint64_t size_ = 0;
  std::string path_;
};

}  // namespace kavrel

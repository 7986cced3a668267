// A private copy of a file that no other process can change or cut short
// while it is read: the file's bytes copied into this process's memory on
// all threads, its holes kept as holes. Readers that map a file (libmaxminddb
// maps the MaxMind DB file it opens) would otherwise die of SIGBUS when
// another process truncates the file under them. A file written while it
// is copied is copied again, so that the copy is of one form of it, not old
// and new bytes mixed, as far as the file system's times show a write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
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
  // Lets go of the copy, where it still holds it: a large one's memory is
  // freed on a thread of its own.
  ~FileSnapshot();
  FileSnapshot(const FileSnapshot&) = delete;
  FileSnapshot& operator=(const FileSnapshot&) = delete;

  // The copy's bytes, until MoveOver moved them; a hole reads as zeros.
  std::span<const std::uint8_t> bytes() const {
    return {data_, data_ != nullptr ? size_ : 0};
  }
  // The copy's size in bytes.
  std::uint64_t size() const { return size_; }

  // Moves the copy's pages in place of the mapping at `mapping`, of size()
  // bytes from a page's start (another owner's mapping of a file of that
  // size, say), which then reads the copy, read only, and stays its
  // owner's to unmap.
  // From then on this snapshot holds no bytes. False, with the copy still
  // held, where the kernel refuses the move.
  bool MoveOver(const void* mapping);

 private:
  std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t mapped_ = 0;  // bytes of the mapping at data_
};

}  // namespace kavrel

// InputLines: standard input (or any descriptor) read in blocks and handed
// on as the complete lines of each, for a command that works on many lines
// at once. A line ends with LF, CR LF, or CR alone (as database files may).
//
// A regular file is read a block ahead: while the caller works on the lines
// of one block, ReadAhead(), on another thread, reads the next. A pipe or
// a terminal is read as its lines come, so that each line is handed on as
// soon as it is there.
#pragma once

#include <cstddef>
#include <string_view>

#include "range_index/base/huge_page_allocator.h"

namespace kavrel::query {

// The end of the line that starts at `from` in `lines`: the position after
// its LF, CR LF or lone CR; lines.size() when none follows. A CR at the very
// end of `lines` ends its line.
std::size_t LineEndAfter(std::string_view lines, std::size_t from);

class InputLines {
 public:
  // Input is read in blocks of this size.
  static constexpr std::size_t kBlockSize = std::size_t{4} << 20;

  // Reads from `descriptor`, which stays open and the caller's.
  explicit InputLines(int descriptor);

  // Whether the input is a regular file, which ReadAhead() reads a block
  // ahead.
  bool reads_ahead() const { return reads_ahead_; }

  // The next complete lines, each with its line end, read on as needed;
  // empty once the input has ended. They stay valid until the next call.
  // Throws Error "Cannot read standard input: REASON" when reading fails.
  std::string_view NextLines();

  // With reads_ahead(): reads the block that follows the lines that
  // NextLines() gave, which the next call then hands on. It may run on
  // another thread while those lines are read. Throws as NextLines().
  void ReadAhead();

  // Once NextLines() has given empty lines: the last line, which has no
  // line end; empty when the input ended with one.
  std::string_view Rest() const;

 private:
  // The bytes read and not handed on: the rest of a line from the blocks
  // before, then the last read.
  class Buffer {
   public:
    // Room for a block and a line's rest, kept from block to block: fresh
    // memory costs a page fault a page.
    Buffer() { bytes_.reserve(2 * kBlockSize); }
    // Reads up to kBlockSize more bytes from `descriptor`; last_read()
    // tells how many, none at the end of the input.
    void Read(int descriptor);
    std::size_t last_read() const { return last_read_; }
    // The bytes up to the last line end; empty when there is none. A CR as
    // the last byte read is a line end only at the end of the input: an LF
    // may follow it.
    std::string_view CompleteLines(bool at_end) const;
    std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }
    // Drops the first `count` bytes.
    void Drop(std::size_t count);
    // Holds the bytes of `other` from `from` on, and nothing else.
    void TakeRest(const Buffer& other, std::size_t from);

   private:
    // Unfilled: a block's room is not cleared before it is read into.
    UnfilledLargeVector<char> bytes_;
    std::size_t last_read_ = 0;
  };

  // Reads a block into `buffer`, and notes the end of the input.
  void Read(Buffer& buffer);

  int descriptor_;
  bool reads_ahead_;
  Buffer current_;
  Buffer next_;             // the block read ahead, after the rest of current_
  std::size_t handed_ = 0;  // of current_, by the last NextLines()
  bool started_ = false;
  bool read_ahead_ = false;   // next_ holds the block after current_'s
  bool input_ended_ = false;  // a read gave nothing
  bool ended_ = false;        // every line was handed on
};

}  // namespace kavrel::query

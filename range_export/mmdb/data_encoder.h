// The data section of a MaxMind DB file (format 2.0): values in the
// format's own encoding, each a control byte of type and size followed by
// its payload, with maps and arrays followed by their members.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "range_index/base/intern_table.h"

namespace kavrel::mmdb {

class DataEncoder {
 public:
  // Strings repeat: with `share_strings`, a string written before is
  // written again as a pointer to the first, where that is shorter. The
  // metadata, which readers decode apart, is written without.
  // Offsets are 32 bits: more bytes than `max_size` make size() throw
  // (tests give a small limit to reach it without gigabytes).
  explicit DataEncoder(bool share_strings, std::uint64_t max_size = UINT32_MAX)
      : share_strings_(share_strings), max_size_(max_size) {}

  // Makes room for about `bytes` bytes and `strings` shared strings.
  void Reserve(std::size_t bytes, std::size_t strings) {
    bytes_.reserve(bytes);
    strings_.Reserve(strings);
    shared_copies_.reserve(strings);
  }

  // The bytes written so far; a value's offset is its position here.
  const std::string& bytes() const { return bytes_; }
  // The number of bytes written so far, the offset of the next value.
  // Throws Error "The places' data is too large for a MaxMind DB file" when
  // it is over the maximum size.
  std::uint32_t size() const {
    if (bytes_.size() > max_size_) RaiseTooLarge();
    return static_cast<std::uint32_t>(bytes_.size());
  }

  // A map of `pairs` pairs, each a key (a string) and a value to follow.
  void Map(std::uint32_t pairs) { Control(kMap, pairs); }
  // An array of `members` values to follow.
  void Array(std::uint32_t members) { Control(kArray, members); }
  // A UTF-8 string.
  void String(std::string_view text);
  // Writes `text` as String does; returns the offset of its first copy, to
  // which StringAgain points. Only with `share_strings`.
  std::uint32_t SharedString(std::string_view text);
  // Writes `text` again, as String would, given the offset of its first
  // copy from SharedString: without looking it up.
  void StringAgain(std::string_view text, std::uint32_t first);
  // Unsigned integers, in as few bytes as they need.
  void Uint16(std::uint16_t value) { Unsigned(kUint16, value); }
  void Uint32(std::uint32_t value) { Unsigned(kUint32, value); }
  void Uint64(std::uint64_t value) { Unsigned(kUint64, value); }
  // A double, as its 8 bytes of IEEE 754.
  void Double(double value);
  // A pointer to the value at `offset` in this section.
  void Pointer(std::uint32_t offset);

 private:
  enum Type : std::uint8_t {
    kPointer = 1,
    kString = 2,
    kDouble = 3,
    kUint16 = 5,
    kUint32 = 6,
    kMap = 7,
    kUint64 = 9,
    kArray = 11,
  };

  // A control byte of `type` and `size`, with the extended type byte and
  // the size's further bytes where they are needed.
  void Control(Type type, std::uint32_t size);
  // `text` as a string of its own, never a pointer.
  void StringItself(std::string_view text);
  void Unsigned(Type type, std::uint64_t value);
  [[noreturn]] static void RaiseTooLarge();

  // Where a string shared by others lies: its value and its text.
  struct SharedCopy {
    std::uint32_t offset;
    std::uint32_t text_offset;
    std::uint32_t text_size;
  };

  bool share_strings_;
  std::uint64_t max_size_;
  std::string bytes_;
  // The strings written whole, numbered (the texts are the file's names:
  // see intern_table.h), and where each lies.
  InternTable strings_;
  std::vector<SharedCopy> shared_copies_;
};

}  // namespace kavrel::mmdb

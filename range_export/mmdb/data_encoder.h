// The data section of a MaxMind DB file (format 2.0): values in the
// format's own encoding, each a control byte of type and size followed by
// its payload, with maps and arrays followed by their members.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "range_index/base/keyed_hash.h"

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
  void Unsigned(Type type, std::uint64_t value);
  [[noreturn]] static void RaiseTooLarge();

  bool share_strings_;
  std::uint64_t max_size_;
  std::string bytes_;
  // Keyed: the strings are the file's names (see keyed_hash.h).
  std::unordered_map<std::string, std::uint32_t, KeyedTextHash, std::equal_to<>>
      string_offsets_;
};

}  // namespace kavrel::mmdb

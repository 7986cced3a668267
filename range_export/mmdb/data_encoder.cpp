#include "range_export/mmdb/data_encoder.h"

#include <bit>

#include "range_index/base/error.h"

namespace kavrel::mmdb {

void DataEncoder::Control(Type type, std::uint32_t size) {
  // Types above 7 take the type bits 0 and a byte of type - 7 after the
  // control byte.
  const std::uint8_t type_bits = type <= 7 ? type : 0;
  std::uint8_t size_bits;
  std::string further;
  if (size < 29) {
    size_bits = static_cast<std::uint8_t>(size);
  } else if (size < 29 + 256) {
    size_bits = 29;
    further.push_back(static_cast<char>(size - 29));
  } else if (size < 285 + 65536) {
    size_bits = 30;
    const std::uint32_t rest = size - 285;
    further.push_back(static_cast<char>(rest >> 8));
    further.push_back(static_cast<char>(rest));
  } else if (size < 65821 + (std::uint32_t{1} << 24)) {
    size_bits = 31;
    const std::uint32_t rest = size - 65821;
    further.push_back(static_cast<char>(rest >> 16));
    further.push_back(static_cast<char>(rest >> 8));
    further.push_back(static_cast<char>(rest));
  } else {
    RaiseError("A value is too large for a MaxMind DB file");
  }
  bytes_.push_back(static_cast<char>(type_bits << 5 | size_bits));
  if (type > 7) bytes_.push_back(static_cast<char>(type - 7));
  bytes_ += further;
}

void DataEncoder::RaiseTooLarge() {
  RaiseError("The places' data is too large for a MaxMind DB file");
}

void DataEncoder::Unsigned(Type type, std::uint64_t value) {
  const int length = static_cast<int>(std::bit_width(value) + 7) / 8;
  Control(type, static_cast<std::uint32_t>(length));
  for (int i = length - 1; i >= 0; --i) {
    bytes_.push_back(static_cast<char>(value >> (8 * i)));
  }
}

void DataEncoder::Double(double value) {
  Control(kDouble, 8);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 7; i >= 0; --i) {
    bytes_.push_back(static_cast<char>(bits >> (8 * i)));
  }
}

void DataEncoder::String(std::string_view text) {
  if (share_strings_) {
    SharedString(text);
  } else {
    StringItself(text);
  }
}

std::uint32_t DataEncoder::SharedString(std::string_view text) {
  const std::uint32_t offset = size();
  // Looked up before a string is made of it: most strings repeat.
  const auto [number,
              added] = strings_.Intern(text, [this](std::uint32_t number) {
    const SharedCopy& copy = shared_copies_[number];
    return std::string_view(bytes_).substr(copy.text_offset, copy.text_size);
  });
  if (!added) {
    const std::uint32_t first = shared_copies_[number].offset;
    StringAgain(text, first);
    return first;
  }
  StringItself(text);
  // The text's end is checked when the next offset is taken.
  shared_copies_.push_back(
      {offset, static_cast<std::uint32_t>(bytes_.size() - text.size()),
       static_cast<std::uint32_t>(text.size())});
  return offset;
}

void DataEncoder::StringAgain(std::string_view text, std::uint32_t first) {
  // A pointer takes two to five bytes; a short string is no longer.
  if (text.size() > 2) {
    Pointer(first);
  } else {
    StringItself(text);
  }
}

void DataEncoder::StringItself(std::string_view text) {
  if (text.size() > UINT32_MAX) {
    RaiseError("A text is too long for a MaxMind DB file");
  }
  Control(kString, static_cast<std::uint32_t>(text.size()));
  bytes_.append(text);
}

void DataEncoder::Pointer(std::uint32_t offset) {
  // Four sizes, each covering the offsets after the one before.
  constexpr std::uint32_t kAfterTwo = 2048;
  constexpr std::uint32_t kAfterThree = kAfterTwo + (1u << 19);
  constexpr std::uint32_t kAfterFour = kAfterThree + (1u << 27);
  const auto put = [this](std::uint8_t size, std::uint32_t value, int bytes) {
    // The top three bits of the value sit in the control byte, except for
    // the four-byte size, which has all 32 bits after it.
    const std::uint8_t high =
        size == 3 ? 0 : static_cast<std::uint8_t>(value >> (8 * bytes) & 7);
    bytes_.push_back(static_cast<char>(kPointer << 5 | size << 3 | high));
    for (int i = bytes - 1; i >= 0; --i) {
      bytes_.push_back(static_cast<char>(value >> (8 * i)));
    }
  };
  if (offset < kAfterTwo) {
    put(0, offset, 1);
  } else if (offset < kAfterThree) {
    put(1, offset - kAfterTwo, 2);
  } else if (offset < kAfterFour) {
    put(2, offset - kAfterThree, 3);
  } else {
    put(3, offset, 4);
  }
}

}  // namespace kavrel::mmdb

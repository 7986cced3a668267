// Text output of the writers: text collected and handed to a stream in
// large pieces, and the lines of a union's ranges and CIDR blocks written
// into it fast.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "range_index/addresses/address_range.h"
#include "range_index/addresses/ipv6_address.h"

namespace kavrel {

// Collects text and hands it to a stream in large pieces.
class Output {
 public:
  // Text still kept when the output ends is dropped: call Flush() at the
  // end. (A stream that throws on failure must not throw from here.)
  explicit Output(std::ostream& out) : out_(out) {}

  // The room for text after what is kept: `size` characters at least, or
  // more. Write there, then pass the end of what was written to Commit
  // before asking again.
  std::span<char> Room(std::size_t size) {
    if (static_cast<std::size_t>(buffer_.data() + buffer_.size() - end_) <
        size) {
      MakeRoom(size);
    }
    return {end_, buffer_.data() + buffer_.size()};
  }
  // Keeps what was written from Room up to `end`.
  void Commit(char* end) { end_ = end; }

  // Appends `text` and a line end.
  void Line(std::string_view text) {
    char* end =
        std::copy(text.begin(), text.end(), Room(text.size() + 1).data());
    *end++ = '\n';
    Commit(end);
  }

  void Flush() {
    if (end_ != buffer_.data()) {
      out_.write(buffer_.data(), end_ - buffer_.data());
    }
    end_ = buffer_.data();
  }
  // Hands on what is kept, then `text`.
  void WriteNow(std::string_view text) {
    Flush();
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

 private:
  // The buffer is made when text first comes: the CIDR lines of a large
  // union bypass it.
  void MakeRoom(std::size_t size);

  std::ostream& out_;
  std::vector<char> buffer_;
  char* end_ = nullptr;
};

// Writes a line for each CIDR block of `merged`: `before`, "a.b.c.d/n",
// `after`. The lines of a large union are made in pieces of a few thousand
// ranges, on two threads at once.
void WriteBlockLines(std::span<const AddressRange> merged,
                     std::string_view before, std::string_view after,
                     Output& output);

// Whether a range of one address is written "a.b.c.d-a.b.c.d" or alone.
enum class RangeEnds { kAlways, kUnlessSingle };

// Writes a line for each range of `merged`: `before`, "a.b.c.d-e.f.g.h",
// `after`.
void WriteMergedLines(std::span<const AddressRange> merged,
                      std::string_view before, std::string_view after,
                      RangeEnds ends, Output& output);

// The same of IPv6 ranges, in RFC 5952's form: a line for each CIDR block
// ("2001:db8::/32"), and for each range ("2001:db8::-2001:db8::ff").
void WriteIpv6BlockLines(std::span<const Ipv6Range> merged,
                         std::string_view before, std::string_view after,
                         Output& output);
void WriteIpv6MergedLines(std::span<const Ipv6Range> merged,
                          std::string_view before, std::string_view after,
                          RangeEnds ends, Output& output);

}  // namespace kavrel

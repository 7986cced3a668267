// AddressCount: an exact number of addresses of either family. A union of
// IPv6 ranges holds up to 2^128 addresses, one more than 128 bits hold, and
// a sum of records' sizes more still.
#pragma once

#include <cstdint>
#include <string>

#include "range_index/addresses/ipv6_address.h"

namespace kavrel {

class AddressCount {
 public:
  AddressCount() = default;
  explicit AddressCount(Uint128 count) : low_(count) {}

  // Adds the size of the range [first, last], first <= last.
  void AddRange(Uint128 first, Uint128 last) {
    Add(last - first);
    Add(1);
  }
  void Add(Uint128 count) {
    low_ += count;
    if (low_ < count) ++high_;
  }
  void Add(const AddressCount& other) {
    Add(other.low_);
    high_ += other.high_;
  }

  // The count in decimal digits, "0" for none.
  std::string ToDecimal() const;

  friend bool operator==(const AddressCount&, const AddressCount&) = default;

 private:
  Uint128 low_ = 0;         // the count modulo 2^128
  std::uint64_t high_ = 0;  // the count divided by 2^128
};

}  // namespace kavrel

// KeyedHash: SipHash-1-3, a keyed hash of texts for hash tables that hold
// what a file names. With a key drawn anew by each process, nobody who
// writes the file can choose texts whose hashes collide, so a crafted file
// cannot turn a table's lookups into long probe runs (hash flooding). It is
// the hash that Python and Rust give their dictionaries for the same reason.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kavrel {

struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// A key drawn from the system's random source once per process, the same
// for every call after.
const HashKey& ProcessHashKey();

// The SipHash-c-d of `text` under `key` (Aumasson and Bernstein, 2012), for
// `CompressionRounds` c and `FinalRounds` d: SipHash-2-4 as in the paper,
// SipHash-1-3 for tables.
template <int CompressionRounds, int FinalRounds>
std::uint64_t SipHash(std::string_view text, const HashKey& key);

// The hash that tables use: SipHash-1-3 under the process's key.
inline std::uint64_t KeyedHash(std::string_view text) {
  return SipHash<1, 3>(text, ProcessHashKey());
}

// The hasher of standard unordered containers keyed by text that a file
// or a user gave: KeyedHash, for std::string and std::string_view keys
// alike (with std::equal_to<> as the key equality, a table of strings is
// searched with a string_view).
struct KeyedTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return static_cast<std::size_t>(KeyedHash(text));
  }
};

namespace sip_hash_internal {

inline std::uint64_t RotateLeft(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

struct State {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = RotateLeft(v1, 13);
    v1 ^= v0;
    v0 = RotateLeft(v0, 32);
    v2 += v3;
    v3 = RotateLeft(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = RotateLeft(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = RotateLeft(v1, 17);
    v1 ^= v2;
    v2 = RotateLeft(v2, 32);
  }
};

// The 8 bytes at `p` as a little-endian number.
inline std::uint64_t LoadLittleEndian(const char* p) {
  std::uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, sizeof value);
  } else {
    for (int i = 7; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(p[i]);
    }
  }
  return value;
}

}  // namespace sip_hash_internal

template <int CompressionRounds, int FinalRounds>
std::uint64_t SipHash(std::string_view text, const HashKey& key) {
  using sip_hash_internal::LoadLittleEndian;
  sip_hash_internal::State s{
      key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
      key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const auto compress = [&s](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < CompressionRounds; ++i) s.Round();
    s.v0 ^= m;
  };
  const std::size_t whole = text.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    compress(LoadLittleEndian(text.data() + i));
  }
  // The last block: the bytes left, and the length's low byte on top.
  std::uint64_t last = static_cast<std::uint64_t>(text.size()) << 56;
  for (std::size_t i = whole; i < text.size(); ++i) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]))
            << (8 * (i - whole));
  }
  compress(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < FinalRounds; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace kavrel

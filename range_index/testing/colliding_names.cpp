#include "range_index/testing/colliding_names.h"

#include <functional>
#include <random>
#include <stdexcept>
#include <string_view>

namespace kavrel::testing {
namespace {

// GCC's _Hash_bytes for 64-bit words, and its inverse word by word.
constexpr std::uint64_t kMul = 0xC6A4A7935BD1E995ULL;
constexpr std::uint64_t kSeed = 0xC70F6907ULL;

constexpr std::uint64_t Inverse(std::uint64_t odd) {
  std::uint64_t inverse = odd;  // Newton's iteration, 6 bits more each step
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}
constexpr std::uint64_t kMulInverse = Inverse(kMul);
static_assert(kMul * kMulInverse == 1);

// x ^ (x >> 47) is its own inverse: the top 17 bits stay as they are.
constexpr std::uint64_t ShiftMix(std::uint64_t x) { return x ^ (x >> 47); }
constexpr std::uint64_t BlockOf(std::uint64_t word) {
  return ShiftMix(word * kMul) * kMul;
}
constexpr std::uint64_t WordOfBlock(std::uint64_t block) {
  return ShiftMix(block * kMulInverse) * kMulInverse;
}

// Whether each byte of `word` is printable ASCII but a colon.
bool IsNameWord(std::uint64_t word) {
  for (int i = 0; i < 8; ++i) {
    const auto byte = static_cast<unsigned char>(word >> (8 * i));
    if (byte <= ' ' || byte >= 0x7F || byte == ':') return false;
  }
  return true;
}

std::uint64_t Load(const char* bytes) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) {
    word = word << 8 | static_cast<unsigned char>(bytes[i]);
  }
  return word;
}

}  // namespace

std::vector<std::string> NamesOfOneStandardHash(std::size_t count,
                                                std::uint64_t seed) {
  static_assert(sizeof(std::size_t) == 8);
  constexpr std::uint64_t kWanted = 0x5EED5EED5EED5EEDULL;  // any value
  // The state before the last word that makes the hash kWanted.
  const std::uint64_t before_last =
      ShiftMix(ShiftMix(kWanted) * kMulInverse) * kMulInverse;
  std::vector<std::string> names;
  std::string name(16, ' ');
  // The first word counts on in capital letters from a point that `seed`
  // draws, so that no two names are alike; about one in 3,000 gives a last
  // word of printable bytes.
  std::uint64_t start = std::mt19937_64(seed)();
  for (int i = 0; i < 8; ++i, start /= 26) {
    name[i] = static_cast<char>('A' + start % 26);
  }
  while (names.size() < count) {
    // The next first word, as an odometer counts.
    for (int i = 0; i < 8 && ++name[i] > 'Z'; ++i) name[i] = 'A';
    const std::uint64_t state =
        ((kSeed ^ (16 * kMul)) ^ BlockOf(Load(&name[0]))) * kMul;
    const std::uint64_t last = WordOfBlock(before_last ^ state);
    if (!IsNameWord(last)) continue;
    for (int i = 0; i < 8; ++i) {
      name[8 + i] = static_cast<char>(last >> (8 * i));
    }
    if (std::hash<std::string_view>{}(name) != kWanted) {
      throw std::logic_error("the standard hash is not GCC's");
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace kavrel::testing

// How a fuzz target shows that its seeds reach the code it fuzzes: each
// target calls Reached once an input has got past the checks at the door
// (the format's own, an empty input's) into that code. A fuzz target whose
// inputs all stop at the door runs for hours and tests nothing; the seed
// check (seed_check_main.cpp) runs each target's seeds named reaches-* and
// fails for one that does not reach.
#pragma once

#include <cstdint>

namespace kavrel::fuzzing {

// How many times inputs have reached the code fuzzed.
inline std::uint64_t& ReachCount() {
  static std::uint64_t count = 0;
  return count;
}

// Says that the input being run reached the code fuzzed.
inline void Reached() { ++ReachCount(); }

}  // namespace kavrel::fuzzing

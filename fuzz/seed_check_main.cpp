// Runs a fuzz target on the seeds given and fails, naming it, for each seed
// that does not reach the code the target fuzzes (see fuzz_reach.h). Built
// with the target's source into a program of its own, without libFuzzer.
//
//   TARGET_seed_check SEED...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_reach.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEED...\n", argv[0]);
    return 2;
  }
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "cannot read the seed %s\n", argv[i]);
      ++failures;
      continue;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const std::uint64_t before = kavrel::fuzzing::ReachCount();
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           bytes.size());
    if (kavrel::fuzzing::ReachCount() == before) {
      std::fprintf(stderr, "the seed %s does not reach the code fuzzed\n",
                   argv[i]);
      ++failures;
    } else {
      std::printf("the seed %s reaches the code fuzzed\n", argv[i]);
    }
  }
  return failures == 0 ? 0 : 1;
}

// What the fuzz targets that read files share: their invariant check, and
// a file in memory that holds each input's bytes (libmaxminddb reads only
// files, by their path).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kavrel::fuzzing {

// Aborts, saying `what`, unless `condition` holds.
inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// Writes `bytes` to the file in memory, anew; returns its path.
inline std::string WriteScratchFile(const std::string& bytes) {
  static const int file = ::memfd_create("kavrel-fuzz", 0);
  Require(file >= 0, "a file in memory");
  Require(::ftruncate(file, 0) == 0 &&
              ::pwrite(file, bytes.data(), bytes.size(), 0) ==
                  static_cast<ssize_t>(bytes.size()),
          "the file in memory is written");
  return "/proc/self/fd/" + std::to_string(file);
}

}  // namespace kavrel::fuzzing

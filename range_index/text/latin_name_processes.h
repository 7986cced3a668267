// LatinName (ascii_name.h) of many names at once, in helper processes.
//
// ICU's rule-based transliterators share one lock in a process: its threads
// transliterate one at a time. Some scripts take long: Han-Latin, the
// readings of Chinese characters, has so many rules that it takes some
// 70 ms to build and about 20 µs a name, and the names of a database of the
// whole world take a few hundred milliseconds on one processor. So a helper
// process, forked at the start while the caller has no other thread, builds
// the transliterators while the caller goes on (loading its database).
// Given names, it forks workers, which find the transliterators built (a
// fork copies pages only where they are written), each of which
// transliterates a share of the names, and it sends back what they made.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

namespace kavrel {

class LatinNameProcesses {
 public:
  // Forks the helper. None is started when this process has another thread
  // already (a fork copies the locks that other threads may hold, and no
  // thread to release them) or when the fork fails; LatinNames then makes
  // the names in this process.
  LatinNameProcesses();
  // Ends the helper, and with it any workers, at once.
  ~LatinNameProcesses();
  LatinNameProcesses(const LatinNameProcesses&) = delete;
  LatinNameProcesses& operator=(const LatinNameProcesses&) = delete;

  // LatinName of each of `utf8`, in order. Made by `workers` workers of the
  // helper where there are names enough to pay for them, else (and when the
  // helper has failed) in this process. May be called from any one thread.
  std::vector<std::string> LatinNames(std::span<const std::string> utf8,
                                      unsigned workers);

  // Whether the helper was started, and has not failed.
  bool running() const { return helper_ > 0; }
  // The helper's process, or -1.
  pid_t helper() const { return helper_; }

  // LatinName of each of `utf8`, in order, in this process.
  static std::vector<std::string> LatinNamesHere(
      std::span<const std::string> utf8);

 private:
  // Ends the helper, which then makes no more names.
  void Stop();

  pid_t helper_ = -1;
  int socket_ = -1;  // to the helper
};

}  // namespace kavrel

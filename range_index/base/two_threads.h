// Running one piece of work in two halves at once, one on a second thread.
#pragma once

#include <exception>
#include <thread>

namespace kavrel {

// Runs work(0) on a second thread and work(1) on this one, and returns when
// both have returned; or, when `two_threads` is false, both on this one.
// An exception from either is thrown here, the second thread's first.
template <typename Work>
void InTwoThreads(const Work& work, bool two_threads = true) {
  if (!two_threads) {
    work(0);
    work(1);
    return;
  }
  std::exception_ptr helper_error;
  {
    std::jthread helper([&work, &helper_error] {
      try {
        work(0);
      } catch (...) {
        helper_error = std::current_exception();
      }
    });
    work(1);
  }
  if (helper_error) std::rethrow_exception(helper_error);
}

}  // namespace kavrel

// A second thread kept for many pieces of work done in two halves, so that
// each piece costs no thread's start (about 80 µs on small virtual
// machines, more than a piece of a few megabytes takes to share out).
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace kavrel {

class HelperThread {
 public:
  // Starts the thread, which waits for work.
  HelperThread();
  // Stops the thread once it has finished any work it has.
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Runs work(0) on the helper thread and work(1) on this one, and returns
  // when both have returned, as InTwoThreads does. An exception from either
  // is thrown here, the helper's first; the helper stays ready for more.
  // Not to be called from two threads at once.
  void InTwoThreads(const std::function<void(int)>& work);

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  // The work handed over and not yet done, and whether the thread is to
  // stop; both under mutex_.
  const std::function<void(int)>* work_ = nullptr;
  bool stopping_ = false;
  std::exception_ptr helper_error_;
  std::thread thread_;
};

}  // namespace kavrel

/*
 * Passes one piece of work at a time to a waiting thread through work_, under mutex_: setting it
 * starts the helper, and the helper clears it when done. Both signals share changed_, so each side
 * rechecks its own condition.
 */
#include "range_index/base/helper_thread.h"

namespace kavrel {

HelperThread::HelperThread() : thread_([this] { Serve(); }) {}

HelperThread::~HelperThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HelperThread::InTwoThreads(const std::function<void(int)>& work) {
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    helper_error_ = nullptr;
  }
  changed_.notify_all();
  std::exception_ptr own_error;
  try {
    work(1);
  } catch (...) {
    own_error = std::current_exception();
  }
  std::exception_ptr helper_error;
  {
    std::unique_lock lock(mutex_);
    // Waits even if work(1) threw, because the helper may still be using the caller's function.
    changed_.wait(lock, [this] { return work_ == nullptr; });
    helper_error = helper_error_;
  }
  if (helper_error) std::rethrow_exception(helper_error);
  if (own_error) std::rethrow_exception(own_error);
}

void HelperThread::Serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return work_ != nullptr || stopping_; });
    // Tests work_ rather than stopping_, so work already handed over runs before the thread ends.
    if (work_ == nullptr) return;
    const std::function<void(int)>& work = *work_;
    lock.unlock();
    std::exception_ptr error;
    try {
      work(0);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    helper_error_ = error;
    work_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace kavrel

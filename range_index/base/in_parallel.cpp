#include "range_index/base/in_parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace kavrel {
namespace {

unsigned ReadParallelWidth() {
  unsigned width = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    width = static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  }
  width = std::min(width, kMaxParallelWidth);
  if (const char* asked = std::getenv("KAVREL_THREADS")) {
    const std::string_view text(asked);
    unsigned asked_width = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), asked_width);
    if (error == std::errc() && end == text.data() + text.size() &&
        asked_width >= 1) {
      width = std::min(width, asked_width);
    }
  }
  return width;
}

// Threads that wait for the parts of one piece of work at a time.
class Workers {
 public:
  // Starts `count` workers, or as many as the system allows.
  explicit Workers(unsigned count) {
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this, i] { Serve(i + 1); });
      } catch (const std::system_error&) {
        break;  // work that needs more takes threads of its own
      }
    }
  }

  // Runs `run` in `parts` parts, as RunInParts does, when the workers are
  // free and enough; returns false, having run nothing, when they are not.
  bool TryRun(unsigned parts, const std::function<void(unsigned)>& run) {
    if (parts - 1 > threads_.size() || busy_.exchange(true)) return false;
    {
      const std::lock_guard lock(mutex_);
      run_ = &run;
      parts_ = parts;
      unfinished_ = parts - 1;
      ++round_;
    }
    changed_.notify_all();
    run(0);
    {
      std::unique_lock lock(mutex_);
      finished_.wait(lock, [this] { return unfinished_ == 0; });
      run_ = nullptr;
    }
    busy_ = false;
    return true;
  }

 private:
  // The loop of the worker that runs part `part` of each piece of work
  // that has that many parts. The workers live as long as the process.
  [[noreturn]] void Serve(unsigned part) {
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void(unsigned)>* run = nullptr;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return round_ != seen; });
        seen = round_;
        if (part >= parts_) continue;
        run = run_;
      }
      (*run)(part);
      const std::lock_guard lock(mutex_);
      if (--unfinished_ == 0) finished_.notify_one();
    }
  }

  std::atomic<bool> busy_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable finished_;
  // The work of the current round and its number of parts, and the parts
  // not yet finished; under mutex_.
  const std::function<void(unsigned)>* run_ = nullptr;
  unsigned parts_ = 0;
  unsigned unfinished_ = 0;
  std::uint64_t round_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace

unsigned ParallelWidth() {
  static const unsigned width = ReadParallelWidth();
  return width;
}

namespace in_parallel_internal {

void RunInParts(unsigned parts, const std::function<void(unsigned)>& run) {
  // Made at the first use and never destroyed: the workers wait until the
  // process ends.
  static Workers* const workers = new Workers(ParallelWidth() - 1);
  if (workers->TryRun(parts, run)) return;
  std::vector<std::jthread> helpers;
  helpers.reserve(parts - 1);
  for (unsigned part = 1; part < parts; ++part) {
    helpers.emplace_back([&run, part] { run(part); });
  }
  run(0);
}

}  // namespace in_parallel_internal
}  // namespace kavrel

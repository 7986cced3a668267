#include "range_index/text/latin_name_processes.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "range_index/text/ascii_name.h"

namespace kavrel {
namespace {

// Names enough for the helper to take them: places in several scripts,
// numbered, among names in ASCII and in Latin letters with diacritics.
std::vector<std::string> ManyNames() {
  const char* const kNames[] = {"Москва",  "Αθήνα", "北京",           "תל אביב",
                                "القاهرة", "मुंबई",   "กรุงเทพ",         "東京",
                                "Köln",    "Paris", "Санкт-Петербург"};
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    for (const char* name : kNames) {
      names.push_back(std::string(name) + " " + std::to_string(i));
    }
  }
  names.push_back("");
  return names;
}

// What differs between `made` and the names this process makes, as a
// message; empty when nothing does.
std::string Differences(const std::vector<std::string>& names,
                        const std::vector<std::string>& made) {
  if (made.size() != names.size()) {
    return std::to_string(made.size()) + " names for " +
           std::to_string(names.size());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (made[i] != LatinName(names[i])) {
      return names[i] + " made " + made[i] + ", not " + LatinName(names[i]);
    }
  }
  return "";
}

// Runs `check`, which returns what went wrong, in a process of its own
// that starts with one thread (a death test run anew), as the helper
// needs.
template <typename Check>
void InProcessOfItsOwn(const Check& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string wrong = check();
        std::fputs(wrong.c_str(), stderr);
        std::exit(wrong.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// The helper's workers make the names that this process makes, in order,
// for any number of workers, and again for a second request.
TEST(LatinNameProcessesTest, HelpersMakeTheNamesOfThisProcess) {
  InProcessOfItsOwn([]() -> std::string {
    LatinNameProcesses helpers;
    if (!helpers.running()) return "no helper started";
    const std::vector<std::string> names = ManyNames();
    for (const unsigned workers : {1u, 3u, 8u}) {
      const std::string wrong =
          Differences(names, helpers.LatinNames(names, workers));
      if (!wrong.empty()) return wrong;
    }
    if (!helpers.running()) return "the helper failed";
    return "";
  });
}

// A helper that is gone leaves the names to this process: the same names.
TEST(LatinNameProcessesTest, NamesOfAHelperGoneAreMadeHere) {
  InProcessOfItsOwn([]() -> std::string {
    LatinNameProcesses helpers;
    if (!helpers.running()) return "no helper started";
    kill(helpers.helper(), SIGKILL);
    const std::vector<std::string> names = ManyNames();
    const std::string wrong = Differences(names, helpers.LatinNames(names, 4));
    if (!wrong.empty()) return wrong;
    if (helpers.running()) return "a helper gone is still taken as running";
    return "";
  });
}

// A process that has another thread forks no helper, and makes the names
// itself.
TEST(LatinNameProcessesTest, AProcessOfThreadsMakesTheNamesItself) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread other([&] {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
  });
  {
    LatinNameProcesses helpers;
    EXPECT_FALSE(helpers.running());
    const std::vector<std::string> names = ManyNames();
    EXPECT_EQ(Differences(names, helpers.LatinNames(names, 4)), "");
  }
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  done.notify_one();
  other.join();
}

}  // namespace
}  // namespace kavrel

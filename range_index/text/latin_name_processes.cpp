#include "range_index/text/latin_name_processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "range_index/text/ascii_name.h"

namespace kavrel {
namespace {

// Fewer names than this to transliterate are made here: a worker's fork
// costs about what a few hundred names do.
constexpr std::size_t kHelpedFrom = 1024;
// And each worker takes at least this many.
constexpr std::size_t kLeastShare = 256;
// A text longer than this in a message is no text of ours.
constexpr std::uint32_t kLongestText = std::uint32_t{1} << 28;
// How long the caller waits for the helper's next bytes before it makes
// the names itself.
constexpr int kPatienceMs = 30'000;

// Messages: a request is the number of workers, the number of names and
// the names; the answer is the Latin names, in order. Numbers are 32 bits,
// little-endian; a text is its size and its bytes.
void AppendNumber(std::string& message, std::uint32_t number) {
  for (int i = 0; i < 4; ++i) {
    message.push_back(static_cast<char>(number >> (8 * i)));
  }
}

void AppendText(std::string& message, std::string_view text) {
  AppendNumber(message, static_cast<std::uint32_t>(text.size()));
  message.append(text);
}

// The number of a message at `at`.
std::uint32_t NumberAt(const char* at) {
  std::uint32_t number = 0;
  for (int i = 3; i >= 0; --i) {
    number = number << 8 | static_cast<unsigned char>(at[i]);
  }
  return number;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
}

// The threads of this process, or 0 when they cannot be counted.
std::size_t ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// Writes all of `bytes` to `fd`; false when it cannot. Never raises
// SIGPIPE.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Reads the messages of one descriptor, a buffer at a time.
class MessageReader {
 public:
  // Reads from `fd`, waiting at most `patience_ms` for each read (or for
  // ever, when negative).
  MessageReader(int fd, int patience_ms) : fd_(fd), patience_ms_(patience_ms) {}

  // The next `size` bytes, or false when the descriptor ends, fails or
  // keeps them too long.
  bool Read(std::size_t size, std::string& bytes) {
    while (buffer_.size() - at_ < size) {
      if (!Fill()) return false;
    }
    bytes.assign(buffer_, at_, size);
    at_ += size;
    return true;
  }

  bool ReadNumber(std::uint32_t& number) {
    std::string bytes;
    if (!Read(4, bytes)) return false;
    number = NumberAt(bytes.data());
    return true;
  }

  bool ReadText(std::string& text) {
    std::uint32_t size;
    return ReadNumber(size) && size <= kLongestText && Read(size, text);
  }

 private:
  bool Fill() {
    buffer_.erase(0, at_);
    at_ = 0;
    pollfd wanted{fd_, POLLIN, 0};
    int ready;
    do {
      ready = poll(&wanted, 1, patience_ms_);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    char chunk[1 << 16];
    ssize_t got;
    do {
      got = read(fd_, chunk, sizeof chunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int fd_;
  int patience_ms_;
  std::string buffer_;
  std::size_t at_ = 0;
};

// A worker: writes to `fd` the Latin names of the share of `names` whose
// index leaves `share` over when divided by `shares`, in order.
[[noreturn]] void RunWorker(const std::vector<std::string>& names,
                            std::size_t share, std::size_t shares, int fd) {
  std::string answer;
  for (std::size_t i = share; i < names.size(); i += shares) {
    AppendText(answer, LatinName(names[i]));
  }
  _exit(WriteAll(fd, answer) ? 0 : 1);
}

// A worker as the helper sees it: its process, the socket it writes to and
// what it wrote.
struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::string answer;
};

// Starts a worker for each of `shares` shares of `names` (see RunWorker);
// a worker that cannot be started keeps pid -1.
std::vector<Worker> StartWorkers(const std::vector<std::string>& names,
                                 std::size_t shares) {
  std::vector<Worker> workers(shares);
  for (std::size_t share = 0; share < shares; ++share) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) break;
    const pid_t pid = fork();
    if (pid == 0) {
      close(ends[0]);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      RunWorker(names, share, shares, ends[1]);
    }
    close(ends[1]);
    if (pid < 0) {
      close(ends[0]);
      break;
    }
    workers[share].pid = pid;
    workers[share].fd = ends[0];
  }
  return workers;
}

// Reads what the workers write, as it comes, until each has closed its
// socket; then waits for them. A worker that failed keeps no answer.
void CollectAnswers(std::vector<Worker>& workers) {
  std::vector<pollfd> open;
  std::vector<Worker*> writing;
  for (Worker& worker : workers) {
    if (worker.pid > 0) {
      open.push_back({worker.fd, POLLIN, 0});
      writing.push_back(&worker);
    }
  }
  while (!open.empty()) {
    if (poll(open.data(), open.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = open.size(); i-- > 0;) {
      if (open[i].revents == 0) continue;
      char chunk[1 << 16];
      const ssize_t got = read(open[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        writing[i]->answer.append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        writing.erase(writing.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (Worker& worker : workers) {
    if (worker.pid <= 0) continue;
    close(worker.fd);
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) worker.answer.clear();
  }
}

// The Latin names of share `share` of `shares` of `names`, as `worker`
// wrote them, or made here where it did not write them all.
std::vector<std::string> ShareOf(const Worker& worker,
                                 const std::vector<std::string>& names,
                                 std::size_t share, std::size_t shares) {
  std::vector<std::string> latin;
  std::string_view rest = worker.answer;
  for (std::size_t i = share; i < names.size(); i += shares) {
    if (rest.size() < 4 || rest.size() - 4 < NumberAt(rest.data())) {
      latin.clear();
      for (std::size_t j = share; j < names.size(); j += shares) {
        latin.push_back(LatinName(names[j]));
      }
      return latin;
    }
    const std::uint32_t size = NumberAt(rest.data());
    latin.emplace_back(rest.substr(4, size));
    rest.remove_prefix(4 + size);
  }
  return latin;
}

// The helper: builds the transliterators, then answers requests from
// `socket` until it closes.
[[noreturn]] void RunHelper(int socket) {
  // The scripts of the world's place names, each of whose transliterators
  // is built at its first name.
  LatinName(
      "中文 Ελλάδα עברית عربي हिन्दी ไทย ひらがな カタカナ 한국 ქართული "
      "Հայերեն");
  MessageReader reader(socket, -1);
  for (;;) {
    std::uint32_t workers;
    std::uint32_t count;
    if (!reader.ReadNumber(workers) || !reader.ReadNumber(count)) _exit(0);
    std::vector<std::string> names(count);
    for (std::string& name : names) {
      if (!reader.ReadText(name)) _exit(1);
    }
    const std::size_t shares = std::clamp<std::size_t>(workers, 1, 64);
    std::vector<Worker> started = StartWorkers(names, shares);
    CollectAnswers(started);
    std::vector<std::vector<std::string>> latin(shares);
    for (std::size_t share = 0; share < shares; ++share) {
      latin[share] = ShareOf(started[share], names, share, shares);
    }
    std::string answer;
    for (std::size_t i = 0; i < names.size(); ++i) {
      AppendText(answer, latin[i % shares][i / shares]);
    }
    if (!WriteAll(socket, answer)) _exit(1);
  }
}

}  // namespace

LatinNameProcesses::LatinNameProcesses() {
  if (ThreadCount() != 1) return;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    // Gone with this process, even when it is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    RunHelper(ends[1]);
  }
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return;
  }
  helper_ = pid;
  socket_ = ends[0];
}

LatinNameProcesses::~LatinNameProcesses() { Stop(); }

void LatinNameProcesses::Stop() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  if (helper_ > 0) {
    kill(helper_, SIGKILL);
    while (waitpid(helper_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  helper_ = -1;
}

std::vector<std::string> LatinNameProcesses::LatinNamesHere(
    std::span<const std::string> utf8) {
  std::vector<std::string> latin;
  latin.reserve(utf8.size());
  for (const std::string& name : utf8) latin.push_back(LatinName(name));
  return latin;
}

std::vector<std::string> LatinNameProcesses::LatinNames(
    std::span<const std::string> utf8, unsigned workers) {
  // Names in ASCII are their own; the others go to the helper.
  std::vector<std::size_t> sent;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (!IsAscii(utf8[i])) sent.push_back(i);
  }
  if (!running() || sent.size() < kHelpedFrom) return LatinNamesHere(utf8);
  std::string request;
  AppendNumber(
      request,
      static_cast<std::uint32_t>(std::clamp<std::size_t>(
          std::min<std::size_t>(workers, sent.size() / kLeastShare), 1, 64)));
  AppendNumber(request, static_cast<std::uint32_t>(sent.size()));
  for (const std::size_t i : sent) AppendText(request, utf8[i]);
  std::vector<std::string> latin(utf8.begin(), utf8.end());
  MessageReader reader(socket_, kPatienceMs);
  bool answered = WriteAll(socket_, request);
  for (std::size_t k = 0; answered && k < sent.size(); ++k) {
    answered = reader.ReadText(latin[sent[k]]);
  }
  if (answered) return latin;
  // The helper is gone, or broken: the names are made here.
  Stop();
  return LatinNamesHere(utf8);
}

}  // namespace kavrel

#include "query/input_lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace kavrel::query {
namespace {

// The lines of `text`, each with its line end, as LineEndAfter cuts them.
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = LineEndAfter(text, begin);
    lines.emplace_back(text.substr(begin, end - begin));
    begin = end;
  }
  return lines;
}

// The lines that InputLines hands on from `descriptor`, and its rest.
std::vector<std::string> ReadLines(int descriptor) {
  InputLines input(descriptor);
  std::vector<std::string> lines;
  for (std::string_view block; !(block = input.NextLines()).empty();) {
    input.ReadAhead();
    for (const std::string& line : LinesOf(block)) lines.push_back(line);
  }
  if (!input.Rest().empty()) lines.emplace_back(input.Rest());
  return lines;
}

std::string Repeated(char c, std::size_t count) {
  return std::string(count, c);
}

// Every text is read whole, cut into the same lines, from a file (read a
// block ahead) and from a pipe (as it comes): a CR LF is never cut in two,
// even across blocks, and a CR alone ends a line.
TEST(InputLinesTest, HandsOnEveryLineWholeWhereverBlocksEnd) {
  constexpr std::size_t kBlock = InputLines::kBlockSize;
  const struct {
    const char* name;
    std::string text;
    std::size_t lines;
  } kCases[] = {
      {"empty", "", 0},
      {"each line end", "a\r\nb\rc\nd", 4},
      {"a CR last", "x\r", 1},
      {"empty lines", "\n\r\r\n\n", 4},
      {"CR LF across blocks", Repeated('a', kBlock - 1) + "\r\nb\n", 2},
      {"a CR alone across blocks", Repeated('a', kBlock - 1) + "\rb\n", 2},
      {"a line of three blocks", Repeated('a', 3 * kBlock) + "\rb", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> expected = LinesOf(c.text);
    ASSERT_EQ(expected.size(), c.lines);

    char path[] = "/tmp/kavrel-input-lines-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, c.text.data(), c.text.size()),
              static_cast<ssize_t>(c.text.size()));
    ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
    EXPECT_TRUE(InputLines(file).reads_ahead());
    EXPECT_EQ(ReadLines(file), expected);
    ::close(file);
    ::unlink(path);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
      // Up to the first CR, which a read then ends with, a pause, and the
      // rest in pieces of odd sizes, so that reads end anywhere.
      const std::size_t cr = c.text.find('\r');
      std::size_t at = 0;
      if (cr != std::string::npos) {
        at = cr + 1;
        (void)!::write(ends[1], c.text.data(), at);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      for (; at < c.text.size(); at += 65521) {
        const std::size_t size =
            std::min<std::size_t>(65521, c.text.size() - at);
        (void)!::write(ends[1], c.text.data() + at, size);
      }
      ::close(ends[1]);
    });
    EXPECT_FALSE(InputLines(ends[0]).reads_ahead());
    EXPECT_EQ(ReadLines(ends[0]), expected);
    writer.join();
    ::close(ends[0]);
  }
}

}  // namespace
}  // namespace kavrel::query

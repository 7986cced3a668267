// TypeAhead: selecting a list entry by typing its first letters.
//
// Each typed character is added to a search prefix, which starts afresh when
// more than 500 ms have passed since the previous key; Backspace removes the
// prefix's last character. After each key the entry to select is the first
// one when the prefix is empty, or else the first entry that begins with the
// prefix, ignoring letter case (Cyrillic too).
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace kavrel {

class TypeAhead {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;
  static constexpr std::chrono::milliseconds kRestartAfter{500};

  // `clock` tells the time; by default a monotonic clock.
  explicit TypeAhead(Clock clock = {});

  // Replaces the clock, for tests.
  void SetClock(Clock clock);

  // Takes a key: Backspace when `backspace`, else the typed `text`. Returns
  // the row to select among `count` entries whose texts `text_at` gives, or
  // nothing when the prefix begins no entry. An empty prefix selects row 0,
  // even when `count` is 0.
  std::optional<int> Key(const QString& text, bool backspace, int count,
                         const std::function<QString(int)>& text_at);

  const QString& prefix() const { return prefix_; }

 private:
  Clock clock_;
  QString prefix_;
  std::optional<std::chrono::milliseconds> last_key_;
};

}  // namespace kavrel

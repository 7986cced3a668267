/*
 * Turns single keys into a row to select; the prefix and the last key's time carry over from call
 * to call.
 */
#include "main_window/type_ahead.h"

namespace kavrel {
namespace {

std::chrono::milliseconds SteadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

TypeAhead::TypeAhead(Clock clock) { SetClock(std::move(clock)); }

void TypeAhead::SetClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock(&SteadyNow);
}

std::optional<int> TypeAhead::Key(const QString& text, bool backspace,
                                  int count,
                                  const std::function<QString(int)>& text_at) {
  const std::chrono::milliseconds now = clock_();
  // Measured from the previous key, not the prefix's first: a gap of exactly 500 ms still
  // continues it.
  if (last_key_ && now - *last_key_ > kRestartAfter) prefix_.clear();
  last_key_ = now;
  if (backspace) {
    prefix_.chop(1);
  } else {
    prefix_ += text;
  }
  if (prefix_.isEmpty()) return 0;
  for (int row = 0; row < count; ++row) {
    if (text_at(row).startsWith(prefix_, Qt::CaseInsensitive)) return row;
  }
  // The unmatched character stays in the prefix until a Backspace or a pause.
  return std::nullopt;
}

}  // namespace kavrel

// Error is the one exception type of the range index. Its what() is the
// exact message that the user sees, in UTF-8. The core raises errors through
// RaiseError and never catches them itself: the caller decides where they are
// shown.
#pragma once

#include <stdexcept>
#include <string>

namespace kavrel {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws Error carrying `message` (UTF-8) as its text.
[[noreturn]] void RaiseError(const std::string& message);

}  // namespace kavrel

// How long the window's tests wait for what happens on other threads or in
// the window system (a count finished, a drawing shown, a window exposed):
// a bound no load reaches, so that a busy machine's slowness is never taken
// for a fault, while a test that passes waits only as long as the work.
#pragma once

namespace kavrel::testing {

inline constexpr int kPatienceMs = 60'000;

}  // namespace kavrel::testing

// Making the pieces of an output on two threads at once and handing them on
// in order, holding one piece a thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "range_index/base/two_threads.h"

namespace kavrel {

// Makes pieces 0 to count - 1 of a text and passes each to hand, in order,
// one at a time. make(piece, text) writes the piece into `text`, a
// std::string that it may grow and that each thread keeps from piece to
// piece, and returns the piece's length (what lies beyond it in `text` is
// not handed on). With `two_threads`, two threads make every other piece
// each, and the one whose piece is next hands it on while the other makes
// its own. An exception from make or hand stops both and is thrown here.
template <typename Make, typename Hand>
void HandPiecesInOrder(std::size_t count, const Make& make, const Hand& hand,
                       bool two_threads) {
  if (!two_threads) {
    std::string text;
    for (std::size_t piece = 0; piece < count; ++piece) {
      const std::size_t length = make(piece, text);
      hand(std::string_view(text.data(), length));
    }
    return;
  }
  constexpr std::size_t kStopped = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> next{0};  // the piece to hand on next
  InTwoThreads([&](int thread) {
    std::string text;
    try {
      for (auto piece = static_cast<std::size_t>(thread); piece < count;
           piece += 2) {
        const std::size_t length = make(piece, text);
        for (std::size_t turn = next.load(); turn != piece;
             turn = next.load()) {
          if (turn == kStopped) return;
          next.wait(turn);
        }
        hand(std::string_view(text.data(), length));
        std::size_t handed = piece;
        if (!next.compare_exchange_strong(handed, piece + 1)) return;
        next.notify_one();
      }
    } catch (...) {
      next.store(kStopped);
      next.notify_one();
      throw;
    }
  });
}

}  // namespace kavrel

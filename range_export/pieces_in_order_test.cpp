#include "range_export/pieces_in_order.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kavrel {
namespace {

// Piece n's text: n copies of its letter, longer pieces past the first
// thousand, so that the threads' texts grow at different times.
std::size_t MakePiece(std::size_t piece, std::string& text) {
  const std::size_t length = piece % 7 + (piece > 1000 ? 5000 : 1);
  if (text.size() < length) text.resize(length);
  std::fill_n(text.begin(), length, static_cast<char>('a' + piece % 26));
  return length;
}

std::string AllPieces(std::size_t count) {
  std::string all;
  std::string text;
  for (std::size_t piece = 0; piece < count; ++piece) {
    all.append(text, 0, MakePiece(piece, text));
  }
  return all;
}

TEST(PiecesInOrderTest, HandsOnEveryPieceInOrder) {
  for (const std::size_t count : {0, 1, 2, 3, 2001}) {
    for (const bool two_threads : {false, true}) {
      std::string handed;
      HandPiecesInOrder(
          count, MakePiece, [&](std::string_view text) { handed += text; },
          two_threads);
      EXPECT_EQ(handed, AllPieces(count))
          << count << " pieces, two threads: " << two_threads;
    }
  }
}

// A failure in either thread, while making or while handing on, stops
// both: nothing from the failed piece on is handed on, and nothing waits
// for the piece that never comes.
TEST(PiecesInOrderTest, AFailureStopsBothThreads) {
  for (const std::size_t failing : {0, 1, 6, 7}) {
    for (const bool in_make : {false, true}) {
      std::string handed;
      const auto make = [&](std::size_t piece, std::string& text) {
        if (in_make && piece == failing) throw std::runtime_error("make");
        return MakePiece(piece, text);
      };
      const auto hand = [&](std::string_view text) {
        if (!in_make && handed.size() == AllPieces(failing).size()) {
          throw std::runtime_error("hand");
        }
        handed += text;
      };
      EXPECT_THROW(HandPiecesInOrder(500, make, hand, true), std::runtime_error)
          << "piece " << failing << (in_make ? " made" : " handed");
      if (in_make) {
        // The other thread may stop before its earlier pieces are handed.
        EXPECT_TRUE(AllPieces(failing).starts_with(handed));
      } else {
        EXPECT_EQ(handed, AllPieces(failing));
      }
    }
  }
}

}  // namespace
}  // namespace kavrel

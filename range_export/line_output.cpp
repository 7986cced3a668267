#include "range_export/line_output.h"

#include <algorithm>
#include <bit>
#include <string>

#include "range_export/block_line_writer.h"
#include "range_export/pieces_in_order.h"
#include "range_index/addresses/address_text.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_union.h"

namespace kavrel {
namespace {

// Output is handed on in pieces of about this size.
constexpr std::size_t kFlushSize = std::size_t{1} << 20;
// The lines of CIDR blocks are made in pieces of at most this size, two at
// a time. A merged range has at most 62 blocks.
constexpr std::size_t kPieceSize = std::size_t{4} << 20;
constexpr std::size_t kMostBlocksOfARange = 62;

}  // namespace

void Output::MakeRoom(std::size_t size) {
  Flush();
  if (buffer_.size() < size) {
    buffer_.resize(std::max(size, kFlushSize));
    end_ = buffer_.data();
  }
}

void WriteBlockLines(std::span<const AddressRange> merged,
                     std::string_view before, std::string_view after,
                     Output& output) {
  const std::size_t line_room = BlockLineWriter(before, after).line_room();
  const std::size_t ranges_a_piece =
      kPieceSize / (kMostBlocksOfARange * line_room);
  if (ranges_a_piece == 0) {
    // Lines so long that a range's lines would not fit in a piece.
    const BlockLineWriter lines(before, after);
    ForEachCidrBlock(merged, [&](const CidrBlock& block) {
      output.Commit(lines.Write(output.Room(line_room).data(), block));
    });
    return;
  }
  const std::size_t pieces =
      (merged.size() + ranges_a_piece - 1) / ranges_a_piece;
  output.Flush();
  HandPiecesInOrder(
      pieces,
      [&](std::size_t piece, std::string& text) {
        const std::span<const AddressRange> ranges = merged.subspan(
            piece * ranges_a_piece,
            std::min(ranges_a_piece, merged.size() - piece * ranges_a_piece));
        // A range of n addresses has at most 2 * bit_width(n) blocks.
        std::size_t most_blocks = 0;
        for (const AddressRange& range : ranges) {
          most_blocks +=
              2 * static_cast<std::size_t>(std::bit_width(range.size()));
        }
        if (text.size() < most_blocks * line_room) {
          text.resize(most_blocks * line_room);
        }
        const BlockLineWriter lines(before, after);
        // Written through a local pointer, which nothing else can alias.
        char* const begin = text.data();
        char* end = begin;
        ForEachCidrBlock(ranges, [&lines, &end](const CidrBlock& block) {
          end = lines.Write(end, block);
        });
        return static_cast<std::size_t>(end - begin);
      },
      [&output](std::string_view text) { output.WriteNow(text); }, pieces > 1);
}

void WriteIpv6BlockLines(std::span<const Ipv6Range> merged,
                         std::string_view before, std::string_view after,
                         Output& output) {
  const std::size_t line_room =
      before.size() + kWriteIpv6AddressRoom + 4 + after.size() + 1;
  ForEachIpv6CidrBlock(merged, [&](const Ipv6CidrBlock& block) {
    char* end = output.Room(line_room).data();
    end = std::copy(before.begin(), before.end(), end);
    end = WriteIpv6Address(end, block.address);
    *end++ = '/';
    const std::string length = std::to_string(block.prefix_length);
    end = std::copy(length.begin(), length.end(), end);
    end = std::copy(after.begin(), after.end(), end);
    *end++ = '\n';
    output.Commit(end);
  });
}

void WriteIpv6MergedLines(std::span<const Ipv6Range> merged,
                          std::string_view before, std::string_view after,
                          RangeEnds ends, Output& output) {
  const std::size_t line_room =
      before.size() + 2 * kWriteIpv6AddressRoom + 1 + after.size() + 1;
  for (const Ipv6Range& range : merged) {
    char* end = output.Room(line_room).data();
    end = std::copy(before.begin(), before.end(), end);
    end = WriteIpv6Address(end, range.first);
    if (ends == RangeEnds::kAlways || range.first != range.last) {
      *end++ = '-';
      end = WriteIpv6Address(end, range.last);
    }
    end = std::copy(after.begin(), after.end(), end);
    *end++ = '\n';
    output.Commit(end);
  }
}

void WriteMergedLines(std::span<const AddressRange> merged,
                      std::string_view before, std::string_view after,
                      RangeEnds ends, Output& output) {
  const std::size_t line_room =
      before.size() + 2 * kWriteAddressRoom + 1 + after.size() + 1;
  for (const AddressRange& range : merged) {
    char* end = output.Room(line_room).data();
    end = std::copy(before.begin(), before.end(), end);
    end = WriteAddress(end, range.first);
    if (ends == RangeEnds::kAlways || range.first != range.last) {
      *end++ = '-';
      end = WriteAddress(end, range.last);
    }
    end = std::copy(after.begin(), after.end(), end);
    *end++ = '\n';
    output.Commit(end);
  }
}

}  // namespace kavrel

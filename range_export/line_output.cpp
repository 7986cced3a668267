#include "range_export/line_output.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <string>

#include "range_export/block_line_writer.h"
#include "range_export/pieces_in_order.h"
#include "range_index/addresses/address_text.h"
#include "range_index/addresses/interval_algorithms.h"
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
constexpr std::size_t kMostBlocksOfAnIpv6Range = 254;

}  // namespace

void Output::MakeRoom(std::size_t size) {
  Flush();
  if (buffer_.size() < size) {
    buffer_.resize(std::max(size, kFlushSize));
    end_ = buffer_.data();
  }
}

namespace {

// Writes the lines of the CIDR blocks of `merged` (of either family) in
// pieces made two at a time: write(block, at) writes a block's line of at
// most `line_room` characters at `at` and returns its end; a range has at
// most `most_blocks` blocks, and most_blocks_of(range) bounds those of one.
template <typename Range, typename ForEachBlock, typename MostBlocksOf,
          typename Write>
void WriteBlockLinesInPieces(std::span<const Range> merged,
                             std::size_t line_room, std::size_t most_blocks,
                             const ForEachBlock& for_each_block,
                             const MostBlocksOf& most_blocks_of,
                             const Write& write, Output& output) {
  const std::size_t ranges_a_piece = kPieceSize / (most_blocks * line_room);
  if (ranges_a_piece == 0) {
    // Lines so long that a range's lines would not fit in a piece.
    for_each_block(merged, [&](const auto& block) {
      output.Commit(write(block, output.Room(line_room).data()));
    });
    return;
  }
  const std::size_t pieces =
      (merged.size() + ranges_a_piece - 1) / ranges_a_piece;
  output.Flush();
  HandPiecesInOrder(
      pieces,
      [&](std::size_t piece, std::string& text) {
        const std::span<const Range> ranges = merged.subspan(
            piece * ranges_a_piece,
            std::min(ranges_a_piece, merged.size() - piece * ranges_a_piece));
        std::size_t blocks = 0;
        for (const Range& range : ranges) blocks += most_blocks_of(range);
        if (text.size() < blocks * line_room) text.resize(blocks * line_room);
        // Written through a local pointer, which nothing else can alias.
        char* const begin = text.data();
        char* end = begin;
        for_each_block(ranges, [&write, &end](const auto& block) {
          end = write(block, end);
        });
        return static_cast<std::size_t>(end - begin);
      },
      [&output](std::string_view text) { output.WriteNow(text); }, pieces > 1);
}

}  // namespace

void WriteBlockLines(std::span<const AddressRange> merged,
                     std::string_view before, std::string_view after,
                     Output& output) {
  const BlockLineWriter lines(before, after);
  WriteBlockLinesInPieces(
      merged, lines.line_room(), kMostBlocksOfARange,
      [](std::span<const AddressRange> ranges, const auto& visit) {
        ForEachCidrBlock(ranges, visit);
      },
      // A range of n addresses has at most 2 * bit_width(n) blocks.
      [](const AddressRange& range) {
        return 2 * static_cast<std::size_t>(std::bit_width(range.size()));
      },
      [&lines](const CidrBlock& block, char* at) {
        return lines.Write(at, block);
      },
      output);
}

void WriteIpv6BlockLines(std::span<const Ipv6Range> merged,
                         std::string_view before, std::string_view after,
                         Output& output) {
  // The longest prefix length has three digits.
  const std::size_t line_room =
      before.size() + kWriteIpv6AddressRoom + 4 + after.size() + 1;
  WriteBlockLinesInPieces(
      merged, line_room, kMostBlocksOfAnIpv6Range,
      [](std::span<const Ipv6Range> ranges, const auto& visit) {
        ForEachIpv6CidrBlock(ranges, visit);
      },
      // A range of n addresses has at most 2 * bit_width(n) blocks, and
      // bit_width(n) is at most bit_width(n - 1) + 1.
      [](const Ipv6Range& range) {
        return 2 *
               static_cast<std::size_t>(
                   BitWidth(range.last.number() - range.first.number()) + 1);
      },
      [before, after](const Ipv6CidrBlock& block, char* end) {
        end = std::copy(before.begin(), before.end(), end);
        end = WriteIpv6Address(end, block.address);
        *end++ = '/';
        end = std::to_chars(end, end + 3, block.prefix_length).ptr;
        end = std::copy(after.begin(), after.end(), end);
        *end++ = '\n';
        return end;
      },
      output);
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

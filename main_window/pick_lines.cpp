/*
 * Serves a pick's lines by index, the records' lines first and the IPv6 ranges after them. An
 * index is mapped through a table of run starts to a record position, then to bytes, and to text
 * only when it is read. Where a byte is a character, lengths and slices come straight from the
 * bytes; otherwise the whole line is decoded. Length and Slice fill mutable caches for long lines
 * although they are const, so one object must not serve them to several threads at once.
 * JoinedLines leaves those caches alone and decodes on several threads itself.
 */
#include "main_window/pick_lines.h"

#include <algorithm>
#include <string>

#include "range_index/base/in_parallel.h"

namespace kavrel {

QString DecodeForDisplay(std::string_view bytes, CodePage code_page) {
  // Straight into the string's own buffer: a pick's text can be tens of
  // megabytes.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  // One UTF-16 unit a byte is room enough: windows-1251 gives exactly one, valid UTF-8 never more.
  // "Я" in UTF-8 is two bytes and one unit, so a string of 2 is cut to 1.
  text.truncate(static_cast<qsizetype>(DecodeToUtf16(
      bytes, code_page, reinterpret_cast<char16_t*>(text.data()))));
  return text;
}

PickLines::PickLines(const RangeList& pick, std::vector<Ipv6Range> ipv6)
    : pick_(pick), ipv6_(std::move(ipv6)) {
  run_lines_.reserve(pick.runs().size() + 1);
  std::uint32_t line = 0;
  for (const RecordRun& run : pick.runs()) {
    run_lines_.push_back(line);
    line += run.length;
  }
  // Runs of 3 and 2 records give 0, 3, 5. An empty pick still gets the single 0, so back() can be
  // read in every method.
  run_lines_.push_back(line);
}

int PickLines::Count() const {
  return static_cast<int>(run_lines_.back() + ipv6_.size());
}

std::string PickLines::Ipv6Text(const Ipv6Range& range) {
  return FormatIpv6Address(range.first) + "-" + FormatIpv6Address(range.last);
}

// Only for record lines: `index` must be below run_lines_.back().
std::uint32_t PickLines::PositionOf(int index) const {
  const auto line = static_cast<std::uint32_t>(index);
  const auto next_run =
      std::upper_bound(run_lines_.begin(), run_lines_.end(), line);
  const auto run = static_cast<std::size_t>(next_run - run_lines_.begin()) - 1;
  return pick_.runs()[run].start + (line - run_lines_[run]);
}

std::string_view PickLines::Bytes(int index, RangeBuffer& buffer) const {
  return pick_.RangeOf(PositionOf(index), buffer);
}

bool PickLines::OneByteACharacter(int index, std::string_view bytes) const {
  if (pick_.code_page() == CodePage::kWindows1251) return true;
  const auto is_ascii = [bytes] {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80;
    });
  };
  // Short lines are checked each time; a long one once.
  if (bytes.size() <= kCheckedOnce) return is_ascii();
  // The index alone is enough of a key, since the pick does not change after construction.
  const auto found = long_lines_are_ascii_.find(index);
  if (found != long_lines_are_ascii_.end()) return found->second;
  return long_lines_are_ascii_.emplace(index, is_ascii()).first->second;
}

const QString& PickLines::Decoded(int index, std::string_view bytes) const {
  if (index != decoded_index_ || bytes.size() <= kCheckedOnce) {
    decoded_ = DecodeForDisplay(bytes, pick_.code_page());
    // A short line overwrites decoded_ too, so the index becomes -1 and no long line is taken for
    // the text now held.
    decoded_index_ = bytes.size() > kCheckedOnce ? index : -1;
  }
  return decoded_;
}

qsizetype PickLines::Length(int index) const {
  const auto records = static_cast<int>(run_lines_.back());
  if (index >= records) {
    return static_cast<qsizetype>(
        Ipv6Text(ipv6_[static_cast<std::size_t>(index - records)]).size());
  }
  RangeBuffer buffer;
  const std::string_view bytes = Bytes(index, buffer);
  if (OneByteACharacter(index, bytes)) {
    return static_cast<qsizetype>(bytes.size());
  }
  return Decoded(index, bytes).size();
}

QString PickLines::Slice(int index, qsizetype from, qsizetype length) const {
  const auto records = static_cast<int>(run_lines_.back());
  if (index >= records) {
    return QString::fromLatin1(
               Ipv6Text(ipv6_[static_cast<std::size_t>(index - records)]))
        .mid(from, length);
  }
  RangeBuffer buffer;
  const std::string_view bytes = Bytes(index, buffer);
  if (OneByteACharacter(index, bytes)) {
    // Byte and character offsets agree here, so only the piece asked for is decoded. `from` must
    // not exceed the line's length, because substr throws beyond it; a `length` that runs over the
    // end is cut.
    return DecodeForDisplay(bytes.substr(static_cast<std::size_t>(from),
                                         static_cast<std::size_t>(length)),
                            pick_.code_page());
  }
  return Decoded(index, bytes).mid(from, length);
}

QString PickLines::Joined() const { return JoinedLines(0, Count()); }

QString PickLines::JoinedLines(int first, int count) const {
  const auto records = static_cast<std::size_t>(run_lines_.back());
  const auto begin = static_cast<std::size_t>(first);
  const auto end = begin + static_cast<std::size_t>(count);
  // The records' lines, in parts of at least this many.
  constexpr std::size_t kLeastPart = std::size_t{1} << 15;
  // With 100000 record lines, first 99990 and count 11, this is 100000: ten lines come from the
  // records and one from the IPv6 ranges.
  const std::size_t record_end = std::min(end, records);
  std::vector<QString> parts;
  if (begin < record_end) {
    const std::size_t lines = record_end - begin;
    const unsigned part_count = PartsFor(lines, kLeastPart);
    // Sized before the threads start: each writes only its own element, so no lock is needed and
    // the order of the parts is kept.
    parts.resize(part_count);
    InParallel(part_count, [&](unsigned part) {
      parts[part] = DecodeForDisplay(
          pick_.JoinLines(begin + PartBound(lines, part_count, part),
                          begin + PartBound(lines, part_count, part + 1)),
          pick_.code_page());
    });
  }
  qsizetype size = 0;
  for (const QString& part : parts) size += part.size();
  QString joined;
  joined.reserve(size);
  for (const QString& part : parts) joined += part;
  // Starts at `begin` when the stretch lies wholly among the IPv6 lines, in which case no parts
  // were made above.
  for (std::size_t index = std::max(begin, records); index < end; ++index) {
    joined += QString::fromLatin1(Ipv6Text(ipv6_[index - records]));
    joined += QLatin1Char('\n');
  }
  return joined;
}

}  // namespace kavrel

#include "range_index/place_scan/picked_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "range_index/addresses/interval_algorithms.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/addresses/packed_range.h"
#include "range_index/base/file_descriptor.h"
#include "range_index/place_scan/byte_scan.h"
#include "range_index/records/database_file.h"
#include "range_index/records/line_fields.h"
#include "range_index/records/line_parser.h"
#include "range_index/records/record_selection.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// The file is read in pieces of whole lines of this size, which stay in
// the processor's cache while each value is looked for; a longer line is
// left to the load.
constexpr std::size_t kPieceSize = std::size_t{1} << 18;
// How many stretches of the file each thread reads, one after another.
constexpr unsigned kStretchesPerPart = 16;
// Room after a piece: a line end put after a last line without one, and
// the bytes that a step of 32 may read beyond it.
constexpr std::size_t kSlack = 64;

// The field of the names of each segment: district, region, city.
constexpr int kFieldOf[3] = {7, 6, 5};

enum class Role { kTaken, kExcepted };

// One value of the pick, as the bytes that a field of the file holds.
struct Needle {
  std::string bytes;
  int segment;
  Role role;
};

// The pick in the bytes of one code page.
struct Reading {
  std::vector<Needle> needles;  // each value once for its segment and role
  // The segment whose values are looked for to find the lines taken: the
  // other segments taken only narrow them, and are looked for only until
  // found.
  int anchor = 0;
};

struct ReadingResult {
  std::vector<char> found;  // by needle
  std::vector<char> countries_found;
  PickedLines lines;
  bool doubt = false;
};

struct PartResult {
  std::uint64_t line_ends = 0;
  bool utf8 = true;
  bool doubt = false;
  bool has_ipv6 = false;
  std::vector<ReadingResult> readings;
};

// The line of `text` that holds the byte at `offset`: its start and fields.
// `text` ends with a line end.
std::size_t LineAt(std::string_view text, std::size_t offset,
                   LineFields& fields) {
  // The last line end before `offset`, looked for back a window at a time
  // (a line's start is mostly within the first), each window's LF and then
  // any CR after it.
  constexpr std::size_t kWindow = 256;
  std::size_t start = 0;
  for (std::size_t end = offset; end > 0;) {
    const std::size_t begin = end > kWindow ? end - kWindow : 0;
    const auto* lf = static_cast<const char*>(
        ::memrchr(text.data() + begin, '\n', end - begin));
    const std::size_t after_lf =
        lf != nullptr ? static_cast<std::size_t>(lf - text.data()) + 1 : begin;
    const auto* cr = static_cast<const char*>(
        ::memrchr(text.data() + after_lf, '\r', end - after_lf));
    if (cr != nullptr) {
      start = static_cast<std::size_t>(cr - text.data()) + 1;
      break;
    }
    if (lf != nullptr) {
      start = after_lf;
      break;
    }
    end = begin;
  }
  FindLineFields(text.substr(start), text.size() - start, fields);
  return start;
}

std::string_view FieldOf(std::string_view line, const LineFields& fields,
                         int number) {
  return fields.Has(number)
             ? line.substr(fields.StartOf(number),
                           fields.EndOf(number) - fields.StartOf(number))
             : std::string_view();
}

// Adds the range of field 3, `text`, to `ipv4` or `ipv6` as the load reads
// it: blanks removed, an IPv4 range where it packs, else an IPv6 one. False
// for a text that is neither well formed, which the load would read more
// slowly, or leave out with a message. Without `with_ipv4`, a text without
// a colon, which no IPv6 range is, is passed over, and one that is no IPv6
// range too: the load makes IPv4 records of them.
bool AddRange(std::string_view text, bool with_ipv4,
              std::vector<AddressRange>& ipv4, std::vector<Ipv6Range>& ipv6) {
  if (!with_ipv4) {
    if (text.find(':') == text.npos) return true;
    if (const std::optional<Ipv6Range> range = ReadIpv6Range(text)) {
      ipv6.push_back(*range);
    }
    return true;
  }
  PackedRange packed;
  if (PackRangeWithoutBlanks(text, packed)) {
    const std::optional<AddressRange> range = ReadWellFormedPackedRange(packed);
    if (!range) return false;
    ipv4.push_back(*range);
    return true;
  }
  const std::optional<Ipv6Range> range = ReadIpv6Range(text);
  if (!range) return false;
  ipv6.push_back(*range);
  return true;
}

bool IsIpv6Range(std::string_view text) {
  PackedRange packed;
  return !PackRangeWithoutBlanks(text, packed) && ReadIpv6Range(text);
}

class PieceReader {
 public:
  // `utf8_check` says whether the file's code page matters: not where the
  // pick's values are the same bytes in both (ASCII).
  PieceReader(const PlacePick& pick, const std::vector<Reading>& readings,
              bool with_ipv4, Utf8Check utf8_check, PartResult& result,
              std::atomic<bool>& ipv6_seen)
      : pick_(pick),
        with_ipv4_(with_ipv4),
        utf8_check_(utf8_check),
        readings_(readings),
        result_(result),
        ipv6_seen_(ipv6_seen) {
    result_.readings.resize(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
      result_.readings[i].found.assign(readings[i].needles.size(), 0);
      result_.readings[i].countries_found.assign(pick.countries.size(), 0);
    }
  }

  // Reads `text`, whole lines of which the last ends with a line end, but
  // where `text` is the end of the file; `text` has kSlack bytes of room
  // after it. The line end added there is no byte of the file.
  void Read(char* data, std::size_t size, bool add_line_end) {
    const LineEndsAndUtf8 scan =
        ScanLineEndsAndUtf8(std::string_view(data, size), utf8_check_);
    if (scan.zero) {
      result_.doubt = true;
      return;
    }
    result_.line_ends += scan.line_ends;
    result_.utf8 = result_.utf8 && scan.utf8;
    if (add_line_end) data[size++] = '\n';
    const std::string_view text(data, size);
    if (scan.colon && !ipv6_seen_.load(std::memory_order_relaxed)) {
      LookForIpv6(text);
    }
    // Without a colon, the lines are all of IPv4, which an IPv6 pick only
    // looks through for its values, so that each is known to be present.
    const Lines lines =
        with_ipv4_ || scan.colon ? Lines::kRead : Lines::kValuesOnly;
    for (std::size_t i = 0; i < readings_.size(); ++i) {
      ReadLines(text, readings_[i], lines, result_.readings[i]);
    }
  }

 private:
  // Notes whether a line of `text` has an IPv6 range: only a line with a
  // colon may, in field 3.
  void LookForIpv6(std::string_view text) {
    LineFields fields;
    for (std::size_t at = 0; at < text.size();) {
      const auto* colon = static_cast<const char*>(
          std::memchr(text.data() + at, ':', text.size() - at));
      if (colon == nullptr) return;
      const std::size_t start = LineAt(text, colon - text.data(), fields);
      const std::string_view range = FieldOf(text.substr(start), fields, 3);
      if (range.find(':') != range.npos && IsIpv6Range(range)) {
        result_.has_ipv6 = true;
        ipv6_seen_.store(true, std::memory_order_relaxed);
        return;
      }
      at = start + fields.end + 1;
    }
  }

  // Whether the lines of a piece are read or only looked through for the
  // values not yet found.
  enum class Lines { kRead, kValuesOnly };

  void ReadLines(std::string_view text, const Reading& reading, Lines lines,
                 ReadingResult& result) {
    LineFields fields;
    for (std::size_t n = 0; n < reading.needles.size(); ++n) {
      const Needle& needle = reading.needles[n];
      const bool narrows_only =
          lines == Lines::kValuesOnly ||
          (needle.role == Role::kTaken && needle.segment != reading.anchor);
      if (narrows_only && result.found[n]) continue;
      offsets_.clear();
      FindFieldValues(text, needle.bytes, offsets_);
      const int field = kFieldOf[needle.segment];
      for (const std::uint32_t offset : offsets_) {
        const std::size_t start = LineAt(text, offset, fields);
        if (!fields.Has(field) || fields.StartOf(field) != offset - start) {
          continue;
        }
        result.found[n] = 1;
        if (narrows_only) break;
        const std::string_view line = text.substr(start);
        if (needle.role == Role::kExcepted) {
          if (!AddRange(FieldOf(line, fields, 3), with_ipv4_,
                        result.lines.ipv4_excepted,
                        result.lines.ipv6_excepted)) {
            result.doubt = true;
          }
          continue;
        }
        if (Takes(line, fields, reading, result) &&
            !AddRange(FieldOf(line, fields, 3), with_ipv4_,
                      result.lines.ipv4_taken, result.lines.ipv6_taken)) {
          result.doubt = true;
        }
      }
    }
  }

  // Whether the pick takes a line found by a value of its anchor: every
  // segment taken holds one of its values, no place excepted matches, and
  // the country is one of those given. Notes the values and countries that
  // the line shows present.
  bool Takes(std::string_view line, const LineFields& fields,
             const Reading& reading, ReadingResult& result) {
    std::array<std::string_view, 3> names;
    for (int segment = 0; segment < 3; ++segment) {
      names[segment] = FieldOf(line, fields, kFieldOf[segment]);
    }
    std::array<bool, 3> given = {};
    std::array<bool, 3> held = {};
    bool excepted = false;
    for (std::size_t n = 0; n < reading.needles.size(); ++n) {
      const Needle& needle = reading.needles[n];
      const bool equal = names[needle.segment] == needle.bytes;
      if (needle.role == Role::kExcepted) {
        excepted = excepted || equal;
        continue;
      }
      given[needle.segment] = true;
      if (equal) {
        held[needle.segment] = true;
        result.found[n] = 1;
      }
    }
    bool taken = !excepted;
    for (int segment = 0; segment < 3; ++segment) {
      if (given[segment] && !held[segment]) taken = false;
    }
    if (pick_.countries.empty()) return taken;
    const std::string_view country = FieldOf(line, fields, 4);
    bool of_country = false;
    for (std::size_t c = 0; c < pick_.countries.size(); ++c) {
      if (SameCountry(country, pick_.countries[c])) {
        result.countries_found[c] = 1;
        of_country = true;
      }
    }
    return taken && of_country;
  }

  const PlacePick& pick_;
  const bool with_ipv4_;
  const Utf8Check utf8_check_;
  const std::vector<Reading>& readings_;
  PartResult& result_;
  std::atomic<bool>& ipv6_seen_;
  std::vector<std::uint32_t> offsets_;
};

// Reads the file's bytes from `begin` to `end` in pieces of whole lines,
// into `buffer` of kPieceSize + kSlack bytes.
void ReadStretch(int file, std::uint64_t begin, std::uint64_t end, char* buffer,
                 PieceReader& reader, PartResult& result,
                 const std::atomic<bool>& stop) {
  std::size_t held = 0;  // the start of a line, carried to the next piece
  for (std::uint64_t offset = begin;;) {
    if (stop.load(std::memory_order_relaxed)) return;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(kPieceSize - held, end - offset));
    ssize_t count = 0;
    if (wanted > 0) {
      count = ::pread(file, buffer + held, wanted, static_cast<off_t>(offset));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        result.doubt = true;
        return;
      }
    }
    offset += static_cast<std::uint64_t>(count);
    const std::size_t size = held + static_cast<std::size_t>(count);
    if (count == 0) {
      if (size > 0) reader.Read(buffer, size, true);
      return;
    }
    std::size_t whole = size;
    while (whole > 0 && buffer[whole - 1] != '\n' &&
           buffer[whole - 1] != '\r') {
      --whole;
    }
    if (whole == 0) {
      if (size == kPieceSize) {
        result.doubt = true;  // a line longer than a piece
        return;
      }
      held = size;
      continue;
    }
    reader.Read(buffer, whole, false);
    held = size - whole;
    std::memmove(buffer, buffer + whole, held);
  }
}

// The pick's values in the bytes of `code_page`; nullopt where one has none.
std::optional<Reading> ReadingOf(const PlacePick& pick, CodePage code_page) {
  Reading reading;
  const auto add = [&](int segment, Role role, const std::string& value) {
    std::optional<std::string> bytes = EncodeFromUtf8(value, code_page);
    if (!bytes) return false;
    for (const Needle& needle : reading.needles) {
      if (needle.segment == segment && needle.role == role &&
          needle.bytes == *bytes) {
        return true;
      }
    }
    reading.needles.push_back({std::move(*bytes), segment, role});
    return true;
  };
  for (int segment = 0; segment < 3; ++segment) {
    for (const std::string& value : pick.taken[segment]) {
      if (!add(segment, Role::kTaken, value)) return std::nullopt;
    }
    for (const std::string& value : pick.excepted[segment]) {
      if (!add(segment, Role::kExcepted, value)) return std::nullopt;
    }
  }
  // The lines taken are found by the values of the narrowest segment.
  for (int segment = 0; segment < 3; ++segment) {
    if (!pick.taken[segment].empty()) reading.anchor = segment;
  }
  return reading;
}

// Whether every value is one a field can hold: not empty, well-formed
// UTF-8, without a tab or a line end.
bool ValuesCanBeFound(const PlacePick& pick) {
  const auto can = [](const std::string& value) {
    Utf8Validator utf8;
    utf8.Feed(value);
    return !value.empty() && utf8.IsValid() &&
           value.find_first_of("\t\r\n") == value.npos;
  };
  bool any_taken = false;
  for (int segment = 0; segment < 3; ++segment) {
    any_taken = any_taken || !pick.taken[segment].empty();
    for (const auto* values : {&pick.taken[segment], &pick.excepted[segment]}) {
      if (!std::all_of(values->begin(), values->end(), can)) return false;
    }
  }
  return any_taken;
}

bool IsAscii(const PlacePick& pick) {
  const auto ascii = [](const std::string& value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80;
    });
  };
  for (int segment = 0; segment < 3; ++segment) {
    for (const auto* values : {&pick.taken[segment], &pick.excepted[segment]}) {
      if (!std::all_of(values->begin(), values->end(), ascii)) return false;
    }
  }
  return true;
}

// The union of two unions (each ascending, none overlapping or touching),
// in the same form.
template <typename Range>
std::vector<Range> UniteTwo(const std::vector<Range>& a,
                            const std::vector<Range>& b) {
  std::vector<Range> by_first(a.size() + b.size());
  std::merge(a.begin(), a.end(), b.begin(), b.end(), by_first.begin(),
             [](const Range& x, const Range& y) { return x.first < y.first; });
  std::vector<Range> united;
  united.reserve(by_first.size());
  AppendMergedRanges<Range>(by_first, united);
  return united;
}

// The parts' unions joined into the first's, in rounds of pairs, the pairs
// of a round on threads of their own.
PickedLines JoinUnions(std::vector<PickedLines*> parts) {
  for (std::size_t step = 1; step < parts.size(); step *= 2) {
    const auto pairs =
        static_cast<unsigned>((parts.size() + 2 * step - 1) / (2 * step));
    InParallel(pairs, [&](unsigned pair) {
      const std::size_t to = std::size_t{pair} * 2 * step;
      if (to + step >= parts.size()) return;
      PickedLines& into = *parts[to];
      PickedLines& from = *parts[to + step];
      into.ipv4_taken = UniteTwo(into.ipv4_taken, from.ipv4_taken);
      into.ipv6_taken = UniteTwo(into.ipv6_taken, from.ipv6_taken);
      into.ipv4_excepted = UniteTwo(into.ipv4_excepted, from.ipv4_excepted);
      into.ipv6_excepted = UniteTwo(into.ipv6_excepted, from.ipv6_excepted);
      into.ipv6_lines_taken += from.ipv6_lines_taken;
      from = PickedLines();
    });
  }
  return parts.empty() ? PickedLines() : std::move(*parts[0]);
}

}  // namespace

std::optional<PickedLines> ReadPickedLines(const std::filesystem::path& path,
                                           const PlacePick& pick,
                                           AddressFamilies families,
                                           unsigned parts_wanted) {
  if (!ValuesCanBeFound(pick)) return std::nullopt;
  // The file's code page is known once all of it is read: the values are
  // looked for in the bytes of both where those differ.
  std::vector<Reading> readings;
  readings.push_back(*ReadingOf(pick, CodePage::kUtf8));
  const bool one_reading = IsAscii(pick);
  std::optional<Reading> windows_1251;
  if (!one_reading) windows_1251 = ReadingOf(pick, CodePage::kWindows1251);
  if (windows_1251) readings.push_back(std::move(*windows_1251));

  const FileDescriptor file(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status;
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // The lines of a pick may lie in any stretch of the file (those of IPv6
  // after all of IPv4, say), and reading them costs more than passing over
  // the rest: each thread takes the next of many stretches until none is
  // left, so that none waits for a slow one of the others.
  const std::vector<std::uint64_t> starts = PartStarts(
      file.get(), size, std::max(parts_wanted, 1u) * kStretchesPerPart);
  const std::size_t stretches = starts.size();
  const auto parts = static_cast<unsigned>(
      std::min<std::size_t>(std::max(parts_wanted, 1u), stretches));
  std::vector<PartResult> results(parts);
  std::atomic<bool> stop = false;
  std::atomic<bool> ipv6_seen = false;
  std::atomic<std::size_t> next_stretch = 0;
  InParallel(parts, [&](unsigned part) {
    PartResult& result = results[part];
    PieceReader reader(
        pick, readings, families != AddressFamilies::kIpv6,
        one_reading ? Utf8Check::kNotChecked : Utf8Check::kChecked, result,
        ipv6_seen);
    const std::unique_ptr<char[]> buffer(new char[kPieceSize + kSlack]);
    for (std::size_t stretch = next_stretch.fetch_add(1);
         stretch < stretches && !result.doubt;
         stretch = next_stretch.fetch_add(1)) {
      ReadStretch(file.get(), starts[stretch],
                  stretch + 1 < stretches ? starts[stretch + 1] : size,
                  buffer.get(), reader, result, stop);
    }
    if (result.doubt) {
      stop.store(true, std::memory_order_relaxed);
      return;
    }
    // Each part's union on its own thread; the parts' are joined after.
    for (ReadingResult& reading : result.readings) {
      PickedLines& lines = reading.lines;
      lines.ipv6_lines_taken = lines.ipv6_taken.size();
      lines.ipv4_taken = MergeAddressRanges(std::move(lines.ipv4_taken));
      lines.ipv6_taken = MergeIpv6Ranges(std::move(lines.ipv6_taken));
      lines.ipv4_excepted = MergeAddressRanges(std::move(lines.ipv4_excepted));
      lines.ipv6_excepted = MergeIpv6Ranges(std::move(lines.ipv6_excepted));
    }
  });

  std::uint64_t line_ends = 0;
  bool utf8 = true;
  bool has_ipv6 = false;
  for (const PartResult& result : results) {
    if (result.doubt) return std::nullopt;
    line_ends += result.line_ends;
    utf8 = utf8 && result.utf8;
    has_ipv6 = has_ipv6 || result.has_ipv6;
  }
  // A line end at the very end starts no line: at most one line more.
  if (line_ends + 1 > MaxRecordsOfText(size)) return std::nullopt;
  std::size_t chosen = 0;
  if (!one_reading && !utf8) {
    if (readings.size() < 2) return std::nullopt;
    chosen = 1;
  }
  const Reading& reading = readings[chosen];
  std::vector<char> found(reading.needles.size(), 0);
  std::vector<char> countries_found(pick.countries.size(), 0);
  std::vector<PickedLines*> of_parts;
  for (PartResult& result : results) {
    ReadingResult& part = result.readings[chosen];
    if (part.doubt) return std::nullopt;
    for (std::size_t i = 0; i < found.size(); ++i) found[i] |= part.found[i];
    for (std::size_t i = 0; i < countries_found.size(); ++i) {
      countries_found[i] |= part.countries_found[i];
    }
    of_parts.push_back(&part.lines);
  }
  const auto all = [](const std::vector<char>& flags) {
    return std::all_of(flags.begin(), flags.end(), [](char f) { return f; });
  };
  if (!all(found) || !all(countries_found)) return std::nullopt;
  PickedLines picked = JoinUnions(of_parts);
  picked.file_has_ipv6 = has_ipv6;
  return picked;
}

}  // namespace kavrel

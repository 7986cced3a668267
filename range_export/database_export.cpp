/*
 * Turns a record list and its spans into one of four export formats. WriteDatabase picks the
 * writer; the two CSV writers first join neighbouring spans of one place with PlaceRuns, while the
 * nginx writer joins spans by city name alone. IPv6 addresses don't come from the spans: in the
 * CSV and nginx writers they are taken from the record list by Ipv6PlaceRuns and follow the IPv4
 * lines. The run builders split their work into parts that write to separate slots, and the
 * writers then send the text out in order on the calling thread. The spans must belong to the same
 * record list, since their positions index it.
 */
#include "range_export/database_export.h"

#include <sys/stat.h>

#include <span>
#include <string>
#include <vector>

#include "range_export/csv_field.h"
#include "range_export/mmdb/mmdb_file.h"
#include "range_index/addresses/address_count.h"
#include "range_index/addresses/address_range.h"
#include "range_index/addresses/interval_union.h"
#include "range_index/addresses/ipv6_union.h"
#include "range_index/base/in_parallel.h"
#include "range_index/coverage/ipv6_lookup.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// Fewer places, or IPv6 stretches, than these are gone through on the
// calling thread alone.
constexpr std::size_t kPlacesInPartsFrom = std::size_t{1} << 12;
constexpr std::size_t kStretchesInPartsFrom = std::size_t{1} << 15;

}  // namespace

// Both CSV formats fall to the default, because SetPlaceFieldsOf writes a country column for them;
// the nginx block holds cities alone, so its records can do without countries.
CountryField CountryFieldFor(DatabaseFormat format) {
  switch (format) {
    case DatabaseFormat::kMmdb:
      return CountryField::kKeptWithLocation;
    case DatabaseFormat::kNginxGeo:
      return CountryField::kDropped;
    default:
      return CountryField::kKept;
  }
}

// Only the nginx writer reports cut places; the other formats give an empty list. The return after
// the switch covers a value outside the enumeration.
std::vector<CutPlace> WriteDatabase(DatabaseFormat format,
                                    const RecordList& records,
                                    std::span<const RecordSpan> spans,
                                    const DatabaseExportOptions& options,
                                    std::ostream& out) {
  switch (format) {
    case DatabaseFormat::kMmdb: {
      MmdbOptions mmdb;
      mmdb.build_epoch = options.build_epoch;
      mmdb.language = options.language;
      mmdb.english_names = options.english_names;
      mmdb.districts_are_countries = options.districts_are_countries;
      WriteMmdb(records, spans, mmdb, out);
      return {};
    }
    case DatabaseFormat::kCsv:
      WriteCidrTable(records, spans, out);
      return {};
    case DatabaseFormat::kCsvRanges:
      WriteRangeTable(records, spans, out);
      return {};
    case DatabaseFormat::kNginxGeo:
      return WriteNginxGeo(records, spans, out);
  }
  return {};
}

std::uint64_t ModificationTime(const std::filesystem::path& path) {
  struct stat status;
  // A time before 1970 counts as unknown too: cast to unsigned, -1 would become an enormous number
  // of seconds.
  if (::stat(path.c_str(), &status) != 0 || status.st_mtime < 0) return 0;
  return static_cast<std::uint64_t>(status.st_mtime);
}

// Builds the text character by character and stops at the first one that doesn't fit, so the
// result is always a prefix. With "Москва" and a limit of 13, five two-byte letters and the
// opening quote make 11 bytes; the sixth would need 11 + 2 + 1 = 14, so the result is "Москв" in
// 12 bytes. Empty text gives the two quotes alone.
std::string NginxQuoted(std::string_view text, std::size_t longest) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size();) {
    // The next character: its first byte and the continuation bytes.
    std::size_t end = i + 1;
    // Continuation bytes have the top bits 10. A stray one at the start of a character is still
    // taken as a first byte, so the outer loop moves on by at least one byte whatever the input.
    while (end < text.size() &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      ++end;
    }
    // Counts as one byte in the sum below, so a backslash is never left without the character it
    // escapes: for a"b and a limit of 4, the quote would need 2 + 1 + 1 + 1 = 5 bytes, and the
    // text ends after the a.
    const bool escaped = text[i] == '"' || text[i] == '\\';
    // Room for the character and the closing quote.
    if (quoted.size() + (end - i) + escaped + 1 > longest) break;
    if (escaped) quoted += '\\';
    quoted.append(text.substr(i, end - i));
    i = end;
  }
  return quoted + "\"";
}

UnfilledLargeVector<PlaceRun> PlaceRuns(const RecordList& records,
                                        std::span<const RecordSpan> spans) {
  // A run begins at each span that does not go on from the one before in
  // the same place. The spans' records lie all over the list: their places
  // are read first, in parts at once, each part counting its runs; then
  // each part writes its runs where they fall.
  const std::size_t count = spans.size();
  const unsigned parts = PartsFor(count, std::size_t{1} << 16);
  // Each element is set by the one part whose bounds hold its index, so the parts need no lock.
  // All must be set before begins_run is used, as it also looks at the place before, which may
  // belong to another part.
  UnfilledLargeVector<std::uint32_t> places(count);
  InParallel(parts, [&](unsigned part) {
    const std::size_t end = PartBound(count, parts, part + 1);
    for (std::size_t i = PartBound(count, parts, part); i < end; ++i) {
      places[i] = records.PlaceOf(spans[i].position);
    }
  });
  const auto begins_run = [&](std::size_t i) {
    return i == 0 || std::uint64_t{spans[i - 1].last} + 1 != spans[i].first ||
           places[i - 1] != places[i];
  };
  // Each part puts its count one slot further on, so that after the running sum slot p holds the
  // runs begun before part p, and the last slot the total. Counts of 3, 0 and 2 become 0, 3, 3, 5:
  // part 2 writes from index 3.
  std::vector<std::size_t> runs_before(parts + 1, 0);
  InParallel(parts, [&](unsigned part) {
    const std::size_t end = PartBound(count, parts, part + 1);
    std::size_t runs = 0;
    for (std::size_t i = PartBound(count, parts, part); i < end; ++i) {
      runs += begins_run(i);
    }
    runs_before[part + 1] = runs;
  });
  for (unsigned part = 0; part < parts; ++part) {
    runs_before[part + 1] += runs_before[part];
  }
  UnfilledLargeVector<PlaceRun> runs(runs_before[parts]);
  InParallel(parts, [&](unsigned part) {
    const std::size_t end = PartBound(count, parts, part + 1);
    std::size_t next = runs_before[part];
    for (std::size_t i = PartBound(count, parts, part); i < end; ++i) {
      // A run is written by the part in which it begins. Spans at the start of a part that go on
      // from an earlier run are skipped here, which keeps the writes in step with the counts made
      // above.
      if (!begins_run(i)) continue;
      // A run may go on into the next part.
      std::size_t last = i;
      while (last + 1 < count && !begins_run(last + 1)) ++last;
      // The joined span keeps the position of its first record, though later spans of the run may
      // come from other records of the same place.
      runs[next++] = {{spans[i].first, spans[last].last, spans[i].position},
                      places[i]};
    }
  });
  return runs;
}

// Works in three steps: note the place of each range, turn the lookup's stretches into runs share
// by share, then mend the runs that the borders between shares have split.
UnfilledLargeVector<Ipv6PlaceRun> Ipv6PlaceRuns(const RecordList& records) {
  UnfilledLargeVector<Ipv6PlaceRun> runs;
  if (records.ipv6().empty()) return runs;
  const Ipv6Records& ipv6 = records.ipv6();
  const Ipv6Lookup lookup(ipv6, Ipv6Lookup::Use::kStretches);
  // The place of each range, by its index: the ranges are by place.
  UnfilledLargeVector<std::uint32_t> place_of(ipv6.size());
  const unsigned place_parts =
      PartsFor(records.place_count(), kPlacesInPartsFrom);
  InParallel(place_parts, [&](unsigned part) {
    const auto end = static_cast<std::uint32_t>(
        PartBound(records.place_count(), place_parts, part + 1));
    for (auto place = static_cast<std::uint32_t>(
             PartBound(records.place_count(), place_parts, part));
         place < end; ++place) {
      const std::span<const Ipv6Range> of_place = ipv6.RangesOfPlace(place);
      // The index of the place's first range, by pointer distance; this needs RangesOfPlace to
      // give a view into ranges() itself, not a copy. Places have separate blocks of ranges, so
      // the parts don't write to the same elements.
      const auto first =
          static_cast<std::size_t>(of_place.data() - ipv6.ranges().data());
      std::fill_n(place_of.begin() + static_cast<std::ptrdiff_t>(first),
                  of_place.size(), place);
    }
  });
  // The runs of each share of the stretches, then joined where a share's
  // first run goes on from the last run before it.
  const std::size_t stretches = lookup.stretch_count();
  const unsigned parts = PartsFor(stretches, kStretchesInPartsFrom);
  std::vector<UnfilledLargeVector<Ipv6PlaceRun>> of_part(parts);
  InParallel(parts, [&](unsigned part) {
    const std::size_t begin = PartBound(stretches, parts, part);
    const std::size_t end = PartBound(stretches, parts, part + 1);
    UnfilledLargeVector<Ipv6PlaceRun>& part_runs = of_part[part];
    // A stretch adds at most one run, so the share's number of stretches is room enough.
    part_runs.reserve(end - begin);
    lookup.ForEachStretch(
        [&](Uint128 first, Uint128 last, std::uint32_t best) {
          const std::uint32_t place = place_of[best];
          // Both tests are needed: stretches of one place with a gap between them must stay two
          // runs, or addresses that no range holds would be given a place.
          if (!part_runs.empty() && part_runs.back().place == place &&
              part_runs.back().last + 1 == first) {
            part_runs.back().last = last;
          } else {
            part_runs.push_back({first, last, place});
          }
        },
        begin, end);
  });
  // Views into of_part, which must therefore stay unchanged in size until the pieces are joined.
  // Lengthening a run through `before` shows in the piece already listed.
  std::vector<std::span<const Ipv6PlaceRun>> pieces;
  Ipv6PlaceRun* before = nullptr;
  for (UnfilledLargeVector<Ipv6PlaceRun>& part_runs : of_part) {
    std::span<const Ipv6PlaceRun> piece(part_runs);
    if (!piece.empty() && before != nullptr &&
        before->place == piece.front().place &&
        before->last + 1 == piece.front().first) {
      // If one share ends with 5 to 9 and the next begins with 10 to 12 of the same place, the
      // earlier run becomes 5 to 12 and the later one is left out of its piece.
      before->last = piece.front().last;
      piece = piece.subspan(1);
    }
    // When the share's only run was joined to the one before, `before` stays where it is, so a run
    // can go on over three or more shares.
    if (!piece.empty()) before = &part_runs.back();
    pieces.push_back(piece);
  }
  JoinInParallel(pieces, runs);
  return runs;
}

namespace {

// ",DISTRICT,REGION,CITY,COUNTRY" and CRLF, of place number `place`.
void SetPlaceFieldsOf(const RecordList& records, std::uint32_t place_number,
                      std::string& place) {
  // The order of the list below is the order of the columns in both CSV headers. Names are decoded
  // before they are quoted, so AppendCsvField sees the UTF-8 text that is written.
  const PlaceNames names = records.NamesOfPlace(place_number);
  place.clear();
  for (const std::string_view field : {names.district, names.region, names.city,
                                       records.CountryOfPlace(place_number)}) {
    place.push_back(',');
    AppendCsvField(place, DecodeToUtf8(field, records.code_page()));
  }
  place += "\r\n";
}

}  // namespace

void WriteRangeTable(const RecordList& records,
                     std::span<const RecordSpan> spans, std::ostream& out) {
  out << "first,last,first_int,last_int,district,region,city,country\r\n";
  std::string place;
  std::string line;
  for (const PlaceRun& place_run : PlaceRuns(records, spans)) {
    const RecordSpan& run = place_run.span;
    // Carries its own leading comma and line end, so it is appended right after the last number.
    SetPlaceFieldsOf(records, place_run.place, place);
    line = FormatAddress(run.first);
    line += ',';
    line += FormatAddress(run.last);
    line += ',';
    line += std::to_string(run.first);
    line += ',';
    line += std::to_string(run.last);
    line += place;
    out << line;
  }
  for (const Ipv6PlaceRun& run : Ipv6PlaceRuns(records)) {
    SetPlaceFieldsOf(records, run.place, place);
    line = FormatIpv6Address(Ipv6Address::FromNumber(run.first));
    line += ',';
    line += FormatIpv6Address(Ipv6Address::FromNumber(run.last));
    line += ',';
    // std::to_string has no overload for 128-bit numbers, so the decimal text comes from
    // AddressCount.
    line += AddressCount(run.first).ToDecimal();
    line += ',';
    line += AddressCount(run.last).ToDecimal();
    line += place;
    out << line;
  }
}

void WriteCidrTable(const RecordList& records,
                    std::span<const RecordSpan> spans, std::ostream& out) {
  out << "network,district,region,city,country\r\n";
  std::string place;
  std::string line;
  for (const PlaceRun& place_run : PlaceRuns(records, spans)) {
    // The place's fields once, for each of its blocks.
    const RecordSpan& run = place_run.span;
    SetPlaceFieldsOf(records, place_run.place, place);
    const AddressRange range{run.first, run.last};
    ForEachCidrBlock(std::span(&range, 1), [&](const CidrBlock& block) {
      line = FormatAddress(block.address);
      line += '/';
      line += std::to_string(block.prefix_length);
      line += place;
      out << line;
    });
  }
  for (const Ipv6PlaceRun& run : Ipv6PlaceRuns(records)) {
    SetPlaceFieldsOf(records, run.place, place);
    const Ipv6Range range{Ipv6Address::FromNumber(run.first),
                          Ipv6Address::FromNumber(run.last)};
    ForEachIpv6CidrBlock(std::span(&range, 1), [&](const Ipv6CidrBlock& block) {
      line = FormatIpv6Address(block.address);
      line += '/';
      line += std::to_string(block.prefix_length);
      line += place;
      out << line;
    });
  }
}

// IPv4 runs are gathered here by city, without PlaceRuns, so touching spans of one city name in
// two regions share a line. The IPv6 runs are by place, and such neighbours stay apart there. With
// no addresses at all the block is still opened and closed.
std::vector<CutPlace> WriteNginxGeo(const RecordList& records,
                                    std::span<const RecordSpan> spans,
                                    std::ostream& out) {
  // nginx takes ranges of IPv4 alone: a database of both families is
  // written as prefixes.
  const bool prefixes = !records.ipv6().empty();
  out << "# The city of each address, from a kavrel database.\n"
         "geo $kavrel_city {\n";
  if (!prefixes) out << "    ranges;\n";
  const CodePage code_page = records.code_page();
  std::vector<CutPlace> cut;
  // Indexed by place number, since one place can come up in many runs, of IPv4 and IPv6 alike.
  std::vector<bool> cut_already(records.place_count(), false);
  // The city of place number `place`, quoted as nginx reads it.
  const auto quoted_city = [&](std::uint32_t place) {
    const PlaceNames names = records.NamesOfPlace(place);
    const std::string name = DecodeToUtf8(names.city, code_page);
    std::string quoted = NginxQuoted(name, kLongestNginxWord);
    if (quoted.size() - 2 < name.size() && !cut_already[place]) {
      cut_already[place] = true;
      cut.push_back({DecodeToUtf8(names.district, code_page),
                     DecodeToUtf8(names.region, code_page), name});
    }
    return quoted;
  };
  std::string line;
  for (std::size_t i = 0; i < spans.size();) {
    // Compared as stored, in the database's code page, so that spans are decoded only once a run,
    // in quoted_city.
    const std::string_view city = records[spans[i].position].city;
    // The run of neighbouring spans of the same city.
    std::size_t end = i + 1;
    while (end < spans.size() &&
           std::uint64_t{spans[end - 1].last} + 1 == spans[end].first &&
           records[spans[end].position].city == city) {
      ++end;
    }
    // The place of the run's first span stands for the whole run: if the name is cut, it is that
    // span's district and region that are reported.
    const std::string quoted = quoted_city(records.PlaceOf(spans[i].position));
    if (prefixes) {
      const AddressRange range{spans[i].first, spans[end - 1].last};
      ForEachCidrBlock(std::span(&range, 1), [&](const CidrBlock& block) {
        // The cast has the prefix length printed as a number even if its type is one that streams
        // write as a character.
        out << "    " << FormatAddress(block.address) << '/'
            << static_cast<int>(block.prefix_length) << ' ' << quoted << ";\n";
      });
    } else {
      line.clear();
      line += "    ";
      line += FormatAddress(spans[i].first);
      line += '-';
      line += FormatAddress(spans[end - 1].last);
      line += ' ';
      line += quoted;
      line += ";\n";
      out << line;
    }
    i = end;
  }
  for (const Ipv6PlaceRun& run : Ipv6PlaceRuns(records)) {
    const std::string quoted = quoted_city(run.place);
    const Ipv6Range range{Ipv6Address::FromNumber(run.first),
                          Ipv6Address::FromNumber(run.last)};
    ForEachIpv6CidrBlock(std::span(&range, 1), [&](const Ipv6CidrBlock& block) {
      out << "    " << FormatIpv6Address(block.address) << '/'
          << static_cast<int>(block.prefix_length) << ' ' << quoted << ";\n";
    });
  }
  out << "}\n";
  return cut;
}

}  // namespace kavrel

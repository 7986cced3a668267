/*
 * Helpers that the commands share: they set up options, turn a level's name into its field and
 * segment, and open a database while saying on the error stream what was left out.
 * OpenDatabaseSayingSkipped goes through OpenSourceSayingSkipped and keeps the records alone. The
 * notices go to context.err, so the output stream carries only a command's result.
 */
#include "query/command.h"

#include <utility>

namespace kavrel::query {

void ReportLeftOut(const Context& context, std::uint64_t count,
                   const std::string& why) {
  context.err << "kavrel-query: left out " << count
              << (count == 1 ? " range" : " ranges")
              << " that the count cannot read; the first: " << why << "\n";
}

void AddOutputOption(CLI::App& command, std::string& path,
                     const std::string& what) {
  command
      .add_option("--output", path,
                  what + "; it is replaced only once written whole")
      ->required();
}

// Matching the start takes singular and plural alike. Any other name gives the city level, so
// callers must check the name first, as diff does with IsMember.
Level LevelNamed(std::string_view name) {
  if (name.starts_with("district")) {
    return {Field::kDistrict, Segment::kDistrict};
  }
  if (name.starts_with("region")) return {Field::kRegion, Segment::kRegion};
  return {Field::kCity, Segment::kCity};
}

RecordList OpenDatabaseSayingSkipped(const Context& context,
                                     const std::string& path,
                                     const Collator& collator,
                                     CountryField country, Ipv6Use ipv6) {
  return OpenSourceSayingSkipped(context, path, collator, country, ipv6)
      .records;
}

OpenedDatabase OpenSourceSayingSkipped(const Context& context,
                                       const std::string& path,
                                       const Collator& collator,
                                       CountryField country, Ipv6Use ipv6) {
  OpenedDatabase opened =
      OpenDatabase(path, collator, country, SourceOptions{context.language});
  const std::size_t ipv6_ranges = opened.records.ipv6().size();
  if (ipv6 == Ipv6Use::kLeftOut && ipv6_ranges > 0) {
    context.err << "kavrel-query: left out " << ipv6_ranges << " IPv6 "
                << (ipv6_ranges == 1 ? "range" : "ranges") << " of " << path
                << ", which this command reads for IPv4 only\n";
  }
  return opened;
}

RecordSpans BestSpansSayingLeftOut(const Context& context,
                                   const RecordList& records) {
  std::uint64_t skipped = 0;
  std::optional<std::uint32_t> first_skipped;
  RecordSpans spans = BestRecordSpans(records, &skipped, &first_skipped);
  // first_skipped is read only when something was skipped. The record is then asked for its range
  // again, just for the reason it puts in why; the range itself is not used.
  if (skipped > 0) {
    RangeBuffer buffer;
    std::string why;
    records.AddressRangeOf(*first_skipped, buffer, &why);
    ReportLeftOut(context, skipped, why);
  }
  return spans;
}

}  // namespace kavrel::query

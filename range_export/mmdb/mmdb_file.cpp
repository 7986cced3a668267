#include "range_export/mmdb/mmdb_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "range_export/database_export.h"
#include "range_export/mmdb/data_encoder.h"
#include "range_export/mmdb/search_tree.h"
#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

// Between the data section and the metadata.
constexpr std::string_view kMetadataMarker = "\xAB\xCD\xEFMaxMind.com";

// `{"names": {"ru": name}}`.
void AppendNames(mmdb::DataEncoder& data, std::string_view name) {
  data.Map(1);
  data.String("names");
  data.Map(1);
  data.String("ru");
  data.String(name);
}

void AppendPlace(mmdb::DataEncoder& data, const RecordList& records,
                 std::uint32_t position) {
  const RecordView record = records[position];
  const CodePage code_page = records.code_page();
  data.Map(4);
  data.String("city");
  AppendNames(data, DecodeToUtf8(record.city, code_page));
  data.String("country");
  data.Map(1);
  data.String("iso_code");
  data.String(DecodeToUtf8(records.CountryOf(position), code_page));
  data.String("federal_district");
  AppendNames(data, DecodeToUtf8(record.district, code_page));
  data.String("subdivisions");
  data.Array(1);
  AppendNames(data, DecodeToUtf8(record.region, code_page));
}

// The runs of the addresses of each place, with the offset of the place's
// data, which is added to `data` once, in the order of the addresses.
UnfilledLargeVector<mmdb::DataRun> DataRuns(const RecordList& records,
                                            std::span<const RecordSpan> spans,
                                            mmdb::DataEncoder& data) {
  std::vector<std::uint32_t> data_of_place(records.place_count(), UINT32_MAX);
  const UnfilledLargeVector<PlaceRun> place_runs = PlaceRuns(records, spans);
  UnfilledLargeVector<mmdb::DataRun> runs;
  runs.reserve(place_runs.size());
  for (const auto& [run, place] : place_runs) {
    std::uint32_t& offset = data_of_place[place];
    if (offset == UINT32_MAX) {
      offset = data.size();
      AppendPlace(data, records, run.position);
    }
    runs.push_back({run.first, run.last, offset});
  }
  return runs;
}

std::string Metadata(std::uint32_t node_count, int record_size,
                     std::uint64_t build_epoch) {
  mmdb::DataEncoder metadata(/*share_strings=*/false);
  metadata.Map(9);
  metadata.String("binary_format_major_version");
  metadata.Uint16(2);
  metadata.String("binary_format_minor_version");
  metadata.Uint16(0);
  metadata.String("build_epoch");
  // Readers take an epoch of 0 for a missing one and refuse the file.
  metadata.Uint64(std::max<std::uint64_t>(build_epoch, 1));
  metadata.String("database_type");
  metadata.String("Kavrel-City");
  metadata.String("description");
  metadata.Map(2);
  metadata.String("en");
  metadata.String("Places of IPv4 address ranges, from a kavrel database");
  metadata.String("ru");
  metadata.String("Места диапазонов адресов IPv4 из базы kavrel");
  metadata.String("ip_version");
  metadata.Uint16(6);
  metadata.String("languages");
  metadata.Array(1);
  metadata.String("ru");
  metadata.String("node_count");
  metadata.Uint32(node_count);
  metadata.String("record_size");
  metadata.Uint16(static_cast<std::uint16_t>(record_size));
  return metadata.bytes();
}

}  // namespace

void WriteMmdb(const RecordList& records, std::span<const RecordSpan> spans,
               const MmdbOptions& options, std::ostream& out) {
  mmdb::DataEncoder data(/*share_strings=*/true);
  const mmdb::SearchTree tree(DataRuns(records, spans, data),
                              options.two_parts_from);
  const int record_size = tree.RecordSize(data.size(), options.min_record_size);
  tree.WriteTo(out, record_size);
  out.write(std::string(16, '\0').data(), 16);
  out.write(data.bytes().data(),
            static_cast<std::streamsize>(data.bytes().size()));
  out << kMetadataMarker
      << Metadata(tree.node_count(), record_size, options.build_epoch);
}

}  // namespace kavrel

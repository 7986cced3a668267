/*
 * Turns parsed lines into a sorted list of records with an index for each of district, region and
 * city. The constructor sorts first, then numbers the distinct values of each segment and groups
 * the record positions by value, so that PositionsOf answers with one hash lookup and a slice.
 * Values are views into the names held in lines_, which must therefore stay unchanged once the
 * indexes are built.
 */
#include "range_index/record_list.h"

#include <new>

#include "range_index/database_file.h"
#include "range_index/error.h"
#include "range_index/record_order.h"

namespace kavrel {

RecordList::RecordList() = default;
RecordList::RecordList(RecordList&&) noexcept = default;
RecordList& RecordList::operator=(RecordList&&) noexcept = default;
RecordList::~RecordList() = default;

RecordList::RecordList(ParsedLines lines, const Collator& collator)
    : lines_(std::move(lines)) {
  // Must come before the indexes, which store positions in the sorted order.
  SortRecords(lines_, collator);

  const std::string_view names(lines_.names);
  for (auto [segment, index_pointer] :
       {std::pair{Segment::kDistrict, &districts_},
        std::pair{Segment::kRegion, &regions_},
        std::pair{Segment::kCity, &cities_}}) {
    SegmentIndex& index = *index_pointer;
    index.value_of_place.reserve(lines_.places.size());
    for (const RawPlace& place : lines_.places) {
      // A place's names lie as city, region, district with one byte between them: at offset 10
      // with a city and a region of 4 bytes each, the region starts at 15 and the district at 20.
      std::string_view value;
      switch (segment) {
        case Segment::kCity:
          value = names.substr(place.offset, place.city_length);
          break;
        case Segment::kRegion:
          value = names.substr(place.offset + place.city_length + 1,
                               place.region_length);
          break;
        case Segment::kDistrict:
          value = names.substr(
              place.offset + place.city_length + place.region_length + 2,
              place.district_length);
          break;
      }
      // A new value gets the next free id, which is also its index in values; a value seen before
      // keeps its id.
      const auto [it, added] = index.ids.try_emplace(
          value, static_cast<std::uint32_t>(index.values.size()));
      if (added) index.values.push_back(value);
      index.value_of_place.push_back(it->second);
    }
    // Group the record positions by value; each group stays ascending.
    index.starts.assign(index.values.size() + 1, 0);
    // Counts go one place up, so that the sums below turn them into starts: groups of 2, 1 and 3
    // records give 0, 2, 1, 3 and then 0, 2, 3, 6.
    for (const RawRecord& record : lines_.records) {
      ++index.starts[index.value_of_place[record.place] + 1];
    }
    for (size_t i = 1; i < index.starts.size(); ++i) {
      index.starts[i] += index.starts[i - 1];
    }
    index.positions.resize(lines_.records.size());
    // A copy serves as the write places, because PositionsOf still needs starts as it is.
    std::vector<std::uint32_t> next(index.starts.begin(),
                                    index.starts.end() - 1);
    for (std::uint32_t i = 0; i < lines_.records.size(); ++i) {
      const std::uint32_t value = index.value_of_place[lines_.records[i].place];
      index.positions[next[value]++] = i;
    }
  }
}

const RecordList::SegmentIndex& RecordList::IndexOf(Segment segment) const {
  switch (segment) {
    case Segment::kDistrict:
      return districts_;
    case Segment::kRegion:
      return regions_;
    case Segment::kCity:
      break;
  }
  return cities_;
}

// `index` is not checked and must be below the number of records.
RecordView RecordList::operator[](std::size_t index) const {
  const RawRecord& record = lines_.records[index];
  return RecordView{districts_.values[districts_.value_of_place[record.place]],
                    regions_.values[regions_.value_of_place[record.place]],
                    cities_.values[cities_.value_of_place[record.place]],
                    std::string_view(lines_.ranges)
                        .substr(record.range_offset, record.range_length)};
}

std::string RecordList::Text(std::size_t index) const {
  const RawRecord& record = lines_.records[index];
  return PlacePrefix(lines_, record.place).append((*this)[index].range);
}

const std::vector<std::string_view>& RecordList::Values(Segment segment) const {
  return IndexOf(segment).values;
}

std::span<const std::uint32_t> RecordList::PositionsOf(
    Segment segment, std::string_view value) const {
  const SegmentIndex& index = IndexOf(segment);
  const auto it = index.ids.find(value);
  if (it == index.ids.end()) return {};
  // The extra last entry of starts gives the last value an end too; with starts 0, 2, 3, 6, id 2
  // has the 3 positions from 3 on.
  const std::uint32_t start = index.starts[it->second];
  return std::span<const std::uint32_t>(index.positions)
      .subspan(start, index.starts[it->second + 1] - start);
}

RecordList LoadRecordList(const std::filesystem::path& path,
                          const Collator& collator) {
  try {
    return RecordList(ReadDatabaseFile(path), collator);
  } catch (const std::bad_alloc&) {
    // Only running out of memory is reworded; an Error from the reading passes through as it is.
    RaiseError("Not enough memory to load the database \"" + path.string() +
               "\"");
  }
}

RecordList ParseRecordList(std::string_view bytes, const Collator& collator) {
  LineParser parser(bytes.size());
  // A false result, for text that ended at a zero byte, is no failure here, just as in
  // ReadDatabaseFile.
  parser.Feed(bytes);
  return RecordList(parser.Finish(), collator);
}

}  // namespace kavrel

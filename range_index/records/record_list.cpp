/*
 * Builds the sorted list with its index by district, region and city, and answers lookups from it.
 * The constructor takes out the IPv6 lines, then sorts the records and numbers the values of each
 * segment, and finds the runs last, since they need both the final record order and the value ids.
 * A lookup goes from the text by binary search to an id, from the id to its two bounds in starts,
 * and from there to a span of runs. Everything handed out as a view points into the one Contents
 * block.
 */
#include "range_index/records/record_list.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <thread>
#include <utility>

#include "range_index/base/error.h"
#include "range_index/base/in_parallel.h"
#include "range_index/base/intern_table.h"
#include "range_index/base/vector_state.h"
#include "range_index/records/database_file.h"
#include "range_index/records/record_order.h"

namespace kavrel {

RecordList::RecordList() = default;
RecordList::RecordList(RecordList&&) noexcept = default;
RecordList& RecordList::operator=(RecordList&&) noexcept = default;
RecordList::~RecordList() = default;

RecordList::RecordList(ParsedLines lines, const Collator& collator)
    : contents_(std::make_unique<Contents>()) {
  // The lines move into the block before the values are numbered, because the indexes keep views
  // into them.
  contents_->lines = std::move(lines);
  contents_->ipv6 = Ipv6Records::TakeFrom(contents_->lines);
  const std::array<std::pair<Segment, SegmentIndex*>, 3> indexes = {{
      {Segment::kCity, &contents_->cities},
      {Segment::kDistrict, &contents_->districts},
      {Segment::kRegion, &contents_->regions},
  }};
  const auto number_values = [&] {
    for (const auto& [segment, index] : indexes) NumberValues(segment, *index);
  };
  // The values of the three segments are numbered from the places alone,
  // on a thread of their own while the records are sorted; then the runs
  // of all three are found in one pass over the sorted records, in parts.
  constexpr std::size_t kThreadsFrom = std::size_t{1} << 16;
  // Below 65,536 records no numbering thread is started here, and the runs are found in a single
  // part.
  const bool many = contents_->lines.record_count() >= kThreadsFrom;
  if (many) {
    std::exception_ptr numbering_error;
    {
      const std::jthread numbering([&] {
        // An exception that left the thread's function would end the program, so it is kept and
        // thrown again on the calling thread.
        try {
          number_values();
        } catch (...) {
          numbering_error = std::current_exception();
        }
      });
      // The jthread joins at the end of this block even when the sort throws, so the numbering
      // cannot outlive the contents it writes to.
      SortRecords(contents_->lines, collator);
    }
    // The thread has been joined by now, so nothing writes numbering_error while it is read.
    if (numbering_error) std::rethrow_exception(numbering_error);
  } else {
    SortRecords(contents_->lines, collator);
    number_values();
  }
  BuildRuns({indexes[0].second, indexes[1].second, indexes[2].second},
            many ? ParallelWidth() : 1);
}

void RecordList::NumberValues(Segment segment, SegmentIndex& index) {
  const ParsedLines& lines = contents_->lines;
  const auto name_of = [&](std::uint32_t place) {
    const PlaceNames names = lines.NamesOf(place);
    return segment == Segment::kDistrict ? names.district
           : segment == Segment::kRegion ? names.region
                                         : names.city;
  };
  // Number the distinct values as they come; most segments have far fewer
  // values than places.
  std::vector<std::string_view> values;
  {
    // The table lives only in this block, so that its memory is released before the values are
    // sorted.
    InternTable numbers;
    index.value_of_place.resize(lines.places.size());
    for (std::uint32_t place = 0; place < lines.places.size(); ++place) {
      const std::string_view value = name_of(place);
      // The table reads the text of a number back through the callback. A new value must therefore
      // be pushed before the next call, at the position that is its number.
      const auto [number, added] = numbers.Intern(
          value, [&](std::uint32_t number) { return values[number]; });
      if (added) values.push_back(value);
      index.value_of_place[place] = number;
    }
  }
  // Then renumber them in the order of their bytes, each value's id its
  // place in that order: a value is found by binary search.
  std::vector<std::pair<std::string_view, std::uint32_t>> by_value;
  by_value.reserve(values.size());
  for (std::uint32_t number = 0; number < values.size(); ++number) {
    by_value.emplace_back(values[number], number);
  }
  // Swapping with an empty vector releases the memory, which clear() would keep; by_value holds
  // the same views.
  std::vector<std::string_view>().swap(values);
  // The pairs compare by text first, and as the texts are distinct, the number never decides.
  // ValueIndex searches with the same comparison.
  std::sort(by_value.begin(), by_value.end());
  std::vector<std::uint32_t> id_of_number(by_value.size());
  index.values.reserve(by_value.size());
  for (const auto& [value, number] : by_value) {
    id_of_number[number] = static_cast<std::uint32_t>(index.values.size());
    index.values.push_back(value);
  }
  // Places named "b", "a", "b" were first numbered 0, 1, 0; in byte order "a" is 0 and "b" is 1,
  // so they end as 1, 0, 1.
  for (std::uint32_t& id : index.value_of_place) id = id_of_number[id];
}

void RecordList::BuildRuns(const std::array<SegmentIndex*, 3>& indexes,
                           unsigned parts) {
  const auto& records = contents_->lines.records;
  const std::size_t count = records.size();
  // A run belongs to the part where it starts, and may go on into the
  // parts after. The parts count their runs of each value, then write
  // them, each after the runs of that value in the parts before: each
  // value's runs stay ascending.
  const auto for_each_run = [&](unsigned part, const SegmentIndex& index,
                                const auto& visit) {
    const std::uint32_t* const value_of_place = index.value_of_place.data();
    const auto value_of = [&](std::size_t i) {
      return value_of_place[records[i].place];
    };
    std::size_t i = PartBound(count, parts, part);
    const std::size_t end = PartBound(count, parts, part + 1);
    // The run that goes on from the part before is that part's.
    if (i > 0 && i < end) {
      // If records 98 to 103 share a value and this part starts at 100, the part before records
      // the run as 98 with length 6, and this one goes on at 104. A part that lies wholly within
      // such a run records nothing.
      const std::uint32_t before = value_of(i - 1);
      while (i < end && value_of(i) == before) ++i;
    }
    while (i < end) {
      const std::uint32_t value = value_of(i);
      // The search goes up to count, not to the part's end, so that a run crossing the bound is
      // recorded whole.
      std::size_t run_end = i + 1;
      while (run_end < count && value_of(run_end) == value) ++run_end;
      visit(value, i, run_end - i);
      i = run_end;
    }
  };
  // By segment and part: the runs of each value, then where they go.
  std::array<std::vector<std::vector<std::uint32_t>>, 3> next;
  for (auto& segment_next : next) segment_next.resize(parts);
  InParallel(parts, [&](unsigned part) {
    for (std::size_t s = 0; s < 3; ++s) {
      std::vector<std::uint32_t>& counts = next[s][part];
      // Each part has counters of its own, so the threads share none.
      counts.assign(indexes[s]->values.size(), 0);
      for_each_run(part, *indexes[s],
                   [&](std::uint32_t value, std::size_t, std::size_t) {
                     ++counts[value];
                   });
    }
  });
  for (std::size_t s = 0; s < 3; ++s) {
    SegmentIndex& index = *indexes[s];
    const std::size_t value_count = index.values.size();
    index.starts.assign(value_count + 1, 0);
    std::uint32_t at = 0;
    for (std::size_t value = 0; value < value_count; ++value) {
      // A value without records, such as one found only on IPv6 lines, gets the same start as the
      // value after it, and so an empty span.
      index.starts[value] = at;
      for (std::vector<std::uint32_t>& counts : next[s]) {
        const std::uint32_t part_count = counts[value];
        // The count becomes the position of the part's first run of this value: at 5, counts of 2
        // and 1 become 5 and 7, and the next value starts at 8.
        counts[value] = at;
        at += part_count;
      }
    }
    index.starts[value_count] = at;
    index.runs.resize(at);
  }
  // This pass must split the records into the same parts as the counting pass: only then does each
  // part find the runs it counted and fill exactly the room set aside for them.
  InParallel(parts, [&](unsigned part) {
    for (std::size_t s = 0; s < 3; ++s) {
      std::vector<std::uint32_t>& at = next[s][part];
      RecordRun* const runs = indexes[s]->runs.data();
      for_each_run(
          part, *indexes[s],
          [&](std::uint32_t value, std::size_t start, std::size_t length) {
            runs[at[value]++] = RecordRun{static_cast<std::uint32_t>(start),
                                          static_cast<std::uint32_t>(length)};
          });
    }
  });
}

const RecordList::SegmentIndex& RecordList::Contents::IndexOf(
    Segment segment) const {
  switch (segment) {
    case Segment::kDistrict:
      return districts;
    case Segment::kRegion:
      return regions;
    case Segment::kCity:
      break;
  }
  // Cities are returned after the switch, so that every path returns an index.
  return cities;
}

RecordView RecordList::Contents::View(std::size_t index) const {
  const std::uint32_t place = lines.records[index].place;
  const auto value = [place](const SegmentIndex& segment) {
    return segment.values[segment.value_of_place[place]];
  };
  // The buffer ends with this call, so the range is copied into a string, while the names stay
  // views into the block.
  RangeBuffer buffer;
  return RecordView{value(districts), value(regions), value(cities),
                    std::string(RangeOf(index, buffer))};
}

std::string_view RecordList::Contents::RangeOf(std::size_t index,
                                               RangeBuffer& buffer) const {
  const RawRecord& record = lines.records[index];
  // A range that does not pack is kept as text, so the view points into the lines and the buffer
  // stays untouched.
  if (!record.packed()) return lines.OddText(record);
  UnpackRange(record.range, buffer.data());
  return std::string_view(buffer.data(), PackedLength(record.range));
}

std::string RecordList::Text(std::size_t index) const {
  const RecordView record = (*this)[index];
  std::string text;
  // The 3 makes room for the colons.
  text.reserve(record.district.size() + record.region.size() +
               record.city.size() + record.range.size() + 3);
  text.append(record.district).append(":");
  text.append(record.region).append(":");
  text.append(record.city).append(":");
  return text.append(record.range);
}

const std::vector<std::string_view>& RecordList::Values(Segment segment) const {
  // An empty or moved-from list has no block to refer to, so the reference returned is to a static
  // empty vector, which outlives the list.
  static const std::vector<std::string_view> kNone;
  return contents_ != nullptr ? contents_->IndexOf(segment).values : kNone;
}

std::optional<std::uint32_t> RecordList::ValueIndex(
    Segment segment, std::string_view value) const {
  if (contents_ == nullptr) return std::nullopt;
  const SegmentIndex& index = contents_->IndexOf(segment);
  // The search relies on the byte order set by NumberValues. It stops at the first value not less
  // than the one sought: among "a" and "c", "b" stops at "c", hence the check for equality.
  const auto it =
      std::lower_bound(index.values.begin(), index.values.end(), value);
  if (it == index.values.end() || *it != value) return std::nullopt;
  return static_cast<std::uint32_t>(it - index.values.begin());
}

const Ipv6Records& RecordList::ipv6() const {
  static const Ipv6Records kNone;
  return contents_ != nullptr ? contents_->ipv6 : kNone;
}

std::span<const RecordRun> RecordList::RunsOf(Segment segment,
                                              std::string_view value) const {
  // An id is found only when there is a block, so contents_ can be used below without another
  // check.
  const std::optional<std::uint32_t> found = ValueIndex(segment, value);
  if (!found) return {};
  const SegmentIndex& index = contents_->IndexOf(segment);
  const std::size_t id = *found;
  // The entry at id + 1 exists for the last value too, as starts holds one more entry than there
  // are values.
  const std::uint32_t start = index.starts[id];
  return std::span<const RecordRun>(index.runs)
      .subspan(start, index.starts[id + 1] - start);
}

RecordList LoadRecordList(const std::filesystem::path& path,
                          const Collator& collator, CountryField country) {
  ClearUpperVectorState();
  try {
    return RecordList(ReadDatabaseFile(path, country), collator);
  } catch (const std::bad_alloc&) {
    // The list is built inside the try, so this covers sorting and indexing as well as reading,
    // including a failure that the constructor passes on from its numbering thread.
    std::error_code ignored;
    // The overload with an error code keeps a path that cannot be made absolute from throwing a
    // filesystem error in place of this message.
    RaiseError("Not enough memory to load the file \"" +
               std::filesystem::absolute(path, ignored).string() + "\"");
  }
}

// Unlike in LoadRecordList, running out of memory leaves this function as std::bad_alloc.
RecordList ParseRecordList(std::string_view bytes, const Collator& collator,
                           CountryField country) {
  ClearUpperVectorState();
  LineParser parser(bytes.size(), bytes.size(), country);
  parser.Feed(bytes);
  return RecordList(parser.Finish(), collator);
}

}  // namespace kavrel

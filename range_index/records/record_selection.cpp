/*
 * Turns choices of places into sorted, disjoint runs of record positions and, for the IPv6 ranges,
 * into one mark per place. SelectRecords unites the choices within a segment, intersects the
 * segments named and subtracts the exceptions, first over runs and then, if the records have IPv6
 * ranges, over the marks. SelectAllRecords, OfCountries and Narrowed start from a finished
 * selection and rework its taken part only. The run helpers feed AppendJoined in order of start,
 * which keeps their results sorted and joined. A selection points to its RecordList without owning
 * it.
 */
#include "range_index/records/record_selection.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "range_index/text/code_page.h"

namespace kavrel {
namespace {

using Runs = std::vector<RecordRun>;

// One past the run's last record, summed in 64 bits so that it cannot wrap where start + length
// reaches 2^32.
std::uint64_t EndOf(const RecordRun& run) {
  return std::uint64_t{run.start} + run.length;
}

// Appends [start, end) to `runs`, joining it to the last run when they
// touch or overlap; `start` never lies before the last run's start.
void AppendJoined(Runs& runs, std::uint64_t start, std::uint64_t end) {
  // Intersect and Subtract lean on this: they pass empty or reversed spans where runs do not meet
  // or nothing is left between two exceptions.
  if (start >= end) return;
  // With {0, 3} last, [3, 5) only touches it and gives {0, 5}; [1, 2) lies inside it, and the max
  // below keeps the end at 3.
  if (!runs.empty() && start <= EndOf(runs.back())) {
    runs.back().length = static_cast<std::uint32_t>(
        std::max(end, EndOf(runs.back())) - runs.back().start);
    return;
  }
  runs.push_back({static_cast<std::uint32_t>(start),
                  static_cast<std::uint32_t>(end - start)});
}

// The records of any of `choices` whose segment is `segment`, or nullopt
// when none is.
std::optional<Runs> RunsOfSegment(const RecordList& records,
                                  std::span<const PlaceChoice> choices,
                                  Segment segment) {
  Runs all;
  bool named = false;
  for (const PlaceChoice& choice : choices) {
    if (choice.segment != segment) continue;
    named = true;
    const auto runs = records.RunsOf(segment, choice.value);
    all.insert(all.end(), runs.begin(), runs.end());
  }
  // No choice for the segment means no constraint, while a named value without records gives empty
  // runs, which intersect to nothing.
  if (!named) return std::nullopt;
  // The runs were gathered in the order of the choices, and AppendJoined needs ascending starts. A
  // value given twice yields equal runs, which merge into one.
  std::sort(all.begin(), all.end(), [](const RecordRun& a, const RecordRun& b) {
    return a.start < b.start;
  });
  Runs joined;
  for (const RecordRun& run : all) AppendJoined(joined, run.start, EndOf(run));
  return joined;
}

Runs Intersect(const Runs& a, const Runs& b) {
  Runs both;
  std::size_t i = 0;
  std::size_t j = 0;
  // Each step takes the overlap of the two current runs, then moves past the one that ends first,
  // as it cannot meet a later run of the other list. {0, 5} and {3, 6} give [3, 5).
  while (i < a.size() && j < b.size()) {
    const std::uint64_t start = std::max(a[i].start, b[j].start);
    const std::uint64_t end = std::min(EndOf(a[i]), EndOf(b[j]));
    AppendJoined(both, start, end);
    (EndOf(a[i]) < EndOf(b[j]) ? i : j)++;
  }
  return both;
}

// Both lists must be sorted by start. From {0, 10}, taking out {2, 3} and {7, 1} leaves [0, 2),
// [5, 7) and [8, 10).
Runs Subtract(const Runs& from, const Runs& out) {
  Runs left;
  std::size_t j = 0;
  for (const RecordRun& run : from) {
    std::uint64_t start = run.start;
    const std::uint64_t end = EndOf(run);
    while (j < out.size() && EndOf(out[j]) <= start) ++j;
    // A separate index, because an excepted run may reach into the next run of `from` too; `j`
    // only passes runs that end before anything still to come.
    for (std::size_t k = j; k < out.size() && out[k].start < end; ++k) {
      AppendJoined(left, start, out[k].start);
      start = std::max(start, EndOf(out[k]));
    }
    AppendJoined(left, start, end);
  }
  return left;
}

// The union of both lists, sorted first because the runs of `b` may start before those of `a`.
Runs Join(const Runs& a, const Runs& b) {
  Runs all(a);
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end(), [](const RecordRun& x, const RecordRun& y) {
    return x.start < y.start;
  });
  Runs joined;
  for (const RecordRun& run : all) AppendJoined(joined, run.start, EndOf(run));
  return joined;
}

// SelectRecords looks at these segments only. Their order does not change its result, since
// intersections and unions come out the same in any order.
constexpr Segment kSegments[] = {Segment::kDistrict, Segment::kRegion,
                                 Segment::kCity};

using Places = std::vector<bool>;

// By place number, the places of any of `choices` whose segment is
// `segment`, or nullopt when none is.
std::optional<Places> PlacesOfSegment(const RecordList& records,
                                      std::span<const PlaceChoice> choices,
                                      Segment segment) {
  // Marked by index in the segment's value list, so that each place below needs one lookup instead
  // of comparing strings with every choice.
  std::vector<bool> chosen(records.Values(segment).size());
  bool named = false;
  for (const PlaceChoice& choice : choices) {
    if (choice.segment != segment) continue;
    named = true;
    // A value that is not in the list marks nothing but still counts as named, so it narrows the
    // places to none.
    if (auto index = records.ValueIndex(segment, choice.value)) {
      chosen[*index] = true;
    }
  }
  if (!named) return std::nullopt;
  Places places(records.place_count());
  for (std::uint32_t place = 0; place < places.size(); ++place) {
    places[place] = chosen[records.ValueOfPlace(segment, place)];
  }
  return places;
}

// Keeps in `a` the places whose mark in `keep` is `kept_where` (both by
// place number), and takes out the others.
void Narrow(Places& a, const Places& keep, bool kept_where) {
  // `keep` must have a mark for each place of `a`. A place already out of `a` stays out, whatever
  // its mark.
  for (std::size_t place = 0; place < a.size(); ++place) {
    a[place] = a[place] && keep[place] == kept_where;
  }
}

}  // namespace

std::vector<Ipv6Range> RecordSelection::Ipv6Taken() const {
  return records_ != nullptr ? records_->ipv6().RangesOfPlaces(ipv6_taken_)
                             : std::vector<Ipv6Range>();
}

std::vector<Ipv6Range> RecordSelection::Ipv6Excepted() const {
  return records_ != nullptr ? records_->ipv6().RangesOfPlaces(ipv6_excepted_)
                             : std::vector<Ipv6Range>();
}

RecordSelection SelectRecords(const RecordList& records,
                              std::span<const PlaceChoice> taken,
                              std::span<const PlaceChoice> excepted) {
  RecordSelection selection;
  selection.records_ = &records;
  // Unset until a segment is named, so the first one sets the runs and later ones intersect with
  // them; starting from empty runs would leave nothing to narrow.
  std::optional<Runs> narrowed;
  for (Segment segment : kSegments) {
    std::optional<Runs> runs = RunsOfSegment(records, taken, segment);
    if (!runs) continue;
    narrowed = narrowed ? Intersect(*narrowed, *runs) : std::move(*runs);
  }
  for (Segment segment : kSegments) {
    if (std::optional<Runs> runs = RunsOfSegment(records, excepted, segment)) {
      selection.excepted_ = Join(selection.excepted_, *runs);
    }
  }
  // With no choice taken, taken_ stays empty, though excepted_ is filled all the same;
  // SelectAllRecords builds on that.
  if (narrowed) selection.taken_ = Subtract(*narrowed, selection.excepted_);
  if (!records.ipv6().empty()) {
    // The same choices over the places, for the IPv6 ranges.
    std::optional<Places> taken_places;
    for (Segment segment : kSegments) {
      std::optional<Places> places = PlacesOfSegment(records, taken, segment);
      if (!places) continue;
      if (taken_places) {
        Narrow(*taken_places, *places, true);
      } else {
        taken_places = std::move(places);
      }
    }
    Places& excepted_places = selection.ipv6_excepted_;
    excepted_places.assign(records.place_count(), false);
    for (Segment segment : kSegments) {
      if (auto places = PlacesOfSegment(records, excepted, segment)) {
        for (std::size_t place = 0; place < places->size(); ++place) {
          if ((*places)[place]) excepted_places[place] = true;
        }
      }
    }
    // No segment named gives a false mark for each place, matching the empty runs above.
    selection.ipv6_taken_ =
        taken_places.value_or(Places(records.place_count()));
    Narrow(selection.ipv6_taken_, excepted_places, false);
  }
  return selection;
}

std::optional<std::string_view> ValueNamed(const RecordList& records,
                                           Segment segment,
                                           std::string_view utf8) {
  // Returns the list's own bytes rather than `utf8`, so the result can serve as the value of a
  // PlaceChoice whatever the code page.
  for (std::string_view value : records.Values(segment)) {
    if (DecodeToUtf8(value, records.code_page()) == utf8) return value;
  }
  return std::nullopt;
}

RecordSelection SelectAllRecords(const RecordList& records,
                                 std::span<const PlaceChoice> excepted) {
  // Called with nothing taken, for the exceptions alone; the taken runs and marks are then filled
  // in from the whole list.
  RecordSelection selection = SelectRecords(records, {}, excepted);
  // An empty list would otherwise put a run of length 0 into Subtract.
  if (!records.empty()) {
    selection.taken_ = Subtract(
        {{0, static_cast<std::uint32_t>(records.size())}}, selection.excepted_);
  }
  if (!records.ipv6().empty()) {
    selection.ipv6_taken_.assign(records.place_count(), true);
    Narrow(selection.ipv6_taken_, selection.ipv6_excepted_, false);
  }
  return selection;
}

bool SameCountry(std::string_view a, std::string_view b) {
  // This form of std::equal takes both ends, so codes of different lengths differ. Bytes outside A
  // to Z are compared as they are, independent of the locale.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  });
}

// An empty `countries` keeps no place.
std::vector<bool> PlacesOfCountries(const RecordList& records,
                                    std::span<const std::string> countries) {
  std::vector<bool> kept(records.place_count());
  for (std::uint32_t place = 0; place < kept.size(); ++place) {
    const std::string_view country = records.CountryOfPlace(place);
    kept[place] = std::any_of(countries.begin(), countries.end(),
                              [&](const std::string& wanted) {
                                return SameCountry(country, wanted);
                              });
  }
  return kept;
}

RecordSelection RecordSelection::OfCountries(
    std::span<const std::string> countries) const {
  // The copy carries excepted_ and its IPv6 marks over unchanged; only what is taken gets
  // narrower.
  RecordSelection narrowed = *this;
  if (records_ == nullptr) return narrowed;
  // A country belongs to the place, which many records share.
  const std::vector<bool> kept = PlacesOfCountries(*records_, countries);
  narrowed.taken_.clear();
  for (const RecordRun& run : taken_) {
    // Start of the stretch of kept records not yet appended. For {4, 5} with only record 6
    // rejected, [4, 6) is appended, then [7, 9) after the loop.
    std::uint64_t kept_from = run.start;
    for (std::uint64_t i = run.start; i < EndOf(run); ++i) {
      if (!kept[records_->PlaceOf(i)]) {
        AppendJoined(narrowed.taken_, kept_from, i);
        kept_from = i + 1;
      }
    }
    AppendJoined(narrowed.taken_, kept_from, EndOf(run));
  }
  if (!narrowed.ipv6_taken_.empty()) Narrow(narrowed.ipv6_taken_, kept, true);
  return narrowed;
}

RecordSelection RecordSelection::Narrowed(Segment segment,
                                          std::string_view value) const {
  RecordSelection narrowed = *this;
  const auto runs = records_->RunsOf(segment, value);
  narrowed.taken_ = Intersect(taken_, Runs(runs.begin(), runs.end()));
  // Empty marks mean that there are no IPv6 ranges to narrow.
  if (!narrowed.ipv6_taken_.empty()) {
    const PlaceChoice choice{segment, value};
    // The one choice names `segment` itself, so the optional always holds a value here.
    Narrow(narrowed.ipv6_taken_,
           *PlacesOfSegment(*records_, {&choice, 1}, segment), true);
  }
  return narrowed;
}

}  // namespace kavrel

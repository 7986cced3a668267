/*
 * Turns the place options of a command line into a selection of records. The parser fills the
 * value lists that AddOptionsTo binds; Select then looks each value up in the database's own
 * lists, builds a choice from it and narrows the result by country. A value that is not found
 * either ends the run with an error, which may suggest a similar name, or becomes a choice that
 * matches no record. CountryFieldFor has to be asked before the records are loaded, because Select
 * can narrow by country only where the countries were kept.
 */
#include "query/pick.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>

#include "range_index/base/error.h"
#include "range_index/text/code_page.h"
#include "range_index/text/collator.h"

namespace kavrel::query {
namespace {

// The order is shared with kKinds, the option names in AddOptionsTo, and taken_ and excepted_: one
// index means the same level in each. Reordering one alone would look regions up among districts.
constexpr Segment kSegments[] = {Segment::kDistrict, Segment::kRegion,
                                 Segment::kCity};
constexpr const char* kKinds[] = {"district", "region", "city"};

// Besides space and tab, these are the no-break, typographic, zero-width and ideographic spaces of
// Unicode. Line ends do not count.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0x00A0 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x3000;
}

// The key under which two names are the same but for letter case, accents
// (ё for е) and blanks: the collator's at primary strength, of the text
// with each run of blanks made one space and none at either end.
std::string LooseKey(const Collator& collator, std::string_view utf8) {
  const std::u16string text = DecodeToUtf16(utf8, CodePage::kUtf8);
  std::u16string tidy;
  // Blanks before the first letter add nothing, and a run adds one space: "  Nizhny   Tagil "
  // becomes "Nizhny Tagil " here.
  for (char16_t c : text) {
    if (!IsBlank(c)) {
      tidy += c;
    } else if (!tidy.empty() && tidy.back() != u' ') {
      tidy += u' ';
    }
  }
  // The loop leaves one space at the end at most, so a single removal is enough.
  if (!tidy.empty() && tidy.back() == u' ') tidy.pop_back();
  return collator.PrimarySortKey(tidy);
}

// Walks the list for the first entry with the same loose key and names only that one. The entries
// are in the file's code page, so each is decoded to UTF-8 to be compared and printed like the
// typed value.
[[noreturn]] void RaiseNotInList(const RecordList& records, Segment segment,
                                 const char* kind, const std::string& value) {
  std::string message =
      std::string("No ") + kind + " \"" + value + "\" in the database";
  const Collator collator("");
  const std::string wanted = LooseKey(collator, value);
  for (std::string_view entry : records.Values(segment)) {
    const std::string text = DecodeToUtf8(entry, records.code_page());
    if (LooseKey(collator, text) == wanted) {
      message += ". Did you mean \"" + text + "\"?";
      break;
    }
  }
  RaiseError(message);
}

}  // namespace

void Pick::AddOptionsTo(CLI::App& command, bool place_required) {
  CLI::Option_group* place = command.add_option_group(
      "place",
      "The places to pick, as `lists` prints them: values of one option are "
      "alternatives, different options narrow each other");
  const char* names[] = {"--district", "--region", "--city"};
  for (std::size_t i = 0; i < 3; ++i) {
    // Without allow_extra_args(false), an option bound to a vector would go on taking the words
    // after its value, such as a command's own arguments.
    place
        ->add_option(names[i], taken_[i],
                     std::string("A ") + kKinds[i] + ", as often as wanted")
        ->allow_extra_args(false);
  }
  place
      ->add_option("--country", countries_,
                   "A country, by the code of field 4 (DE, as GeoIP files "
                   "give it), as often as wanted; narrows the others as "
                   "--district does")
      ->allow_extra_args(false);
  // At least one option of the group; the 0 sets no upper limit. The exceptions below are added
  // outside the group, so they do not satisfy it.
  if (place_required) place->require_option(1, 0);
  // Adding 2 skips the leading dashes: "--region" gives "--except-region".
  for (std::size_t i = 0; i < 3; ++i) {
    command
        .add_option(
            std::string("--except-") + (names[i] + 2), excepted_[i],
            std::string("A ") + kKinds[i] + " whose records are left out")
        ->allow_extra_args(false);
  }
}

void Pick::AddAllowMissingTo(CLI::App& command) {
  command.add_flag("--allow-missing", allow_missing_,
                   "A place that the database lacks picks nothing (an empty "
                   "set) instead of an error, so that the options of a diff "
                   "can make either version's set");
}

// A country counts as a place taken; exceptions do not.
bool Pick::TakesAny() const {
  for (const auto& values : taken_) {
    if (!values.empty()) return true;
  }
  return !countries_.empty();
}

// Only kDropped is raised to kKept, and only when a country was given; any other choice of the
// caller passes through unchanged.
CountryField Pick::CountryFieldFor(CountryField otherwise) const {
  return countries_.empty() || otherwise != CountryField::kDropped
             ? otherwise
             : CountryField::kKept;
}

bool Pick::HasExceptions() const {
  for (const auto& values : excepted_) {
    if (!values.empty()) return true;
  }
  return false;
}

RecordSelection Pick::Select(const RecordList& records,
                             const RecordList* other) const {
  std::vector<PlaceChoice> taken;
  std::vector<PlaceChoice> excepted;
  // The bytes of the values that `records` lacks, for the choices.
  std::deque<std::string> missing;
  for (std::size_t i = 0; i < 3; ++i) {
    const Segment segment = kSegments[i];
    // Tries `records` first, and searches `other` only for a value missing there and not allowed
    // to be.
    const auto choose = [&](const std::string& value) -> PlaceChoice {
      if (const auto entry = ValueNamed(records, segment, value)) {
        return {segment, *entry};
      }
      if (!allow_missing_ &&
          (other == nullptr || !ValueNamed(*other, segment, value))) {
        RaiseNotInList(records, segment, kKinds[i], value);
      }
      // Not in this database: it names no record here, and still narrows
      // the choice to its own. As the file's bytes, which no list value
      // decodes to (a line end, which no field holds, where the code page
      // has no bytes for it).
      missing.push_back(
          EncodeFromUtf8(value, records.code_page()).value_or("\n"));
      // Adding to the end of a deque does not move its earlier elements, so a choice that refers
      // to one stays valid while more are added.
      return {segment, missing.back()};
    };
    for (const std::string& value : taken_[i]) taken.push_back(choose(value));
    for (const std::string& value : excepted_[i]) {
      excepted.push_back(choose(value));
    }
  }
  // An empty `taken` means every record. A missing value that is let through still adds its
  // choice, so a pick of one absent city selects nothing rather than the whole database.
  const RecordSelection selection =
      taken.empty() ? SelectAllRecords(records, excepted)
                    : SelectRecords(records, taken, excepted);
  if (countries_.empty()) return selection;
  const auto has = [](const RecordList& list, const std::string& country) {
    const std::vector<bool> places =
        PlacesOfCountries(list, std::span<const std::string>(&country, 1));
    return std::find(places.begin(), places.end(), true) != places.end();
  };
  // Each code is checked on its own, so one unknown country is an error even beside known ones.
  for (const std::string& country : countries_) {
    if (!allow_missing_ && !has(records, country) &&
        (other == nullptr || !has(*other, country))) {
      RaiseError("No country \"" + country + "\" in the database");
    }
  }
  // With --country alone the selection so far holds every record not excepted, and this step does
  // all the narrowing.
  return selection.OfCountries(countries_);
}

}  // namespace kavrel::query

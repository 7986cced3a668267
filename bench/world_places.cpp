/*
 * Draws countries, then regions, then cities from one random stream, because a region takes its
 * script and rough position from its country, and a city from its region. MakeName joins syllables
 * from a script's table, Decorated sometimes dresses region and city names, and Near scatters
 * coordinates round the parent's. Places refer to their parents by index, so the order of each
 * list matters. Adding, dropping or moving a single draw changes the places drawn after it for the
 * same seed.
 */
#include "bench/world_places.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <set>
#include <string_view>

namespace kavrel::bench {
namespace {

// The syllables of a script's names, and whether its names take capitals.
struct Script {
  // Views of string literals, which last as long as the program, so nothing has to own the text.
  std::vector<std::string_view> syllables;
  // False for scripts without letter case, whose names skip the ICU title-casing in MakeName.
  bool capitals;
};

// The static table is built on the first call and stays at one address, so MakeWorldPlaces can
// keep pointers to it.
const Script& LatinWithDiacritics() {
  static const Script script{
      {"ba", "ké",  "lö",  "ñu", "çi",  "ša",  "ři", "mø", "då", "po",
       "té", "gra", "vil", "ur", "san", "mar", "ço", "zé", "łó", "ęk",
       "nó", "ße",  "ha",  "al", "ber", "ton", "ro", "dí", "ùn", "la"},
      true};
  return script;
}
const Script& Latin() {
  static const Script script{
      {"ba", "ke",  "lo",  "nu", "ci",  "sa",  "ri", "mo", "da", "po",
       "te", "gra", "vil", "ur", "san", "mar", "co", "ze", "lo", "ek",
       "no", "se",  "ha",  "al", "ber", "ton", "ro", "di", "un", "la"},
      true};
  return script;
}
// Used in both modes, so each letter here has to exist in windows-1251.
const Script& Cyrillic() {
  static const Script script{
      {"ка", "ро", "ми", "ль", "зе", "ны",  "шу", "ёв",  "град", "ск",
       "ов", "ин", "ва", "бе", "ре", "жу",  "ча", "ти",  "ко",   "ло",
       "хо", "пе", "юр", "ям", "ще", "дон", "ус", "тар", "ель",  "ая"},
      true};
  return script;
}
const Script& Greek() {
  static const Script script{
      {"κα", "λο", "μη", "νι", "ρο", "σα", "θε", "ξυ", "πό", "λις",
       "τα", "δε", "γι", "ώ",  "φι", "χα", "ψη", "βα", "ζε", "ου"},
      true};
  return script;
}
const Script& Arabic() {
  static const Script script{
      {"ب",  "تا", "ثي", "جو", "حا", "خي", "دا", "ر",  "سو", "شا", "عي", "فا",
       "قو", "كا", "ل",  "م",  "نو", "ها", "وي", "يا", "ال", "مد", "ين"},
      false};
  return script;
}
const Script& Hebrew() {
  static const Script script{
      {"א", "בי", "גו", "ד", "ה", "ו", "ז", "ח", "טי", "י", "כ",
       "ל", "מו", "נ",  "ס", "ע", "פ", "צ", "ק", "ר",  "ש", "ת"},
      false};
  return script;
}
const Script& Devanagari() {
  static const Script script{
      {"क",  "खा", "गि", "ची", "जु", "टू",  "डे", "तो", "द",  "ना",  "पि",
       "बी", "मु",  "य",  "रा", "ले", "वो", "स", "हा", "पुर", "नगर", "गढ़"},
      false};
  return script;
}
const Script& Thai() {
  static const Script script{
      {"ก",  "ขา", "คิ", "ง",  "จี", "ชุ", "ด", "ตา", "ท", "นู", "บ",
       "ปา", "พิ",  "ม", "ยา", "ร", "ลี", "ว", "สุ",  "ห", "อ", "บุรี"},
      false};
  return script;
}
const Script& Cjk() {
  static const Script script{
      {"北", "京", "上", "海", "山", "川", "河", "田", "中", "東",
       "西", "南", "新", "大", "小", "島", "市", "州", "江", "湖",
       "平", "安", "福", "広", "長", "岡", "宮", "村", "町", "城"},
      false};
  return script;
}

// A name of two to four syllables of `script`.
std::string MakeName(const Script& script, std::mt19937_64& random) {
  std::string name;
  // A plain remainder of the generator's output, since the standard library's distributions may
  // give different numbers on different platforms.
  const int syllables = 2 + static_cast<int>(random() % 3);
  for (int i = 0; i < syllables; ++i) {
    name += script.syllables[random() % script.syllables.size()];
  }
  if (script.capitals) {
    std::string title;
    // The null iterator makes ICU use its own word breaks, and the root locale keeps the result
    // independent of the machine's language settings.
    icu::UnicodeString::fromUTF8(name)
        .toTitle(nullptr, icu::Locale::getRoot())
        .toUTF8String(title);
    return title;
  }
  return name;
}

// Now and then a name as real data sets have them: with an apostrophe,
// quotes, a second name in parentheses, or a comma.
std::string Decorated(std::string name, const Script& script,
                      std::mt19937_64& random) {
  // Four of 64 values decorate, so about one name in 16 changes. Cases 2 and 3 also draw a second
  // name, which uses up more of the stream.
  switch (random() % 64) {
    case 0:
      return "L'" + name;
    case 1:
      return "\"" + name + "\"";
    case 2:
      return name + " (" + MakeName(script, random) + ")";
    case 3:
      return name + ", " + MakeName(script, random);
    default:
      return name;
  }
}

// A coordinate within `spread` degrees of `around`, clamped to `limit`.
double Near(double around, double spread, double limit,
            std::mt19937_64& random) {
  // The remainder, 0 to 20000, becomes a factor from -1 to 1 in steps of 0.0001. With a spread of
  // 5, a draw of 15000 gives 0.5 and so 2.5 degrees.
  const double offset =
      (static_cast<double>(random() % 20001) / 10000.0 - 1.0) * spread;
  const double value = around + offset;
  // A value past the limit stays at it and does not wrap round the globe. The spreads used below
  // add up to at most 76 degrees of latitude and 176 of longitude, inside their limits.
  return value > limit ? limit : value < -limit ? -limit : value;
}

}  // namespace

// Regions need at least one country and cities at least one region, because parents are picked by
// a remainder of those counts.
WorldPlaces MakeWorldPlaces(std::uint32_t countries, std::uint32_t regions,
                            std::uint32_t cities, bool cyrillic_and_latin_only,
                            std::mt19937_64& random) {
  // The scripts of the countries, by share.
  struct Share {
    const Script* script;
    // Each list of shares has to add up to 100, the range of the roll in pick_script.
    int percent;
  };
  const std::vector<Share> shares =
      cyrillic_and_latin_only
          ? std::vector<Share>{{&Latin(), 70}, {&Cyrillic(), 30}}
          : std::vector<Share>{{&LatinWithDiacritics(), 40},
                               {&Cyrillic(), 12},
                               {&Greek(), 3},
                               {&Arabic(), 12},
                               {&Hebrew(), 2},
                               {&Devanagari(), 8},
                               {&Thai(), 3},
                               {&Cjk(), 20}};
  // Walks the shares, taking each one off the roll until it fits. A roll of 53 leaves 13 after the
  // 40 of Latin and 1 after the 12 of Cyrillic, which falls in Greek's 3.
  const auto pick_script = [&]() {
    int roll = static_cast<int>(random() % 100);
    for (const Share& share : shares) {
      if (roll < share.percent) return share.script;
      roll -= share.percent;
    }
    return shares.front().script;
  };

  WorldPlaces places;
  // Runs parallel to places.countries: the same index gives a country's script.
  std::vector<const Script*> script_of_country;
  std::set<std::string> country_names;
  for (std::uint32_t i = 0; i < countries; ++i) {
    const Script* script = pick_script();
    std::string name;
    do {
      name = MakeName(*script, random);
    } while (!country_names.insert(name).second);
    // Counts in base 26: 0 is "AA", 27 is "BB". Codes repeat from the 677th country on.
    const std::string code = {static_cast<char>('A' + i / 26 % 26),
                              static_cast<char>('A' + i % 26)};
    // Braces evaluate their items from left to right, so the latitude is drawn before the
    // longitude with any compiler.
    places.countries.push_back(
        {code, name, Near(20, 50, 80, random), Near(0, 170, 179.9, random)});
    script_of_country.push_back(script);
  }
  // Regions go to countries round the list, so that the first countries,
  // which take the most lines, have regions too; names are distinct within
  // a country.
  std::vector<std::set<std::string>> region_names(countries);
  for (std::uint32_t i = 0; i < regions; ++i) {
    const std::uint32_t country = i % countries;
    const Script& script = *script_of_country[country];
    std::string name;
    // The decorated name is what must be new, so a plain name and its quoted form may both occur
    // in one country.
    do {
      name = Decorated(MakeName(script, random), script, random);
    } while (!region_names[country].insert(name).second);
    const WorldCountry& in = places.countries[country];
    places.regions.push_back({country, name, Near(in.latitude, 5, 89, random),
                              Near(in.longitude, 5, 179.9, random)});
  }
  // Cities likewise; one in eight takes the name of an earlier city of
  // its country, in another region, as towns of one name are.
  std::vector<std::set<std::string>> city_names(regions);
  std::vector<std::vector<std::uint32_t>> cities_of_country(countries);
  for (std::uint32_t i = 0; i < cities; ++i) {
    // With 3,000 regions and 250 countries, city 3001 goes to region 1 and so to country 1.
    const std::uint32_t region = i % regions;
    const std::uint32_t country = places.regions[region].country;
    const Script& script = *script_of_country[country];
    std::string name;
    const auto& earlier = cities_of_country[country];
    // The first city of a country has no name to borrow, and the short circuit then skips the draw
    // as well.
    if (!earlier.empty() && random() % 8 == 0) {
      name = places.cities[earlier[random() % earlier.size()]].name;
    }
    // Covers two cases: no name was borrowed, or the borrowed one is already in this region.
    // Either way fresh names are drawn until one can be inserted, and the insertion itself records
    // it.
    while (name.empty() || !city_names[region].insert(name).second) {
      name = Decorated(MakeName(script, random), script, random);
    }
    const WorldRegion& in = places.regions[region];
    places.cities.push_back({region, name, Near(in.latitude, 1, 89, random),
                             Near(in.longitude, 1, 179.9, random)});
    // One city is pushed per turn, so i is its index in places.cities, which the borrowing above
    // relies on.
    cities_of_country[country].push_back(i);
  }
  return places;
}

}  // namespace kavrel::bench

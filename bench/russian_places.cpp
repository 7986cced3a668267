/*
 * Holds the places that GenerateDatabase draws from, as constants: arrays of cities, each tied to
 * a region name and a federal district in one table that RussianRegions hands out. The generator
 * walks that table in order and adds up the city weights, which come to 1180, so a city's position
 * and weight decide which draws land on it. Reordering or reweighting entries therefore changes
 * the bytes that a seed gives.
 */
#include "bench/russian_places.h"

namespace kavrel::bench {
namespace {

// Each district is spelled once and shared by its regions, since a second spelling would show up
// as another district in the database. The text is UTF-8 here and is converted by the generator:
// this name shrinks from 56 bytes to 29.
constexpr char kCentral[] = "Центральный федеральный округ";
constexpr char kNorthwest[] = "Северо-Западный федеральный округ";
constexpr char kSouthern[] = "Южный федеральный округ";
constexpr char kCaucasus[] = "Северо-Кавказский федеральный округ";
constexpr char kVolga[] = "Приволжский федеральный округ";
constexpr char kUral[] = "Уральский федеральный округ";
constexpr char kSiberian[] = "Сибирский федеральный округ";
constexpr char kFarEastern[] = "Дальневосточный федеральный округ";

// A city is its name, latitude, longitude and weight. The weight is a share of the total, not a
// percentage: 400 of 1180 gives Москва about a third of all lines. As the first array in the table
// it takes draws 0 to 399, and Зеленоград takes 400 to 405.
constexpr City kMoscow[] = {{"Москва", 55.7558, 37.6173, 400},
                            {"Зеленоград", 55.9825, 37.1814, 6}};
// This region is separate from the city of Москва above, so picking either one leaves out the
// other's lines. Its weights add up to 29, for draws 406 to 434.
constexpr City kMoscowOblast[] = {{"Подольск", 55.4242, 37.5547, 8},
                                  {"Балашиха", 55.7963, 37.9382, 8},
                                  {"Химки", 55.8970, 37.4297, 7},
                                  {"Сергиев Посад", 56.3000, 38.1333, 3},
                                  {"Орехово-Зуево", 55.8067, 38.9618, 3}};
// The ё in the second name is byte 0xB8 in windows-1251, apart from the other lower-case Cyrillic
// letters at 0xE0 and up. The upper-casing in range_index_benchmark.cpp therefore leaves it as it
// is.
constexpr City kTver[] = {{"Тверь", 56.8587, 35.9176, 8},
                          {"Вышний Волочёк", 57.5913, 34.5645, 2}};
constexpr City kYaroslavl[] = {{"Ярославль", 57.6261, 39.8845, 9},
                               {"Рыбинск", 58.0446, 38.8426, 3}};
constexpr City kVoronezh[] = {{"Воронеж", 51.6720, 39.1843, 12},
                              {"Борисоглебск", 51.3667, 42.0833, 2}};
// Железногорск appears again under kKrasnoyarsk, with other coordinates. The city field alone does
// not tell the two apart; the region field does.
constexpr City kKursk[] = {{"Курск", 51.7373, 36.1874, 6},
                           {"Железногорск", 52.3381, 35.3515, 2}};
constexpr City kKaluga[] = {{"Калуга", 54.5293, 36.2754, 6},
                            {"Обнинск", 55.0968, 36.6101, 3}};
constexpr City kTula[] = {{"Тула", 54.1931, 37.6173, 8},
                          {"Новомосковск", 54.0105, 38.2846, 2}};
// The second heaviest city, with 160 of 1180, or about 14 lines in 100. Like Москва, it is the
// name of both a city and a region, so the same text stands in two fields of its lines.
constexpr City kSaintPetersburg[] = {{"Санкт-Петербург", 59.9343, 30.3351, 160},
                                     {"Колпино", 59.7500, 30.6000, 3}};
// Кировск is also in kMurmansk. Each has weight 1, so the name as a whole is expected twice as
// often as a city of weight 1 with a name of its own.
constexpr City kLeningradOblast[] = {{"Гатчина", 59.5764, 30.1283, 3},
                                     {"Выборг", 60.7096, 28.7490, 3},
                                     {"Кировск", 59.8750, 30.9950, 1}};
constexpr City kMurmansk[] = {{"Мурманск", 68.9585, 33.0827, 5},
                              {"Кировск", 67.6148, 33.6650, 1},
                              {"Апатиты", 67.5677, 33.4043, 1}};
// Советск is also in kKirov, in another district, so lines with this city name fall under two
// districts.
constexpr City kKaliningrad[] = {{"Калининград", 54.7104, 20.4522, 8},
                                 {"Советск", 55.0817, 21.8886, 1}};
constexpr City kNovgorod[] = {{"Великий Новгород", 58.5213, 31.2710, 4},
                              {"Старая Русса", 57.9903, 31.3550, 1}};
constexpr City kArkhangelsk[] = {{"Архангельск", 64.5393, 40.5187, 5},
                                 {"Северодвинск", 64.5582, 39.8296, 2}};
constexpr City kKrasnodar[] = {{"Краснодар", 45.0355, 38.9753, 20},
                               {"Сочи", 43.5855, 39.7231, 9},
                               {"Новороссийск", 44.7235, 37.7686, 4}};
constexpr City kRostov[] = {{"Ростов-на-Дону", 47.2357, 39.7015, 20},
                            {"Таганрог", 47.2362, 38.8969, 4},
                            {"Шахты", 47.7085, 40.2160, 2}};
constexpr City kVolgograd[] = {{"Волгоград", 48.7080, 44.5133, 11},
                               {"Волжский", 48.7858, 44.7797, 3}};
// A region with one city gives that city all of the region's lines, so picking the city or the
// region selects the same ones.
constexpr City kAstrakhan[] = {{"Астрахань", 46.3479, 48.0336, 5}};
constexpr City kCrimea[] = {{"Симферополь", 44.9521, 34.1024, 5},
                            {"Керчь", 45.3570, 36.4681, 1}};
// The four regions of this district weigh 25 together, about 2 lines in 100, which makes it the
// smallest district; the Central one weighs 498.
constexpr City kDagestan[] = {{"Махачкала", 42.9849, 47.5047, 6},
                              {"Дербент", 42.0678, 48.2899, 1}};
constexpr City kStavropol[] = {{"Ставрополь", 45.0428, 41.9734, 7},
                               {"Пятигорск", 44.0486, 43.0594, 3},
                               {"Кисловодск", 43.9133, 42.7208, 2}};
constexpr City kChechnya[] = {{"Грозный", 43.3178, 45.6949, 3}};
constexpr City kKabardino[] = {{"Нальчик", 43.4853, 43.6071, 3}};
constexpr City kTatarstan[] = {{"Казань", 55.7887, 49.1221, 22},
                               {"Набережные Челны", 55.7436, 52.3958, 6},
                               {"Альметьевск", 54.9014, 52.2973, 2}};
constexpr City kBashkortostan[] = {{"Уфа", 54.7388, 55.9721, 17},
                                   {"Стерлитамак", 53.6305, 55.9302, 3}};
constexpr City kNizhnyNovgorod[] = {{"Нижний Новгород", 56.2965, 43.9361, 19},
                                    {"Дзержинск", 56.2389, 43.4631, 3},
                                    {"Арзамас", 55.3949, 43.8399, 1}};
constexpr City kSamara[] = {{"Самара", 53.1959, 50.1002, 16},
                            {"Тольятти", 53.5078, 49.4204, 7},
                            {"Сызрань", 53.1585, 48.4681, 1}};
constexpr City kPerm[] = {{"Пермь", 58.0105, 56.2502, 13},
                          {"Березники", 59.4091, 56.8204, 2}};
// These two cities lie less than 0.1 degrees apart both ways. With offsets of up to 0.05 on each,
// their printed coordinates can coincide, so coordinates do not identify a city.
constexpr City kSaratov[] = {{"Саратов", 51.5331, 46.0342, 11},
                             {"Энгельс", 51.4989, 46.1211, 3}};
// Заречный is also in kSverdlovsk, again with weight 1 in each place.
constexpr City kPenza[] = {{"Пенза", 53.1959, 45.0183, 7},
                           {"Заречный", 53.1961, 45.1728, 1}};
constexpr City kKirov[] = {{"Киров", 58.6035, 49.6680, 6},
                           {"Советск", 57.5833, 48.9667, 1}};
constexpr City kOrenburg[] = {{"Оренбург", 51.7682, 55.0970, 7},
                              {"Орск", 51.2049, 58.5668, 2}};
constexpr City kSverdlovsk[] = {{"Екатеринбург", 56.8389, 60.6057, 24},
                                {"Нижний Тагил", 57.9194, 59.9650, 4},
                                {"Каменск-Уральский", 56.4149, 61.9189, 2},
                                {"Заречный", 56.8103, 61.3377, 1}};
constexpr City kChelyabinsk[] = {{"Челябинск", 55.1644, 61.4368, 18},
                                 {"Магнитогорск", 53.4072, 58.9791, 5},
                                 {"Златоуст", 55.1711, 59.6508, 1}};
constexpr City kTyumen[] = {{"Тюмень", 57.1522, 65.5272, 10},
                            {"Тобольск", 58.1981, 68.2538, 1}};
constexpr City kKhantyMansi[] = {{"Сургут", 61.2540, 73.3962, 6},
                                 {"Ханты-Мансийск", 61.0042, 69.0019, 2},
                                 {"Нижневартовск", 60.9344, 76.5531, 3}};
constexpr City kNovosibirsk[] = {{"Новосибирск", 55.0084, 82.9357, 22},
                                 {"Бердск", 54.7583, 83.1072, 2}};
constexpr City kKrasnoyarsk[] = {{"Красноярск", 56.0153, 92.8932, 15},
                                 {"Норильск", 69.3558, 88.1893, 2},
                                 {"Железногорск", 56.2500, 93.5333, 1}};
constexpr City kOmsk[] = {{"Омск", 54.9885, 73.3242, 12}};
constexpr City kIrkutsk[] = {{"Иркутск", 52.2870, 104.3050, 10},
                             {"Братск", 56.1514, 101.6342, 2},
                             {"Ангарск", 52.5448, 103.8885, 2}};
constexpr City kKemerovo[] = {{"Кемерово", 55.3547, 86.0873, 7},
                              {"Новокузнецк", 53.7596, 87.1216, 6}};
constexpr City kAltai[] = {{"Барнаул", 53.3548, 83.7698, 9},
                           {"Бийск", 52.5394, 85.2138, 2}};
constexpr City kTomsk[] = {{"Томск", 56.4847, 84.9482, 8}};
constexpr City kPrimorsky[] = {{"Владивосток", 43.1155, 131.8855, 10},
                               {"Находка", 42.8240, 132.8928, 2},
                               {"Уссурийск", 43.7972, 131.9519, 2}};
constexpr City kKhabarovsk[] = {{"Хабаровск", 48.4802, 135.0719, 9},
                                {"Комсомольск-на-Амуре", 50.5503, 137.0079, 3}};
constexpr City kSakhalin[] = {{"Южно-Сахалинск", 46.9591, 142.7380, 4}};
// The easternmost entry: with its offset the longitude stays below 158.70, so it needs no wrapping
// at 180 degrees.
constexpr City kKamchatka[] = {
    {"Петропавловск-Камчатский", 53.0452, 158.6483, 3}};
constexpr City kSakha[] = {{"Якутск", 62.0355, 129.6755, 5},
                           {"Нерюнгри", 56.6583, 124.7250, 1}};
constexpr City kAmur[] = {{"Благовещенск", 50.2907, 127.5272, 4}};
// The last array takes draws 1175 to 1179. As 1179 is the highest remainder of a division by 1180,
// the generator's search always ends on a place.
constexpr City kBuryatia[] = {{"Улан-Удэ", 51.8335, 107.5841, 5}};

// The order is region name, district, cities. Name and district are both text, so swapping them
// would still compile and would swap two columns of the database. Regions of one district stand
// together, which gives each district an unbroken run of draws: Central has 0 to 497 and Northwest
// 498 to 695. The region ending in " - Югра" holds the separator used between range addresses,
// which does no harm because fields are split at tabs.
constexpr Region kRegions[] = {
    {"Москва", kCentral, kMoscow},
    {"Московская область", kCentral, kMoscowOblast},
    {"Тверская область", kCentral, kTver},
    {"Ярославская область", kCentral, kYaroslavl},
    {"Воронежская область", kCentral, kVoronezh},
    {"Курская область", kCentral, kKursk},
    {"Калужская область", kCentral, kKaluga},
    {"Тульская область", kCentral, kTula},
    {"Санкт-Петербург", kNorthwest, kSaintPetersburg},
    {"Ленинградская область", kNorthwest, kLeningradOblast},
    {"Мурманская область", kNorthwest, kMurmansk},
    {"Калининградская область", kNorthwest, kKaliningrad},
    {"Новгородская область", kNorthwest, kNovgorod},
    {"Архангельская область", kNorthwest, kArkhangelsk},
    {"Краснодарский край", kSouthern, kKrasnodar},
    {"Ростовская область", kSouthern, kRostov},
    {"Волгоградская область", kSouthern, kVolgograd},
    {"Астраханская область", kSouthern, kAstrakhan},
    {"Республика Крым", kSouthern, kCrimea},
    {"Республика Дагестан", kCaucasus, kDagestan},
    {"Ставропольский край", kCaucasus, kStavropol},
    {"Чеченская Республика", kCaucasus, kChechnya},
    {"Кабардино-Балкарская Республика", kCaucasus, kKabardino},
    {"Республика Татарстан", kVolga, kTatarstan},
    {"Республика Башкортостан", kVolga, kBashkortostan},
    {"Нижегородская область", kVolga, kNizhnyNovgorod},
    {"Самарская область", kVolga, kSamara},
    {"Пермский край", kVolga, kPerm},
    {"Саратовская область", kVolga, kSaratov},
    {"Пензенская область", kVolga, kPenza},
    {"Кировская область", kVolga, kKirov},
    {"Оренбургская область", kVolga, kOrenburg},
    {"Свердловская область", kUral, kSverdlovsk},
    {"Челябинская область", kUral, kChelyabinsk},
    {"Тюменская область", kUral, kTyumen},
    {"Ханты-Мансийский автономный округ - Югра", kUral, kKhantyMansi},
    {"Новосибирская область", kSiberian, kNovosibirsk},
    {"Красноярский край", kSiberian, kKrasnoyarsk},
    {"Омская область", kSiberian, kOmsk},
    {"Иркутская область", kSiberian, kIrkutsk},
    {"Кемеровская область - Кузбасс", kSiberian, kKemerovo},
    {"Алтайский край", kSiberian, kAltai},
    {"Томская область", kSiberian, kTomsk},
    {"Приморский край", kFarEastern, kPrimorsky},
    {"Хабаровский край", kFarEastern, kKhabarovsk},
    {"Сахалинская область", kFarEastern, kSakhalin},
    {"Камчатский край", kFarEastern, kKamchatka},
    {"Республика Саха (Якутия)", kFarEastern, kSakha},
    {"Амурская область", kFarEastern, kAmur},
    {"Республика Бурятия", kFarEastern, kBuryatia},
};

}  // namespace

// The span refers to a constant array that lasts as long as the program, so callers may keep it
// and have nothing to free.
std::span<const Region> RussianRegions() { return kRegions; }

}  // namespace kavrel::bench

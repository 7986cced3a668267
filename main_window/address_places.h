// What the address search says about the places of an address that several
// records hold.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

#include "range_index/records/record_list.h"

namespace kavrel {

// The places, other than that of the record at `best`, of the records of
// `records` at `positions` (those whose range holds an address), each once,
// in the records' order (sorted by city, as the lists are): "Адрес также входит
// в: Город, Регион, Округ; …", at most three named, then "и ещё N". Empty when
// there are none.
QString AlsoHoldingText(const RecordList& records,
                        std::span<const std::uint32_t> positions,
                        std::uint32_t best);

// The same of place numbers: the places of `places` other than `best`.
QString AlsoHoldingPlacesText(const RecordList& records,
                              std::span<const std::uint32_t> places,
                              std::uint32_t best);

}  // namespace kavrel

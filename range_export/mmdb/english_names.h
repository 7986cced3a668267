// The English names of a database's places for its MaxMind DB file, made
// ahead on a thread of their own: transliteration is the slowest part of
// the export (ICU transliterates on one thread at a time), and it needs
// only the names, so it goes on while the export works out which place
// each address takes.
#pragma once

#include <future>
#include <string>
#include <string_view>
#include <unordered_map>

#include "range_index/base/keyed_hash.h"
#include "range_index/records/record_list.h"

namespace kavrel {

class EnglishNames {
 public:
  // Starts making LatinName of each district, region and city of
  // `records`, decoded to UTF-8; `records` must outlive this.
  explicit EnglishNames(const RecordList& records);
  // Waits for the names, if they are being made.
  ~EnglishNames();
  EnglishNames(const EnglishNames&) = delete;
  EnglishNames& operator=(const EnglishNames&) = delete;

  // LatinName of `utf8`, a name of the records decoded to UTF-8 (or made
  // then, for another); the first call waits until all are made. Throws
  // what the making threw.
  const std::string& Of(std::string_view utf8);

 private:
  // Keyed: the names are the file's (see keyed_hash.h).
  using Names = std::unordered_map<std::string, std::string, KeyedTextHash,
                                   std::equal_to<>>;
  std::future<Names> making_;
  Names names_;
  bool made_ = false;
};

}  // namespace kavrel

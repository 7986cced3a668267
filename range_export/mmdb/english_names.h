// The English names of a database's places for its MaxMind DB file, made
// ahead on a thread of their own: transliteration is the slowest part of
// the export (ICU transliterates on one thread at a time in a process), and
// it needs only the names, so it goes on while the export works out which
// place each address takes. Given helper processes, the names are shared
// out among them.
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "range_index/records/record_list.h"
#include "range_index/text/latin_name_processes.h"

namespace kavrel {

class EnglishNames {
 public:
  // Starts making LatinName of each district, region and city of
  // `records`, decoded to UTF-8, in `helpers` when given; `records` and
  // `helpers` must outlive this.
  explicit EnglishNames(const RecordList& records,
                        LatinNameProcesses* helpers = nullptr);
  // Waits for the names, if they are being made.
  ~EnglishNames();
  EnglishNames(const EnglishNames&) = delete;
  EnglishNames& operator=(const EnglishNames&) = delete;

  // Waits until the names are made. Throws what the making threw.
  void WaitUntilMade();

  // LatinName of value `value` of `segment` (an index into the records'
  // Values(segment)), decoded to UTF-8; waits until all are made, unless
  // made already, as Of may then be called from several threads at once.
  // Throws what the making threw.
  const std::string& Of(Segment segment, std::uint32_t value) {
    if (!made_) WaitUntilMade();
    const std::size_t index = static_cast<std::size_t>(segment) - 1;
    return names_.latin[names_.text_of_value[index][value]];
  }

 private:
  struct Names {
    // Of each distinct text among the values of the three segments.
    std::vector<std::string> latin;
    // The number of each value's text, by segment, by value.
    std::array<std::vector<std::uint32_t>, 3> text_of_value;
  };

  static Names Make(const RecordList& records, LatinNameProcesses* helpers);

  std::future<Names> making_;
  Names names_;
  bool made_ = false;
};

}  // namespace kavrel

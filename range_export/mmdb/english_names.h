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
    return names_.latin[TextOf(segment, value)];
  }

  // Value `value` of `segment` decoded to UTF-8; waits as Of does.
  const std::string& Utf8Of(Segment segment, std::uint32_t value) {
    return names_.utf8[TextOf(segment, value)];
  }

 private:
  struct Names {
    // Each distinct text among the values of the three segments, in UTF-8,
    // and its Latin name.
    std::vector<std::string> utf8;
    std::vector<std::string> latin;
    // The number of each value's text, by segment, by value.
    std::array<std::vector<std::uint32_t>, 3> text_of_value;
  };

  static Names Make(const RecordList& records, LatinNameProcesses* helpers);

  // The number of the text of value `value` of `segment`, once made.
  std::uint32_t TextOf(Segment segment, std::uint32_t value) {
    if (!made_) WaitUntilMade();
    return names_.text_of_value[static_cast<std::size_t>(segment) - 1][value];
  }

  std::future<Names> making_;
  Names names_;
  bool made_ = false;
};

}  // namespace kavrel

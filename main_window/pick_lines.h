// PickLines: the lines of Memo2 for a pick, its range texts in record order,
// decoded from the file's code page when they are read; then its IPv6
// ranges in the order of their addresses, as "first-last" in RFC 5952's
// form.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "main_window/range_view/line_source.h"
#include "range_index/addresses/ipv6_address.h"
#include "range_index/records/range_selection.h"
#include "range_index/text/code_page.h"

namespace kavrel {

// `bytes` in `code_page`, as text for Qt.
QString DecodeForDisplay(std::string_view bytes, CodePage code_page);

class PickLines : public LineSource {
 public:
  // The lines of `pick`, which must outlive this source (it stays valid as
  // long as the RecordList it was selected from), and of `ipv6`.
  explicit PickLines(const RangeList& pick, std::vector<Ipv6Range> ipv6 = {});

  int Count() const override;
  qsizetype Length(int index) const override;
  QString Slice(int index, qsizetype from, qsizetype length) const override;
  QString Joined() const override;
  // The lines' texts read in parts on all threads, each decoded, then
  // joined.
  QString JoinedLines(int first, int count) const override;

 private:
  // The bytes of line `index`; a view into `buffer` or into the records.
  std::string_view Bytes(int index, RangeBuffer& buffer) const;
  // The text of IPv6 line `index` (from the first after the records').
  static std::string Ipv6Text(const Ipv6Range& range);
  // Whether each byte of line `index` is one character: always in
  // windows-1251, and in UTF-8 when the line is ASCII. Remembered for the
  // lines longer than kCheckedOnce, which are read in parts.
  bool OneByteACharacter(int index, std::string_view bytes) const;
  static constexpr std::size_t kCheckedOnce = 4096;

  // The record position of line `index`.
  std::uint32_t PositionOf(int index) const;
  // Line `index`, of `bytes`, decoded: the line last asked for is kept when
  // it is long, since the view reads such a line a piece at a time.
  const QString& Decoded(int index, std::string_view bytes) const;

  RangeList pick_;
  std::vector<Ipv6Range> ipv6_;
  // The first line of each of the pick's runs of records, and one past the
  // last line: a line's record is found by binary search among the runs.
  std::vector<std::uint32_t> run_lines_;
  mutable std::unordered_map<int, bool> long_lines_are_ascii_;
  mutable int decoded_index_ = -1;
  mutable QString decoded_;
};

}  // namespace kavrel

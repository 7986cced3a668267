#include "main_window/pick_lines.h"

#include <algorithm>
#include <string>

namespace kavrel {

QString DecodeForDisplay(std::string_view bytes, CodePage code_page) {
  // Straight into the string's own buffer: a pick's text can be tens of
  // megabytes.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  text.truncate(static_cast<qsizetype>(DecodeToUtf16(
      bytes, code_page, reinterpret_cast<char16_t*>(text.data()))));
  return text;
}

PickLines::PickLines(const RangeList& pick) : pick_(pick) {
  positions_.reserve(pick.size());
  pick.ForEachPosition(
      [this](std::uint32_t position) { positions_.push_back(position); });
}

int PickLines::Count() const { return static_cast<int>(positions_.size()); }

std::string_view PickLines::Bytes(int index, RangeBuffer& buffer) const {
  return pick_.RangeOf(positions_[static_cast<std::size_t>(index)], buffer);
}

bool PickLines::OneByteACharacter(int index, std::string_view bytes) const {
  if (pick_.code_page() == CodePage::kWindows1251) return true;
  if (checked_line_ != index) {
    checked_line_ = index;
    checked_line_is_ascii_ = std::all_of(
        bytes.begin(), bytes.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  return checked_line_is_ascii_;
}

qsizetype PickLines::Length(int index) const {
  RangeBuffer buffer;
  const std::string_view bytes = Bytes(index, buffer);
  if (OneByteACharacter(index, bytes)) {
    return static_cast<qsizetype>(bytes.size());
  }
  return DecodeForDisplay(bytes, pick_.code_page()).size();
}

QString PickLines::Slice(int index, qsizetype from, qsizetype length) const {
  RangeBuffer buffer;
  const std::string_view bytes = Bytes(index, buffer);
  if (OneByteACharacter(index, bytes)) {
    return DecodeForDisplay(bytes.substr(static_cast<std::size_t>(from),
                                         static_cast<std::size_t>(length)),
                            pick_.code_page());
  }
  return DecodeForDisplay(bytes, pick_.code_page()).mid(from, length);
}

QString PickLines::Joined() const {
  return DecodeForDisplay(pick_.JoinLines(), pick_.code_page());
}

}  // namespace kavrel

#include "main_window/pick_lines.h"

#include <string>

namespace kavrel {

QString DecodeForDisplay(std::string_view bytes, CodePage code_page) {
  const std::u16string text = DecodeToUtf16(bytes, code_page);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

PickLines::PickLines(const RangeList& pick) : pick_(pick) {
  positions_.reserve(pick.size());
  pick.ForEachPosition(
      [this](std::uint32_t position) { positions_.push_back(position); });
}

int PickLines::Count() const { return static_cast<int>(positions_.size()); }

QString PickLines::Line(int index) const {
  RangeBuffer buffer;
  return DecodeForDisplay(
      pick_.RangeOf(positions_[static_cast<std::size_t>(index)], buffer),
      pick_.code_page());
}

QString PickLines::Joined() const {
  return DecodeForDisplay(pick_.JoinLines(), pick_.code_page());
}

}  // namespace kavrel

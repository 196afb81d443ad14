#include "Libraries/QelLib/foundation/TextLines.h"

#include <limits>

#include "platform/rtl/SysUtils.h"

void TTextLines::push_back(std::string_view aLine) {
  QEL_ASSERT(FText.size() + aLine.size() <= std::numeric_limits<uint32_t>::max(), "text lines beyond 4 GiB");
  FText.append(aLine);
  FEnds.push_back(static_cast<uint32_t>(FText.size()));
}

std::string_view TTextLines::operator[](size_t anIndex) const {
  QEL_ASSERT(anIndex < FEnds.size(), "text line index out of range");
  const size_t begin = anIndex == 0 ? 0 : FEnds[anIndex - 1];
  return std::string_view(FText).substr(begin, FEnds[anIndex] - begin);
}

void TTextLines::clear() {
  FText.clear();
  FEnds.clear();
}

void TTextLines::resize(size_t aCount) {
  if (aCount >= FEnds.size()) return;
  FEnds.resize(aCount);
  FText.resize(aCount == 0 ? 0 : FEnds.back());
}

std::vector<std::string> TTextLines::ToVector() const { return std::vector<std::string>(begin(), end()); }

bool operator==(const TTextLines& aLines, const std::vector<std::string>& aVector) {
  if (aLines.size() != aVector.size()) return false;
  for (size_t i = 0; i < aVector.size(); ++i)
    if (aLines[i] != aVector[i]) return false;
  return true;
}

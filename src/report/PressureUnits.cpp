#include "report/PressureUnits.h"

namespace kestrova {

const PressureUnitInfo* PressureUnitOfWord(std::string_view word) {
  for (const PressureUnitInfo& unit : kPressureUnits) {
    if (word == unit.cliWord) return &unit;
  }
  return nullptr;
}

std::string PressureUnitWords(std::string_view separator, std::string_view lastSeparator) {
  std::string words;
  for (int i = 0; i < kPressureUnitCount; ++i) {
    if (i > 0) words += i + 1 == kPressureUnitCount ? lastSeparator : separator;
    words += kPressureUnits[i].cliWord;
  }
  return words;
}

}  // namespace kestrova

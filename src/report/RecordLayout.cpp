#include "report/RecordLayout.h"

namespace kestrova {

ReportFamily FamilyOf(std::string_view identifier) {
  if (identifier == kIdZvkKe || identifier == kIdZvkUz) return ReportFamily::Controller;
  if (identifier == kIdQbxWn) return ReportFamily::LoggerPacked;
  return ReportFamily::LoggerFixed;  // also every unknown identifier
}

bool IsKnownIdentifier(std::string_view identifier) {
  return identifier == kIdZvkKe || identifier == kIdZvkUz || identifier == kIdQbxWn || identifier == kIdQbxYf ||
         identifier == kIdQbxKe;
}

void head::Terminate(std::span<unsigned char> record) {
  for (const TextField& field : kTextFields) {
    if (field.terminator() < record.size()) record[field.terminator()] = 0;
  }
}

std::size_t fixedlogger::PressureBlockOffset(std::string_view identifier) {
  return identifier == kIdQbxYf ? 258 : 251;
}

const ZvkLayout& ZvkLayoutFor(std::string_view identifier) {
  static constexpr ZvkLayout kKe{false, 251, 252, 271, 292, 294, 0, 0, 0, 0, 0, 0, 315, 21, 378, 314};
  static constexpr ZvkLayout kUz{true, 252, 254, 274, 296, 298, 320, 344, 368, 392, 394, 396, 398, 22, 464, 398};
  return identifier == kIdZvkUz ? kUz : kKe;
}

}  // namespace kestrova

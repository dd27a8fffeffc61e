#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace kestrova {

// The values of the "Pressure Unit" setting. Stored settings hold these
// numbers, so a row keeps its number for ever and a new unit takes the
// next one.
enum PressureUnit : int { kUnitPsi = 0, kUnitBar = 1, kUnitKgCm2 = 2 };

// One unit pressures are shown in. Records hold psi; everything that shows
// a pressure (report lines, plots, CSV files, the Units menu, the command
// line's --unit) reads its unit from this table.
struct PressureUnitInfo {
  int setting;           // its value of the "Pressure Unit" setting
  const char* name;      // UTF-8, as CSV headers and help texts name it
  const char* label;     // Windows-1252, after a value in report lines and on the plots' scales
  const char* menuText;  // UTF-8, the Units menu entry with its & accelerator
  const char* cliWord;   // kestrova-cli --unit WORD
  double psiPerUnit;     // one unit in psi: the plots divide psi by it
  int decimals;          // the places of a shown value: 0 whole, 1 to a tenth
  bool imperial;         // temperatures in °F and piston areas in in² beside it, else °C and cm²

  // The factor from psi of the binary-field formatters, held in single
  // precision; the packed record's text pressures use double precision.
  // Stored reports were printed with these figures, so the difference in
  // the last digit is kept.
  constexpr float FromPsiSingle() const { return 1.0f / static_cast<float>(psiPerUnit); }
  constexpr double FromPsiDouble() const { return 1.0 / psiPerUnit; }
};

// In the order of their settings, which the Units menu shows them in.
inline constexpr PressureUnitInfo kPressureUnits[] = {
    {kUnitPsi, "psi", "psi", "&psi", "psi", 1.0, 0, true},
    {kUnitBar, "bar", "bar", "&bar", "bar", 14.5, 1, false},
    {kUnitKgCm2, "kg/cm\u00b2", "Kg/cm\xB2", "&Kg/cm\u00b2", "kgcm2", 14.2, 1, false},
};
inline constexpr int kPressureUnitCount = static_cast<int>(std::size(kPressureUnits));

namespace pressure_units_detail {
constexpr bool InSettingOrder() {
  for (int i = 0; i < kPressureUnitCount; ++i) {
    if (kPressureUnits[i].setting != i) return false;
  }
  return true;
}
}  // namespace pressure_units_detail
// The menu's commands and the settings' values both count from the first row.
static_assert(pressure_units_detail::InSettingOrder(), "each row's setting is its place in kPressureUnits");

// The row of a setting's value, or nullptr for a value no row has (a
// settings file edited by hand): the report then shows zeros, as it always
// has.
constexpr const PressureUnitInfo* FindPressureUnit(int setting) {
  return setting >= 0 && setting < kPressureUnitCount ? &kPressureUnits[setting] : nullptr;
}

// The row of a setting's value, psi for a value no row has (what the plots,
// the CSV files and their headers have always shown then).
constexpr const PressureUnitInfo& PressureUnitOrPsi(int setting) {
  const PressureUnitInfo* unit = FindPressureUnit(setting);
  return unit != nullptr ? *unit : kPressureUnits[kUnitPsi];
}

// The unit whose --unit word is `word` (exactly), or nullptr.
const PressureUnitInfo* PressureUnitOfWord(std::string_view word);

// The --unit words joined: "psi|bar|kgcm2" with ("|", "|"), "psi, bar or
// kgcm2" with (", ", " or ").
std::string PressureUnitWords(std::string_view separator, std::string_view lastSeparator);

}  // namespace kestrova

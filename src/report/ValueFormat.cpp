#include "report/ValueFormat.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/Printf.h"

namespace kestrova {
namespace {

// Windows-1252 bytes of the unit signs.
constexpr char kDegree = '\xB0';
const std::string kDegreeF = std::string(1, kDegree) + "F";
const std::string kDegreeC = std::string(1, kDegree) + "C";

}  // namespace

RecordingUnit RecordingUnitOf(std::string_view unitText) {
  if (unitText.size() > 1 && unitText[1] == 'B') return RecordingUnit::Bar;
  if (!unitText.empty() && unitText[0] == 'K') return RecordingUnit::KgCm2;
  if (unitText.size() > 1 && unitText[1] == 'M') return RecordingUnit::MPa;
  return RecordingUnit::Psi;
}

bool ValueFormatter::Imperial() const {
  const PressureUnitInfo* unit = FindPressureUnit(unit_);
  return unit != nullptr && unit->imperial;
}

std::string ValueFormatter::FormatPressure(int psi) const {
  if (psi < 0) return "-----";
  const PressureUnitInfo* unit = FindPressureUnit(unit_);
  if (unit == nullptr) return "    0";
  // Whole psi print as "%5d" would: every int is exact in a double.
  return Printf("%5.*f %s", unit->decimals, static_cast<double>(psi) * static_cast<double>(unit->FromPsiSingle()),
                unit->label);
}

std::string ValueFormatter::FormatPressureValue(int psi) const {
  if (psi < 0) return "-----";
  const PressureUnitInfo* unit = FindPressureUnit(unit_);
  if (unit == nullptr) return "    0";
  return Printf("%5.*f", unit->decimals, static_cast<double>(psi) * static_cast<double>(unit->FromPsiSingle()));
}

std::string ValueFormatter::FormatTemperature(int fahrenheit) const {
  if (fahrenheit < 0) return "-----";
  if (Imperial()) return Printf("%3d", fahrenheit) + kDegreeF;
  return Printf("%3d", Celsius(fahrenheit)) + kDegreeC;
}

std::string ValueFormatter::FormatTemperatureValue(int fahrenheit) const {
  if (fahrenheit < 0) return "-----";
  return Printf("%3d", Imperial() ? fahrenheit : Celsius(fahrenheit));
}

std::string ValueFormatter::FormatDuration(int value) {
  if (value >= 0) {
    const int minutes = value / 60;
    return Printf("%02d:%02d ", minutes, value - 60 * minutes);
  }
  const int tenths = -value;
  return Printf("%2d.%dmm", tenths / 10, tenths % 10);
}

std::string ValueFormatter::FormatTenths(int value, bool withUnit) {
  const int m = value < 0 ? -value : value;
  return Printf("%2d.%d%s", m / 10, m % 10, withUnit ? " mm" : "");
}

std::string_view TrimFieldText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

double ParseDecimalText(std::string_view number) {
  std::string text(number);
  if (const auto comma = text.find(','); comma != std::string::npos) text[comma] = '.';
  // The form strtod takes, minus its "inf", "nan" and hexadecimal forms,
  // which the equipment never writes; from_chars does not depend on the
  // process locale's decimal point.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return 0.0;
  double value = 0.0;
  const char* begin = text.data() + i;
  const auto result = std::from_chars(begin, text.data() + text.size(), value);
  if (result.ec == std::errc::invalid_argument) return 0.0;
  if (result.ec == std::errc::result_out_of_range) {
    // Only an exponent takes a 21-character field out of range: a large
    // one overflows to infinity and a small one underflows to zero, as
    // strtod answers.
    const std::string_view parsed(begin, static_cast<std::size_t>(result.ptr - begin));
    const auto e = parsed.find_first_of("eE");
    const bool overflow = e != std::string_view::npos && e + 1 < parsed.size() && parsed[e + 1] != '-';
    value = overflow ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

const char* PressureUnitName(int unit) {
  return PressureUnitOrPsi(unit).name;
}

double TextUnitToPsi(std::string_view unit) {
  switch (RecordingUnitOf(unit)) {
    case RecordingUnit::Bar:
      return 14.5;
    case RecordingUnit::KgCm2:
      return 14.2;
    case RecordingUnit::MPa:
      return 145.0;
    case RecordingUnit::Psi:
      break;
  }
  return 1.0;
}

std::string ValueFormatter::FormatTextPressure(std::string_view number, std::string_view unit) const {
  const double psi = ParseDecimalText(number) * TextUnitToPsi(unit);
  const PressureUnitInfo* shown = FindPressureUnit(unit_);
  if (shown == nullptr) return {};
  return Printf("%5.*f %s", shown->decimals, psi * shown->FromPsiDouble(), shown->label);
}

std::string ValueFormatter::FormatProbeTemperature(int value, int unitLetter) const {
  int fahrenheit = 0;
  int celsius = 0;
  if (unitLetter == 'F') {
    fahrenheit = value;
    celsius = Celsius(value);
  } else {
    celsius = value;
    fahrenheit = value * 9 / 5 + 32;
  }
  if (Imperial()) return Printf("%d", fahrenheit) + kDegreeF;
  return Printf("%d", celsius) + kDegreeC;
}

std::string ValueFormatter::GetFittingName(int code) {
  switch (code) {
    case 0:
      return "Ell";
    case 1:
      return "Tee";
    case 2:
      return "Wye Joint #1";
    case 3:
      return "Wye Joint #2";
    default:
      return {};
  }
}

std::string ValueFormatter::ReplaceChar(std::string text, char from, char to) {
  if (const auto at = text.find(from); at != std::string::npos) text[at] = to;
  return text;
}

std::string ValueFormatter::FormatPipeSize(std::string_view size, std::string_view sizeUnit,
                                           std::string_view wallDesignation, std::string_view wallValue) {
  std::string out(size);
  if (!sizeUnit.starts_with('"')) out += ' ';
  out += sizeUnit;
  out += "  ";
  if (wallDesignation.starts_with('D')) {
    out += "DR ";
    out += wallValue;
  } else {
    out += wallValue;
    if (!wallDesignation.starts_with('"')) out += ' ';
    out += wallDesignation;
  }
  return out;
}

ValueFormatter::PistonArea ValueFormatter::FormatPistonArea(float squareInches) const {
  if (Imperial()) return {static_cast<double>(squareInches), "in\xB2"};
  return {static_cast<double>(squareInches) * static_cast<double>(kSquareInchToCm2), "cm\xB2"};
}

std::string ValueFormatter::FormatDateTime(int month, int day, int year, int hour, int minute, int second) const {
  const int first = DayFirst() ? day : month;
  const int second_field = DayFirst() ? month : day;
  return Printf("%02d/%02d/%02d  %02d:%02d:%02d", first, second_field, year, hour, minute, second);
}

std::string ValueFormatter::FormatJointDate(int lineNumber, int month, int day, int year, int hour, int minute,
                                            int second) const {
  return Printf("%2d. Date and Time: ", lineNumber) + FormatDateTime(month, day, year, hour, minute, second);
}

std::string ValueFormatter::FormatCalibrationDate(int month, int day, int year) const {
  return DayFirst() ? Printf("%02d/%02d/%4d", day, month, year) : Printf("%02d/%02d/%4d", month, day, year);
}

}  // namespace kestrova

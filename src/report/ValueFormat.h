#pragma once

#include <string>
#include <string_view>

#include "report/PressureUnits.h"

namespace kestrova {

// Date format settings; see ValueFormatter. The pressure units are the
// rows of kPressureUnits (report/PressureUnits.h).
enum DateFormat : int { kMonthFirst = 0, kDayFirst = 1 };

inline constexpr float kSquareInchToCm2 = 6.4515996f;

// Formats the values of a record in the user's units. The settings are read
// at the moment of each call, so a formatter made from the document's
// current members gives the new units after a change.
class ValueFormatter {
 public:
  ValueFormatter(int pressureUnit, int dateFormat) : unit_(pressureUnit), dateFormat_(dateFormat) {}

  std::string FormatPressure(int psi) const;
  std::string FormatPressureValue(int psi) const;
  std::string FormatTemperature(int fahrenheit) const;
  std::string FormatTemperatureValue(int fahrenheit) const;
  static std::string FormatDuration(int value);
  static std::string FormatTenths(int value, bool withUnit);
  std::string FormatTextPressure(std::string_view number, std::string_view unit) const;
  std::string FormatProbeTemperature(int value, int unitLetter) const;
  static std::string GetFittingName(int code);
  static std::string ReplaceChar(std::string text, char from, char to);
  static std::string FormatPipeSize(std::string_view size, std::string_view sizeUnit, std::string_view wallDesignation,
                                    std::string_view wallValue);

  struct PistonArea {
    double number;
    std::string unit;  // "in²" or "cm²" in Windows-1252
  };
  PistonArea FormatPistonArea(float squareInches) const;

  // The whole date line "%2d. Date and Time: ..." for the given line number.
  std::string FormatJointDate(int lineNumber, int month, int day, int year, int hour, int minute, int second) const;
  // "%02d/%02d/%02d  %02d:%02d:%02d" in the chosen order, without a label.
  std::string FormatDateTime(int month, int day, int year, int hour, int minute, int second) const;
  // "%02d/%02d/%4d" of a calibration date in the chosen order.
  std::string FormatCalibrationDate(int month, int day, int year) const;

  static int Celsius(int fahrenheit) { return (fahrenheit * 5 - 160) / 9; }
  // Temperatures in °F and areas in in²: beside an imperial unit only (a
  // setting no unit has shows °C and cm², as it always has).
  bool Imperial() const;
  bool DayFirst() const { return dateFormat_ == kDayFirst; }
  int unit() const { return unit_; }

 private:
  int unit_;
  int dateFormat_;
};

// The pressure unit of a packed data-logger recording, told from its unit
// text by single letters only, as the equipment writes them: a second
// letter "B" is bar, a first letter "K" kg/cm², a second letter "M" MPa;
// anything else is psi.
enum class RecordingUnit { Bar, KgCm2, MPa, Psi };
RecordingUnit RecordingUnitOf(std::string_view unitText);

// The unit's name in UTF-8 ("psi", "bar", "kg/cm²"), as CSV headers name
// it; psi for a setting no unit has.
const char* PressureUnitName(int unit);

// The factor to psi of one whole unit of a packed record's number texts.
double TextUnitToPsi(std::string_view unitText);

// Parses a number text as strtod does (leading blanks, sign, digits, point,
// digits, exponent) after the first ',' has become '.'; 0 without a number.
double ParseDecimalText(std::string_view number);

// A record's text field without the blanks around it and the zero bytes
// that pad it.
std::string_view TrimFieldText(std::string_view text);

}  // namespace kestrova

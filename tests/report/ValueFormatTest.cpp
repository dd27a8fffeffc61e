#include "report/ValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

// Units by number, including one that no menu item offers: a stored value
// out of range must still give defined texts.
constexpr int kPsi = 0;
constexpr int kBar = 1;
constexpr int kKg = 2;
constexpr int kOutOfRange = 3;

struct IntCase {
  int unit;
  int value;
  std::string expected;
};

std::string Describe(const IntCase& c) {
  return "unit " + std::to_string(c.unit) + ", value " + std::to_string(c.value);
}

// --- Pressures from binary fields -------------------------------------------

TEST(ValueFormatPressure, FormatsEachUnitWithItsWidthAndRounding) {
  const std::vector<IntCase> cases = {
      {kPsi, 0, "    0 psi"},
      {kPsi, 320, "  320 psi"},
      {kPsi, 99999, "99999 psi"},
      {kPsi, 123456, "123456 psi"},
      {kPsi, -1, "-----"},
      {kPsi, -32768, "-----"},
      // 145 x 0.06896551698446274 = 9.99999996, which rounds to 10.0.
      {kBar, 145, " 10.0 bar"},
      {kBar, 0, "  0.0 bar"},
      {kBar, 1, "  0.1 bar"},
      {kBar, 8, "  0.6 bar"},     // 0.5517
      {kBar, 320, " 22.1 bar"},   // 22.0690
      {kBar, 1000, " 69.0 bar"},  // 68.9655
      {kBar, -1, "-----"},
      {kKg, 145, " 10.2 Kg/cm\xB2"},  // 10.2113
      {kKg, 0, "  0.0 Kg/cm\xB2"},
      {kKg, 320, " 22.5 Kg/cm\xB2"},   // 22.5352
      {kKg, 1000, " 70.4 Kg/cm\xB2"},  // 70.4225
      {kKg, -1, "-----"},
      {kOutOfRange, 145, "    0"},
      {kOutOfRange, 0, "    0"},
      {kOutOfRange, -1, "-----"},  // a missing value is missing in every unit
      {-1, 145, "    0"},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ValueFormatter(c.unit, 0).FormatPressure(c.value), c.expected) << Describe(c);
  }
}

TEST(ValueFormatPressure, ValueOnlyFormMatchesWithoutUnit) {
  const std::vector<IntCase> cases = {
      {kPsi, 0, "    0"},   {kPsi, 320, "  320"},        {kPsi, -1, "-----"},        {kBar, 145, " 10.0"},
      {kBar, 320, " 22.1"}, {kBar, -5, "-----"},         {kKg, 145, " 10.2"},        {kKg, 320, " 22.5"},
      {kKg, -1, "-----"},   {kOutOfRange, 320, "    0"}, {kOutOfRange, -1, "-----"},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ValueFormatter(c.unit, 0).FormatPressureValue(c.value), c.expected) << Describe(c);
  }
}

// The binary-field formatters multiply by the factor held in single
// precision, the packed record's text formatter by the double-precision
// factor. For bar the single factor is the smaller one, for kg/cm² the
// larger, so large enough values print differently in the last decimal.
TEST(ValueFormatPressure, SingleAndDoublePrecisionFactorsPrintDifferently) {
  const ValueFormatter bar(kBar, 0);
  // 1e9 x 0.06896551698446274 = 68965516.984; x 0.06896551724137931 = 68965517.241.
  EXPECT_EQ(bar.FormatPressure(1000000000), "68965517.0 bar");
  EXPECT_EQ(bar.FormatPressureValue(1000000000), "68965517.0");
  EXPECT_EQ(bar.FormatTextPressure("1000000000", "PSI"), "68965517.2 bar");

  const ValueFormatter kg(kKg, 0);
  // 291832 x 0.07042253762483597 = 20551.55000013; x 0.07042253521126761 = 20551.5493.
  EXPECT_EQ(kg.FormatPressure(291832), "20551.6 Kg/cm\xB2");
  EXPECT_EQ(kg.FormatPressureValue(291832), "20551.6");
  EXPECT_EQ(kg.FormatTextPressure("291832", "PSI"), "20551.5 Kg/cm\xB2");
}

// --- Temperatures ------------------------------------------------------------

TEST(ValueFormatTemperature, FahrenheitInPsiCelsiusTruncatedTowardZeroOtherwise) {
  const std::vector<IntCase> cases = {
      {kPsi, 425,
       "425\xB0"
       "F"},
      {kPsi, 5,
       "  5\xB0"
       "F"},
      {kPsi, 0,
       "  0\xB0"
       "F"},
      {kPsi, -1, "-----"},
      {kBar, 33,
       "  0\xB0"
       "C"},  // (165 - 160) / 9 = 0.56
      {kBar, 32,
       "  0\xB0"
       "C"},
      {kBar, 212,
       "100\xB0"
       "C"},
      {kBar, 425,
       "218\xB0"
       "C"},  // 218.3
      {kBar, 0,
       "-17\xB0"
       "C"},  // -17.8 truncated, not floored to -18
      {kBar, 1,
       "-17\xB0"
       "C"},  // -17.2
      {kBar, 14,
       "-10\xB0"
       "C"},
      {kBar, -40, "-----"},  // negative means no value, not -40 degrees
      {kKg, 427,
       "219\xB0"
       "C"},  // 219.4
      {kKg, -1, "-----"},
      {kOutOfRange, 212,
       "100\xB0"
       "C"},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ValueFormatter(c.unit, 0).FormatTemperature(c.value), c.expected) << Describe(c);
  }
}

TEST(ValueFormatTemperature, ValueOnlyForm) {
  const std::vector<IntCase> cases = {
      {kPsi, 425, "425"}, {kPsi, 7, "  7"}, {kPsi, -1, "-----"}, {kBar, 425, "218"},
      {kBar, 0, "-17"},   {kKg, 33, "  0"}, {kKg, -40, "-----"}, {kOutOfRange, 212, "100"},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ValueFormatter(c.unit, 0).FormatTemperatureValue(c.value), c.expected) << Describe(c);
  }
}

TEST(ValueFormatTemperature, ProbeReadingsConvertByTheirUnitLetter) {
  struct Case {
    int unit;
    int value;
    int letter;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {kPsi, 20, 'C',
       "68\xB0"
       "F"},
      {kBar, 20, 'C',
       "20\xB0"
       "C"},
      {kBar, 68, 'F',
       "20\xB0"
       "C"},
      {kPsi, 68, 'F',
       "68\xB0"
       "F"},
      {kPsi, 212, 'F',
       "212\xB0"
       "F"},
      {kBar, 212, 'F',
       "100\xB0"
       "C"},
      {kKg, 212, 'F',
       "100\xB0"
       "C"},
      {kBar, 0, 'F',
       "-17\xB0"
       "C"},  // -17.8 truncated
      {kPsi, -10, 'C',
       "14\xB0"
       "F"},  // negative values are formatted like others
      {kPsi, -7, 'C',
       "20\xB0"
       "F"},  // -63 / 5 = -12.6 truncated to -12, + 32
      {kBar, -7, 'C',
       "-7\xB0"
       "C"},
      {kPsi, 10, 'f',
       "50\xB0"
       "F"},  // only an upper-case F means Fahrenheit
      {kPsi, 0, 0,
       "32\xB0"
       "F"},
      {kOutOfRange, 68, 'F',
       "20\xB0"
       "C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueFormatter(c.unit, 0).FormatProbeTemperature(c.value, c.letter), c.expected)
        << "unit " << c.unit << ", value " << c.value << ", letter " << c.letter;
  }
}

// --- Times and displacements -------------------------------------------------

TEST(ValueFormatDuration, MinutesAndSecondsOrTenthsOfAMillimetre) {
  const std::vector<std::pair<int, std::string>> cases = {
      {125, "02:05 "}, {0, "00:00 "},  {59, "00:59 "},  {60, "01:00 "},   {3600, "60:00 "},   {6000, "100:00 "},
      {-15, " 1.5mm"}, {-1, " 0.1mm"}, {-10, " 1.0mm"}, {-123, "12.3mm"}, {-1234, "123.4mm"}, {-32768, "3276.8mm"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(ValueFormatter::FormatDuration(value), expected) << value;
  }
}

TEST(ValueFormatTenths, MagnitudeWithOneDecimalAndOptionalUnit) {
  struct Case {
    int value;
    bool withUnit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {-7, true, " 0.7 mm"},  {7, false, " 0.7"},      {0, false, " 0.0"},
      {123, true, "12.3 mm"}, {-1234, false, "123.4"}, {-30, true, " 3.0 mm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueFormatter::FormatTenths(c.value, c.withUnit), c.expected) << c.value << " " << c.withUnit;
  }
}

// --- Pressures from the packed record's number texts ------------------------

TEST(ValueFormatTextPressure, UnitTextAndChosenUnitTable) {
  struct Case {
    int unit;
    std::string number;
    std::string unitText;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // 10.5 bar = 152.25 psi, printed without decimals.
      {kPsi, "10,5", "[BAR]", "  152 psi"},
      {kBar, "10,5", "[BAR]", " 10.5 bar"},
      {kKg, "10,5", "[BAR]", " 10.7 Kg/cm\xB2"},  // 152.25 / 14.2 = 10.72
      // First character K: kg/cm² (5.2 x 14.2 = 73.84 psi).
      {kPsi, "5,2", "KG/CM\xB2", "   74 psi"},
      {kBar, "5,2", "KG/CM\xB2", "  5.1 bar"},  // 5.09
      {kKg, "5,2", "KG/CM\xB2", "  5.2 Kg/cm\xB2"},
      // Second character M: MPa (1 MPa = 145 psi).
      {kPsi, "1", "[MPA]", "  145 psi"},
      {kBar, "1", "[MPA]", " 10.0 bar"},
      {kKg, "1", "[MPA]", " 10.2 Kg/cm\xB2"},
      // Anything else is psi, including texts that only look like a unit
      // to a reader: the letters are checked at fixed places and in upper case.
      {kPsi, "10,4", "PSI", "   10 psi"},
      {kPsi, "75", "", "   75 psi"},
      {kPsi, "75", "BAR", "   75 psi"},    // second character A
      {kPsi, "75", "[bar]", "   75 psi"},  // lower-case b
      {kPsi, "75", "[KG]", "   75 psi"},   // K is second, not first
      {kPsi, "75", "MPA", "   75 psi"},    // M is first, not second
      {kPsi, "75", "B", "   75 psi"},
      {kPsi, "2", "K", "   28 psi"},  // a one-letter K is kg/cm²: 28.4
      // The rules are tried in order: B second, then K first, then M second.
      {kPsi, "2", "KB", "   29 psi"},
      {kPsi, "10", "KM", "  142 psi"},
      // Missing number: 0.
      {kPsi, "abc", "[BAR]", "    0 psi"},
      {kBar, "", "[BAR]", "  0.0 bar"},
      // An out-of-range unit gives empty text.
      {kOutOfRange, "10,5", "[BAR]", ""},
      {kOutOfRange, "0", "PSI", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueFormatter(c.unit, 0).FormatTextPressure(c.number, c.unitText), c.expected)
        << "unit " << c.unit << ", number '" << c.number << "', unit text '" << c.unitText << "'";
  }
}

// A recording in bar shown in bar must come out as recorded: the round trip
// through psi uses 14.5 and 1/14.5 both in double precision. With the
// single-precision factor, 1000.050001 bar would print as 1000.0.
TEST(ValueFormatTextPressure, RoundTripThroughPsiKeepsDoublePrecision) {
  EXPECT_EQ(ValueFormatter(kBar, 0).FormatTextPressure("1000,050001", "[BAR]"), "1000.1 bar");
  // 14200.70986 psi / 14.2 = 1000.04999; the single factor would give 1000.05002.
  EXPECT_EQ(ValueFormatter(kKg, 0).FormatTextPressure("14200.70986", "PSI"), "1000.0 Kg/cm\xB2");
}

TEST(ValueFormatParseDecimalText, AcceptsTheStrtodFormAfterADecimalComma) {
  const std::vector<std::pair<std::string, double>> cases =
      {
          {"10,5", 10.5}, {"10.5", 10.5},  {"  7.25", 7.25}, {"   -2,5", -2.5},
          {"+4", 4.0},    {"-0", 0.0},     {".5", 0.5},      {"5.", 5.0},
          {",75", 0.75},  {"12abc", 12.0}, {"3 4", 3.0},     {"1,2,3", 1.2},  // only the first comma is a decimal comma
          {"1.2,3", 1.2}, {"1e2", 100.0},  {"1,5E1", 15.0},  {"2.5e-1", 0.25},
          {"2e", 2.0},  // an exponent without digits is not part of the number
          {"2e+", 2.0},   {"7E+x", 7.0},   {"", 0.0},        {"   ", 0.0},
          {"abc", 0.0},   {"-", 0.0},      {".", 0.0},       {",", 0.0},
          {"*", 0.0},     {"- 5", 0.0},    {"+-5", 0.0},     {"e5", 0.0},
          {"0x10", 0.0},  // no hexadecimal form: the number is the leading 0
          {"inf", 0.0},   {"nan", 0.0},
      };
  for (const auto& [text, expected] : cases) {
    EXPECT_DOUBLE_EQ(ParseDecimalText(text), expected) << "'" << text << "'";
  }
}

// The number is taken as strtod takes it, and a number too large for a
// double is infinity there, not "no number".
TEST(ValueFormatParseDecimalText, ExponentBeyondTheRangeOfDoubleIsInfinity) {
  EXPECT_EQ(ParseDecimalText("1e999"), HUGE_VAL);
  EXPECT_EQ(ParseDecimalText("-1,5e999"), -HUGE_VAL);
  EXPECT_EQ(ValueFormatter(kPsi, 0).FormatTextPressure("1e999", "PSI"), "  inf psi");
}

// --- Names and texts ----------------------------------------------------------

TEST(ValueFormatFittingName, KnownCodesAndEmptyOtherwise) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "Ell"}, {1, "Tee"}, {2, "Wye Joint #1"}, {3, "Wye Joint #2"}, {4, ""}, {7, ""}, {-1, ""}, {255, ""},
  };
  for (const auto& [code, expected] : cases) {
    EXPECT_EQ(ValueFormatter::GetFittingName(code), expected) << code;
  }
}

TEST(ValueFormatReplaceChar, ReplacesOnlyTheFirstOccurrence) {
  EXPECT_EQ(ValueFormatter::ReplaceChar("in\xFD", '\xFD', '\xB2'), "in\xB2");
  EXPECT_EQ(ValueFormatter::ReplaceChar("\xFD\xFD", '\xFD', '\xB2'), "\xB2\xFD");
  EXPECT_EQ(ValueFormatter::ReplaceChar("KG/CM\xFD", '\xFD', '\xB2'), "KG/CM\xB2");
  EXPECT_EQ(ValueFormatter::ReplaceChar("abc", 'x', 'y'), "abc");
  EXPECT_EQ(ValueFormatter::ReplaceChar("", 'x', 'y'), "");
}

TEST(ValueFormatPipeSize, InchSignAndDimensionRatioRules) {
  struct Case {
    std::string size, sizeUnit, wallDesignation, wallValue, expected;
  };
  const std::vector<Case> cases = {
      {"4", "\"", "DR", "11", "4\"  DR 11"},
      {"4", "\"", "D", "11", "4\"  DR 11"},
      {"110", "mm", "mm", "10.0", "110 mm  10.0 mm"},
      {"8", "\"", "\"", "0.5", "8\"  0.5\""},       // an inch wall takes no blank
      {"4", "IPS", "SDR", "11", "4 IPS  11 SDR"},   // only a leading D is a ratio
      {"12", "\"IPS", "Dx", "9", "12\"IPS  DR 9"},  // only the first character counts
      {"6", "in", "dr", "17", "6 in  17 dr"},       // lower-case d is not a ratio
      {"4", "", "", "", "4    "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueFormatter::FormatPipeSize(c.size, c.sizeUnit, c.wallDesignation, c.wallValue), c.expected)
        << c.size << "|" << c.sizeUnit << "|" << c.wallDesignation << "|" << c.wallValue;
  }
}

TEST(ValueFormatPistonArea, SquareInchesInPsiSquareCentimetresOtherwise) {
  const auto psi = ValueFormatter(kPsi, 0).FormatPistonArea(4.71f);
  EXPECT_DOUBLE_EQ(psi.number, static_cast<double>(4.71f));
  EXPECT_EQ(psi.unit, "in\xB2");

  // The factor is 6.4515996 held in single precision: 6.451599597930908.
  for (int unit : {kBar, kKg, kOutOfRange}) {
    const auto area = ValueFormatter(unit, 0).FormatPistonArea(1.0f);
    EXPECT_DOUBLE_EQ(area.number, 6.451599597930908) << unit;
    EXPECT_EQ(area.unit, "cm\xB2") << unit;
  }
  const auto ten = ValueFormatter(kBar, 0).FormatPistonArea(10.0f);
  EXPECT_DOUBLE_EQ(ten.number, 64.51599597930908);

  // What the builders print with "%0.2f": 4.71 in² is 30.387 cm².
  const auto bar = ValueFormatter(kBar, 0).FormatPistonArea(4.71f);
  char printed[32];
  std::snprintf(printed, sizeof printed, "%0.2f", bar.number);
  EXPECT_STREQ(printed, "30.39");
}

// --- Dates ---------------------------------------------------------------------

TEST(ValueFormatDate, JointDateLineInEitherOrder) {
  struct Case {
    int dateFormat;
    int line, month, day, year, hour, minute, second;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, 1, 6, 14, 26, 9, 41, 7, " 1. Date and Time: 06/14/26  09:41:07"},
      {1, 1, 6, 14, 26, 9, 41, 7, " 1. Date and Time: 14/06/26  09:41:07"},
      {7, 1, 6, 14, 26, 9, 41, 7, " 1. Date and Time: 06/14/26  09:41:07"},  // not day first
      {0, 5, 12, 31, 5, 23, 59, 0, " 5. Date and Time: 12/31/05  23:59:00"},
      {1, 12, 1, 2, 99, 0, 0, 59, "12. Date and Time: 02/01/99  00:00:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        ValueFormatter(kPsi, c.dateFormat).FormatJointDate(c.line, c.month, c.day, c.year, c.hour, c.minute, c.second),
        c.expected)
        << "date format " << c.dateFormat;
  }
  EXPECT_EQ(ValueFormatter(kBar, 1).FormatDateTime(6, 14, 26, 9, 41, 7), "14/06/26  09:41:07");
}

TEST(ValueFormatDate, CalibrationDateHasAFourColumnYear) {
  EXPECT_EQ(ValueFormatter(kPsi, 0).FormatCalibrationDate(3, 2, 2026), "03/02/2026");
  EXPECT_EQ(ValueFormatter(kPsi, 1).FormatCalibrationDate(3, 2, 2026), "02/03/2026");
  EXPECT_EQ(ValueFormatter(kPsi, 5).FormatCalibrationDate(11, 24, 2025), "11/24/2025");
  EXPECT_EQ(ValueFormatter(kPsi, 0).FormatCalibrationDate(1, 9, 987), "01/09/ 987");
}

}  // namespace
}  // namespace kestrova

// Report text of the packed data-logger record "QBX WN": text fields read
// one after the other, pressures as number texts in the recording's unit.
//
// Every expected line below is written out from the line formats and the
// value formats, not taken from a run of the builder.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "support/ReportFixture.h"

namespace kestrova {
namespace {

using test::Lines;

// Every value that the expected reports below depend on is spelled out here.
// The four pressure fields that are never shown hold "99", so a field read
// from the wrong place shows.
PackedLoggerFields PackedWeld() {
  PackedLoggerFields f;
  // Together with the order letter 'M' below, 6 is the month and 14 the day. A day above 12 makes
  // a wrong exchange visible in the date line.
  f.firstDateByte = 6;
  f.secondDateByte = 14;
  f.year = 26;
  f.hour = 9;
  f.minute = 41;
  f.second = 7;
  f.jointNumber = 23;
  f.jobNumber = "J-2026-0519";
  f.employee = "E-2271";
  f.machineId = "FM-0630";
  f.machineModel = "T-630";
  f.pipeMaterial = "PE4710";
  f.pipeSize = "12";
  f.pipeSizeUnit = "\"";
  f.wallValue = "11";
  f.drag = 18;
  f.loggerProbe = 95;
  f.externalProbe = 212;
  f.temperatureLetter = 'F';
  f.pressureUnit = "[BAR]";
  f.dateOrder = 'M';
  f.pistonArea = "11,78";
  // The record holds the raised 2 as byte FD, while the report lines expect it as B2, so the
  // builder of the report has to translate it.
  f.pistonAreaUnit = "in\xFD";
  f.wallDesignation = "SDR";
  // Heat, soak, fuse and cool are at 0, 2, 4 and 5 for the interfacial pressures and at 6, 8, 10
  // and 11 for the gauge pressures. The comma is the decimal sign.
  f.pressures = {"5,2", "99", "0,6", "99", "4,8", "4,4", "24,1", "99", "2,4", "99", "22,0", "20,5"};
  f.samples = {{0, 10}, {10, 20}};
  return f;
}

// Bytes of the packed record before the sample series.
std::size_t FieldsLength(const PackedLoggerFields& f) {
  // A text takes its characters and a NUL, but never more than 21 bytes. With 21 characters there
  // is no room for the NUL, so 20 and 21 characters both take 21 bytes.
  const auto text = [](const std::string& t) { return t.size() >= 21 ? std::size_t{21} : t.size() + 1; };
  // The fields start at byte 100. The date and time take six bytes and the joint number two; the
  // texts of varying length follow.
  std::size_t n = 100 + 6 + 2;
  for (const std::string* t : {&f.jobNumber, &f.employee, &f.machineId, &f.machineModel, &f.pipeMaterial, &f.pipeSize,
                               &f.pipeSizeUnit, &f.wallValue}) {
    n += text(*t);
  }
  // The 6 bytes are drag pressure and the two probe values, two bytes each. Because the texts
  // around the fixed-width values vary in length, the position of each later field depends on all
  // those before it.
  n += 6 + 2 + text(f.pressureUnit) + 2 + text(f.pistonArea) + text(f.pistonAreaUnit) + text(f.wallDesignation);
  for (const std::string& t : f.pressures) n += text(t);
  return n;
}

// The fixture supplies Load, the document and the recorded prompts. Load without further arguments
// gives psi and the month first, as the first test shows.
class PackedReport : public test::ReportFixture {};

TEST_F(PackedReport, CompleteReportInPsiMonthFirst) {
  // A complete report has 26 lines, and the printed numbers count headings and blank lines too, so
  // line n is at index n - 1. The literals are split after \xB0 because F and C are hex digits and
  // would otherwise be taken into the escape.
  const Lines expected = {
      " 1. Date and Time: 06/14/26  09:41:07",
      " 2. Joint Number : 23",
      " 3. Job Number   : J-2026-0519",
      " 4. Employee Num.: E-2271",
      " 5. Machine I.D. : FM-0630",
      " 6. Machine Model: T-630",
      " 7. Piston Area  : 11,78 in\xB2",
      " 8. Pipe Material: PE4710",
      " 9. Pipe Size    : 12\"  SDR 11",
      " ",
      "Interfacial Pressures:",
      "12. Heat         :    75 psi",
      "13. Soak         :     9 psi",
      "14. Fuse         :    70 psi",
      "15. Cool         :    64 psi",
      "^",
      "Recommended Gauge Pressures:",
      "18. Heat         :   349 psi",
      "19. Soak         :    35 psi",
      "20. Fuse         :   319 psi",
      "21. Cool         :   297 psi",
      " ",
      "Recorded data:",
      "24. Drag Pressure:   261 psi",
      "25. Quillet Probe: 95\xB0"
      "F",
      "26. External Probe: 212\xB0"
      "F",
  };
  // One bar is 14.5 psi and psi values are rounded to whole numbers: "5,2" is 75.4 and shows 75,
  // "0,6" is 8.7 and shows 9, and drag 18 is exactly 261.
  EXPECT_EQ(Load(PackedWeld()), expected);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(doc.m_nSampleCount, 2u);
}

TEST_F(PackedReport, CompleteReportInBarDayFirstFromKgRecording) {
  PackedLoggerFields f = PackedWeld();
  f.pressureUnit = "KG/CM\xFD";  // first character K: the recording counts in kg/cm2
  f.temperatureLetter = 'C';
  f.loggerProbe = 35;
  f.externalProbe = 100;
  f.pipeSize = "315";
  f.pipeSizeUnit = "mm";
  f.wallValue = "28,6";
  f.wallDesignation = "mm";
  f.pistonArea = "76,0";
  f.pistonAreaUnit = "cm\xFD";
  // The expected values fit a ratio of about 0.979 bar to one kg/cm2: 22,0 gives 21.5 and drag 18
  // gives 17.6. The exact 0.980665 would round to 21.6 and 17.7, so replacing the factor changes
  // these lines.
  const Lines expected = {
      " 1. Date and Time: 14/06/26  09:41:07",
      " 2. Joint Number : 23",
      " 3. Job Number   : J-2026-0519",
      " 4. Employee Num.: E-2271",
      " 5. Machine I.D. : FM-0630",
      " 6. Machine Model: T-630",
      " 7. Piston Area  : 76,0 cm\xB2",
      " 8. Pipe Material: PE4710",
      " 9. Pipe Size    : 315mm  28,6 mm",
      " ",
      "Interfacial Pressures:",
      "12. Heat         :   5.1 bar",
      "13. Soak         :   0.6 bar",
      "14. Fuse         :   4.7 bar",
      "15. Cool         :   4.3 bar",
      "^",
      "Recommended Gauge Pressures:",
      "18. Heat         :  23.6 bar",
      "19. Soak         :   2.4 bar",
      "20. Fuse         :  21.5 bar",
      "21. Cool         :  20.1 bar",
      " ",
      "Recorded data:",
      "24. Drag Pressure:  17.6 bar",
      "25. Quillet Probe: 35\xB0"
      "C",
      "26. External Probe: 100\xB0"
      "C",
  };
  EXPECT_EQ(Load(f, kUnitBar, kDayFirst), expected);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PackedReport, CambrelFittingInKgCm2FromMpaRecordingWithDayStoredFirst) {
  PackedLoggerFields f = PackedWeld();
  f.machineModel = "Cambrel";
  f.pipeSize = "8";        // first size of the fitting
  f.pipeSizeUnit = "Tee";  // the fitting type
  f.wallValue = "4";       // second size
  f.pressureUnit = "[MPA]";
  f.firstDateByte = 14;
  f.secondDateByte = 6;
  f.dateOrder = 'D';
  // The starred texts are interfacial fuse and gauge soak, which become dashes. The rest is
  // converted from MPa, for example "0,52" to 5.3 and "2,2" to 22.5.
  f.pressures = {"0,52", "99", "0,06", "99", "*", "0,45", "2,41", "99", "*0", "99", "2,3", "2,2"};
  // For a fitting the piston area line goes away and a fitting type line comes in after the
  // material, so the total and the numbers from 9 on stay the same. Drag shows dashes although the
  // record holds 18, and the probes turn from 95 and 212 Fahrenheit into 35 and 100 Celsius.
  const Lines expected = {
      " 1. Date and Time: 06/14/26  09:41:07",
      " 2. Joint Number : 23",
      " 3. Job Number   : J-2026-0519",
      " 4. Employee Num.: E-2271",
      " 5. Machine I.D. : FM-0630",
      " 6. Machine Model: Cambrel",
      " 7. Pipe Material: PE4710",
      " 8. Fitting Type : Tee",
      " 9. Pipe Size    : 8x4",
      " ",
      "Interfacial Pressures:",
      "12. Heat         :   5.3 Kg/cm\xB2",
      "13. Soak         :   0.6 Kg/cm\xB2",
      "14. Fuse         : -----",
      "15. Cool         :   4.6 Kg/cm\xB2",
      "^",
      "Recommended Gauge Pressures:",
      "18. Heat         :  24.6 Kg/cm\xB2",
      "19. Soak         : -----",
      "20. Fuse         :  23.5 Kg/cm\xB2",
      "21. Cool         :  22.5 Kg/cm\xB2",
      " ",
      "Recorded data:",
      "24. Drag Pressure: -----",
      "25. Quillet Probe: 35\xB0"
      "C",
      "26. External Probe: 100\xB0"
      "C",
  };
  EXPECT_EQ(Load(f, kUnitKgCm2), expected);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PackedReport, OnlyTheExactModelCambrelIsAFitting) {
  // Case, a trailing blank and a trailing digit each make the model an ordinary machine. The lines
  // checked are ones that a fitting would show differently: piston area, pipe size and drag.
  for (const std::string model : {"cambrel", "Cambrel ", "Cambrel2", "CAMBREL"}) {
    PackedLoggerFields f = PackedWeld();
    f.machineModel = model;
    const Lines& lines = Load(f);
    ASSERT_EQ(lines.size(), 26u) << model;
    EXPECT_EQ(lines[6], " 7. Piston Area  : 11,78 in\xB2") << model;
    EXPECT_EQ(lines[8], " 9. Pipe Size    : 12\"  SDR 11") << model;
    EXPECT_EQ(lines[23], "24. Drag Pressure:   261 psi") << model;
  }
}

TEST_F(PackedReport, StarredPressureIsMissingInEveryUnit) {
  PackedLoggerFields f = PackedWeld();
  f.pressureUnit = "PSI";  // one step is one psi
  // Shown positions 0, 2, 4, 5, 6 and 8 begin with a star, whatever follows it. Positions 10 and
  // 11 have the star after a blank and after a digit, and must still count as numbers.
  f.pressures = {"*", "99", "*5,2", "99", "*", "*9", "**", "99", "*0", "99", " *", "5*"};
  for (const int unit : {kUnitPsi, kUnitBar, kUnitKgCm2}) {
    const Lines& lines = Load(f, unit);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[11], "12. Heat         : -----") << unit;
    EXPECT_EQ(lines[12], "13. Soak         : -----") << unit;
    EXPECT_EQ(lines[13], "14. Fuse         : -----") << unit;
    EXPECT_EQ(lines[14], "15. Cool         : -----") << unit;
    EXPECT_EQ(lines[17], "18. Heat         : -----") << unit;
    EXPECT_EQ(lines[18], "19. Soak         : -----") << unit;
  }
  // Only a star in the first place means no value: " *" parses as no number
  // (0) and "5*" as 5.
  const Lines& psi = Load(f, kUnitPsi);
  EXPECT_EQ(psi[19], "20. Fuse         :     0 psi");
  EXPECT_EQ(psi[20], "21. Cool         :     5 psi");
  const Lines& bar = Load(f, kUnitBar);
  EXPECT_EQ(bar[19], "20. Fuse         :   0.0 bar");
  // 5 psi divided by 14.5 is 0.34, shown with one decimal.
  EXPECT_EQ(bar[20], "21. Cool         :   0.3 bar");
}

// The first two numbers are the date bytes as stored, before either exchange. The order byte is an
// int so that a case can also hold 0, which is no letter.
struct DateCase {
  int first, second, dateOrder, dateFormat;
  std::string line;
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DateCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const DateCase& c, std::ostream* os) {
  *os << c.first << "/" << c.second << ", order byte " << c.dateOrder << ", format " << c.dateFormat;
}

// TEST_P needs a fixture with a parameter interface. Adding it in a derived class keeps
// PackedReport usable for the plain TEST_F cases.
class PackedReportDate : public PackedReport, public ::testing::WithParamInterface<DateCase> {};

TEST_P(PackedReportDate, DateOrderByteAndDateFormatEachExchangeTheFirstTwoFields) {
  const DateCase& c = GetParam();
  PackedLoggerFields f = PackedWeld();
  f.firstDateByte = c.first;
  f.secondDateByte = c.second;
  f.dateOrder = c.dateOrder;
  const Lines& lines = Load(f, kUnitPsi, c.dateFormat);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], c.line);
}

// Two exchanges act in turn: 'D' puts the stored bytes into month and day order, then kDayFirst
// swaps them for display. With 14, 6 and 'D' both apply and the stored order returns. Only a
// capital 'D' counts, so 'd' and 0 leave 6 as the month.
INSTANTIATE_TEST_SUITE_P(Orders, PackedReportDate,
                         ::testing::Values(DateCase{6, 14, 'M', kMonthFirst, " 1. Date and Time: 06/14/26  09:41:07"},
                                           DateCase{6, 14, 'M', kDayFirst, " 1. Date and Time: 14/06/26  09:41:07"},
                                           DateCase{14, 6, 'D', kMonthFirst, " 1. Date and Time: 06/14/26  09:41:07"},
                                           // Day stored first and shown day first: the stored order.
                                           DateCase{14, 6, 'D', kDayFirst, " 1. Date and Time: 14/06/26  09:41:07"},
                                           DateCase{6, 14, 'd', kMonthFirst, " 1. Date and Time: 06/14/26  09:41:07"},
                                           DateCase{6, 14, 0, kDayFirst, " 1. Date and Time: 14/06/26  09:41:07"}));

TEST_F(PackedReport, WallDesignationWithSdrAnywhereGoesBeforeTheRatio) {
  struct Case {
    std::string designation;
    std::string line;
  };
  // The search for "SDR" is case-sensitive and finds it inside a longer text, as in "xSDR9". "DR"
  // alone does not match and goes after the value. An empty designation still leaves the
  // separating blank at the end of the line.
  const std::vector<Case> cases = {
      {"SDR", " 9. Pipe Size    : 12\"  SDR 11"}, {"xSDR9", " 9. Pipe Size    : 12\"  xSDR9 11"},
      {"DR", " 9. Pipe Size    : 12\"  11 DR"},   {"sdr", " 9. Pipe Size    : 12\"  11 sdr"},
      {"mm", " 9. Pipe Size    : 12\"  11 mm"},   {"", " 9. Pipe Size    : 12\"  11 "},
  };
  for (const Case& c : cases) {
    PackedLoggerFields f = PackedWeld();
    f.wallDesignation = c.designation;
    const Lines& lines = Load(f);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[8], c.line) << c.designation;
  }
}

TEST_F(PackedReport, ProbeTemperaturesFollowTheirUnitLetter) {
  struct Case {
    int letter, logger, external, unit;
    std::string loggerLine, externalLine;
  };
  // The pressure unit chosen for display also picks the temperature scale: psi shows Fahrenheit,
  // bar and kg/cm2 show Celsius. The letter in the record says only how the value is stored, so
  // 212 stored as 'F' shows 212 or 100. Fractions are cut toward zero: 0 F is -17.8 C and shows
  // -17, where rounding would give -18.
  const std::vector<Case> cases = {
      {'F', 212, 68, kUnitPsi,
       "25. Quillet Probe: 212\xB0"
       "F",
       "26. External Probe: 68\xB0"
       "F"},
      {'F', 212, 68, kUnitBar,
       "25. Quillet Probe: 100\xB0"
       "C",
       "26. External Probe: 20\xB0"
       "C"},
      {'F', 212, 68, kUnitKgCm2,
       "25. Quillet Probe: 100\xB0"
       "C",
       "26. External Probe: 20\xB0"
       "C"},
      {'C', 20, 100, kUnitPsi,
       "25. Quillet Probe: 68\xB0"
       "F",
       "26. External Probe: 212\xB0"
       "F"},
      {'C', 20, 100, kUnitBar,
       "25. Quillet Probe: 20\xB0"
       "C",
       "26. External Probe: 100\xB0"
       "C"},
      // Any letter other than "F" is Celsius, also a lower-case f.
      {'f', 20, 0, kUnitPsi,
       "25. Quillet Probe: 68\xB0"
       "F",
       "26. External Probe: 32\xB0"
       "F"},
      // Negative readings are formatted like any other.
      {'F', -40, 0, kUnitBar,
       "25. Quillet Probe: -40\xB0"
       "C",
       "26. External Probe: -17\xB0"
       "C"},
  };
  for (const Case& c : cases) {
    PackedLoggerFields f = PackedWeld();
    f.temperatureLetter = c.letter;
    f.loggerProbe = c.logger;
    f.externalProbe = c.external;
    const Lines& lines = Load(f, c.unit);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[24], c.loggerLine) << c.letter << " " << c.logger << " unit " << c.unit;
    EXPECT_EQ(lines[25], c.externalLine) << c.letter << " " << c.external << " unit " << c.unit;
  }
}

TEST_F(PackedReport, DragPressureIsTheIntegerInTheRecordingsUnit) {
  struct Case {
    std::string unitText;
    int drag, unit;
    std::string line;
  };
  // Drag is a whole number of the recording's unit, with no decimal scaling: 18 bar is 261 psi and
  // 2 MPa is 290 psi. A negative value keeps its sign.
  const std::vector<Case> cases = {
      {"[BAR]", 18, kUnitPsi, "24. Drag Pressure:   261 psi"},
      {"[BAR]", 18, kUnitBar, "24. Drag Pressure:  18.0 bar"},
      {"PSI", -7, kUnitPsi, "24. Drag Pressure:    -7 psi"},
      {"[MPA]", 2, kUnitPsi, "24. Drag Pressure:   290 psi"},
  };
  for (const Case& c : cases) {
    PackedLoggerFields f = PackedWeld();
    f.pressureUnit = c.unitText;
    f.drag = c.drag;
    const Lines& lines = Load(f, c.unit);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[23], c.line) << c.unitText << " " << c.drag;
  }
}

TEST_F(PackedReport, RebuildAfterUnitChangeMatchesAFreshBuildAndKeepsTheSeries) {
  PackedLoggerFields f = PackedWeld();
  // With a bar recording each sample step is worth 1.45 psi. 100 gives 145, -100 loses its sign
  // and gives 145 too, and 2100 would give 3045 but is held at 3000.
  f.samples = {{0, 100}, {10, -100}, {20, 2100}};
  Load(f, kUnitPsi);
  ASSERT_EQ(doc.m_nSampleCount, 3u);
  ASSERT_EQ(doc.GetSample(0).pressure, 145);

  // Choosing a unit rebuilds the lines from the record already loaded. If it scaled the series
  // again, 145 would become 210.
  doc.OnChoosePressureUnit(kUnitBar);
  MemoryProfile otherProfile;
  test::RecordingPrompts otherPrompts;
  CKestrovaDoc fresh(otherProfile, otherPrompts);
  // The unit is set before the load, so this document never builds its lines in psi. It has its
  // own profile and prompts and shares nothing with the first document.
  fresh.m_nPressureUnit = kUnitBar;
  fresh.LoadRecord(RecordBuilder::PackedLogger(f));
  EXPECT_EQ(doc.m_reportLines, fresh.m_reportLines);
  ASSERT_EQ(doc.m_reportLines.size(), 26u);
  EXPECT_EQ(doc.m_reportLines[11], "12. Heat         :   5.2 bar");
  EXPECT_EQ(doc.m_reportLines[23], "24. Drag Pressure:  18.0 bar");

  // The series was scaled once, by the load.
  EXPECT_EQ(doc.GetSample(0).pressure, 145);
  EXPECT_EQ(doc.GetSample(1).pressure, 145);
  EXPECT_EQ(doc.GetSample(2).pressure, 3000);
  EXPECT_EQ(doc.m_nMaxPressure, 3000);

  // A change of date format takes the same path as a change of unit and must leave the samples
  // alone as well.
  doc.OnChooseDateFormat(kDayFirst);
  EXPECT_EQ(doc.m_reportLines[0], " 1. Date and Time: 14/06/26  09:41:07");
  EXPECT_EQ(doc.GetSample(0).pressure, 145);
}

TEST_F(PackedReport, TextOfTwentyOneCharactersEndsWithoutItsNul) {
  PackedLoggerFields f = PackedWeld();
  f.jobNumber = "ABCDEFGHIJKLMNOPQRSTU";  // 21 characters: written without a NUL
  const Lines& lines = Load(f);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[2], " 3. Job Number   : ABCDEFGHIJKLMNOPQRSTU");
  // The employee line shows that the reader took exactly 21 bytes. Had it looked for a NUL, it
  // would have swallowed the next text and shifted every field after it.
  EXPECT_EQ(lines[3], " 4. Employee Num.: E-2271");
  EXPECT_EQ(lines[25],
            "26. External Probe: 212\xB0"
            "F");
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PackedReport, RecordEndingAfterPistonAreaUnitShowsOneMessagePerMissingField) {
  PackedLoggerFields f = PackedWeld();
  f.samples.clear();
  std::vector<std::uint8_t> bytes = RecordBuilder::PackedLogger(f);
  // Drop nos. 26 to 38: the wall designation and the twelve pressure texts.
  std::size_t cut = FieldsLength(f) - (f.wallDesignation.size() + 1);
  // Each text is counted with its NUL, which holds here because all of them are shorter than 21
  // characters.
  for (const std::string& t : f.pressures) cut -= t.size() + 1;
  ASSERT_LT(cut, bytes.size());
  bytes.resize(cut);
  // A missing pressure text reads as empty and gives 0, not the dashes of a starred one. The
  // missing designation leaves "11 " with its blank. Drag and probes lie before the cut and keep
  // their values.
  const Lines expected = {
      " 1. Date and Time: 06/14/26  09:41:07",
      " 2. Joint Number : 23",
      " 3. Job Number   : J-2026-0519",
      " 4. Employee Num.: E-2271",
      " 5. Machine I.D. : FM-0630",
      " 6. Machine Model: T-630",
      " 7. Piston Area  : 11,78 in\xB2",
      " 8. Pipe Material: PE4710",
      " 9. Pipe Size    : 12\"  11 ",
      " ",
      "Interfacial Pressures:",
      "12. Heat         :     0 psi",
      "13. Soak         :     0 psi",
      "14. Fuse         :     0 psi",
      "15. Cool         :     0 psi",
      "^",
      "Recommended Gauge Pressures:",
      "18. Heat         :     0 psi",
      "19. Soak         :     0 psi",
      "20. Fuse         :     0 psi",
      "21. Cool         :     0 psi",
      " ",
      "Recorded data:",
      "24. Drag Pressure:   261 psi",
      "25. Quillet Probe: 95\xB0"
      "F",
      "26. External Probe: 212\xB0"
      "F",
  };
  EXPECT_EQ(Load(std::move(bytes)), expected);
  // One message for the wall designation and one for each of the twelve pressure texts, including
  // the four that are never shown.
  EXPECT_EQ(prompts.CountText(kPastEndText), 13u);
  for (const Prompt& p : prompts.shown) {
    if (p.text == kPastEndText) {
      EXPECT_EQ(p.caption, kPastEndCaption);
    }
  }
  EXPECT_EQ(doc.m_nSampleCount, 0u);
}

TEST_F(PackedReport, RecordEndingInsideTheLastTextShowsWhatWasRead) {
  PackedLoggerFields f = PackedWeld();
  // Without samples the last pressure text is the end of the record, so the three bytes removed
  // below come from that text and not from the series.
  f.samples.clear();
  std::vector<std::uint8_t> bytes = RecordBuilder::PackedLogger(f);
  ASSERT_EQ(bytes.size(), FieldsLength(f));
  bytes.resize(bytes.size() - 3);  // "20,5" and its NUL lose ",5" and the NUL
  const Lines& lines = Load(std::move(bytes));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[19], "20. Fuse         :   319 psi");
  // What is left of the text is "20", and 20 x 14.5 is 290. The characters before the end are used
  // and the failed read is reported once.
  EXPECT_EQ(lines[20], "21. Cool         :   290 psi");
  EXPECT_EQ(lines[25],
            "26. External Probe: 212\xB0"
            "F");
  EXPECT_EQ(prompts.CountText(kPastEndText), 1u);
  EXPECT_EQ(doc.m_nSampleCount, 0u);
}

TEST_F(PackedReport, RecordEndingInsideTheDragPressureReadsMinusOne) {
  PackedLoggerFields f = PackedWeld();
  f.pressureUnit = "PSI";
  std::vector<std::uint8_t> bytes = RecordBuilder::PackedLogger(f);
  // Up to and including no. 15, then one byte of no. 16.
  std::size_t cut = 100 + 6 + 2;
  for (const std::string* t : {&f.jobNumber, &f.employee, &f.machineId, &f.machineModel, &f.pipeMaterial, &f.pipeSize,
                               &f.pipeSizeUnit, &f.wallValue}) {
    cut += t->size() + 1;
  }
  // The extra byte leaves the two-byte drag value half present. Such a value reads as -1 and is
  // not put together from the one byte that remains.
  bytes.resize(cut + 1);
  const Lines& lines = Load(std::move(bytes));
  ASSERT_EQ(lines.size(), 26u);
  // The wall value is the last complete field, so only its designation is missing from this line.
  EXPECT_EQ(lines[8], " 9. Pipe Size    : 12\"  11 ");
  // The recording's unit text is lost too, so the value -1 is taken as psi.
  EXPECT_EQ(lines[23], "24. Drag Pressure:    -1 psi");
  // Nos. 16 to 18, 21 and 24 to 38 are read with the reader: 19 reads fail.
  EXPECT_GE(prompts.CountText(kPastEndText), 19u);
}

}  // namespace
}  // namespace kestrova

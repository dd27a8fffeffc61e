// Report text of the fixed data-logger records: "QBX YF" (with a fitting),
// "QBX KE" (with the drag pressure) and every identifier that no other
// builder takes (with neither).
//
// Every expected line below is written out from the line formats and the
// value formats, not taken from a run of the builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "support/ReportFixture.h"
#include "support/SpelledOutRecords.h"

namespace kestrova {
namespace {

using test::Lines;

// Every value that the expected reports below depend on is spelled out here.
// The four values of each pressure column differ, so a value read from the
// wrong offset shows.
FixedLoggerFields FixedWeld(std::string_view identifier) {
  // Fitting and drag are filled in for every identifier, though the report shows each of them for
  // just one, so a line in the wrong family would carry a real value. The pressure columns run
  // heat, soak, fuse, cool, and the numbers are in psi and Fahrenheit, as the psi report prints
  // them unconverted.
  FixedLoggerFields f;
  f.identifier = std::string(identifier);
  f.head = test::SpelledOutHead();
  f.head.fusionSpec = "PE4710";  // the pipe material
  f.fittingCode = 2;
  f.fittingAngle = "45";
  f.interfacial = {75, 8, 74, 73};
  f.gauge = {320, 32, 319, 318};
  f.drag = 28;
  f.heaterTemperature = 425;
  f.samples = {{2500, 10}, {10, 20}, {20, 30}};
  return f;
}

// Load takes fields or raw bytes, with psi and month-first dates unless told otherwise, and gives
// back the report lines. LineWith finds a line by part of its text and gives an empty string when
// there is none.
class FixedLoggerReport : public test::ReportFixture {};

// A line's number is its position in the list, counted from 1. Blank lines, headings and the "^"
// line count without showing a number, which is why 9 is followed by 12. For the checks by index,
// line n is at n - 1.
TEST_F(FixedLoggerReport, QbxKeCompleteReportInPsiMonthFirst) {
  const Lines expected = {
      " 1. Date and Time: 06/14/26  09:41:07",
      " 2. Joint Number : 17",
      " 3. Job Number   : J-2026-0417",
      " 4. Employee No. : E-1182",
      " 5. Machine ID   : FM-0412",
      " 6. Machine Model: T-412",
      " 7. Piston Area  : 4.71 in\xB2",
      " 8. Pipe Material: PE4710",
      " 9. Pipe Size    : 8\"  DR 11",
      " ",
      "Interfacial Pressures:",
      "12. Heat         :    75 psi",
      "13. Soak         :     8 psi",
      "14. Fuse         :    74 psi",
      "15. Cool         :    73 psi",
      "^",
      "Recommended Gauge Pressures:",
      "18. Heat         :   320 psi",
      "19. Soak         :    32 psi",
      "20. Fuse         :   319 psi",
      "21. Cool         :   318 psi",
      " ",
      "Recorded data:",
      "24. Drag Pressure:    28 psi",
      "25. Heater Temperature: 425\xB0"
      "F",
  };
  EXPECT_EQ(Load(FixedWeld(kIdQbxKe)), expected);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(doc.m_nSampleCount, 3u);
}

// Values are converted from psi and rounded to one decimal: 75 psi is 5.17 bar and shows as 5.2,
// 318 psi is 21.93 and shows as 21.9. The area goes from 4.71 square inches times 6.4516 to 30.39.
// The fitting line moves every later number up by one, and there is no drag line.
TEST_F(FixedLoggerReport, QbxYfCompleteReportInBarDayFirst) {
  FixedLoggerFields f = FixedWeld(kIdQbxYf);
  f.head.pipeSize = "110";
  f.head.pipeSizeUnit = "mm";
  f.head.wallDesignation = "mm";
  f.head.wallValue = "10.0";
  const Lines expected = {
      " 1. Date and Time: 14/06/26  09:41:07",
      " 2. Joint Number : 17",
      " 3. Job Number   : J-2026-0417",
      " 4. Employee No. : E-1182",
      " 5. Machine ID   : FM-0412",
      " 6. Machine Model: T-412",
      " 7. Piston Area  : 30.39 cm\xB2",
      " 8. Pipe Material: PE4710",
      " 9. Pipe Size    : 110 mm  10.0 mm",
      "10. Fitting Type : Wye Joint #1 (45\xB0)",
      " ",
      "Interfacial Pressures:",
      "13. Heat         :   5.2 bar",
      "14. Soak         :   0.6 bar",
      "15. Fuse         :   5.1 bar",
      "16. Cool         :   5.0 bar",
      "^",
      "Recommended Gauge Pressures:",
      "19. Heat         :  22.1 bar",
      "20. Soak         :   2.2 bar",
      "21. Fuse         :  22.0 bar",
      "22. Cool         :  21.9 bar",
      " ",
      "Recorded data:",
      "25. Heater Temperature: 218\xB0"
      "C",
  };
  EXPECT_EQ(Load(f, kUnitBar, kDayFirst), expected);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(doc.m_nSampleCount, 3u);
}

// Only the pressures have a form of their own in this unit: 75 psi becomes 5.3. The area and the
// temperature are shown as for bar, in square centimetres and Celsius.
TEST_F(FixedLoggerReport, UnknownIdentifierCompleteReportInKgCm2) {
  const Lines expected = {
      " 1. Date and Time: 06/14/26  09:41:07",
      " 2. Joint Number : 17",
      " 3. Job Number   : J-2026-0417",
      " 4. Employee No. : E-1182",
      " 5. Machine ID   : FM-0412",
      " 6. Machine Model: T-412",
      " 7. Piston Area  : 30.39 cm\xB2",
      " 8. Pipe Material: PE4710",
      " 9. Pipe Size    : 8\"  DR 11",
      " ",
      "Interfacial Pressures:",
      "12. Heat         :   5.3 Kg/cm\xB2",
      "13. Soak         :   0.6 Kg/cm\xB2",
      "14. Fuse         :   5.2 Kg/cm\xB2",
      "15. Cool         :   5.1 Kg/cm\xB2",
      "^",
      "Recommended Gauge Pressures:",
      "18. Heat         :  22.5 Kg/cm\xB2",
      "19. Soak         :   2.3 Kg/cm\xB2",
      "20. Fuse         :  22.5 Kg/cm\xB2",
      "21. Cool         :  22.4 Kg/cm\xB2",
      " ",
      "Recorded data:",
      "24. Heater Temperature: 218\xB0"
      "C",
  };
  EXPECT_EQ(Load(FixedWeld("ABC 12"), kUnitKgCm2), expected);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(doc.m_nSampleCount, 3u);
}

// Only "QBX KE" shows the drag pressure and only "QBX YF" the fitting; an
// identifier that differs from a known one in letter case is unknown.
TEST_F(FixedLoggerReport, IdentifierDecidesFittingAndDragLines) {
  struct Case {
    std::string identifier;
    bool fitting, drag;
    std::size_t lineCount;
  };
  // The shared lines make 24, and a fitting or a drag line adds one. The lower-case identifiers
  // therefore lose their extra line and come out at 24.
  const std::vector<Case> cases = {
      {"QBX KE", false, true, 25},  {"QBX YF", true, false, 25},  {"QBX ke", false, false, 24},
      {"qbx yf", false, false, 24}, {"XYZ 99", false, false, 24},
  };
  for (const Case& c : cases) {
    const Lines& lines = Load(FixedWeld(c.identifier));
    EXPECT_EQ(lines.size(), c.lineCount) << c.identifier;
    EXPECT_EQ(LineWith("Fitting Type") != "", c.fitting) << c.identifier;
    EXPECT_EQ(LineWith("Drag Pressure") != "", c.drag) << c.identifier;
    // The first two characters are skipped because the heater line is numbered 24 or 25, depending
    // on the identifier.
    EXPECT_EQ(lines.back().substr(2),
              ". Heater Temperature: 425\xB0"
              "F")
        << c.identifier;
  }
}

TEST_F(FixedLoggerReport, FittingNameAndAngle) {
  struct Case {
    int code;
    std::string angle;
    std::string line;
  };
  // Codes 0 to 3 have names. Others, such as 7 and 255, leave the name empty but keep the line, so
  // the numbering below it does not change. The angle is copied as text, which lets "22.5" through
  // and turns an empty angle into a bare degree sign.
  const std::vector<Case> cases = {
      {0, "90", "10. Fitting Type : Ell (90\xB0)"},
      {1, "90", "10. Fitting Type : Tee (90\xB0)"},
      {2, "45", "10. Fitting Type : Wye Joint #1 (45\xB0)"},
      {3, "22.5", "10. Fitting Type : Wye Joint #2 (22.5\xB0)"},
      {7, "45", "10. Fitting Type :  (45\xB0)"},
      {255, "", "10. Fitting Type :  (\xB0)"},
  };
  for (const Case& c : cases) {
    FixedLoggerFields f = FixedWeld(kIdQbxYf);
    f.fittingCode = c.code;
    f.fittingAngle = c.angle;
    const Lines& lines = Load(f);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[9], c.line) << c.code;
    EXPECT_EQ(lines[10], " ");
  }
}

// A negative stored value shows as dashes, while zero is a real reading. The sign is tested before
// any conversion: -40 is missing here even in Celsius, whereas a stored 0 in the next test is
// converted and shown as -17.
TEST_F(FixedLoggerReport, NegativeValuesAreMissingInEveryUnit) {
  FixedLoggerFields f = FixedWeld(kIdQbxKe);
  f.interfacial = {-1, 0, -300, 73};
  f.gauge = {-32768, 32, 319, -2};
  f.drag = -1;
  f.heaterTemperature = -40;
  for (const int unit : {kUnitPsi, kUnitBar, kUnitKgCm2}) {
    const Lines& lines = Load(f, unit);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[11], "12. Heat         : -----") << unit;
    EXPECT_EQ(lines[13], "14. Fuse         : -----") << unit;
    EXPECT_EQ(lines[17], "18. Heat         : -----") << unit;
    EXPECT_EQ(lines[20], "21. Cool         : -----") << unit;
    EXPECT_EQ(lines[23], "24. Drag Pressure: -----") << unit;
    EXPECT_EQ(lines[24], "25. Heater Temperature: -----") << unit;
  }
  const Lines& psi = Load(f, kUnitPsi);
  EXPECT_EQ(psi[12], "13. Soak         :     0 psi");
}

// The Celsius result is cut towards zero, not rounded: 33 gives 0.56 and shows 0, and 0 gives
// -17.78 and shows -17. Numbers are padded to three places.
TEST_F(FixedLoggerReport, HeaterTemperatureInCelsiusOutsidePsi) {
  struct Case {
    int fahrenheit, unit;
    std::string line;
  };
  const std::vector<Case> cases = {
      {425, kUnitPsi,
       "25. Heater Temperature: 425\xB0"
       "F"},
      {425, kUnitKgCm2,
       "25. Heater Temperature: 218\xB0"
       "C"},
      {33, kUnitBar,
       "25. Heater Temperature:   0\xB0"
       "C"},
      {0, kUnitBar,
       "25. Heater Temperature: -17\xB0"
       "C"},
      {5, kUnitPsi,
       "25. Heater Temperature:   5\xB0"
       "F"},
  };
  for (const Case& c : cases) {
    FixedLoggerFields f = FixedWeld(kIdQbxKe);
    f.heaterTemperature = c.fahrenheit;
    EXPECT_EQ(Load(f, c.unit).back(), c.line) << c.fahrenheit << " unit " << c.unit;
  }
}

TEST_F(FixedLoggerReport, MachineModelIsShownAsStored) {
  FixedLoggerFields f = FixedWeld(kIdQbxKe);
  // The byte 0xFD must come through unchanged. The literal is split because the digits 1 and 2
  // would otherwise be taken into the hex escape.
  f.head.machineModel =
      "QX\xFD"
      "12";
  Load(f);
  EXPECT_EQ(LineWith("Machine Model"),
            " 6. Machine Model: QX\xFD"
            "12");
}

TEST_F(FixedLoggerReport, PipeSizeFromTheFourFields) {
  struct Case {
    std::string size, sizeUnit, designation, value;
    std::string line;
  };
  // The wall designation decides the order. "D" becomes "DR" in front of the value, an inch mark
  // is attached behind it, and others follow after a space, as in "10.0 mm" and "11 SDR". The size
  // unit works alike: the inch mark touches the number, "mm" and "IPS" do not.
  const std::vector<Case> cases = {
      {"4", "\"", "D", "11", " 9. Pipe Size    : 4\"  DR 11"},
      {"4", "\"", "\"", "0.337", " 9. Pipe Size    : 4\"  0.337\""},
      {"110", "mm", "mm", "10.0", " 9. Pipe Size    : 110 mm  10.0 mm"},
      {"6", "IPS", "SDR", "11", " 9. Pipe Size    : 6 IPS  11 SDR"},
  };
  for (const Case& c : cases) {
    FixedLoggerFields f = FixedWeld(kIdQbxKe);
    f.head.pipeSize = c.size;
    f.head.pipeSizeUnit = c.sizeUnit;
    f.head.wallDesignation = c.designation;
    f.head.wallValue = c.value;
    Load(f);
    EXPECT_EQ(LineWith("Pipe Size"), c.line) << c.designation;
  }
}

TEST_F(FixedLoggerReport, HeadTextsEndAtTheirTerminatorBytes) {
  std::vector<std::uint8_t> bytes = RecordBuilder::FixedLogger(FixedWeld(kIdQbxKe));
  // Fill the job number (108..128) and the pipe size (217..222) without a
  // NUL: the terminator bytes 128 and 222 cut them to 20 and 5 characters.
  const std::string job = "ABCDEFGHIJKLMNOPQRSTU";
  for (std::size_t i = 0; i < job.size(); ++i) bytes[108 + i] = static_cast<std::uint8_t>(job[i]);
  const std::string size = "123456";
  for (std::size_t i = 0; i < size.size(); ++i) bytes[217 + i] = static_cast<std::uint8_t>(size[i]);
  const Lines& lines = Load(std::move(bytes));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[2], " 3. Job Number   : ABCDEFGHIJKLMNOPQRST");
  // The employee number is the neighbour of the overfilled job number. It must still start at its
  // own first character, so cutting one text leaves the next one whole.
  EXPECT_EQ(lines[3], " 4. Employee No. : E-1182");
  EXPECT_EQ(lines[8], " 9. Pipe Size    : 12345\"  DR 11");
}

TEST_F(FixedLoggerReport, RebuildAfterUnitChangeMatchesAFreshBuild) {
  const FixedLoggerFields f = FixedWeld(kIdQbxYf);
  Load(f, kUnitPsi);
  doc.OnChoosePressureUnit(kUnitKgCm2);
  MemoryProfile otherProfile;
  test::RecordingPrompts otherPrompts;
  CKestrovaDoc fresh(otherProfile, otherPrompts);
  // The unit is set before the load, so this document is built just once, in Kg/cm². The other one
  // was built in psi first and then again on the same record. Equal lines show that the earlier
  // build leaves nothing in the record or the lines that alters the later one.
  fresh.m_nPressureUnit = kUnitKgCm2;
  fresh.LoadRecord(RecordBuilder::FixedLogger(f));
  EXPECT_EQ(doc.m_reportLines, fresh.m_reportLines);
  ASSERT_EQ(doc.m_reportLines.size(), 25u);
  EXPECT_EQ(doc.m_reportLines[12], "13. Heat         :   5.3 Kg/cm\xB2");
  EXPECT_EQ(doc.m_reportLines[24],
            "25. Heater Temperature: 218\xB0"
            "C");
}

// A record whose pressure block runs past its end says so once, leaves out
// the lines past the end and has no sample series.
TEST_F(FixedLoggerReport, RecordEndingInsideThePressureBlock) {
  std::vector<std::uint8_t> bytes = RecordBuilder::FixedLogger(FixedWeld(kIdQbxKe));
  bytes.resize(265);  // block at 251: ends inside the gauge cool pressure
  const Lines& lines = Load(std::move(bytes));
  std::size_t messages = 0;
  // Counts by caption, so the total covers only the messages about data running out.
  for (const Prompt& p : prompts.shown) messages += p.caption == kPastEndCaption ? 1u : 0u;
  EXPECT_EQ(messages, 1u);
  EXPECT_EQ(doc.m_nSampleCount, 0u);
  EXPECT_EQ(doc.m_nMaxPressure, 0);
  EXPECT_EQ(LineWith("Drag Pressure"), "");
  EXPECT_EQ(LineWith("Heater Temperature"), "");
  // The value is part of the search because each pressure name occurs twice: the interfacial fuse
  // line, with 74, would match "Fuse" as well. The gauge fuse pressure is the last one still
  // whole, so it appears and the cool line does not.
  EXPECT_EQ(LineWith("Fuse         :   319"), "20. Fuse         :   319 psi");
  EXPECT_EQ(LineWith("Cool         :   318"), "");
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(lines[8], " 9. Pipe Size    : 8\"  DR 11");
}

TEST_F(FixedLoggerReport, QbxYfOfTheKeLengthHasNoSamples) {
  // 273 bytes hold a "QBX KE" fixed part; "QBX YF" needs 280.
  std::vector<std::uint8_t> bytes = RecordBuilder::FixedLogger(FixedWeld(kIdQbxYf));
  // The length a record needs depends on its identifier, so a size that is enough for "QBX KE" is
  // 7 bytes short here. The samples are dropped, but the fitting fields lie before the cut and
  // still give their line.
  bytes.resize(273);
  Load(std::move(bytes));
  EXPECT_EQ(doc.m_nSampleCount, 0u);
  EXPECT_EQ(doc.m_nMaxPressure, 0);
  EXPECT_EQ(LineWith("Fitting Type"), "10. Fitting Type : Wye Joint #1 (45\xB0)");
}

}  // namespace
}  // namespace kestrova

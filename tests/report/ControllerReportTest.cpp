// Report text of the machine-controller records "Zvk KE" and "Zvk UZ".
//
// Every expected line below is written out from the line formats and the
// value formats, not taken from a run of the builder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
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

// Every value that the expected lines depend on: see SpelledOutWeld.
ControllerFields WeldOf(std::string_view identifier) {
  return test::SpelledOutWeld(identifier);
}

// Tests load a record through the fixture's Load, which also takes a pressure unit and a date
// order, and compare the report lines. A line's number is its place in the report: blank lines,
// the table heading and sub-lines use up a number without showing it, so the visible numbers jump.
class ControllerReport : public test::ReportFixture {};

TEST_F(ControllerReport, KeWithoutExtensionInPsiMonthFirst) {
  const Lines expected = {
      " 1. Date and Time: 06/14/26  09:41:07",
      " 2. Joint Number : 17",
      " 3. Job Number   : J-2026-0417",
      " 4. Employee Payroll No. : E-1182",
      " 5. Passport/EUSR: EUSR-0042117",
      " 6. Machine ID   : FM-0412",
      " 7. Machine Model: T-412",
      " 8. Piston Area  : 4.71 in\xB2",
      " 9. Pipe Size    : 8\"  DR 11",
      "10. Fusion Spec  : ASTM F2620 DR 11",
      " ",
      "12. Joint Status : Complete",
      " ",
      "                   Target   Actual",
      "15. Heater Temp. :    425     427\xB0"
      "F",
      "16. Heat Time    :  00:30   00:31 ",
      "17. Heat Pressure:    320     324 psi",
      "18. Soak Time    :  04:00   04:01 ",
      "19. Soak Pressure:     32      30 psi",
      "20. Open/Close   :  00:08   00:06 ",
      "21. Fuse Time    :  00:11   00:12 ",
      "22. Fuse Pressure:    320     318 psi",
      "23. Cool Time    :  11:00   11:02 ",
      "24. Cool Pressure:    320     321 psi",
      "25. Drag Pressure:             28 psi",
      "26. Ext. Probe   :            112\xB0"
      "F",
  };
  EXPECT_EQ(Load(WeldOf(kIdZvkKe)), expected);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(doc.m_nSampleCount, 0u);
}

TEST_F(ControllerReport, KeWithExtensionInBarDayFirstSimulatedFailure) {
  ControllerFields f = WeldOf(kIdZvkKe);
  f.location = LocationTexts{"Riverside Main", "Line 7 Replacement", "North bank crossing"};
  // Bit 7 marks a simulated weld and the lower seven bits hold the code: 0x83 is code 3, a
  // pressure failure, with the simulation line added.
  f.status = 0x83;
  f.head.pipeSize = "110";
  f.head.pipeSizeUnit = "mm";
  f.head.wallDesignation = "mm";
  f.head.wallValue = "10.0";
  const Lines expected = {
      " 1. Location /   : Riverside Main",
      "       Project   : Line 7 Replacement",
      "         Details : North bank crossing",
      " ",
      " 5. Date and Time: 14/06/26  09:41:07",
      " 6. Joint Number : 17",
      " 7. Job Number   : J-2026-0417",
      " 8. Employee Payroll No. : E-1182",
      " 9. Passport/EUSR: EUSR-0042117",
      "10. Machine ID   : FM-0412",
      "11. Machine Model: T-412",
      "12. Piston Area  : 30.39 cm\xB2",
      "13. Pipe Size    : 110 mm  10.0 mm",
      "14. Fusion Spec  : ASTM F2620",
      " ",
      "16. Joint Status : Fail(Pressure)",
      "    *Simulation*",
      "                   Target   Actual",
      "19. Heater Temp. :    218     219\xB0"
      "C",
      "20. Heat Time    :  00:30   00:31 ",
      "21. Heat Pressure:   22.1    22.3 bar",
      "22. Soak Time    :  04:00   04:01 ",
      "23. Soak Pressure:    2.2     2.1 bar",
      "24. Open/Close   :  00:08   00:06 ",
      "25. Fuse Time    :  00:11   00:12 ",
      "26. Fuse Pressure:   22.1    21.9 bar",
      "27. Cool Time    :  11:00   11:02 ",
      "28. Cool Pressure:   22.1    22.1 bar",
      "29. Drag Pressure:            1.9 bar",
      "30. Ext. Probe   :             44\xB0"
      "C",
  };
  EXPECT_EQ(Load(f, kUnitBar, kDayFirst), expected);
  EXPECT_TRUE(prompts.shown.empty());
}

// Fusion Spec comes before Pipe Size here, the reverse of "Zvk KE", and two trimming lines open
// the table. In the equipment blocks the heading alone shows a number, but its two sub-lines still
// count: Carriage is 31, so Control Box is 34 and HPU 37, for 39 lines in all.
TEST_F(ControllerReport, UzWithEquipmentRecordsInKgCm2) {
  const Lines expected = {
      " 1. Date and Time: 06/14/26  09:41:07",
      " 2. Joint Number : 17",
      " 3. Job Number   : J-2026-0417",
      " 4. Employee Payroll No. : E-1182",
      " 5. Passport/EUSR: EUSR-0042117",
      " 6. Machine ID   : FM-0412",
      " 7. Machine Model: T-412",
      " 8. Piston Area  : 30.39 cm\xB2",
      " 9. Fusion Spec  : ASTM F2620",
      "10. Pipe Size    : 8\"  DR 11",
      " ",
      "12. Joint Status : Complete",
      " ",
      "                   Target   Actual",
      "15. Trimming Time:          00:45 ",
      "16. Total Trimmed:           10.0 mm",
      "17. Heater Temp. :    218     219\xB0"
      "C",
      "18. Heat Time    :  00:30   00:31 ",
      "19. Heat Pressure:   22.5    22.8 Kg/cm\xB2",
      "20. Soak Time    :  04:00   04:01 ",
      "21. Soak Pressure:    2.3     2.1 Kg/cm\xB2",
      "22. Open/Close   :  00:08   00:06 ",
      "23. Fuse Time    :  00:11   00:12 ",
      "24. Fuse Pressure:   22.5    22.4 Kg/cm\xB2",
      "25. Cool Time    :  11:00   11:02 ",
      "26. Cool Pressure:   22.5    22.6 Kg/cm\xB2",
      "27. Drag Pressure:            2.0 Kg/cm\xB2",
      "28. Ext. Probe   :             44\xB0"
      "C",
      "29. Total Weld Time:        17:04 ",
      " ",
      "31. Carriage",
      "      Serial No. : CR-11872",
      "      Cal Date   : 11/24/2025",
      "34. Control Box",
      "      Serial No. : CB-20931",
      "      Cal Date   : 03/02/2026",
      "37. HPU",
      "      Serial No. : HPU-7781",
      "      Cal Date   : 02/09/2026",
  };
  EXPECT_EQ(Load(WeldOf(kIdZvkUz), kUnitKgCm2), expected);
  EXPECT_TRUE(prompts.shown.empty());
}

// The 39 lines of the plain report plus four for the location make 43, so the calibration dates
// move from indexes 32, 35 and 38 to 36, 39 and 42. Of the three dates, November 24th is the one
// that cannot be read both ways; the other two depend on the order being right.
TEST_F(ControllerReport, UzWithExtensionPutsLocationFirstAndDayFirstCalibrationDates) {
  ControllerFields f = WeldOf(kIdZvkUz);
  f.location = LocationTexts{"Depot 4", "Feeder North", "Crossing 12"};
  const Lines& lines = Load(f, kUnitPsi, kDayFirst);
  ASSERT_EQ(lines.size(), 43u);
  EXPECT_EQ(lines[0], " 1. Location /   : Depot 4");
  EXPECT_EQ(lines[1], "       Project   : Feeder North");
  EXPECT_EQ(lines[2], "         Details : Crossing 12");
  EXPECT_EQ(lines[3], " ");
  EXPECT_EQ(lines[4], " 5. Date and Time: 14/06/26  09:41:07");
  EXPECT_EQ(lines[36], "      Cal Date   : 24/11/2025");
  EXPECT_EQ(lines[39], "      Cal Date   : 02/03/2026");
  EXPECT_EQ(lines[42], "      Cal Date   : 09/02/2026");
  test::ExpectSelfNumbered(lines);
}

// The extension is there from 378 bytes on ("Zvk KE") and from 464 bytes on
// ("Zvk UZ"); one byte less and the record has no location lines at all.
struct ExtensionCase {
  std::string_view identifier;
  std::size_t length;
  bool hasLocation;
};
// GoogleTest finds this overload through the namespace of its argument and uses it to name the
// case in its output, so it has to stay in the same namespace as the struct. Without it a failure
// would print the raw bytes of the object.
void PrintTo(const ExtensionCase& c, std::ostream* os) {
  *os << c.identifier << ", " << c.length << " bytes";
}

class ControllerReportExtension : public ControllerReport, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ControllerReportExtension, ExistsFromItsMinimumLength) {
  const ExtensionCase& c = GetParam();
  ControllerFields f = WeldOf(c.identifier);
  // At 377 bytes the "Zvk KE" texts are still whole, since "Details C" starts at byte 357 and has
  // nine characters. It is therefore the record's length that switches the location lines off, not
  // a damaged text.
  f.location = LocationTexts{"Site A", "Project B", "Details C"};
  std::vector<std::uint8_t> bytes = RecordBuilder::Controller(f);
  bytes.resize(c.length);
  const Lines& lines = Load(std::move(bytes));
  ASSERT_FALSE(lines.empty());
  if (c.hasLocation) {
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], " 1. Location /   : Site A");
    EXPECT_EQ(lines[1], "       Project   : Project B");
    EXPECT_EQ(lines[2], "         Details : Details C");
    EXPECT_EQ(lines[3], " ");
    EXPECT_EQ(lines[4], " 5. Date and Time: 06/14/26  09:41:07");
  } else {
    EXPECT_EQ(lines[0], " 1. Date and Time: 06/14/26  09:41:07");
    EXPECT_EQ(LineWith("Location"), "");
    EXPECT_EQ(LineWith("Project"), "");
  }
  // Both lengths hold the whole fixed part: nothing is missing.
  EXPECT_TRUE(prompts.shown.empty());
  test::ExpectSelfNumbered(lines);
}

// The "Zvk KE" extension starts at byte 315 and holds three texts of 21 bytes: 315 + 3 * 21 = 378.
// Each identifier is tried at the last length without the extension and the first length with it.
INSTANTIATE_TEST_SUITE_P(Boundaries, ControllerReportExtension,
                         ::testing::Values(ExtensionCase{kIdZvkKe, 377, false}, ExtensionCase{kIdZvkKe, 378, true},
                                           ExtensionCase{kIdZvkUz, 463, false}, ExtensionCase{kIdZvkUz, 464, true}));

TEST_F(ControllerReport, ExtensionTextsAreCopiedWithAtMostTwentyCharacters) {
  // In "Zvk KE" the three texts are 21 bytes apart, so a text can fill its
  // 21 bytes without a NUL; only 20 characters are shown.
  std::vector<std::uint8_t> bytes = RecordBuilder::Controller(WeldOf(kIdZvkKe));
  // The length of 378 bytes makes the extension count as present, and it must be set before the
  // writes below, which reach byte 375. The zero fill ends the details after their 19 characters.
  bytes.resize(378, 0);
  const std::string location = "ABCDEFGHIJKLMNOPQRSTU";  // 21 characters
  const std::string project = "abcdefghijklmnopqrstu";
  const std::string details = "0123456789012345678";  // 19 characters, then 0 bytes
  // The location fills bytes 315 to 335 and the project follows directly at 336, so the limit of
  // 20 is what keeps the U and the project's text out of the first line.
  for (std::size_t i = 0; i < 21; ++i) bytes[315 + i] = static_cast<std::uint8_t>(location[i]);
  for (std::size_t i = 0; i < 21; ++i) bytes[336 + i] = static_cast<std::uint8_t>(project[i]);
  for (std::size_t i = 0; i < details.size(); ++i) bytes[357 + i] = static_cast<std::uint8_t>(details[i]);
  const Lines& lines = Load(std::move(bytes));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " 1. Location /   : ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(lines[1], "       Project   : abcdefghijklmnopqrst");
  EXPECT_EQ(lines[2], "         Details : 0123456789012345678");
}

TEST_F(ControllerReport, PassportIsCopiedWithAtMostTwentyCharacters) {
  ControllerFields f = WeldOf(kIdZvkKe);
  std::vector<std::uint8_t> bytes = RecordBuilder::Controller(f);
  const std::string passport = "P1234567890123456789";  // exactly 20, no room for a NUL
  for (std::size_t i = 0; i < 20; ++i) bytes[294 + i] = static_cast<std::uint8_t>(passport[i]);
  // The passport takes bytes 294 to 313, so byte 314 follows it directly. The resize makes that
  // index valid, and the X then rules out a NUL there: a copy that ran on to a terminator would
  // show the X after the last 9.
  bytes.resize(315);  // still too short for the extension
  bytes[314] = 'X';   // the unread byte after the passport
  Load(std::move(bytes));
  EXPECT_EQ(LineWith("Passport"), " 5. Passport/EUSR: P1234567890123456789");
}

TEST_F(ControllerReport, JobNumberOfTwentyOneCharactersShowsItsFirstTwenty) {
  std::vector<std::uint8_t> bytes = RecordBuilder::Controller(WeldOf(kIdZvkKe));
  const std::string job = "JOB-ABCDEFGHIJKLMNOPQ";  // 21 characters, fills the field
  ASSERT_EQ(job.size(), 21u);
  // The field is bytes 108 to 128, so 21 characters leave no room for a NUL. The final Q is
  // dropped, and the payroll line is checked as well to show that the long text does not disturb
  // the line after it.
  for (std::size_t i = 0; i < 21; ++i) bytes[108 + i] = static_cast<std::uint8_t>(job[i]);
  const Lines& lines = Load(std::move(bytes));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], " 3. Job Number   : JOB-ABCDEFGHIJKLMNOP");
  EXPECT_EQ(lines[3], " 4. Employee Payroll No. : E-1182");
}

struct StatusCase {
  int statusByte;
  std::string statusLine;
  std::string nextLine;
};
void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << "status byte " << c.statusByte;
}

class ControllerReportStatus : public ControllerReport, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ControllerReportStatus, ShowsCodeTextAndSimulationBit) {
  ControllerFields f = WeldOf(kIdZvkKe);
  f.status = GetParam().statusByte;
  const Lines& lines = Load(f);
  // The count is 26 for each of the status bytes, because the simulation mark replaces a blank
  // line instead of adding one. Asserting it first also keeps the indexes below in range.
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[11], GetParam().statusLine);
  EXPECT_EQ(lines[12], GetParam().nextLine);
  EXPECT_EQ(lines[13], "                   Target   Actual");
}

// The code is the byte without bit 7: 0x8A gives 10, the heater failure, just as 0x0A does. 0xFF
// gives 127, which is shown as dashes, while 0xFE gives 126 and falls back to the numbered text.
INSTANTIATE_TEST_SUITE_P(Bytes, ControllerReportStatus,
                         ::testing::Values(StatusCase{0x00, "12. Joint Status : Complete", " "},
                                           StatusCase{0x80, "12. Joint Status : Complete", "    *Simulation*"},
                                           StatusCase{0x83, "12. Joint Status : Fail(Pressure)", "    *Simulation*"},
                                           StatusCase{0x06, "12. Joint Status : Fail(Timed out)", " "},
                                           StatusCase{0x08, "12. Joint Status : Dummy Weld", " "},
                                           StatusCase{0x0A, "12. Joint Status : Fail(Heater)", " "},
                                           StatusCase{0x8A, "12. Joint Status : Fail(Heater)", "    *Simulation*"},
                                           // No status recorded; the simulation line still follows bit 7.
                                           StatusCase{0xFF, "12. Joint Status : -----", "    *Simulation*"},
                                           // Codes without a text of their own name their number.
                                           StatusCase{0x0B, "12. Joint Status : Unknown(11)", " "},
                                           StatusCase{0xFE, "12. Joint Status : Unknown(126)", "    *Simulation*"}));

// Without a fuse or cool phase (a target time of 0 or less) their lines go,
// and the drag pressure and probe move up.
struct PhaseCase {
  int fuseTime, coolTime;
  Lines tail;  // from the open/close line to the end
};
void PrintTo(const PhaseCase& c, std::ostream* os) {
  *os << "fuse " << c.fuseTime << ", cool " << c.coolTime;
}

class ControllerReportPhases : public ControllerReport, public ::testing::WithParamInterface<PhaseCase> {};

// Only the target times change; the record keeps its actual fuse and cool values. A missing line
// therefore shows that the target alone decides whether a phase is listed.
TEST_P(ControllerReportPhases, AbsentPhasesLeaveNoLines) {
  ControllerFields f = WeldOf(kIdZvkKe);
  f.target.fuseTime = GetParam().fuseTime;
  f.target.coolTime = GetParam().coolTime;
  const Lines& lines = Load(f);
  // Nineteen lines must exist before the tail is cut at index 19, the open/close line; with fewer,
  // the iterator would pass the end.
  ASSERT_GE(lines.size(), 19u);
  const Lines tail(lines.begin() + 19, lines.end());
  EXPECT_EQ(tail, GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(
    TargetTimes, ControllerReportPhases,
    ::testing::Values(PhaseCase{0,
                                0,
                                {"20. Open/Close   :  00:08   00:06 ", "21. Drag Pressure:             28 psi",
                                 "22. Ext. Probe   :            112\xB0"
                                 "F"}},
                      PhaseCase{-1,
                                -30,
                                {"20. Open/Close   :  00:08   00:06 ", "21. Drag Pressure:             28 psi",
                                 "22. Ext. Probe   :            112\xB0"
                                 "F"}},
                      PhaseCase{0,
                                660,
                                {"20. Open/Close   :  00:08   00:06 ", "21. Cool Time    :  11:00   11:02 ",
                                 "22. Cool Pressure:    320     321 psi", "23. Drag Pressure:             28 psi",
                                 "24. Ext. Probe   :            112\xB0"
                                 "F"}},
                      PhaseCase{11,
                                0,
                                {"20. Open/Close   :  00:08   00:06 ", "21. Fuse Time    :  00:11   00:12 ",
                                 "22. Fuse Pressure:    320     318 psi", "23. Drag Pressure:             28 psi",
                                 "24. Ext. Probe   :            112\xB0"
                                 "F"}},
                      PhaseCase{1,
                                1,
                                {"20. Open/Close   :  00:08   00:06 ", "21. Fuse Time    :  00:01   00:12 ",
                                 "22. Fuse Pressure:    320     318 psi", "23. Cool Time    :  00:01   11:02 ",
                                 "24. Cool Pressure:    320     321 psi", "25. Drag Pressure:             28 psi",
                                 "26. Ext. Probe   :            112\xB0"
                                 "F"}}));

TEST_F(ControllerReport, UzWithoutFusePhaseNumbersDragFourLowerWithExtension) {
  ControllerFields f = WeldOf(kIdZvkUz);
  f.location = LocationTexts{"L", "P", "D"};
  f.target.fuseTime = 0;
  f.target.coolTime = 0;
  const Lines& lines = Load(f);
  // Extension (4), head and table heading (14), totals (2), cycle to open/close (6).
  ASSERT_GE(lines.size(), 28u);
  EXPECT_EQ(lines[25], "26. Open/Close   :  00:08   00:06 ");
  EXPECT_EQ(lines[26], "27. Drag Pressure:             28 psi");
  EXPECT_EQ(lines[27],
            "28. Ext. Probe   :            112\xB0"
            "F");
  EXPECT_EQ(LineWith("Fuse Time"), "");
  EXPECT_EQ(LineWith("Cool Pressure"), "");
  test::ExpectSelfNumbered(lines);
}

// A negative heat target counts tenths of a millimetre: -15 is 1.5 mm and -123 is 12.3 mm. Its
// sign picks the label and the reading of both columns, so an actual value of 14 beside a target
// of -15 is 1.4 mm and not 14 seconds.
TEST_F(ControllerReport, NegativeTargetHeatIsADisplacementForTargetAndActual) {
  struct Case {
    int target, actual;
    std::string line;
  };
  const std::vector<Case> cases = {
      {-15, -12, "16. Heat Displ.  :    1.5     1.2 mm"},
      // The actual value is read as a displacement even when it is positive.
      {-15, 14, "16. Heat Displ.  :    1.5     1.4 mm"},
      {-123, -7, "16. Heat Displ.  :   12.3     0.7 mm"},
      // A target of 0 is a time; so is the actual value then, even negative.
      {0, -12, "16. Heat Time    :  00:00    1.2mm"},
  };
  for (const Case& c : cases) {
    ControllerFields f = WeldOf(kIdZvkKe);
    f.target.heatTime = c.target;
    f.actual.heatTime = c.actual;
    const Lines& lines = Load(f);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[15], c.line) << "target " << c.target << ", actual " << c.actual;
  }
}

TEST_F(ControllerReport, OpenCloseTimesAreSignedBytes) {
  // 0xC8 is -56 as a signed byte: a displacement of 5.6 mm, not 200 s.
  ControllerFields f = WeldOf(kIdZvkKe);
  f.target.openClose = 0xC8;
  // The largest positive signed byte stays a time: 127 seconds are 2 minutes 7 seconds. Target and
  // actual are read each by its own sign here, unlike the heat time, so one line can show a
  // displacement beside a time.
  f.actual.openClose = 0x7F;
  const Lines& lines = Load(f);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[19], "20. Open/Close   :   5.6mm  02:07 ");
}

TEST_F(ControllerReport, MissingBlockValuesAndProbeReadings) {
  ControllerFields f = WeldOf(kIdZvkKe);
  f.target.heaterTemperature = -1;
  f.actual.heaterTemperature = -1;
  f.target.heatPressure = -1;
  // A value of -5 is as missing as -1, and with both columns missing the unit goes too. Zero is a
  // real reading, so the soak line below keeps its psi.
  f.actual.heatPressure = -5;
  f.actual.drag = -1;
  f.target.soakPressure = 0;
  f.actual.soakPressure = 0;
  f.externalProbe = 100;
  const Lines& lines = Load(f);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[14], "15. Heater Temp. :    -----     -----");
  EXPECT_EQ(lines[16], "17. Heat Pressure:  -----   -----");
  EXPECT_EQ(lines[18], "19. Soak Pressure:      0       0 psi");
  EXPECT_EQ(lines[24], "25. Drag Pressure:          -----");
  EXPECT_EQ(lines[25], "26. Ext. Probe   :            ---");

  // The limit applies to the stored value, before any conversion: 101 is shown as 38 degrees in
  // Celsius although 38 itself is below 100, and a stored 100 stays missing with psi and with
  // Kg/cm2.
  struct Probe {
    int value;
    int unit;
    std::string line;
  };
  for (const Probe& p : std::vector<Probe>{{101, kUnitPsi,
                                            "26. Ext. Probe   :            101\xB0"
                                            "F"},
                                           {101, kUnitBar,
                                            "26. Ext. Probe   :             38\xB0"
                                            "C"},
                                           {-20, kUnitPsi, "26. Ext. Probe   :            ---"},
                                           {100, kUnitKgCm2, "26. Ext. Probe   :            ---"}}) {
    ControllerFields g = WeldOf(kIdZvkKe);
    g.externalProbe = p.value;
    EXPECT_EQ(Load(g, p.unit).back(), p.line) << p.value;
  }
}

// The wall designation decides whether the wall is a dimension ratio; only
// "Zvk KE" repeats the ratio at the end of its "Fusion Spec" line.
TEST_F(ControllerReport, WallDesignationShapesPipeSizeAndFusionSpec) {
  struct Case {
    std::string_view identifier;
    std::string size, sizeUnit, designation, value;
    std::string pipeLine, specLine;
  };
  // A designation that starts with D is written as DR in front of the value, so a bare D with 17
  // also gives "DR 17". Any other follows the value as its unit. An inch mark joins its number
  // without a space, while mm, in and SDR get one.
  const std::vector<Case> cases = {
      {kIdZvkKe, "8", "\"", "DR", "11", " 9. Pipe Size    : 8\"  DR 11", "10. Fusion Spec  : ASTM F2620 DR 11"},
      {kIdZvkKe, "4", "\"", "D", "17", " 9. Pipe Size    : 4\"  DR 17", "10. Fusion Spec  : ASTM F2620 DR 17"},
      {kIdZvkKe, "8", "\"", "\"", "0.500", " 9. Pipe Size    : 8\"  0.500\"", "10. Fusion Spec  : ASTM F2620"},
      {kIdZvkKe, "110", "mm", "mm", "10.0", " 9. Pipe Size    : 110 mm  10.0 mm", "10. Fusion Spec  : ASTM F2620"},
      // A designation that does not begin with D is a unit, even "SDR".
      {kIdZvkKe, "12", "in", "SDR", "11", " 9. Pipe Size    : 12 in  11 SDR", "10. Fusion Spec  : ASTM F2620"},
      {kIdZvkUz, "8", "\"", "DR", "11", "10. Pipe Size    : 8\"  DR 11", " 9. Fusion Spec  : ASTM F2620"},
  };
  for (const Case& c : cases) {
    ControllerFields f = WeldOf(c.identifier);
    f.head.pipeSize = c.size;
    f.head.pipeSizeUnit = c.sizeUnit;
    f.head.wallDesignation = c.designation;
    f.head.wallValue = c.value;
    Load(f);
    // The lines are found by label and not by index, because the two identifiers put them in
    // opposite order.
    EXPECT_EQ(LineWith("Pipe Size"), c.pipeLine) << c.identifier << " " << c.designation;
    EXPECT_EQ(LineWith("Fusion Spec"), c.specLine) << c.identifier << " " << c.designation;
  }
}

TEST_F(ControllerReport, FirstSquareSignOfTheModelIsShownAsSuperscriptTwo) {
  ControllerFields f = WeldOf(kIdZvkKe);
  // The literal is split before 12 because those digits would otherwise extend the hex escape. It
  // takes two 0xFD bytes to see that just the first becomes 0xB2, the superscript two of Latin-1.
  f.head.machineModel =
      "QX\xFD"
      "12\xFD";
  Load(f);
  EXPECT_EQ(LineWith("Machine Model"),
            " 7. Machine Model: QX\xB2"
            "12\xFD");
  // A rebuild shows the same model, not a second replacement.
  doc.BuildReportText();
  // Had the first build changed the stored model, this one would find the second 0xFD as the first
  // and replace it as well.
  EXPECT_EQ(LineWith("Machine Model"),
            " 7. Machine Model: QX\xB2"
            "12\xFD");
}

TEST_F(ControllerReport, UnitChangeRebuildsEveryUnitDependentLine) {
  Load(WeldOf(kIdZvkKe));
  doc.OnChoosePressureUnit(kUnitBar);
  // This refers to the document's own list, so it shows the result of each rebuild without being
  // fetched again.
  const Lines& lines = doc.m_reportLines;
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[7], " 8. Piston Area  : 30.39 cm\xB2");
  EXPECT_EQ(lines[14],
            "15. Heater Temp. :    218     219\xB0"
            "C");
  EXPECT_EQ(lines[16], "17. Heat Pressure:   22.1    22.3 bar");
  EXPECT_EQ(lines[24], "25. Drag Pressure:            1.9 bar");
  EXPECT_EQ(lines[25],
            "26. Ext. Probe   :             44\xB0"
            "C");

  // Going back to psi must give the exact values again, so the rebuild has to start from the
  // record: the displayed 22.1 bar turned back would be about 320.5 psi and round to 321, not 320.
  doc.OnChoosePressureUnit(kUnitPsi);
  EXPECT_EQ(lines[7], " 8. Piston Area  : 4.71 in\xB2");
  EXPECT_EQ(lines[16], "17. Heat Pressure:    320     324 psi");
  EXPECT_EQ(lines[25],
            "26. Ext. Probe   :            112\xB0"
            "F");
}

TEST_F(ControllerReport, DateFormatChangeExchangesJointAndCalibrationDates) {
  ControllerFields f = WeldOf(kIdZvkUz);
  // March 9th is valid in both orders, so nothing but the chosen format tells 03/09 from 09/03.
  // The single digits, year 5 and hour 0 among them, show that the parts are padded to two places.
  f.head.month = 3;
  f.head.day = 9;
  f.head.year = 5;
  f.head.hour = 0;
  f.head.minute = 5;
  f.head.second = 59;
  Load(f);
  const Lines& lines = doc.m_reportLines;
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[0], " 1. Date and Time: 03/09/05  00:05:59");
  EXPECT_EQ(lines[32], "      Cal Date   : 11/24/2025");
  doc.OnChooseDateFormat(kDayFirst);
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[0], " 1. Date and Time: 09/03/05  00:05:59");
  EXPECT_EQ(lines[32], "      Cal Date   : 24/11/2025");
  EXPECT_EQ(lines[35], "      Cal Date   : 02/03/2026");
  EXPECT_EQ(lines[38], "      Cal Date   : 09/02/2026");
}

TEST_F(ControllerReport, SerialNumberEndsAtItsTerminatorByte) {
  std::vector<std::uint8_t> bytes = RecordBuilder::Controller(WeldOf(kIdZvkUz));
  // A carriage serial that fills offsets 2 to 13 of its record: offset 13 is
  // the terminator, so 11 characters are shown.
  const std::string serial = "SN0123456789";
  // The carriage record starts at byte 344, so the twelve characters take bytes 346 to 357. The 9
  // lands on the terminator and is lost, and the calibration date of the same block must come out
  // unchanged.
  for (std::size_t i = 0; i < serial.size(); ++i) bytes[344 + 2 + i] = static_cast<std::uint8_t>(serial[i]);
  const Lines& lines = Load(std::move(bytes));
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[30], "31. Carriage");
  EXPECT_EQ(lines[31], "      Serial No. : SN012345678");
  EXPECT_EQ(lines[32], "      Cal Date   : 11/24/2025");
}

// A record shorter than its fixed part says so once and leaves out the
// lines whose fields lie past its end; the numbering stays consistent.
struct ShortCase {
  std::string_view identifier;
  std::size_t length;
  std::vector<std::string> absent;   // labels of lines that must be gone
  std::vector<std::string> present;  // labels of lines that must remain
};
void PrintTo(const ShortCase& c, std::ostream* os) {
  *os << c.identifier << ", " << c.length << " bytes";
}

class ControllerReportShort : public ControllerReport, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ControllerReportShort, ReportsOnceAndLeavesOutMissingLines) {
  const ShortCase& c = GetParam();
  std::vector<std::uint8_t> bytes = RecordBuilder::Controller(WeldOf(c.identifier));
  bytes.resize(c.length);
  const Lines& lines = Load(std::move(bytes));
  // There is one message for the whole load, however many fields are missing: at 100 bytes the
  // date, the joint number and the probe are all gone, yet it still appears once.
  EXPECT_EQ(PastEndMessages(), 1u);
  for (const std::string& label : c.absent) EXPECT_EQ(LineWith(label), "") << label;
  for (const std::string& label : c.present) EXPECT_NE(LineWith(label), "") << label;
  test::ExpectSelfNumbered(lines);
}

// The length alone brings the message: at 313 bytes it is shown although no line is listed as
// missing. What counts for a line is where its field lies in the record, not where it is printed:
// at 380 bytes the trimming time disappears although it stands above the carriage block, which
// stays.
INSTANTIATE_TEST_SUITE_P(
    CutRecords, ControllerReportShort,
    ::testing::Values(
        // Ends before the probe: probe and passport are gone, the cycle stays.
        ShortCase{kIdZvkKe, 292, {"Ext. Probe", "Passport"}, {"Date and Time", "Drag Pressure", "Cool Pressure"}},
        // Ends inside the passport.
        ShortCase{kIdZvkKe, 300, {"Passport"}, {"Ext. Probe", "Machine ID"}},
        // One byte short of the fixed part: the passport's NUL still lies inside.
        ShortCase{kIdZvkKe, 313, {}, {"Passport", "Ext. Probe", "Drag Pressure"}},
        // Ends inside the job number: date and joint number remain.
        ShortCase{kIdZvkKe, 115, {"Job Number", "Heater Temp.", "Drag Pressure"}, {"Date and Time", "Joint Number"}},
        // Only the identification block.
        ShortCase{kIdZvkKe, 100, {"Date and Time", "Joint Number", "Ext. Probe"}, {}},
        // "Zvk UZ" ending inside the HPU record: its lines and the totals go.
        ShortCase{
            kIdZvkUz, 380, {"HPU", "Total Weld Time", "Trimming Time"}, {"Carriage", "Control Box", "Ext. Probe"}},
        ShortCase{kIdZvkUz, 397, {"Total Weld Time"}, {"HPU", "Trimming Time", "Total Trimmed"}}));

TEST_F(ControllerReport, SecondLoadReplacesEveryLine) {
  // The longer report comes first, with 43 lines including location and equipment, so anything
  // left over from it would show up among or after the 26 lines of the second one.
  ControllerFields uz = WeldOf(kIdZvkUz);
  uz.location = LocationTexts{"First", "P", "D"};
  Load(uz);
  ASSERT_EQ(doc.m_reportLines.size(), 43u);
  const Lines& lines = Load(WeldOf(kIdZvkKe));
  EXPECT_EQ(lines.size(), 26u);
  EXPECT_EQ(LineWith("Location"), "");
  EXPECT_EQ(LineWith("Carriage"), "");
}

}  // namespace
}  // namespace kestrova

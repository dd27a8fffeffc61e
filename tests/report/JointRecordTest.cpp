// The typed joint record of every family: each field read from where the
// report reads it. Every expected value is written out from the fields the
// test sets, not taken from a run of the reader.
#include "report/JointRecord.h"

#include <gtest/gtest.h>

#include "report/RecordBuilder.h"

namespace kestrova {
namespace {

// Sets the fields of a record by hand, has RecordBuilder turn them into bytes, and checks what
// ReadJointRecord makes of those bytes. Head supplies the common values for several controller and
// fixed logger tests, so a change here must be repeated in their expectations. A value that a
// record does not carry is expected to come out empty, not as zero. Some later tests alter the
// built bytes or pass raw ones, to reach cut, overfull and refused records. The last two check
// JointDate and the family names without any record.
RecordHead Head() {
  RecordHead h;
  h.month = 3;
  h.day = 28;
  h.year = 25;
  h.hour = 14;
  h.minute = 5;
  h.second = 59;
  h.jointNumber = 412;
  h.jobNumber = "GAS-77/B";
  h.employee = "OP-19";
  h.machineId = "M-3";
  h.machineModel = "X\xFD";
  h.pistonArea = 6.5f;
  h.fusionSpec = "PE4710";
  h.pipeSize = "6";
  h.pipeSizeUnit = "\"";
  h.wallDesignation = "DR";
  h.wallValue = "11";
  return h;
}

TEST(JointRecordTest, ControllerKeFieldsComeFromTheirPlaces) {
  ControllerFields f;
  f.head = Head();
  f.status = 0x83;  // Fail(Pressure), a simulation
  // The two lists differ in order: target has ten values, while actual has eleven because drag
  // sits second, between heater temperature and heat pressure. No number occurs twice across both
  // lists, so a value taken from a neighbouring place or from the other block fails its check.
  f.target = {425, 300, 35, 30, 180, 310, 12, 305, 600, 9};
  f.actual = {430, 22, 301, 36, 29, 181, 311, 13, 306, 601, 7};
  f.externalProbe = 98;
  f.passport = "EUSR-1";
  const auto r = ReadJointRecord(RecordBuilder::Controller(f));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->identifier, "Zvk KE");
  EXPECT_EQ(r->family, ReportFamily::Controller);
  // This test does not set the text, so it comes from the builder's side and changes with it. The
  // bytes FE and FF must pass through the reader unconverted.
  EXPECT_EQ(r->equipmentText, "Praxon FusionPro 3.07 \xFE\xFF 2026");
  ASSERT_TRUE(r->date);
  EXPECT_EQ(r->date->Iso(2026), "2025-03-28 14:05:59");
  EXPECT_EQ(r->jointNumber, 412);
  EXPECT_EQ(r->jobNumber, "GAS-77/B");
  EXPECT_EQ(r->employee, "OP-19");
  EXPECT_EQ(r->passport, "EUSR-1");
  EXPECT_EQ(r->machineId, "M-3");
  EXPECT_EQ(r->machineModel, "X\xFD");  // as the record holds it
  EXPECT_EQ(r->pistonArea, 6.5f);
  EXPECT_EQ(r->fusionSpec, "PE4710");
  // Two spaces part the size from the wall, and the designation DR stands before its value. The
  // packed report differs: there only a designation containing "SDR" goes first.
  EXPECT_EQ(r->PipeSizeText(), "6\"  DR 11");
  // One byte feeds both answers: 0x83 gives the failure text and the simulation flag, and the text
  // does not mention the simulation. In the next test 0 gives "Complete" and no simulation.
  EXPECT_EQ(r->status, 0x83);
  EXPECT_EQ(r->StatusText(), "Fail(Pressure)");
  EXPECT_TRUE(r->IsSimulation());
  EXPECT_EQ(r->target.heaterTemperature, 425);
  EXPECT_EQ(r->target.heatPressure, 300);
  EXPECT_EQ(r->target.heatTime, 35);
  EXPECT_EQ(r->target.soakPressure, 30);
  EXPECT_EQ(r->target.soakTime, 180);
  EXPECT_EQ(r->target.fusePressure, 310);
  EXPECT_EQ(r->target.fuseTime, 12);
  EXPECT_EQ(r->target.coolPressure, 305);
  EXPECT_EQ(r->target.coolTime, 600);
  EXPECT_EQ(r->target.openClose, 9);
  EXPECT_EQ(r->actual.heaterTemperature, 430);
  EXPECT_EQ(r->actual.drag, 22);
  EXPECT_EQ(r->actual.heatPressure, 301);
  EXPECT_EQ(r->actual.heatTime, 36);
  EXPECT_EQ(r->actual.soakPressure, 29);
  EXPECT_EQ(r->actual.soakTime, 181);
  EXPECT_EQ(r->actual.fusePressure, 311);
  EXPECT_EQ(r->actual.fuseTime, 13);
  EXPECT_EQ(r->actual.coolPressure, 306);
  EXPECT_EQ(r->actual.coolTime, 601);
  EXPECT_EQ(r->actual.openClose, 7);
  EXPECT_EQ(r->externalProbe, 98);
  EXPECT_FALSE(r->trimmingTime);  // "Zvk UZ" only
  EXPECT_EQ(r->sampleCount, 0u);
}

// Changing the identifier selects another layout within the same family. Passport, open/close and
// drag get other values than in the test above, and the three trimming and weld time values are
// added.
TEST(JointRecordTest, ControllerUzHasItsOwnPlacesAndTrimmingValues) {
  ControllerFields f;
  f.identifier = "Zvk UZ";
  f.head = Head();
  f.status = 0;
  f.target.openClose = 8;
  f.actual.openClose = 6;
  f.actual.drag = 27;
  f.passport = "P-22";
  f.trimmingTime = 45;
  f.totalTrimmed = 394;
  f.totalWeldTime = 1024;
  const auto r = ReadJointRecord(RecordBuilder::Controller(f));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->family, ReportFamily::Controller);
  EXPECT_EQ(r->StatusText(), "Complete");
  EXPECT_FALSE(r->IsSimulation());
  EXPECT_EQ(r->passport, "P-22");
  EXPECT_EQ(r->target.openClose, 8);
  EXPECT_EQ(r->actual.openClose, 6);
  EXPECT_EQ(r->actual.drag, 27);
  EXPECT_EQ(r->trimmingTime, 45);
  EXPECT_EQ(r->totalTrimmed, 394);
  EXPECT_EQ(r->totalWeldTime, 1024);
}

// Pressures of this family come back as the numbers stored, without conversion: interfacial 75
// stays 75 and drag 28 stays 28. The record has no status and no passport, which shows as an empty
// status text and an empty optional.
TEST(JointRecordTest, FixedLoggerKeepsPressuresDragAndSeries) {
  FixedLoggerFields f;
  f.head = Head();
  f.head.fusionSpec = "PE100";  // the pipe material
  f.interfacial = {75, 8, 70, 65};
  f.gauge = {320, 32, 300, 280};
  f.drag = 28;
  f.heaterTemperature = 450;
  // The first time word scales the plots; the last sample is at 61.5 s.
  f.samples = {{2500, 0}, {10, 40}, {615, 300}};
  const auto r = ReadJointRecord(RecordBuilder::FixedLogger(f));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->family, ReportFamily::LoggerFixed);
  EXPECT_EQ(r->fusionSpec, "PE100");
  EXPECT_EQ(r->jointNumber, 412);
  EXPECT_EQ(r->date->Iso(2026), "2025-03-28 14:05:59");
  EXPECT_EQ(r->pressures.interfacial[0], 75);
  EXPECT_EQ(r->pressures.interfacial[1], 8);
  EXPECT_EQ(r->pressures.interfacial[2], 70);
  EXPECT_EQ(r->pressures.interfacial[3], 65);
  EXPECT_EQ(r->pressures.gauge[0], 320);
  EXPECT_EQ(r->pressures.gauge[3], 280);
  EXPECT_EQ(r->dragPressure, 28);
  EXPECT_EQ(r->heaterTemperature, 450);
  EXPECT_EQ(r->sampleCount, 3u);
  EXPECT_DOUBLE_EQ(r->recordingSeconds, 61.5);
  EXPECT_EQ(r->StatusText(), "");
  EXPECT_FALSE(r->passport);
}

TEST(JointRecordTest, FittingRecordHasNoDragPressure) {
  FixedLoggerFields f;
  f.identifier = "QBX YF";
  f.interfacial = {60, 6, 60, 60};
  // The time word 900 must not turn into 90.0 seconds. The recording length comes from the last
  // sample, and here that is also the first one, whose time word is no time.
  f.samples = {{900, 0}};
  const auto r = ReadJointRecord(RecordBuilder::FixedLogger(f));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pressures.interfacial[0], 60);
  EXPECT_FALSE(r->dragPressure);
  // A single sample is the first one, at time 0.
  EXPECT_EQ(r->sampleCount, 1u);
  EXPECT_DOUBLE_EQ(r->recordingSeconds, 0.0);
}

TEST(JointRecordTest, PackedLoggerReadsItsFieldsInTurnAndConvertsPressures) {
  PackedLoggerFields f;
  f.firstDateByte = 14;  // written day first
  f.secondDateByte = 6;
  // 'D' makes the reader exchange the first two date bytes, so 14 and 6 become day 14 and month 6.
  // Without the exchange 14 would land in the month, and Iso would return nothing.
  f.dateOrder = 'D';
  f.year = 24;
  f.jointNumber = 23;
  f.jobNumber = "J-2026-0519";
  f.employee = "E-2271";
  f.machineId = "FM-0630";
  f.machineModel = "T-630";
  f.pipeMaterial = "PE4710";
  f.pipeSize = "12";
  f.pipeSizeUnit = "\"";
  f.wallValue = "11";
  f.wallDesignation = "SDR";
  f.pressureUnit = "[BAR]";
  f.drag = 2;
  // Positions 0, 2, 4 and 5 are the interfacial pressures and 6, 8, 10 and 11 the gauge pressures.
  // The others hold "99", which no check below expects. The decimal sign is a comma, so "5,2" must
  // be read as 5.2.
  f.pressures = {"5,2", "99", "0,6", "99", "4,8", "4,4", "24,1", "99", "*", "99", "22,0", "20,5"};
  f.samples = {{0, 10}, {10, 20}, {1234, 30}};
  const auto r = ReadJointRecord(RecordBuilder::PackedLogger(f));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->family, ReportFamily::LoggerPacked);
  EXPECT_EQ(r->date->month, 6);
  EXPECT_EQ(r->date->day, 14);
  // The time 09:41:07 is not set in this test, and neither are the piston area text and the two
  // probe values checked below. They are defaults from the builder's side, so changing those
  // defaults breaks these lines.
  EXPECT_EQ(r->date->Iso(2026), "2024-06-14 09:41:07");
  EXPECT_EQ(r->jointNumber, 23);
  EXPECT_EQ(r->jobNumber, "J-2026-0519");
  EXPECT_EQ(r->employee, "E-2271");
  EXPECT_EQ(r->machineId, "FM-0630");
  EXPECT_EQ(r->machineModel, "T-630");
  EXPECT_EQ(r->fusionSpec, "PE4710");
  EXPECT_EQ(r->PipeSizeText(), "12\"  SDR 11");
  EXPECT_EQ(r->pistonAreaText, "11,78");
  // bar to psi: 14.5 psi a bar.
  EXPECT_DOUBLE_EQ(*r->pressures.interfacial[0], 5.2 * 14.5);
  EXPECT_DOUBLE_EQ(*r->pressures.interfacial[1], 0.6 * 14.5);
  EXPECT_DOUBLE_EQ(*r->pressures.interfacial[2], 4.8 * 14.5);
  EXPECT_DOUBLE_EQ(*r->pressures.interfacial[3], 4.4 * 14.5);
  EXPECT_DOUBLE_EQ(*r->pressures.gauge[0], 24.1 * 14.5);
  EXPECT_FALSE(r->pressures.gauge[1]);  // "*": not used
  EXPECT_DOUBLE_EQ(*r->pressures.gauge[3], 20.5 * 14.5);
  EXPECT_DOUBLE_EQ(*r->dragPressure, 2 * 14.5);
  EXPECT_EQ(r->loggerProbe, 95);
  EXPECT_EQ(r->externalProbe, 212);
  EXPECT_EQ(r->sampleCount, 3u);
  // Time words count tenths of a second: the last one, 1234, gives 123.4.
  EXPECT_DOUBLE_EQ(r->recordingSeconds, 123.4);
}

// The model "Cambrel" turns the record into a fitting. Its pipe size and wall value are then two
// sizes joined by "x", without unit or designation, and it has no drag pressure.
TEST(JointRecordTest, PackedFittingShowsItsTwoSizes) {
  PackedLoggerFields f;
  f.machineModel = "Cambrel";
  f.pipeSize = "8";
  f.wallValue = "6";
  const auto r = ReadJointRecord(RecordBuilder::PackedLogger(f));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->PipeSizeText(), "8x6");
  EXPECT_FALSE(r->dragPressure);
}

TEST(JointRecordTest, FieldsPastTheEndOfARecordCutShortAreMissing) {
  ControllerFields f;
  f.head = Head();
  std::vector<std::uint8_t> bytes = RecordBuilder::Controller(f);
  bytes.resize(160);  // inside the employee field's neighbour, the machine id
  const auto r = ReadJointRecord(bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->jointNumber, 412);
  EXPECT_EQ(r->jobNumber, "GAS-77/B");
  EXPECT_EQ(r->employee, "OP-19");
  // "M-3" and its NUL lie at 150..153, inside the bytes kept.
  EXPECT_EQ(r->machineId, "M-3");
  // Every field from here on starts after byte 160. Each is empty by itself, while the record as a
  // whole is still accepted and the texts built from missing fields are "".
  EXPECT_FALSE(r->machineModel);
  EXPECT_FALSE(r->status);
  EXPECT_FALSE(r->target.heatPressure);
  EXPECT_EQ(r->PipeSizeText(), "");
  EXPECT_EQ(r->StatusText(), "");
}

TEST(JointRecordTest, AJobNumberOfTwentyOneCharactersIsReadAsItsFirstTwenty) {
  ControllerFields f;
  std::vector<std::uint8_t> bytes = RecordBuilder::Controller(f);
  // Fill the whole 21-byte field, terminator position included.
  for (std::size_t i = 0; i < 21; ++i) bytes[108 + i] = static_cast<std::uint8_t>('A' + i);
  // The bytes run from 'A' to 'U', with no NUL in the field. The 21st, 'U', stands in the
  // terminator's place and is dropped, so the text ends at 'T' instead of running on into the next
  // field.
  const auto r = ReadJointRecord(bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->jobNumber, "ABCDEFGHIJKLMNOPQRST");
}

TEST(JointRecordTest, BytesThatAreNoReportAreRefusedWithAReason) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  // The three cases are refused for different reasons: no bytes, fewer bytes than an identifier
  // needs, and an identifier that is not known. In the last one the control bytes and the quote
  // are written as \x03, \x04 and \x22, so the message stays printable and its own quotes stay
  // unambiguous.
  const Case cases[] = {
      {{}, "The file is empty."},
      {{'Z', 'v', 'k'}, "The file is too short to be a report (3 bytes)."},
      {{'P', 'K', 3, 4, '"', 'x', 0, 0}, "Not a joint report: unknown report identifier \"PK\\x03\\x04\\x22x\"."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadJointRecord(c.bytes));
    EXPECT_EQ(WhyNotAJointRecord(c.bytes), c.reason);
  }
  // Six bytes that spell a known identifier are enough: the reason is empty although no field
  // follows.
  const std::vector<std::uint8_t> identifierOnly{'Q', 'B', 'X', ' ', 'K', 'E'};
  EXPECT_EQ(WhyNotAJointRecord(identifierOnly), "");
}

TEST(JointRecordTest, HashIsTheSha256OfAllTheBytes) {
  // printf 'QBX KE' | sha256sum
  const std::vector<std::uint8_t> identifierOnly{'Q', 'B', 'X', ' ', 'K', 'E'};
  const auto r = ReadJointRecord(identifierOnly);
  ASSERT_TRUE(r);
  // The digest covers the bytes as passed in, even when they hold no field at all.
  EXPECT_EQ(r->Sha256Hex(), "45a52d14f1e9e99ea2be8e2872da27c1b66396b80defad35ec82732723a859d4");
  EXPECT_FALSE(r->date);
  EXPECT_FALSE(r->jointNumber);
}

TEST(JointRecordTest, DatesOutOfRangeHaveNoIsoForm) {
  struct Case {
    JointDate date;
    int currentYear;
    std::optional<std::string> iso;
  };
  // Two-digit years up to that of currentYear belong to the 2000s and later ones to the 1900s:
  // with 2026, 26 gives 2026 but 27 gives 1927. The century is settled before the day is checked,
  // since February 29 is valid for 24 and not for 25. Hour 24 and a negative year have no form
  // either.
  const Case cases[] = {
      {{12, 31, 99, 23, 59, 59}, 2026, "1999-12-31 23:59:59"},
      {{1, 1, 26, 0, 0, 0}, 2026, "2026-01-01 00:00:00"},
      {{1, 1, 27, 0, 0, 0}, 2026, "1927-01-01 00:00:00"},
      {{2, 29, 24, 8, 0, 0}, 2026, "2024-02-29 08:00:00"},
      {{2, 29, 25, 8, 0, 0}, 2026, std::nullopt},
      {{13, 1, 20, 0, 0, 0}, 2026, std::nullopt},
      {{0, 1, 20, 0, 0, 0}, 2026, std::nullopt},
      {{4, 31, 20, 0, 0, 0}, 2026, std::nullopt},
      {{4, 30, 20, 24, 0, 0}, 2026, std::nullopt},
      {{4, 30, -1, 10, 0, 0}, 2026, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.date.Iso(c.currentYear), c.iso) << c.date.month << "/" << c.date.day << "/" << c.date.year;
  }
}

TEST(JointRecordTest, FamilyNamesGoBothWays) {
  // A new family has to be added to this list by hand, or its name goes unchecked.
  for (const ReportFamily family : {ReportFamily::Controller, ReportFamily::LoggerPacked, ReportFamily::LoggerFixed}) {
    EXPECT_EQ(FamilyFromName(FamilyName(family)), family);
  }
  EXPECT_EQ(FamilyName(ReportFamily::LoggerPacked), "logger-packed");
  // Names are matched as written, so the enumerator's own spelling is not accepted.
  EXPECT_FALSE(FamilyFromName("Controller"));
}

}  // namespace
}  // namespace kestrova

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "platform/OverlayProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "support/RecordingPrompts.h"

namespace kestrova {
namespace {

const std::string kSection = "Settings";

int Stored(MemoryProfile& profile, const std::string& key) {
  return profile.GetProfileInt(kSection, key, -999);
}

// The default "QBX KE" record as the report shows it in psi, month first.
const std::vector<std::string> kFixedReportPsi = {
    " 1. Date and Time: 06/14/26  09:41:07",
    " 2. Joint Number : 17",
    " 3. Job Number   : J-2026-0417",
    " 4. Employee No. : E-1182",
    " 5. Machine ID   : FM-0412",
    " 6. Machine Model: T-412",
    " 7. Piston Area  : 4.71 in\xB2",
    " 8. Pipe Material: ASTM F2620",
    " 9. Pipe Size    : 8\"  DR 11",
    " ",
    "Interfacial Pressures:",
    "12. Heat         :    75 psi",
    "13. Soak         :     8 psi",
    "14. Fuse         :    75 psi",
    "15. Cool         :    75 psi",
    "^",
    "Recommended Gauge Pressures:",
    "18. Heat         :   320 psi",
    "19. Soak         :    32 psi",
    "20. Fuse         :   320 psi",
    "21. Cool         :   320 psi",
    " ",
    "Recorded data:",
    "24. Drag Pressure:    28 psi",
    "25. Heater Temperature: 425\xB0"
    "F",
};

// The same record in kg/cm² and day first: 4.71 in² = 30.387 cm²,
// 75 psi = 5.28, 8 psi = 0.56, 320 psi = 22.54, 32 psi = 2.25, 28 psi = 1.97,
// 425 °F = 218.3 °C.
const std::vector<std::string> kFixedReportKgDayFirst = {
    " 1. Date and Time: 14/06/26  09:41:07",
    " 2. Joint Number : 17",
    " 3. Job Number   : J-2026-0417",
    " 4. Employee No. : E-1182",
    " 5. Machine ID   : FM-0412",
    " 6. Machine Model: T-412",
    " 7. Piston Area  : 30.39 cm\xB2",
    " 8. Pipe Material: ASTM F2620",
    " 9. Pipe Size    : 8\"  DR 11",
    " ",
    "Interfacial Pressures:",
    "12. Heat         :   5.3 Kg/cm\xB2",
    "13. Soak         :   0.6 Kg/cm\xB2",
    "14. Fuse         :   5.3 Kg/cm\xB2",
    "15. Cool         :   5.3 Kg/cm\xB2",
    "^",
    "Recommended Gauge Pressures:",
    "18. Heat         :  22.5 Kg/cm\xB2",
    "19. Soak         :   2.3 Kg/cm\xB2",
    "20. Fuse         :  22.5 Kg/cm\xB2",
    "21. Cool         :  22.5 Kg/cm\xB2",
    " ",
    "Recorded data:",
    "24. Drag Pressure:   2.0 Kg/cm\xB2",
    "25. Heater Temperature: 218\xB0"
    "C",
};

// A fresh document over a profile seeded with the given values; counts the
// redraws it asks for.
class SettingsTest : public ::testing::Test {
 protected:
  void Start() {
    doc = std::make_unique<CKestrovaDoc>(profile, prompts);
    doc->AddUpdateListener([this] { ++redraws; });
  }
  void Seed(const std::string& key, const std::string& value) { profile.Seed(kSection, key, value); }

  MemoryProfile profile;
  test::RecordingPrompts prompts;
  std::unique_ptr<CKestrovaDoc> doc;
  int redraws = 0;
};

TEST_F(SettingsTest, DefaultsWhenNothingIsStored) {
  Start();
  EXPECT_EQ(doc->m_nPressureUnit, 0);
  EXPECT_EQ(doc->m_nDateFormat, 0);
  EXPECT_EQ(doc->m_nSerialPort, 0);
  EXPECT_EQ(doc->m_nOpenFilterIndex, 1);
  EXPECT_EQ(doc->m_nSearchRange, 100);
  EXPECT_TRUE(doc->m_reportLines.empty());
  EXPECT_FALSE(doc->IsLoaded());
  EXPECT_EQ(profile.WriteCount(), 0);
}

TEST_F(SettingsTest, ReadsTheFourValuesOfTheSettingsSection) {
  Seed("Pressure Unit", "2");
  Seed("Date Format", "1");
  Seed("Serial Port", "3");
  Seed("Open File Filter Index", "4");
  profile.Seed("Other", "Serial Port", "2");  // another section does not count
  Start();
  EXPECT_EQ(doc->m_nPressureUnit, 2);
  EXPECT_EQ(doc->m_nDateFormat, 1);
  EXPECT_EQ(doc->m_nSerialPort, 3);
  EXPECT_EQ(doc->m_nOpenFilterIndex, 4);
  EXPECT_TRUE(doc->IsPressureUnitChecked(2));
  EXPECT_TRUE(doc->IsDateFormatChecked(1));
  EXPECT_TRUE(doc->IsSerialPortChecked(3));
  EXPECT_EQ(profile.WriteCount(), 0);
}

TEST_F(SettingsTest, EachChangeIsWrittenAtOnceAndReadAtTheNextStart) {
  Start();
  doc->OnChoosePressureUnit(kUnitKgCm2);
  EXPECT_EQ(Stored(profile, "Pressure Unit"), 2);
  EXPECT_EQ(profile.WriteCount(), 1);
  doc->OnChooseDateFormat(kDayFirst);
  EXPECT_EQ(Stored(profile, "Date Format"), 1);
  EXPECT_EQ(profile.WriteCount(), 2);
  doc->OnChooseSerialPort(2);
  EXPECT_EQ(Stored(profile, "Serial Port"), 2);
  EXPECT_EQ(profile.WriteCount(), 3);
  EXPECT_FALSE(profile.Has(kSection, "Open File Filter Index"));

  CKestrovaDoc next(profile, prompts);
  EXPECT_EQ(next.m_nPressureUnit, 2);
  EXPECT_EQ(next.m_nDateFormat, 1);
  EXPECT_EQ(next.m_nSerialPort, 2);
}

TEST_F(SettingsTest, ChoosingTheCurrentUnitOrDateFormatDoesNothing) {
  Seed("Pressure Unit", "1");
  Seed("Date Format", "1");
  Start();
  doc->LoadRecord(RecordBuilder::FixedLogger({}));
  // A marker that any rebuild would wipe out.
  doc->m_reportLines = {"marker"};

  doc->OnChoosePressureUnit(kUnitBar);
  doc->OnChooseDateFormat(kDayFirst);

  EXPECT_EQ(doc->m_reportLines, std::vector<std::string>{"marker"});
  EXPECT_EQ(profile.WriteCount(), 0);
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(doc->m_nPressureUnit, 1);
  EXPECT_EQ(doc->m_nDateFormat, 1);
}

TEST_F(SettingsTest, ChoosingTheCurrentPortWritesItAgainAndRebuildsNothing) {
  Seed("Serial Port", "1");
  Start();
  doc->LoadRecord(RecordBuilder::FixedLogger({}));
  doc->m_reportLines = {"marker"};

  doc->OnChooseSerialPort(1);
  EXPECT_EQ(profile.WriteCount(), 1);
  EXPECT_EQ(Stored(profile, "Serial Port"), 1);
  doc->OnChooseSerialPort(3);
  EXPECT_EQ(profile.WriteCount(), 2);
  EXPECT_EQ(Stored(profile, "Serial Port"), 3);
  EXPECT_TRUE(doc->IsSerialPortChecked(3));
  EXPECT_FALSE(doc->IsSerialPortChecked(1));

  EXPECT_EQ(doc->m_reportLines, std::vector<std::string>{"marker"});
  EXPECT_EQ(redraws, 0);
}

TEST_F(SettingsTest, ChangeRebuildsTheOpenReportAndRedraws) {
  Start();
  doc->LoadRecord(RecordBuilder::FixedLogger({}));
  ASSERT_EQ(doc->m_reportLines, kFixedReportPsi);

  doc->OnChoosePressureUnit(kUnitKgCm2);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(doc->m_reportLines[11], "12. Heat         :   5.3 Kg/cm\xB2");
  EXPECT_EQ(doc->m_reportLines[24],
            "25. Heater Temperature: 218\xB0"
            "C");

  doc->OnChooseDateFormat(kDayFirst);
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(doc->m_reportLines, kFixedReportKgDayFirst);

  // And back: a rebuild starts from the record each time.
  doc->OnChoosePressureUnit(kUnitPsi);
  doc->OnChooseDateFormat(kMonthFirst);
  EXPECT_EQ(doc->m_reportLines, kFixedReportPsi);
  EXPECT_EQ(redraws, 4);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SettingsTest, WithNoReportOpenAChangeIsOnlyStored) {
  Start();
  doc->OnChooseDateFormat(kDayFirst);
  doc->OnChoosePressureUnit(kUnitKgCm2);

  EXPECT_EQ(Stored(profile, "Date Format"), 1);
  EXPECT_EQ(Stored(profile, "Pressure Unit"), 2);
  EXPECT_TRUE(doc->m_reportLines.empty());
  EXPECT_FALSE(doc->IsLoaded());
  EXPECT_TRUE(prompts.shown.empty());

  // The next report opened shows the stored choices.
  doc->LoadRecord(RecordBuilder::FixedLogger({}));
  EXPECT_EQ(doc->m_reportLines, kFixedReportKgDayFirst);
}

TEST_F(SettingsTest, UnitOutOfRangeShowsZerosEmptyTextsAndCelsius) {
  Seed("Pressure Unit", "5");
  Start();
  EXPECT_EQ(doc->m_nPressureUnit, 5);
  for (int unit = 0; unit < 3; ++unit) EXPECT_FALSE(doc->IsPressureUnitChecked(unit)) << unit;

  doc->LoadRecord(RecordBuilder::FixedLogger({}));
  const std::vector<std::string> fixed = {
      " 1. Date and Time: 06/14/26  09:41:07",
      " 2. Joint Number : 17",
      " 3. Job Number   : J-2026-0417",
      " 4. Employee No. : E-1182",
      " 5. Machine ID   : FM-0412",
      " 6. Machine Model: T-412",
      " 7. Piston Area  : 30.39 cm\xB2",
      " 8. Pipe Material: ASTM F2620",
      " 9. Pipe Size    : 8\"  DR 11",
      " ",
      "Interfacial Pressures:",
      "12. Heat         :     0",
      "13. Soak         :     0",
      "14. Fuse         :     0",
      "15. Cool         :     0",
      "^",
      "Recommended Gauge Pressures:",
      "18. Heat         :     0",
      "19. Soak         :     0",
      "20. Fuse         :     0",
      "21. Cool         :     0",
      " ",
      "Recorded data:",
      "24. Drag Pressure:     0",
      "25. Heater Temperature: 218\xB0"
      "C",
  };
  EXPECT_EQ(doc->m_reportLines, fixed);

  doc->LoadRecord(RecordBuilder::PackedLogger({}));
  const std::vector<std::string> packed = {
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
      "12. Heat         : ",
      "13. Soak         : ",
      "14. Fuse         : ",
      "15. Cool         : ",
      "^",
      "Recommended Gauge Pressures:",
      "18. Heat         : ",
      "19. Soak         : ",
      "20. Fuse         : ",
      "21. Cool         : ",
      " ",
      "Recorded data:",
      "24. Drag Pressure: ",
      "25. Quillet Probe: 35\xB0"
      "C",  // (95 x 5 - 160) / 9
      "26. External Probe: 100\xB0"
      "C",
  };
  EXPECT_EQ(doc->m_reportLines, packed);

  // Any menu choice is then a change.
  doc->OnChoosePressureUnit(kUnitPsi);
  EXPECT_EQ(Stored(profile, "Pressure Unit"), 0);
  EXPECT_EQ(redraws, 1);
}

TEST_F(SettingsTest, DateFormatOutOfRangeIsMonthFirst) {
  Seed("Date Format", "7");
  Start();
  EXPECT_FALSE(doc->IsDateFormatChecked(0));
  EXPECT_FALSE(doc->IsDateFormatChecked(1));
  doc->LoadRecord(RecordBuilder::FixedLogger({}));
  EXPECT_EQ(doc->m_reportLines, kFixedReportPsi);

  // A packed record stored day first is exchanged once, by its own
  // date-order byte, and not again.
  PackedLoggerFields dayFirst;
  dayFirst.firstDateByte = 14;
  dayFirst.secondDateByte = 6;
  dayFirst.dateOrder = 'D';
  doc->LoadRecord(RecordBuilder::PackedLogger(dayFirst));
  ASSERT_FALSE(doc->m_reportLines.empty());
  EXPECT_EQ(doc->m_reportLines[0], " 1. Date and Time: 06/14/26  09:41:07");

  doc->OnChooseDateFormat(kMonthFirst);
  EXPECT_EQ(Stored(profile, "Date Format"), 0);
  EXPECT_EQ(redraws, 1);
}

TEST_F(SettingsTest, StoredPortOutOfRangeIsTakenAsItIs) {
  Seed("Serial Port", "9");
  Start();
  EXPECT_EQ(doc->m_nSerialPort, 9);
  for (int port = 0; port < 4; ++port) EXPECT_FALSE(doc->IsSerialPortChecked(port)) << port;
  EXPECT_EQ(profile.WriteCount(), 0);
}

TEST_F(SettingsTest, UnreadableStoredValuesFallBackToDefaults) {
  Seed("Pressure Unit", "bar");
  Seed("Open File Filter Index", "");
  Start();
  EXPECT_EQ(doc->m_nPressureUnit, 0);
  EXPECT_EQ(doc->m_nOpenFilterIndex, 1);
}

TEST_F(SettingsTest, SettersWriteAndRebuildEvenWithoutAChange) {
  // The menu skips a choice that is no change; the setters themselves do not.
  Start();
  doc->LoadRecord(RecordBuilder::FixedLogger({}));
  doc->m_reportLines = {"marker"};
  doc->SetPressureUnit(kUnitPsi);
  EXPECT_EQ(doc->m_reportLines, kFixedReportPsi);
  EXPECT_EQ(profile.WriteCount(), 1);
  EXPECT_EQ(redraws, 1);
  doc->SetSerialPort(0);
  EXPECT_EQ(profile.WriteCount(), 2);
  EXPECT_EQ(redraws, 1);
}

TEST_F(SettingsTest, OverridesForOneRunNeverReachTheStoredSettings) {
  OverlayProfile overlay(profile);
  overlay.Override(kSection, "Pressure Unit", "1");
  CKestrovaDoc run(overlay, prompts);
  EXPECT_EQ(run.m_nPressureUnit, 1);
  run.SetDateFormat(kDayFirst);
  run.SetPressureUnit(kUnitKgCm2);
  EXPECT_EQ(profile.WriteCount(), 0);
  EXPECT_FALSE(profile.Has(kSection, "Date Format"));
  EXPECT_FALSE(profile.Has(kSection, "Pressure Unit"));
}

}  // namespace
}  // namespace kestrova

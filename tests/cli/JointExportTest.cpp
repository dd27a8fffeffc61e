// The summary CSV and the JSON lines of register entries, from entries
// made by hand: quoting, units, missing values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/CsvRead.h"
#include "cli/JointJson.h"
#include "register/JointValues.h"
#include "register/SummaryCsv.h"
#include "report/ValueFormat.h"

namespace kestrova {
namespace {

std::size_t ColumnIndex(const char* key) {
  const auto columns = JointValueColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (std::string_view(columns[i].key) == key) return i;
  }
  ADD_FAILURE() << "no value column " << key;
  return 0;
}

JointEntry SampleEntry() {
  JointEntry e;
  e.id = 7;
  e.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  e.identifier = "Zvk KE";
  e.family = ReportFamily::Controller;
  e.dateTime = "2026-06-14 09:41:07";
  e.jointNumber = 17;
  e.job = "J-2026-0417";
  e.employee = "E-1182";
  e.passport = "EUSR-0042117";
  e.machineId = "FM-0412";
  e.machineModel = "T-412";
  e.pipe = "8\"  DR 11";
  e.fusionSpec = "ASTM F2620";
  e.status = "Complete";
  e.statusCode = 0;
  e.path = "/r/Day 1/a.wdx";
  e.folder = "/r/Day 1";
  e.fileCount = 2;
  e.values.assign(JointValueColumns().size(), std::nullopt);
  e.values[ColumnIndex("target_heater_temperature")] = 425;
  e.values[ColumnIndex("target_heat_pressure")] = 320;
  e.values[ColumnIndex("actual_heat_pressure")] = 75.4;  // a packed recording's text pressure, made psi
  e.values[ColumnIndex("target_soak_time")] = 240;
  e.values[ColumnIndex("actual_heat_displacement")] = 1.5;
  e.values[ColumnIndex("recording_seconds")] = 61.5;
  e.values[ColumnIndex("sample_count")] = 616;
  return e;
}

TEST(SummaryCsv, ItemsAreQuotedExactlyWhenRfc4180NeedsIt) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"J-2026-0417", "J-2026-0417"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"8\"  DR 11", "\"8\"\"  DR 11\""},  // a quote anywhere, not only at the start
      {"\"x\"", "\"\"\"x\"\"\""},
      {"line\r\nbreak", "\"line\r\nbreak\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"50% ; drop table--", "50% ; drop table--"},
      {"Gr\u00fc\u00dfe", "Gr\u00fc\u00dfe"},
  };
  for (const Case& c : cases) EXPECT_EQ(SummaryCsvItem(c.in), c.out) << c.in;
}

TEST(SummaryCsv, HeaderNamesTheRegisterColumnsThenEachValueWithItsUnit) {
  struct Case {
    int unit;
    const char* pressure;
    const char* temperature;
  };
  for (const Case c : {Case{kUnitPsi, "psi", "\u00b0F"}, Case{kUnitBar, "bar", "\u00b0C"},
                       Case{kUnitKgCm2, "kg/cm\u00b2", "\u00b0C"}}) {
    std::vector<std::vector<std::string>> rows;
    const std::string header = SummaryCsvHeader(c.unit);
    ASSERT_TRUE(test::ReadCsv(header, rows)) << header;
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string>& h = rows[0];
    const std::vector<std::string> first(h.begin(),
                                         h.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(16, h.size())));
    EXPECT_EQ(first, (std::vector<std::string>{"Date and Time", "Job", "Joint", "Operator", "Machine", "Pipe", "Status",
                                               "Family", "Folder", "Files", "Passport", "Machine Model",
                                               "Fusion Spec/Material", "Identifier", "SHA-256", "Path"}));
    EXPECT_EQ(h.size(), 16 + JointValueColumns().size() + 3);
    EXPECT_EQ(std::vector<std::string>(h.end() - 3, h.end()),
              (std::vector<std::string>{"Check", "Check Procedure", "Check Finding"}));
    const auto has = [&h](const std::string& name) { return std::find(h.begin(), h.end(), name) != h.end(); };
    EXPECT_TRUE(has(std::string("Heat Pressure (Target) (") + c.pressure + ")")) << header;
    EXPECT_TRUE(has(std::string("Gauge Cool (") + c.pressure + ")")) << header;
    EXPECT_TRUE(has(std::string("Heater Temp. (Actual) (") + c.temperature + ")")) << header;
    EXPECT_TRUE(has("Soak Time (Target) (s)")) << header;
    EXPECT_TRUE(has("Heat Displ. (Actual) (mm)")) << header;
    EXPECT_TRUE(has("Samples")) << header;
  }
}

TEST(SummaryCsv, RowHoldsTheEntryWithValuesInTheChosenUnitAndEmptyItemsForMissingOnes) {
  const JointEntry e = SampleEntry();
  const std::string row = SummaryCsvRow(e, kUnitPsi);
  EXPECT_TRUE(
      row.starts_with("2026-06-14 09:41:07,J-2026-0417,17,E-1182,FM-0412,\"8\"\"  DR 11\",Complete,"
                      "controller,/r/Day 1,2,EUSR-0042117,T-412,ASTM F2620,Zvk KE,"
                      "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08,/r/Day 1/a.wdx,"))
      << row;
  EXPECT_TRUE(row.ends_with("\r\n"));

  struct Case {
    int unit;
    const char* heaterTemp;          // 425 °F; °C as the report converts: (425 * 5 - 160) / 9
    const char* heatPressure;        // 320 psi
    const char* actualHeatPressure;  // 75.4 psi
  };
  const Case cases[] = {
      {kUnitPsi, "425", "320", "75.4"},
      {kUnitBar, "218", "22.1", "5.2"},    // 320 / 14.5 = 22.07; 75.4 / 14.5 = 5.2
      {kUnitKgCm2, "218", "22.5", "5.3"},  // 320 / 14.2 = 22.54; 75.4 / 14.2 = 5.31
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> rows;
    const std::string text = SummaryCsv({e}, c.unit);
    ASSERT_TRUE(test::ReadCsv(text, rows)) << text;
    ASSERT_EQ(rows.size(), 2u);
    const auto& h = rows[0];
    const auto& r = rows[1];
    ASSERT_EQ(r.size(), h.size());
    const std::string p = c.unit == kUnitPsi ? "psi" : c.unit == kUnitBar ? "bar" : "kg/cm\u00b2";
    const std::string t = c.unit == kUnitPsi ? "\u00b0F" : "\u00b0C";
    EXPECT_EQ(test::Item(h, r, "Heater Temp. (Target) (" + t + ")"), c.heaterTemp);
    EXPECT_EQ(test::Item(h, r, "Heater Temp. (Actual) (" + t + ")"), "");
    EXPECT_EQ(test::Item(h, r, "Heat Pressure (Target) (" + p + ")"), c.heatPressure);
    EXPECT_EQ(test::Item(h, r, "Heat Pressure (Actual) (" + p + ")"), c.actualHeatPressure);
    EXPECT_EQ(test::Item(h, r, "Soak Pressure (Target) (" + p + ")"), "");
    // Seconds, millimetres and counts are the same in every unit.
    EXPECT_EQ(test::Item(h, r, "Soak Time (Target) (s)"), "240");
    EXPECT_EQ(test::Item(h, r, "Heat Displ. (Actual) (mm)"), "1.5");
    EXPECT_EQ(test::Item(h, r, "Recording Length (s)"), "61.5");
    EXPECT_EQ(test::Item(h, r, "Samples"), "616");
  }
}

TEST(SummaryCsv, EntryWithoutDateJointOrValuesKeepsEveryColumnInPlace) {
  JointEntry e;
  e.family = ReportFamily::LoggerPacked;
  e.identifier = "QBX WN";
  e.job = "a,b";
  e.fileCount = 1;
  std::vector<std::vector<std::string>> rows;
  const std::string text = SummaryCsv({e}, kUnitBar);
  ASSERT_TRUE(test::ReadCsv(text, rows)) << text;
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), rows[0].size());
  EXPECT_EQ(rows[1][0], "");
  EXPECT_EQ(rows[1][1], "a,b");
  EXPECT_EQ(rows[1][2], "");
  EXPECT_EQ(rows[1][7], "logger-packed");
  EXPECT_EQ(rows[1][9], "1");
  for (std::size_t i = 16; i + 3 < rows[1].size(); ++i) EXPECT_EQ(rows[1][i], "") << rows[0][i];
  EXPECT_EQ(rows[1][rows[1].size() - 3], "NOT CHECKED");
}

TEST(JointJson, OneObjectALineWithNullForWhatIsMissing) {
  JointEntry e = SampleEntry();
  e.passport.clear();
  e.job = "say \"hi\"\\\n";
  const std::string line = JointJsonLine(e);
  ASSERT_TRUE(line.ends_with("}\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_TRUE(
      line.starts_with("{\"date_time\":\"2026-06-14 09:41:07\",\"job\":\"say \\\"hi\\\"\\\\\\n\",\"joint\":17,"
                       "\"operator\":\"E-1182\",\"machine\":\"FM-0412\",\"pipe\":\"8\\\"  DR 11\","
                       "\"status\":\"Complete\",\"status_code\":0,\"family\":\"controller\","
                       "\"folder\":\"/r/Day 1\",\"files\":2,\"passport\":null,"))
      << line;
  // Values stay in the register's units, whatever the user's unit.
  EXPECT_NE(line.find(",\"target_heat_pressure\":320,"), std::string::npos) << line;
  EXPECT_NE(line.find(",\"actual_heat_pressure\":75.4,"), std::string::npos) << line;
  EXPECT_NE(line.find(",\"target_soak_pressure\":null,"), std::string::npos) << line;
  EXPECT_NE(line.find(",\"recording_seconds\":61.5"), std::string::npos) << line;

  JointEntry empty;
  const std::string bare = JointJsonLine(empty);
  EXPECT_TRUE(bare.starts_with("{\"date_time\":null,\"job\":null,\"joint\":null,")) << bare;
}

}  // namespace
}  // namespace kestrova

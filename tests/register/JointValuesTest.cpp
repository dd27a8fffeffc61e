// The register's list of target and actual values: each column takes the
// value of its field in one unit, and is empty where the family or the
// record has none. Expected values are written out from the fields set.
#include "register/JointValues.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "report/RecordBuilder.h"

namespace kestrova {
namespace {

std::map<std::string, std::optional<double>> ValuesByKey(const std::vector<std::uint8_t>& bytes) {
  const auto record = ReadJointRecord(bytes);
  EXPECT_TRUE(record);
  const auto values = JointValuesOf(*record);
  const auto columns = JointValueColumns();
  EXPECT_EQ(values.size(), columns.size());
  std::map<std::string, std::optional<double>> byKey;
  for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) byKey[columns[i].key] = values[i];
  return byKey;
}

TEST(JointValuesTest, ControllerValuesInPsiFahrenheitAndSeconds) {
  ControllerFields f;
  f.target = {425, 300, 35, 30, 180, 310, 12, 305, 600, 9};
  f.actual = {430, 22, 301, 36, 29, 181, 311, 13, 306, 601, 7};
  f.externalProbe = 100;  // no probe reading
  auto v = ValuesByKey(RecordBuilder::Controller(f));
  EXPECT_EQ(v["target_heater_temperature"], 425);
  EXPECT_EQ(v["actual_heater_temperature"], 430);
  EXPECT_EQ(v["target_heat_time"], 35);
  EXPECT_EQ(v["actual_heat_time"], 36);
  EXPECT_EQ(v["target_heat_displacement"], std::nullopt);
  EXPECT_EQ(v["target_heat_pressure"], 300);
  EXPECT_EQ(v["actual_soak_pressure"], 29);
  EXPECT_EQ(v["target_open_close"], 9);
  EXPECT_EQ(v["actual_open_close"], 7);
  EXPECT_EQ(v["actual_cool_time"], 601);
  EXPECT_EQ(v["drag_pressure"], 22);
  EXPECT_EQ(v["external_probe"], std::nullopt);
  EXPECT_EQ(v["interfacial_heat"], std::nullopt);  // a data logger's
  EXPECT_EQ(v["sample_count"], std::nullopt);
}

TEST(JointValuesTest, ANegativeTargetHeatTimeMakesBothHeatValuesDisplacements) {
  ControllerFields f;
  f.target.heatTime = -25;  // 2.5 mm
  f.actual.heatTime = -31;
  f.target.heatPressure = -1;  // shown as "-----"
  auto v = ValuesByKey(RecordBuilder::Controller(f));
  EXPECT_EQ(v["target_heat_time"], std::nullopt);
  EXPECT_EQ(v["actual_heat_time"], std::nullopt);
  EXPECT_EQ(v["target_heat_displacement"], 2.5);
  EXPECT_EQ(v["actual_heat_displacement"], 3.1);
  EXPECT_EQ(v["target_heat_pressure"], std::nullopt);
}

TEST(JointValuesTest, LoggerPressuresSeriesAndDrag) {
  FixedLoggerFields f;
  f.interfacial = {75, 8, 70, 65};
  f.gauge = {320, 32, 300, 280};
  f.drag = 28;
  f.heaterTemperature = 450;
  f.samples = {{2500, 0}, {10, 40}, {615, 300}};
  auto v = ValuesByKey(RecordBuilder::FixedLogger(f));
  EXPECT_EQ(v["interfacial_soak"], 8);
  EXPECT_EQ(v["gauge_cool"], 280);
  EXPECT_EQ(v["drag_pressure"], 28);
  EXPECT_EQ(v["heater_temperature"], 450);
  EXPECT_EQ(v["sample_count"], 3);
  EXPECT_EQ(v["recording_seconds"], 61.5);
  EXPECT_EQ(v["target_heat_pressure"], std::nullopt);
}

}  // namespace
}  // namespace kestrova

// Pipe dimensions and the gauge pressure, worked by hand: OD from the
// size tables, wall = OD / DR, area = pi x (OD - wall) x wall, gauge =
// interfacial x area / piston area + drag.
#include "check/PipeDimensions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "report/JointRecord.h"

namespace kestrova {
namespace {

JointRecord Pipe(std::string size, std::string unit, std::string designation, std::string wall) {
  JointRecord record;
  record.pipeSize = std::move(size);
  record.pipeSizeUnit = std::move(unit);
  record.wallDesignation = std::move(designation);
  record.wallValue = std::move(wall);
  return record;
}

TEST(PipeDimensionsTest, OutsideDiametersComeFromTheirSizeSystem) {
  struct Case {
    SizeSystem system;
    const char* size;
    double inches;
  } cases[] = {
      {SizeSystem::Ips, "2", 2.375},           {SizeSystem::Ips, "8", 8.625},     {SizeSystem::Ips, "1-1/4", 1.660},
      {SizeSystem::Ips, "1 1/4", 1.660},       {SizeSystem::Ips, "12\"", 12.750}, {SizeSystem::Ips, "24", 24.0},
      {SizeSystem::Dips, "6", 6.90},           {SizeSystem::Dips, "8", 9.05},     {SizeSystem::Dips, "12", 13.20},
      {SizeSystem::Metric, "110", 110 / 25.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto od = OutsideDiameterInches(c.system, c.size);
    ASSERT_TRUE(od.has_value());
    EXPECT_DOUBLE_EQ(*od, c.inches);
  }
  EXPECT_FALSE(OutsideDiameterInches(SizeSystem::Ips, "7").has_value());
  EXPECT_FALSE(OutsideDiameterInches(SizeSystem::Dips, "2").has_value());
  EXPECT_FALSE(OutsideDiameterInches(SizeSystem::Metric, "-110").has_value());
  EXPECT_FALSE(OutsideDiameterInches(SizeSystem::Ips, "").has_value());
}

TEST(PipeDimensionsTest, EightInchIpsDr11OnAFourPointSevenOneSquareInchMachine) {
  // The worked example fusion-machine documents give: 8" IPS DR 11,
  // 75 psi interfacial, 4.71 in² pistons, 30 psi drag: 338 psi on the gauge.
  const auto pipe = DimensionsOf(Pipe("8", "\"", "DR", "11"));
  ASSERT_TRUE(pipe.has_value());
  EXPECT_DOUBLE_EQ(pipe->outsideDiameter, 8.625);
  EXPECT_NEAR(pipe->wall, 0.78409, 1e-5);
  EXPECT_NEAR(pipe->InterfacialArea(), 19.3145, 1e-3);  // pi x 7.84091 x 0.78409
  const auto gauge = GaugePressure(75, *pipe, 4.71, 30);
  ASSERT_TRUE(gauge.has_value());
  EXPECT_NEAR(*gauge, 337.56, 0.01);
  EXPECT_EQ(std::lround(*gauge), 338);
  EXPECT_EQ(WallText(*pipe), "0.784 in");
}

TEST(PipeDimensionsTest, OtherSizesAndPistonAreas) {
  struct Case {
    const char *size, *unit, *designation, *wall;
    double od, thickness, area, interfacial, piston, drag, gauge;
  } cases[] = {
      // 110 mm, 10 mm wall: pi x 100 x 10 mm² = 3141.6 mm² = 4.8695 in²; 60 x 4.8695 / 6.5 + 20.
      {"110", "mm", "mm", "10.0", 4.33071, 0.39370, 4.86948, 60, 6.5, 20, 64.949},
      // 6" DIPS DR 17: OD 6.90, wall 0.40588; pi x 6.49412 x 0.40588 = 8.2808; 90 x 8.2808 / 11.78.
      {"6", "DIPS", "DR", "17", 6.90, 0.40588, 8.28076, 90, 11.78, 0, 63.266},
      // An SDR written with a decimal comma is the same ratio.
      {"6", "IPS", "SDR", "11,0", 6.625, 0.60227, 11.3957, 75, 4.71, 0, 181.46},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.size) + c.unit);
    const auto pipe = DimensionsOf(Pipe(c.size, c.unit, c.designation, c.wall));
    ASSERT_TRUE(pipe.has_value());
    EXPECT_NEAR(pipe->outsideDiameter, c.od, 1e-5);
    EXPECT_NEAR(pipe->wall, c.thickness, 1e-5);
    EXPECT_NEAR(pipe->InterfacialArea(), c.area, 1e-3);
    EXPECT_NEAR(*GaugePressure(c.interfacial, *pipe, c.piston, c.drag), c.gauge, 0.01);
  }
}

TEST(PipeDimensionsTest, SizesThatMakeNoPipeGiveNothing) {
  const JointRecord cases[] = {
      Pipe("8", "Tee", "DR", "11"),  // a fitting's name is no size system
      Pipe("7", "\"", "DR", "11"),   // no such IPS size
      Pipe("8", "\"", "DR", "0"),    // a DR of 0
      Pipe("8", "\"", "DR", "2"),    // a wall of half the OD leaves no bore
      Pipe("8", "\"", "DR", "abc"), Pipe("110", "mm", "mm", "60"),
  };
  for (const auto& record : cases) {
    SCOPED_TRACE(*record.pipeSize + *record.pipeSizeUnit + " " + *record.wallValue);
    EXPECT_FALSE(DimensionsOf(record).has_value());
  }
  JointRecord missing = Pipe("8", "\"", "DR", "11");
  missing.wallValue.reset();
  EXPECT_FALSE(DimensionsOf(missing).has_value());
  const auto pipe = DimensionsOf(Pipe("8", "\"", "DR", "11"));
  EXPECT_FALSE(GaugePressure(75, *pipe, 0, 30).has_value());
  EXPECT_FALSE(GaugePressure(75, *pipe, -4.71, 30).has_value());
}

}  // namespace
}  // namespace kestrova

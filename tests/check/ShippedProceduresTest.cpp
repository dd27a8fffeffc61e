// The shipped procedures checked on controller records, with every limit
// worked by hand from the numbers their files cite. The records are the
// builder's default joint (4.71 in² pistons, 28 psi drag) on the pipe each
// case names.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CheckSupport.h"
#include "check/JointCheck.h"
#include "check/ProcedureLibrary.h"
#include "report/JointRecord.h"
#include "report/RecordBuilder.h"

namespace kestrova {
namespace {

const Procedure& Shipped(const std::string& name) {
  static const ProcedureLibrary library = ProcedureLibrary::Load({KESTROVA_TEST_PROCEDURES});
  const Procedure* procedure = library.Find(name);
  if (procedure == nullptr) {
    ADD_FAILURE() << "no shipped procedure " << name;
    static const Procedure none;
    return none;
  }
  return *procedure;
}

CheckFinding Check(const ControllerFields& fields, const Procedure& procedure, Quantity quantity) {
  return test::FindingFor(CheckJoint(test::ControllerRecord(fields), procedure), quantity);
}

// One time of the weld on a pipe, the other two at values that pass;
// `limit`, when given, is the limit worked out for the pipe.
struct TimeCase {
  Quantity quantity;
  int actual;
  Verdict verdict;
  const char* sentence;
  std::optional<double> limit;
};

void ExpectTimes(const Procedure& procedure, const ControllerFields& pipe, const std::vector<TimeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(QuantityName(c.quantity)) + " " + std::to_string(c.actual));
    ControllerFields fields = pipe;
    fields.target.coolTime = 1500;
    fields.actual.soakTime = c.quantity == Quantity::SoakTime ? c.actual : 300;
    fields.actual.openClose = c.quantity == Quantity::OpenClose ? c.actual : 6;
    fields.actual.coolTime = c.quantity == Quantity::CoolTime ? c.actual : 1500;
    const auto finding = Check(fields, procedure, c.quantity);
    EXPECT_EQ(finding.verdict, c.verdict);
    EXPECT_EQ(finding.sentence, c.sentence);
    if (c.limit) {
      const std::optional<double> limit = c.quantity == Quantity::OpenClose ? finding.max : finding.min;
      ASSERT_TRUE(limit.has_value());
      EXPECT_NEAR(*limit, *c.limit, 0.01);
    }
  }
}

// A 250 mm pipe with its wall written as 19.0 mm: the top of a row of the
// welding table, where reading the table as steps and as a line agree.
ControllerFields Metric250Wall19() {
  ControllerFields fields;
  fields.head.pipeSize = "250";
  fields.head.pipeSizeUnit = "mm";
  fields.head.wallDesignation = "mm";
  fields.head.wallValue = "19.0";
  return fields;
}

TEST(ShippedProceduresTest, GenericNorthAmericanHeaterRangeIs400To450F) {
  const Procedure& generic = Shipped("generic-pe-butt-fusion");
  struct Case {
    int actual;
    Verdict verdict;
    const char* sentence;
  } cases[] = {
      {399, Verdict::Fail, "Heater temperature 399 °F is below the 400 °F minimum; target 425 °F."},
      {400, Verdict::Pass, "Heater temperature 400 °F is within 400-450 °F; target 425 °F."},
      {450, Verdict::Pass, "Heater temperature 450 °F is within 400-450 °F; target 425 °F."},
      {451, Verdict::Fail, "Heater temperature 451 °F exceeds the 450 °F maximum; target 425 °F."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actual);
    ControllerFields fields;
    fields.actual.heaterTemperature = c.actual;
    const auto finding = Check(fields, generic, Quantity::HeaterTemperature);
    EXPECT_EQ(finding.verdict, c.verdict);
    EXPECT_EQ(finding.sentence, c.sentence);
  }
  // The source gives no margin: no WARN anywhere in the range. The
  // quantities it gives no number for are not checked.
  ControllerFields fields;
  EXPECT_EQ(Check(fields, generic, Quantity::FusePressure).verdict, Verdict::NotChecked);
  EXPECT_EQ(Check(fields, generic, Quantity::CoolTime).verdict, Verdict::NotChecked);
}

// 0.15 ± 0.01 N/mm² is 0.14-0.16 N/mm² = 20.305-23.206 psi interfacial
// (1 N/mm² = 145.0377 psi). The pipe's ring is pi x (250 - 19) x 19 =
// 13788.5 mm² = 21.372 in², so the gauge range is
// 20.305 x 21.372 / 4.71 + 28 = 120.14 psi to 23.206 x 21.372 / 4.71 + 28 = 133.30 psi.
TEST(ShippedProceduresTest, DvsJoiningAndCoolingPressureOnTheGauge) {
  const Procedure& dvs = Shipped("dvs-2207-1-pe-butt-welding");
  struct Case {
    int actual;
    Verdict verdict;
  } cases[] = {{120, Verdict::Fail}, {121, Verdict::Pass}, {133, Verdict::Pass}, {134, Verdict::Fail}};
  for (const Quantity quantity : {Quantity::FusePressure, Quantity::CoolPressure}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(QuantityName(quantity)) + " " + std::to_string(c.actual));
      ControllerFields fields = Metric250Wall19();
      fields.actual.fusePressure = fields.actual.coolPressure = c.actual;
      fields.target.fusePressure = fields.target.coolPressure = 127;
      const auto finding = Check(fields, dvs, quantity);
      EXPECT_EQ(finding.verdict, c.verdict);
      ASSERT_TRUE(finding.min && finding.max);
      EXPECT_NEAR(*finding.min, 120.14, 0.01);
      EXPECT_NEAR(*finding.max, 133.30, 0.01);
    }
  }
  ControllerFields fields = Metric250Wall19();
  fields.actual.fusePressure = 134;
  fields.target.fusePressure = 127;
  EXPECT_EQ(Check(fields, dvs, Quantity::FusePressure).sentence,
            "Fusion pressure 134 psi exceeds the 133.3 psi maximum (gauge, for 20.3-23.2 psi interfacial with 28 psi "
            "drag); target 127 psi.");
}

// A 19.0 mm wall: heat soak at least 10 s x 19 = 190 s; change-over at
// most 10 s (the 12.0-19.0 mm row ends at 10 s); cooling at least 24 min
// = 1440 s (the same row ends at 24 min).
TEST(ShippedProceduresTest, DvsTimesByTheWall) {
  ExpectTimes(Shipped("dvs-2207-1-pe-butt-welding"), Metric250Wall19(),
              {
                  {Quantity::SoakTime, 189, Verdict::Fail,
                   "Soak time 189 s is below the 190 s minimum for a 19.0 mm wall; target 240 s."},
                  {Quantity::SoakTime, 191, Verdict::Pass,
                   "Soak time 191 s is at least the 190 s minimum for a 19.0 mm wall; target 240 s."},
                  {Quantity::OpenClose, 10, Verdict::Pass,
                   "Open/close 10 s is within the 10 s maximum for a 19.0 mm wall; target 8 s."},
                  {Quantity::OpenClose, 11, Verdict::Fail,
                   "Open/close 11 s exceeds the 10 s maximum for a 19.0 mm wall; target 8 s."},
                  {Quantity::CoolTime, 1439, Verdict::Fail,
                   "Cooling time 1439 s is below the 1440 s minimum for a 19.0 mm wall; target 1500 s."},
                  {Quantity::CoolTime, 1440, Verdict::Pass,
                   "Cooling time 1440 s is at least the 1440 s minimum for a 19.0 mm wall; target 1500 s."},
              });
}

// Between two rows the table is read in a straight line. 160 mm SDR 11 has
// a 160 / 11 = 14.545 mm wall, 2.545 mm into the 12.0-19.0 mm row (7 mm
// wide): change-over at most 8 + (10 - 8) x 2.545 / 7 = 8.727 s, cooling
// at least (16 + (24 - 16) x 2.545 / 7) min = 18.909 min = 1134.5 s. Read
// as steps, the row's 10 s and 24 min would have let 9 s pass and 1135 s fail.
TEST(ShippedProceduresTest, DvsTableIsReadInAStraightLineBetweenRows) {
  ControllerFields pipe;
  pipe.head.pipeSize = "160";
  pipe.head.pipeSizeUnit = "mm";
  pipe.head.wallDesignation = "SDR";
  pipe.head.wallValue = "11";
  ExpectTimes(Shipped("dvs-2207-1-pe-butt-welding"), pipe,
              {
                  {Quantity::OpenClose, 8, Verdict::Pass,
                   "Open/close 8 s is within the 8.7 s maximum for a 14.5 mm wall; target 8 s.", 8.727},
                  {Quantity::OpenClose, 9, Verdict::Fail,
                   "Open/close 9 s exceeds the 8.7 s maximum for a 14.5 mm wall; target 8 s.", 8.727},
                  {Quantity::CoolTime, 1134, Verdict::Fail,
                   "Cooling time 1134 s is below the 1134.5 s minimum for a 14.5 mm wall; target 1500 s.", 1134.55},
                  {Quantity::CoolTime, 1135, Verdict::Pass,
                   "Cooling time 1135 s is at least the 1134.5 s minimum for a 14.5 mm wall; target 1500 s.", 1134.55},
              });
}

TEST(ShippedProceduresTest, DvsLeavesOutWhatItsSourcesDoNotAgreeOnAndWallsPastItsTable) {
  const Procedure& dvs = Shipped("dvs-2207-1-pe-butt-welding");
  ControllerFields fields = Metric250Wall19();
  for (const Quantity quantity :
       {Quantity::HeaterTemperature, Quantity::HeatPressure, Quantity::SoakPressure, Quantity::FuseTime}) {
    EXPECT_EQ(Check(fields, dvs, quantity).sentence,
              std::string(QuantityName(quantity)) + " not checked: the procedure gives no value for it.");
  }
  // 1000 mm SDR 11: a 90.9 mm wall, past the table's last row of 70 mm.
  fields.head.pipeSize = "1000";
  fields.head.wallDesignation = "SDR";
  fields.head.wallValue = "11";
  const auto openClose = Check(fields, dvs, Quantity::OpenClose);
  EXPECT_EQ(openClose.verdict, Verdict::NotChecked);
  EXPECT_EQ(openClose.sentence, "Open/close not checked: the procedure's table ends before a 90.9 mm wall.");
}

}  // namespace
}  // namespace kestrova

// The check of a controller record against a procedure. Limits and
// sentences are worked by hand from the procedure and the record's pipe:
// the builder's default joint is 8" IPS DR 11 (OD 8.625 in, wall
// 0.784 in, interfacial area 19.3145 in²) on 4.71 in² pistons with 28 psi
// drag, so 60-90 psi interfacial is 274.0-397.1 psi on the gauge and a
// 5 psi interfacial margin is 20.5 psi on the gauge.
#include "check/JointCheck.h"

#include <gtest/gtest.h>

#include "CheckSupport.h"
#include "check/ProcedureLibrary.h"
#include "report/JointRecord.h"
#include "report/RecordBuilder.h"

namespace kestrova {
namespace {

// A procedure with a limit of every kind: a plain range with a margin,
// an interfacial pressure range, a table by wall and a time per inch of wall.
Procedure TestProcedure() {
  std::string error;
  auto procedure = ParseProcedure(
      R"({"title": "Every kind of limit", "source": {"document": "Test", "edition": "1", "clause": "all"},
          "applies_to": {"min_od_inch": 2, "max_od_inch": 30},
          "quantities": {
            "heater_temperature": {"unit": "F", "min": 400, "max": 450, "warn_margin": 5},
            "fuse_pressure": {"unit": "psi", "min": 60, "max": 90, "warn_margin": 5},
            "open_close": {"unit": "s", "by_wall_inch": [{"up_to": 0.5, "max": 8}, {"up_to": 1.0, "max": 10}]},
            "cool_time": {"unit": "min", "min_per_wall_inch": 11}}})",
      "test.json", error);
  EXPECT_TRUE(procedure.has_value()) << error;
  return *procedure;
}

JointRecord Controller(const ControllerFields& fields) {
  return test::ControllerRecord(fields);
}
using test::FindingFor;

TEST(JointCheckTest, EveryQuantityHasOneFindingInCycleOrder) {
  const auto findings = CheckJoint(Controller({}), TestProcedure());
  ASSERT_EQ(findings.size(), 9u);
  EXPECT_EQ(findings.front().quantity, Quantity::HeaterTemperature);
  EXPECT_EQ(findings.back().quantity, Quantity::CoolTime);
  // The default joint is in range everywhere the procedure gives a value.
  EXPECT_EQ(OverallVerdict(findings), Verdict::Pass);
  const auto& soak = FindingFor(findings, Quantity::SoakTime);
  EXPECT_EQ(soak.verdict, Verdict::NotChecked);
  EXPECT_EQ(soak.sentence, "Soak time not checked: the procedure gives no value for it.");
}

TEST(JointCheckTest, HeaterTemperatureAtAndAroundEachLimit) {
  struct Case {
    int actual;
    Verdict verdict;
    const char* sentence;
  } cases[] = {
      {399, Verdict::Fail, "Heater temperature 399 °F is below the 400 °F minimum; target 425 °F."},
      {400, Verdict::Warn, "Heater temperature 400 °F is within 5 °F of the 400 °F minimum; target 425 °F."},
      {404, Verdict::Warn, "Heater temperature 404 °F is within 5 °F of the 400 °F minimum; target 425 °F."},
      {405, Verdict::Pass, "Heater temperature 405 °F is within 400-450 °F; target 425 °F."},
      {445, Verdict::Pass, "Heater temperature 445 °F is within 400-450 °F; target 425 °F."},
      {446, Verdict::Warn, "Heater temperature 446 °F is within 5 °F of the 450 °F maximum; target 425 °F."},
      {450, Verdict::Warn, "Heater temperature 450 °F is within 5 °F of the 450 °F maximum; target 425 °F."},
      {451, Verdict::Fail, "Heater temperature 451 °F exceeds the 450 °F maximum; target 425 °F."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actual);
    ControllerFields fields;
    fields.actual.heaterTemperature = c.actual;
    const auto finding = FindingFor(CheckJoint(Controller(fields), TestProcedure()), Quantity::HeaterTemperature);
    EXPECT_EQ(finding.verdict, c.verdict);
    EXPECT_EQ(finding.sentence, c.sentence);
    EXPECT_EQ(*finding.actual, c.actual);
    EXPECT_EQ(*finding.target, 425);
  }
}

TEST(JointCheckTest, FusionPressureIsJudgedOnTheGaugeThisMachineNeeded) {
  struct Case {
    int actual;
    Verdict verdict;
  } cases[] = {
      {274, Verdict::Fail},  // below 274.04
      {275, Verdict::Warn},  // within 20.5 of the minimum
      {294, Verdict::Warn}, {295, Verdict::Pass}, {376, Verdict::Pass}, {377, Verdict::Warn},  // within 20.5 of 397.07
      {397, Verdict::Warn}, {398, Verdict::Fail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actual);
    ControllerFields fields;
    fields.actual.fusePressure = c.actual;
    fields.target.fusePressure = 330;
    const auto finding = FindingFor(CheckJoint(Controller(fields), TestProcedure()), Quantity::FusePressure);
    EXPECT_EQ(finding.verdict, c.verdict);
    EXPECT_NEAR(*finding.min, 274.04, 0.01);
    EXPECT_NEAR(*finding.max, 397.07, 0.01);
  }
  ControllerFields fields;
  fields.actual.fusePressure = 398;
  fields.target.fusePressure = 330;
  EXPECT_EQ(FindingFor(CheckJoint(Controller(fields), TestProcedure()), Quantity::FusePressure).sentence,
            "Fusion pressure 398 psi exceeds the 397.1 psi maximum (gauge, for 60-90 psi interfacial with 28 psi "
            "drag); target 330 psi.");
}

TEST(JointCheckTest, OpenCloseAndCoolingDependOnTheWall) {
  ControllerFields fields;
  fields.actual.openClose = 11;
  fields.actual.coolTime = 517;
  auto findings = CheckJoint(Controller(fields), TestProcedure());
  // A 0.784 in wall is in the table's second row: 10 s.
  EXPECT_EQ(FindingFor(findings, Quantity::OpenClose).verdict, Verdict::Fail);
  EXPECT_EQ(FindingFor(findings, Quantity::OpenClose).sentence,
            "Open/close 11 s exceeds the 10 s maximum for a 0.784 in wall; target 8 s.");
  // 11 min per inch x 0.784 in = 517.5 s.
  EXPECT_EQ(FindingFor(findings, Quantity::CoolTime).verdict, Verdict::Fail);
  EXPECT_EQ(FindingFor(findings, Quantity::CoolTime).sentence,
            "Cooling time 517 s is below the 517.5 s minimum for a 0.784 in wall; target 660 s.");
  EXPECT_EQ(OverallVerdict(findings), Verdict::Fail);

  fields.actual.openClose = 10;
  fields.actual.coolTime = 518;
  findings = CheckJoint(Controller(fields), TestProcedure());
  EXPECT_EQ(FindingFor(findings, Quantity::OpenClose).verdict, Verdict::Pass);
  EXPECT_EQ(FindingFor(findings, Quantity::CoolTime).verdict, Verdict::Pass);

  // 250 mm with a 22.7 mm wall (0.894 in): the same row, named in millimetres.
  fields.head.pipeSize = "250";
  fields.head.pipeSizeUnit = "mm";
  fields.head.wallDesignation = "mm";
  fields.head.wallValue = "22.7";
  fields.actual.openClose = 14;
  EXPECT_EQ(FindingFor(CheckJoint(Controller(fields), TestProcedure()), Quantity::OpenClose).sentence,
            "Open/close 14 s exceeds the 10 s maximum for a 22.7 mm wall; target 8 s.");
}

TEST(JointCheckTest, ATargetOutsideTheRangeWarnsEvenWhenTheJointMetIt) {
  ControllerFields fields;
  fields.target.heaterTemperature = 460;
  const auto finding = FindingFor(CheckJoint(Controller(fields), TestProcedure()), Quantity::HeaterTemperature);
  EXPECT_EQ(finding.verdict, Verdict::Warn);
  EXPECT_EQ(finding.sentence,
            "Heater temperature 427 °F is within 400-450 °F; target 460 °F, itself outside the procedure's range.");
}

TEST(JointCheckTest, MissingRecordValuesAreNotChecked) {
  JointRecord record = Controller({});
  record.actual.heaterTemperature.reset();
  record.pistonArea.reset();
  record.wallValue.reset();
  const auto findings = CheckJoint(record, TestProcedure());
  EXPECT_EQ(FindingFor(findings, Quantity::HeaterTemperature).sentence,
            "Heater temperature not checked: the record holds no actual value.");
  EXPECT_EQ(FindingFor(findings, Quantity::FusePressure).verdict, Verdict::NotChecked);
  EXPECT_EQ(FindingFor(findings, Quantity::OpenClose).sentence,
            "Open/close not checked: the pipe's size or wall is not known.");
  EXPECT_EQ(FindingFor(findings, Quantity::CoolTime).verdict, Verdict::NotChecked);
  EXPECT_EQ(OverallVerdict(findings), Verdict::NotChecked);

  JointRecord noDrag = Controller({});
  noDrag.actual.drag.reset();
  EXPECT_EQ(FindingFor(CheckJoint(noDrag, TestProcedure()), Quantity::FusePressure).sentence,
            "Fusion pressure not checked: the record holds no drag pressure.");
  JointRecord noPiston = Controller({});
  noPiston.pistonArea = 0.0f;
  EXPECT_EQ(
      FindingFor(CheckJoint(noPiston, TestProcedure()), Quantity::FusePressure).sentence,
      "Fusion pressure not checked: the record holds no piston area, so the gauge pressure cannot be worked out.");
}

TEST(JointCheckTest, APipeOutsideTheProceduresRangeIsNotChecked) {
  ControllerFields fields;
  fields.head.pipeSize = "36";  // OD 36 in, beyond the procedure's 30 in
  const auto findings = CheckJoint(Controller(fields), TestProcedure());
  for (const auto& finding : findings) EXPECT_EQ(finding.verdict, Verdict::NotChecked);
  EXPECT_EQ(findings.front().sentence,
            "Heater temperature not checked: the procedure does not cover a pipe of 36.000 in OD.");
}

TEST(JointCheckTest, TheShippedGenericProcedureChecksTheHeaterOnly) {
  const auto library = ProcedureLibrary::Load({KESTROVA_TEST_PROCEDURES});
  const Procedure* generic = library.Find("generic-pe-butt-fusion");
  ASSERT_NE(generic, nullptr);
  struct Case {
    int actual;
    Verdict verdict;
  } cases[] = {
      {399, Verdict::Fail}, {400, Verdict::Pass}, {427, Verdict::Pass}, {450, Verdict::Pass}, {451, Verdict::Fail}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actual);
    ControllerFields fields;
    fields.actual.heaterTemperature = c.actual;
    const auto findings = CheckJoint(Controller(fields), *generic);
    EXPECT_EQ(FindingFor(findings, Quantity::HeaterTemperature).verdict, c.verdict);
    EXPECT_EQ(OverallVerdict(findings), c.verdict);
    // The quantities its source gives no number for stay unchecked.
    EXPECT_EQ(FindingFor(findings, Quantity::OpenClose).verdict, Verdict::NotChecked);
  }
}

TEST(JointCheckTest, ADataLoggerRecordIsCheckedOnlyWhereItHoldsAValue) {
  FixedLoggerFields fields;
  fields.heaterTemperature = 455;
  const auto record = ReadJointRecord(RecordBuilder::FixedLogger(fields));
  ASSERT_TRUE(record.has_value());
  const auto findings = CheckJoint(*record, TestProcedure());
  EXPECT_EQ(FindingFor(findings, Quantity::HeaterTemperature).verdict, Verdict::Fail);
  EXPECT_EQ(FindingFor(findings, Quantity::FusePressure).verdict, Verdict::NotChecked);
}

// A data logger records the pipe's material: a procedure for PE does not
// judge a PVC joint, whatever its numbers. A controller keeps the fusion
// standard in that place, so its text is never taken for a material.
TEST(JointCheckTest, ADataLoggersPipeMaterialMustBeOneTheProcedureCovers) {
  std::string error;
  const auto procedure = ParseProcedure(
      R"({"title": "PE only", "source": {"document": "Test", "edition": "1", "clause": "all"},
          "applies_to": {"materials": ["PE", "PA"]},
          "quantities": {"heater_temperature": {"unit": "F", "min": 400, "max": 450}}})",
      "pe.json", error);
  ASSERT_TRUE(procedure.has_value()) << error;
  struct Case {
    const char* material;
    Verdict heater;
    const char* sentence;
  } cases[] = {
      {"PE3408", Verdict::Pass, "Heater temperature 425 °F is within 400-450 °F."},
      {"hdpe", Verdict::Pass, "Heater temperature 425 °F is within 400-450 °F."},
      {"", Verdict::Pass, "Heater temperature 425 °F is within 400-450 °F."},
      {"PVC", Verdict::NotChecked,
       "Heater temperature not checked: the procedure covers PE or PA pipe, and this pipe is PVC."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    FixedLoggerFields fields;
    fields.head.fusionSpec = c.material;
    const auto record = ReadJointRecord(RecordBuilder::FixedLogger(fields));
    ASSERT_TRUE(record.has_value());
    const auto findings = CheckJoint(*record, *procedure);
    const auto& heater = FindingFor(findings, Quantity::HeaterTemperature);
    EXPECT_EQ(heater.verdict, c.heater);
    EXPECT_EQ(heater.sentence, c.sentence);
  }
  ControllerFields controller;
  controller.head.fusionSpec = "ASTM F2620";
  EXPECT_EQ(FindingFor(CheckJoint(Controller(controller), *procedure), Quantity::HeaterTemperature).verdict,
            Verdict::Pass);
}

TEST(JointCheckTest, SentencesSayPressuresInTheUsersUnit) {
  // The gauge range of 274.04-397.07 psi is 18.90-27.38 bar (÷ 14.5) and
  // 19.30-27.96 kg/cm² (÷ 14.2); 60-90 psi interfacial is 4.1-6.2 bar, the
  // 28 psi drag 1.9 bar, the 20.5 psi margin 1.4 bar. 398 psi is 27.45 bar
  // and 28.03 kg/cm²: to a tenth they read as the maximum, so both get a
  // second place.
  struct Case {
    int unit, actual;
    const char* sentence;
  } cases[] = {
      {kUnitBar, 318,
       "Fusion pressure 21.9 bar is within 18.9-27.4 bar (gauge, for 4.1-6.2 bar interfacial with 1.9 bar drag); "
       "target 22.1 bar."},
      {kUnitBar, 377,
       "Fusion pressure 26.0 bar is within 1.4 bar of the 27.4 bar maximum (gauge, for 4.1-6.2 bar interfacial "
       "with 1.9 bar drag); target 22.1 bar."},
      {kUnitBar, 398,
       "Fusion pressure 27.45 bar exceeds the 27.38 bar maximum (gauge, for 4.1-6.2 bar interfacial with 1.9 bar "
       "drag); target 22.1 bar."},
      {kUnitKgCm2, 398,
       "Fusion pressure 28.03 kg/cm\u00b2 exceeds the 27.96 kg/cm\u00b2 maximum (gauge, for 4.2-6.3 kg/cm\u00b2 "
       "interfacial with 2.0 kg/cm\u00b2 drag); target 22.5 kg/cm\u00b2."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    ControllerFields fields;
    fields.actual.fusePressure = c.actual;
    CheckOptions options;
    options.pressureUnit = c.unit;
    const auto findings = CheckJoint(Controller(fields), TestProcedure(), options);
    const auto& fuse = FindingFor(findings, Quantity::FusePressure);
    EXPECT_EQ(fuse.sentence, c.sentence);
    // The numbers stay psi whatever the sentences say.
    EXPECT_EQ(*fuse.actual, c.actual);
    EXPECT_NEAR(*fuse.max, 397.07, 0.01);
    // Temperatures and times keep their own units.
    EXPECT_EQ(FindingFor(findings, Quantity::HeaterTemperature).sentence,
              "Heater temperature 427 °F is within 400-450 °F; target 425 °F.");
  }
}

// A procedure for the data-logger checks, in the test rather than from the
// shipped files, whose numbers may change.
Procedure LoggerProcedure() {
  std::string error;
  auto procedure = ParseProcedure(
      R"({"title": "Logger test", "source": {"document": "Test", "edition": "1", "clause": "all"},
          "quantities": {
            "heater_temperature": {"unit": "F", "min": 400, "max": 450, "warn_margin": 5},
            "fuse_pressure": {"unit": "psi", "min": 60, "max": 90, "warn_margin": 5},
            "soak_time": {"unit": "s", "min": 90},
            "open_close": {"unit": "s", "by_wall_inch": [{"up_to": 0.5, "max": 8}, {"up_to": 1.0, "max": 10}]},
            "cool_time": {"unit": "min", "min_per_wall_inch": 11}}})",
      "logger.json", error);
  EXPECT_TRUE(procedure.has_value()) << error;
  return *procedure;
}

TEST(JointCheckTest, ADataLoggerRecordIsCheckedOnThePhasesOfItsCurve) {
  // The builder's weld at one sample a second: 25 s of bead-up at 320 psi,
  // a 100 s soak at 25 psi, here a 12 s open/close at 0 and -3 psi, a 6 s
  // ramp to 320 psi (53, 106, ... 320) and a 360 s hold. The open/close
  // lasts from its first sample at 0 to the ramp's first, 12 s; the soak
  // its 100 samples; the build-up the five ramp samples below 320; the hold
  // the remaining 361 samples, 361 s, short of 11 min/in x 0.784 in =
  // 517.5 s.
  WeldCurveShape shape;
  shape.openCloseSeconds = 12;
  FixedLoggerFields fields;
  fields.samples = WeldCurve(shape);
  const auto bytes = RecordBuilder::FixedLogger(fields);
  std::string whyNot;
  const auto result = CheckReport(bytes, LoggerProcedure(), CheckOptions{}, whyNot);
  ASSERT_TRUE(result.has_value()) << whyNot;
  ASSERT_TRUE(result->phases.Found()) << result->phases.whyNot;
  EXPECT_EQ(result->verdict, Verdict::Fail);
  const auto& findings = result->findings;

  const auto& openClose = FindingFor(findings, Quantity::OpenClose);
  EXPECT_EQ(openClose.verdict, Verdict::Fail);
  EXPECT_EQ(openClose.sentence, "Open/close 12 s exceeds the 10 s maximum for a 0.784 in wall.");
  EXPECT_EQ(FindingFor(findings, Quantity::SoakTime).sentence, "Soak time 100 s is at least the 90 s minimum.");
  EXPECT_EQ(FindingFor(findings, Quantity::CoolTime).sentence,
            "Cooling time 361 s is below the 517.5 s minimum for a 0.784 in wall.");
  EXPECT_EQ(FindingFor(findings, Quantity::HeaterTemperature).verdict, Verdict::Pass);

  // The fusion pressure: about 320 psi at the start of the hold, within
  // the gauge range of 274.0-397.1 psi for 28 psi drag; the record's set-up
  // of 320 psi gauge, 75 psi interfacial, is its target.
  const auto& fuse = FindingFor(findings, Quantity::FusePressure);
  EXPECT_EQ(fuse.verdict, Verdict::Pass);
  EXPECT_NEAR(*fuse.actual, 320, 3);
  EXPECT_EQ(*fuse.target, 320);
  EXPECT_NEAR(*fuse.min, 274.04, 0.01);
  EXPECT_TRUE(fuse.sentence.ends_with(
      " psi is within 274.0-397.1 psi (gauge, for 60-90 psi interfacial with 28 psi drag); target 320 psi (75 psi "
      "interfacial)."))
      << fuse.sentence;
  // Not in the procedure: not checked, whatever the curve shows.
  EXPECT_EQ(FindingFor(findings, Quantity::FuseTime).sentence,
            "Fusion time not checked: the procedure gives no value for it.");
  EXPECT_NEAR(result->phases.Find(WeldPhase::FusionBuildUp)->duration, 5, 1e-9);

  // In bar the pressures are said in bar; times and the verdict stay.
  CheckOptions bar;
  bar.pressureUnit = kUnitBar;
  const auto inBar = CheckReport(bytes, LoggerProcedure(), bar, whyNot);
  ASSERT_TRUE(inBar.has_value());
  EXPECT_EQ(FindingFor(inBar->findings, Quantity::OpenClose).sentence, openClose.sentence);
  EXPECT_TRUE(FindingFor(inBar->findings, Quantity::FusePressure)
                  .sentence.ends_with(" bar is within 18.9-27.4 bar (gauge, for 4.1-6.2 bar interfacial with 1.9 bar "
                                      "drag); target 22.1 bar (5.2 bar interfacial)."))
      << FindingFor(inBar->findings, Quantity::FusePressure).sentence;
}

TEST(JointCheckTest, APackedDataLoggerRecordIsCheckedInItsOwnUnits) {
  // Steps of a tenth of a bar (1.45 psi), kept as magnitudes: a soak of 25
  // steps (36 psi), the open/close at 0 and |-3| steps (4 psi), fusion at
  // 100 steps (145 psi). An 8" DR 11 pipe (19.3145 in² interfacial) on
  // 11,78 in² pistons with 2 bar (29 psi) drag: 60-90 psi interfacial is
  // 127.4-176.6 psi gauge, 8.8-12.2 bar.
  WeldCurveShape shape;
  shape.beadUpPressure = 150;
  shape.fusePressure = 100;
  shape.openCloseSeconds = 12;
  PackedLoggerFields fields;
  fields.pipeSize = "8";
  fields.pressures[10] = "10,0";  // gauge fuse, in bar
  fields.samples = WeldCurve(shape);
  CheckOptions bar;
  bar.pressureUnit = kUnitBar;
  std::string whyNot;
  const auto result = CheckReport(RecordBuilder::PackedLogger(fields), LoggerProcedure(), bar, whyNot);
  ASSERT_TRUE(result.has_value()) << whyNot;
  ASSERT_TRUE(result->phases.Found()) << result->phases.whyNot;
  EXPECT_EQ(FindingFor(result->findings, Quantity::OpenClose).sentence,
            "Open/close 12 s exceeds the 10 s maximum for a 0.784 in wall.");
  const auto& fuse = FindingFor(result->findings, Quantity::FusePressure);
  EXPECT_EQ(fuse.verdict, Verdict::Pass) << fuse.sentence;
  EXPECT_NEAR(*fuse.actual, 145, 3);
  EXPECT_NEAR(*fuse.min, 127.38, 0.01);
  EXPECT_TRUE(
      fuse.sentence.ends_with(" bar is within 8.8-12.2 bar (gauge, for 4.1-6.2 bar interfacial with 2.0 bar "
                              "drag); target 10.0 bar (5.2 bar interfacial)."))
      << fuse.sentence;
}

TEST(JointCheckTest, ACurveThatCannotBeSegmentedLeavesEveryCurveQuantityNotChecked) {
  FixedLoggerFields fields;
  fields.samples = {{0, 0}, {10, 300}, {20, 0}};
  const auto bytes = RecordBuilder::FixedLogger(fields);
  std::string whyNot;
  const auto result = CheckReport(bytes, LoggerProcedure(), CheckOptions{}, whyNot);
  ASSERT_TRUE(result.has_value()) << whyNot;
  EXPECT_EQ(result->phases.whyNot, "the pressure curve has only 3 samples");
  EXPECT_EQ(FindingFor(result->findings, Quantity::OpenClose).sentence,
            "Open/close not checked: the pressure curve has only 3 samples.");
  for (const Quantity quantity : {Quantity::FusePressure, Quantity::SoakTime, Quantity::CoolTime}) {
    EXPECT_EQ(FindingFor(result->findings, quantity).verdict, Verdict::NotChecked);
  }
  // The heater is read from the record, not the curve.
  EXPECT_EQ(FindingFor(result->findings, Quantity::HeaterTemperature).verdict, Verdict::Pass);
  EXPECT_EQ(result->verdict, Verdict::Pass);
}

}  // namespace
}  // namespace kestrova

#include "check/JointCheck.h"

#include <array>
#include <cmath>

#include "check/PipeDimensions.h"
#include "platform/Printf.h"
#include "report/JointRecord.h"

namespace kestrova {

namespace {

constexpr std::array<Quantity, 9> kCycleOrder{
    Quantity::HeaterTemperature, Quantity::HeatPressure, Quantity::SoakPressure,
    Quantity::SoakTime,          Quantity::OpenClose,    Quantity::FusePressure,
    Quantity::FuseTime,          Quantity::CoolPressure, Quantity::CoolTime,
};

const char* UnitOf(Quantity quantity) {
  if (quantity == Quantity::HeaterTemperature)
    return "\xC2\xB0"
           "F";
  if (IsPressure(quantity)) return "psi";
  return "s";
}

// Whole numbers as whole numbers; a limit worked out from the pipe keeps
// one decimal so that a value just past it does not read as equal to it.
std::string Number(double value) {
  if (std::fabs(value - std::round(value)) < 1e-9) return Printf("%.0f", value);
  return Printf("%.1f", value);
}

std::string WithUnit(double value, Quantity quantity) {
  const std::string unit = UnitOf(quantity);
  return Number(value) + (unit == "s" ? " s" : " " + unit);
}

std::optional<int> ValueOf(const CycleValues& values, Quantity quantity) {
  switch (quantity) {
    case Quantity::HeaterTemperature:
      return values.heaterTemperature;
    case Quantity::HeatPressure:
      return values.heatPressure;
    case Quantity::SoakPressure:
      return values.soakPressure;
    case Quantity::FusePressure:
      return values.fusePressure;
    case Quantity::CoolPressure:
      return values.coolPressure;
    case Quantity::SoakTime:
      return values.soakTime;
    case Quantity::OpenClose:
      return values.openClose;
    case Quantity::FuseTime:
      return values.fuseTime;
    case Quantity::CoolTime:
      return values.coolTime;
  }
  return std::nullopt;
}

CheckFinding NotChecked(Quantity quantity, const std::string& why) {
  CheckFinding finding;
  finding.quantity = quantity;
  finding.verdict = Verdict::NotChecked;
  finding.sentence = std::string(QuantityName(quantity)) + " not checked: " + why + ".";
  return finding;
}

// The limits that apply to this pipe, still in the procedure's terms
// (interfacial psi for pressures), with the words that say why they
// depend on the pipe (" for a 22.7 mm wall").
struct Limits {
  std::optional<double> min, max, margin;
  std::string context;
};

// Fills `limits`, or answers why they cannot be had for this record.
std::optional<std::string> LimitsFor(const QuantityRange& range, const std::optional<PipeDimensions>& pipe,
                                     Limits& limits) {
  limits.min = range.min;
  limits.max = range.max;
  limits.margin = range.warnMargin;
  if (range.tableBy) {
    if (!pipe) return "the pipe's size or wall is not known";
    const bool byWall = *range.tableBy == PipeMeasure::WallInches;
    const double measure = byWall ? pipe->wall : pipe->outsideDiameter;
    const LimitRow* row = nullptr;
    for (const auto& candidate : range.table) {
      if (measure <= candidate.upTo + 1e-9) {
        row = &candidate;
        break;
      }
    }
    if (row == nullptr) {
      return byWall ? "the procedure's table ends before a " + WallText(*pipe) + " wall"
                    : Printf("the procedure's table ends before an OD of %.3f in", pipe->outsideDiameter);
    }
    if (row->min) limits.min = row->min;
    if (row->max) limits.max = row->max;
    limits.context =
        byWall ? " for a " + WallText(*pipe) + " wall" : Printf(" for an OD of %.3f in", pipe->outsideDiameter);
  }
  if (range.minSecondsPerWallInch) {
    if (!pipe) return "the pipe's size or wall is not known";
    const double fromWall = *range.minSecondsPerWallInch * pipe->wall;
    if (!limits.min || fromWall > *limits.min) limits.min = fromWall;
    limits.context = " for a " + WallText(*pipe) + " wall";
  }
  return std::nullopt;
}

// Where the actual value lies against the limits: FAIL outside them, WARN
// within the margin of one, PASS otherwise.
CheckFinding Judge(Quantity quantity, double actual, const Limits& limits, const std::string& context) {
  CheckFinding finding;
  finding.quantity = quantity;
  finding.actual = actual;
  finding.min = limits.min;
  finding.max = limits.max;
  const std::string name(QuantityName(quantity));
  const std::string value = WithUnit(actual, quantity);
  const double margin = limits.margin.value_or(0);
  if (limits.min && actual < *limits.min) {
    finding.verdict = Verdict::Fail;
    finding.sentence = name + " " + value + " is below the " + WithUnit(*limits.min, quantity) + " minimum" + context;
  } else if (limits.max && actual > *limits.max) {
    finding.verdict = Verdict::Fail;
    finding.sentence = name + " " + value + " exceeds the " + WithUnit(*limits.max, quantity) + " maximum" + context;
  } else if (margin > 0 && limits.min && actual < *limits.min + margin) {
    finding.verdict = Verdict::Warn;
    finding.sentence = name + " " + value + " is within " + WithUnit(margin, quantity) + " of the " +
                       WithUnit(*limits.min, quantity) + " minimum" + context;
  } else if (margin > 0 && limits.max && actual > *limits.max - margin) {
    finding.verdict = Verdict::Warn;
    finding.sentence = name + " " + value + " is within " + WithUnit(margin, quantity) + " of the " +
                       WithUnit(*limits.max, quantity) + " maximum" + context;
  } else {
    finding.verdict = Verdict::Pass;
    std::string range;
    if (limits.min && limits.max) {
      range = "within " + Number(*limits.min) + "-" + WithUnit(*limits.max, quantity);
    } else if (limits.min) {
      range = "at least the " + WithUnit(*limits.min, quantity) + " minimum";
    } else {
      range = "within the " + WithUnit(*limits.max, quantity) + " maximum";
    }
    finding.sentence = name + " " + value + " is " + range + context;
  }
  return finding;
}

CheckFinding CheckQuantity(const JointRecord& record, const Procedure& procedure, Quantity quantity,
                           const std::optional<PipeDimensions>& pipe) {
  const QuantityRange* range = procedure.Find(quantity);
  if (range == nullptr) return NotChecked(quantity, "the procedure gives no value for it");

  std::optional<int> actual, target;
  if (record.family == ReportFamily::Controller) {
    actual = ValueOf(record.actual, quantity);
    target = ValueOf(record.target, quantity);
  } else if (quantity == Quantity::HeaterTemperature) {
    actual = record.heaterTemperature;
  } else {
    return NotChecked(quantity,
                      "a data-logger record is checked from its pressure curve, which this check does not read yet");
  }
  if (!actual) return NotChecked(quantity, "the record holds no actual value");
  // A negative heat time is a displacement, not seconds: nothing to compare.
  if ((quantity == Quantity::SoakTime || quantity == Quantity::FuseTime || quantity == Quantity::CoolTime ||
       quantity == Quantity::OpenClose) &&
      *actual < 0) {
    return NotChecked(quantity, "the record holds no time in seconds");
  }

  Limits limits;
  if (const auto why = LimitsFor(*range, pipe, limits)) return NotChecked(quantity, *why);

  std::string context = limits.context;
  if (IsPressure(quantity)) {
    // The record holds gauge pressures: the procedure's interfacial range
    // becomes the gauge range this machine needed on this pipe.
    if (!pipe)
      return NotChecked(quantity, "the pipe's size or wall is not known, so the gauge pressure cannot be worked out");
    if (!record.pistonArea || !(*record.pistonArea > 0)) {
      return NotChecked(quantity, "the record holds no piston area, so the gauge pressure cannot be worked out");
    }
    if (!record.actual.drag) return NotChecked(quantity, "the record holds no drag pressure");
    const double piston = static_cast<double>(*record.pistonArea);
    const double drag = *record.actual.drag;
    const std::optional<double> interfacialMin = limits.min, interfacialMax = limits.max;
    if (limits.min) limits.min = GaugePressure(*limits.min, *pipe, piston, drag);
    if (limits.max) limits.max = GaugePressure(*limits.max, *pipe, piston, drag);
    if (limits.margin) limits.margin = *limits.margin * pipe->InterfacialArea() / piston;
    std::string interfacial;
    if (interfacialMin && interfacialMax) {
      interfacial = Number(*interfacialMin) + "-" + Number(*interfacialMax) + " psi";
    } else {
      interfacial = Number(interfacialMin ? *interfacialMin : *interfacialMax) + " psi";
    }
    context += " (gauge, for " + interfacial + " interfacial with " + Number(drag) + " psi drag)";
  }

  CheckFinding finding = Judge(quantity, *actual, limits, context);
  if (target) {
    finding.target = *target;
    const bool targetOutside = (limits.min && *target < *limits.min) || (limits.max && *target > *limits.max);
    finding.sentence += "; target " + WithUnit(*target, quantity);
    if (targetOutside) {
      finding.sentence += ", itself outside the procedure's range";
      // The joint met the range by chance: the machine was set up to miss it.
      if (finding.verdict == Verdict::Pass) finding.verdict = Verdict::Warn;
    }
  }
  finding.sentence += ".";
  return finding;
}

}  // namespace

std::string_view VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Pass:
      return "PASS";
    case Verdict::Warn:
      return "WARN";
    case Verdict::Fail:
      return "FAIL";
    case Verdict::NotChecked:
      return "NOT CHECKED";
  }
  return "NOT CHECKED";
}

std::vector<CheckFinding> CheckJoint(const JointRecord& record, const Procedure& procedure,
                                     const CheckOptions& /*options*/, std::span<const CurveSample> /*curve*/) {
  const std::optional<PipeDimensions> pipe = DimensionsOf(record);
  std::vector<CheckFinding> findings;
  findings.reserve(kCycleOrder.size());
  if (pipe && ((procedure.minOdInches && pipe->outsideDiameter < *procedure.minOdInches - 1e-9) ||
               (procedure.maxOdInches && pipe->outsideDiameter > *procedure.maxOdInches + 1e-9))) {
    const std::string why = Printf("the procedure does not cover a pipe of %.3f in OD", pipe->outsideDiameter);
    for (const Quantity quantity : kCycleOrder) findings.push_back(NotChecked(quantity, why));
    return findings;
  }
  for (const Quantity quantity : kCycleOrder) findings.push_back(CheckQuantity(record, procedure, quantity, pipe));
  return findings;
}

Verdict OverallVerdict(const std::vector<CheckFinding>& findings) {
  bool warn = false, pass = false;
  for (const auto& finding : findings) {
    if (finding.verdict == Verdict::Fail) return Verdict::Fail;
    warn = warn || finding.verdict == Verdict::Warn;
    pass = pass || finding.verdict == Verdict::Pass;
  }
  if (warn) return Verdict::Warn;
  return pass ? Verdict::Pass : Verdict::NotChecked;
}

std::optional<JointCheckResult> CheckReport(std::span<const std::uint8_t> bytes, const Procedure& procedure,
                                            const CheckOptions& options, std::string& whyNot) {
  const auto record = ReadJointRecord(bytes);
  if (!record) {
    whyNot = WhyNotAJointRecord(bytes);
    if (whyNot.empty()) whyNot = "not a joint record";
    return std::nullopt;
  }
  const std::vector<CurveSample> curve = ReadPressureCurve(bytes, *record);
  JointCheckResult result;
  if (record->family != ReportFamily::Controller) result.phases = FindPhases(curve);
  result.findings = CheckJoint(*record, procedure, options, curve);
  result.verdict = OverallVerdict(result.findings);
  return result;
}

}  // namespace kestrova

#include "check/JointCheck.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "check/PipeDimensions.h"
#include "platform/Printf.h"
#include "platform/TextEncoding.h"
#include "report/JointRecord.h"
#include "report/ValueFormat.h"

namespace kestrova {

namespace {

constexpr std::array<Quantity, 9> kCycleOrder{
    Quantity::HeaterTemperature, Quantity::HeatPressure, Quantity::SoakPressure,
    Quantity::SoakTime,          Quantity::OpenClose,    Quantity::FusePressure,
    Quantity::FuseTime,          Quantity::CoolPressure, Quantity::CoolTime,
};

// Whole numbers as whole numbers; a limit worked out from the pipe keeps
// one decimal so that a value just past it does not read as equal to it.
std::string Number(double value) {
  if (std::fabs(value - std::round(value)) < 1e-9) return Printf("%.0f", value);
  return Printf("%.1f", value);
}

// How a sentence says values: pressures in the user's unit (psi as the
// record holds them, bar and kg/cm² to a tenth by the units table's
// factors), temperatures in °F, times in seconds. `extra` places show two
// values apart that would otherwise read alike.
struct Wording {
  const PressureUnitInfo& unit;

  std::string Value(double value, Quantity quantity, int extra = 0) const {
    if (IsPressure(quantity)) return Pressure(value, extra);
    if (extra > 0) return Printf("%.*f", 1 + extra, value);
    return Number(value);
  }
  std::string Pressure(double psi, int extra = 0) const {
    if (unit.setting == kUnitPsi) return extra > 0 ? Printf("%.*f", 1 + extra, psi) : Number(psi);
    return Printf("%.*f", unit.decimals + extra, psi / unit.psiPerUnit);
  }
  std::string UnitOf(Quantity quantity) const {
    if (quantity == Quantity::HeaterTemperature)
      return "\xC2\xB0"
             "F";
    if (IsPressure(quantity)) return unit.name;
    return "s";
  }
  std::string WithUnit(double value, Quantity quantity, int extra = 0) const {
    return Value(value, quantity, extra) + " " + UnitOf(quantity);
  }
  std::string PressureWithUnit(double psi) const { return Pressure(psi) + " " + unit.name; }
  // A measured value and the limit it is past, with as many places as it
  // takes for them not to read as equal.
  std::pair<std::string, std::string> Apart(double actual, double limit, Quantity quantity) const {
    int extra = 0;
    while (extra < 2 && WithUnit(actual, quantity, extra) == WithUnit(limit, quantity, extra)) ++extra;
    return {WithUnit(actual, quantity, extra), WithUnit(limit, quantity, extra)};
  }
};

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
    std::size_t at = 0;
    while (at < range.table.size() && measure > range.table[at].upTo + 1e-9) ++at;
    if (at == range.table.size()) {
      return byWall ? "the procedure's table ends before a " + WallText(*pipe) + " wall"
                    : Printf("the procedure's table ends before an OD of %.3f in", pipe->outsideDiameter);
    }
    const LimitRow& row = range.table[at];
    if (row.min) limits.min = row.min;
    if (row.max) limits.max = row.max;
    if (range.interpolateTable && at > 0) {
      // A welding code's table by wall gives the limit at each row's size
      // and means a straight line between them; the first row holds for
      // every smaller pipe.
      const LimitRow& before = range.table[at - 1];
      const double span = row.upTo - before.upTo;
      const double share = span > 0 ? (measure - before.upTo) / span : 1.0;
      const auto between = [share](const std::optional<double>& from, const std::optional<double>& to) {
        return from && to ? std::optional<double>(*from + (*to - *from) * share) : to;
      };
      if (row.min) limits.min = between(before.min, row.min);
      if (row.max) limits.max = between(before.max, row.max);
    }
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
CheckFinding Judge(Quantity quantity, double actual, const Limits& limits, const std::string& context,
                   const Wording& say) {
  CheckFinding finding;
  finding.quantity = quantity;
  finding.actual = actual;
  finding.min = limits.min;
  finding.max = limits.max;
  const std::string name(QuantityName(quantity));
  const std::string value = say.WithUnit(actual, quantity);
  const double margin = limits.margin.value_or(0);
  if (limits.min && actual < *limits.min) {
    finding.verdict = Verdict::Fail;
    const auto [a, b] = say.Apart(actual, *limits.min, quantity);
    finding.sentence = name + " " + a + " is below the " + b + " minimum" + context;
  } else if (limits.max && actual > *limits.max) {
    finding.verdict = Verdict::Fail;
    const auto [a, b] = say.Apart(actual, *limits.max, quantity);
    finding.sentence = name + " " + a + " exceeds the " + b + " maximum" + context;
  } else if (margin > 0 && limits.min && actual < *limits.min + margin) {
    finding.verdict = Verdict::Warn;
    finding.sentence = name + " " + value + " is within " + say.WithUnit(margin, quantity) + " of the " +
                       say.WithUnit(*limits.min, quantity) + " minimum" + context;
  } else if (margin > 0 && limits.max && actual > *limits.max - margin) {
    finding.verdict = Verdict::Warn;
    finding.sentence = name + " " + value + " is within " + say.WithUnit(margin, quantity) + " of the " +
                       say.WithUnit(*limits.max, quantity) + " maximum" + context;
  } else {
    finding.verdict = Verdict::Pass;
    std::string range;
    if (limits.min && limits.max) {
      range = "within " + say.Value(*limits.min, quantity) + "-" + say.WithUnit(*limits.max, quantity);
    } else if (limits.min) {
      range = "at least the " + say.WithUnit(*limits.min, quantity) + " minimum";
    } else {
      range = "within the " + say.WithUnit(*limits.max, quantity) + " maximum";
    }
    finding.sentence = name + " " + value + " is " + range + context;
  }
  return finding;
}

// The set-up value of a data-logger record for a pressure quantity: heat,
// soak, fuse, cool in the record's order.
std::optional<std::size_t> LoggerPressureIndex(Quantity quantity) {
  switch (quantity) {
    case Quantity::HeatPressure:
      return 0;
    case Quantity::SoakPressure:
      return 1;
    case Quantity::FusePressure:
      return 2;
    case Quantity::CoolPressure:
      return 3;
    default:
      return std::nullopt;
  }
}

// A data-logger record's value of a quantity, read off the phases found in
// its curve:
// - heat, soak and cooling pressures are the means over their phases;
// - the fusion pressure is the mean over the first tenth of the cooling
//   hold, where the build-up ends: the pressure the ends were fused at,
//   before the hold sags as the joint cools (the whole hold's mean is the
//   cooling pressure);
// - soak time, open/close and cooling time are their phases' durations;
// - the fusion time is the build-up's duration, the time taken to bring
//   the ends up to fusion pressure, as the machine controllers record it
//   (seconds, beside a separate cooling time).
std::optional<double> LoggerValue(const PhaseSegmentation& phases, Quantity quantity) {
  const auto phase = [&phases](WeldPhase which) { return phases.Find(which); };
  const FoundPhase* found = nullptr;
  switch (quantity) {
    case Quantity::HeatPressure:
      found = phase(WeldPhase::HeatBeadUp);
      return found ? std::optional<double>(found->meanPressure) : std::nullopt;
    case Quantity::SoakPressure:
      found = phase(WeldPhase::Soak);
      return found ? std::optional<double>(found->meanPressure) : std::nullopt;
    case Quantity::FusePressure:
      return phase(WeldPhase::Cooling) ? std::optional<double>(phases.fusionPressure) : std::nullopt;
    case Quantity::CoolPressure:
      found = phase(WeldPhase::Cooling);
      return found ? std::optional<double>(found->meanPressure) : std::nullopt;
    case Quantity::SoakTime:
      found = phase(WeldPhase::Soak);
      break;
    case Quantity::OpenClose:
      found = phase(WeldPhase::OpenClose);
      break;
    case Quantity::FuseTime:
      found = phase(WeldPhase::FusionBuildUp);
      break;
    case Quantity::CoolTime:
      found = phase(WeldPhase::Cooling);
      break;
    case Quantity::HeaterTemperature:
      return std::nullopt;
  }
  return found ? std::optional<double>(found->duration) : std::nullopt;
}

CheckFinding CheckQuantity(const JointRecord& record, const Procedure& procedure, Quantity quantity,
                           const std::optional<PipeDimensions>& pipe, const PhaseSegmentation& phases,
                           const Wording& say) {
  const QuantityRange* range = procedure.Find(quantity);
  if (range == nullptr) return NotChecked(quantity, "the procedure gives no value for it");

  const bool controller = record.family == ReportFamily::Controller;
  std::optional<double> actual, target, targetInterfacial;
  if (controller) {
    if (const auto value = ValueOf(record.actual, quantity)) actual = *value;
    if (const auto value = ValueOf(record.target, quantity)) target = *value;
  } else if (quantity == Quantity::HeaterTemperature) {
    if (record.heaterTemperature) actual = *record.heaterTemperature;
  } else {
    if (!phases.Found()) return NotChecked(quantity, phases.whyNot);
    actual = LoggerValue(phases, quantity);
    if (const auto index = LoggerPressureIndex(quantity)) {
      target = record.pressures.gauge[*index];
      targetInterfacial = record.pressures.interfacial[*index];
    }
  }
  if (!actual) return NotChecked(quantity, "the record holds no actual value");
  // A negative heat time is a displacement, not seconds: nothing to compare.
  if (!IsPressure(quantity) && quantity != Quantity::HeaterTemperature && *actual < 0) {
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
    const std::optional<double> pistonArea = record.PistonAreaSquareInches();
    if (!pistonArea || !(*pistonArea > 0)) {
      return NotChecked(quantity, "the record holds no piston area, so the gauge pressure cannot be worked out");
    }
    const std::optional<double> recordDrag =
        controller ? (record.actual.drag ? std::optional<double>(*record.actual.drag) : std::nullopt)
                   : record.dragPressure;
    if (!recordDrag) return NotChecked(quantity, "the record holds no drag pressure");
    const double piston = *pistonArea;
    const double drag = *recordDrag;
    const std::optional<double> interfacialMin = limits.min, interfacialMax = limits.max;
    if (limits.min) limits.min = GaugePressure(*limits.min, *pipe, piston, drag);
    if (limits.max) limits.max = GaugePressure(*limits.max, *pipe, piston, drag);
    if (limits.margin) limits.margin = *limits.margin * pipe->InterfacialArea() / piston;
    std::string interfacial;
    if (interfacialMin && interfacialMax) {
      interfacial = say.Pressure(*interfacialMin) + "-" + say.PressureWithUnit(*interfacialMax);
    } else {
      interfacial = say.PressureWithUnit(interfacialMin ? *interfacialMin : *interfacialMax);
    }
    context += " (gauge, for " + interfacial + " interfacial with " + say.PressureWithUnit(drag) + " drag)";
  }

  CheckFinding finding = Judge(quantity, *actual, limits, context, say);
  if (target) {
    finding.target = *target;
    const bool targetOutside = (limits.min && *target < *limits.min) || (limits.max && *target > *limits.max);
    finding.sentence += "; target " + say.WithUnit(*target, quantity);
    if (targetInterfacial) finding.sentence += " (" + say.PressureWithUnit(*targetInterfacial) + " interfacial)";
    if (targetOutside) {
      finding.sentence += ", itself outside the procedure's range";
      // The joint met the range by chance: the machine was set up to miss it.
      if (finding.verdict == Verdict::Pass) finding.verdict = Verdict::Warn;
    }
  }
  finding.sentence += ".";
  return finding;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += i + 1 == texts.size() ? " or " : ", ";
    out += texts[i];
  }
  return out;
}

// A data logger keeps the pipe's material where a controller keeps the
// fusion standard it welded to; only the logger's can be held against the
// procedure's materials. The material, for the sentence, when it is named
// and none of the procedure's materials is part of it ("PE" is part of
// "PE3408" and "HDPE"); nothing when the procedure applies or cannot tell.
std::optional<std::string> MaterialOutsideProcedure(const JointRecord& record, const Procedure& procedure) {
  if (record.family == ReportFamily::Controller || procedure.materials.empty() || !record.fusionSpec)
    return std::nullopt;
  const std::string_view material = TrimFieldText(*record.fusionSpec);
  if (material.empty()) return std::nullopt;
  const std::string lower = AsciiLowercase(material);
  for (const auto& covered : procedure.materials) {
    if (!covered.empty() && lower.find(AsciiLowercase(covered)) != std::string::npos) return std::nullopt;
  }
  return Cp1252ToUtf8(material);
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

std::vector<CheckFinding> CheckJoint(const JointRecord& record, const Procedure& procedure, const CheckOptions& options,
                                     std::span<const CurveSample> curve) {
  PhaseSegmentation phases;
  if (record.family != ReportFamily::Controller) phases = FindPhases(curve);
  return CheckJoint(record, procedure, options, phases);
}

std::vector<CheckFinding> CheckJoint(const JointRecord& record, const Procedure& procedure, const CheckOptions& options,
                                     const PhaseSegmentation& phases) {
  const Wording say{PressureUnitOrPsi(options.pressureUnit)};
  const std::optional<PipeDimensions> pipe = DimensionsOf(record);
  std::vector<CheckFinding> findings;
  findings.reserve(kCycleOrder.size());
  if (const auto material = MaterialOutsideProcedure(record, procedure)) {
    const std::string why =
        "the procedure covers " + Joined(procedure.materials) + " pipe, and this pipe is " + *material;
    for (const Quantity quantity : kCycleOrder) findings.push_back(NotChecked(quantity, why));
    return findings;
  }
  if (pipe && ((procedure.minOdInches && pipe->outsideDiameter < *procedure.minOdInches - 1e-9) ||
               (procedure.maxOdInches && pipe->outsideDiameter > *procedure.maxOdInches + 1e-9))) {
    const std::string why = Printf("the procedure does not cover a pipe of %.3f in OD", pipe->outsideDiameter);
    for (const Quantity quantity : kCycleOrder) findings.push_back(NotChecked(quantity, why));
    return findings;
  }
  for (const Quantity quantity : kCycleOrder)
    findings.push_back(CheckQuantity(record, procedure, quantity, pipe, phases, say));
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

std::string CheckedCountText(const std::vector<CheckFinding>& findings) {
  const auto checked = std::count_if(findings.begin(), findings.end(),
                                     [](const CheckFinding& f) { return f.verdict != Verdict::NotChecked; });
  return Printf("%zu of %zu quantities checked", static_cast<std::size_t>(checked), findings.size());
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
  result.family = record->family;
  if (record->family != ReportFamily::Controller) result.phases = FindPhases(curve);
  result.findings = CheckJoint(*record, procedure, options, result.phases);
  result.verdict = OverallVerdict(result.findings);
  return result;
}

}  // namespace kestrova

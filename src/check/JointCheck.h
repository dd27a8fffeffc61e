#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>
#include <span>

#include "check/PhaseFinder.h"
#include "check/Procedure.h"
#include "report/PressureUnits.h"
#include "report/RecordLayout.h"

namespace kestrova {

struct JointRecord;

enum class Verdict { Pass, Warn, Fail, NotChecked };

// "PASS", "WARN", "FAIL", "NOT CHECKED".
std::string_view VerdictName(Verdict verdict);

// One quantity of one joint measured against a procedure. The limits are
// those that apply to this pipe, in the record's terms (gauge psi where
// the record holds gauge pressures, °F, seconds).
struct CheckFinding {
  Quantity quantity = Quantity::HeaterTemperature;
  Verdict verdict = Verdict::NotChecked;
  std::string sentence;  // for a supervisor: what was measured, against what, and why it fails
  std::optional<double> actual, target, min, max;
};

// How findings are said: the sentences give pressures in the user's unit
// (a "Pressure Unit" setting value); the numbers of a finding stay psi.
struct CheckOptions {
  int pressureUnit = kUnitPsi;
};

// Every quantity the check knows, in the order of the weld cycle, each
// with its finding: a value the record or the procedure lacks gives
// NOT CHECKED with the reason, never a guess. A data-logger record is
// checked on the phases found in its pressure curve (ReadPressureCurve);
// a controller record's curve is empty.
std::vector<CheckFinding> CheckJoint(const JointRecord& record, const Procedure& procedure,
                                     const CheckOptions& options = {}, std::span<const CurveSample> curve = {});
// The same on phases already found in the record's curve (FindPhases), for
// a caller that shows them too; a controller record's are not read.
std::vector<CheckFinding> CheckJoint(const JointRecord& record, const Procedure& procedure, const CheckOptions& options,
                                     const PhaseSegmentation& phases);

// FAIL when one finding fails, else WARN when one warns, else PASS when
// one passes; NOT CHECKED when nothing could be checked.
Verdict OverallVerdict(const std::vector<CheckFinding>& findings);

// How many of the findings were checked (not NOT CHECKED), said so that a
// joint passed on one quantity is not taken for one passed on all:
// "1 of 9 quantities checked".
std::string CheckedCountText(const std::vector<CheckFinding>& findings);

// The whole check of one report file's bytes: its record, the phases of its
// curve (none for a controller), every finding and the joint's verdict.
struct JointCheckResult {
  std::vector<CheckFinding> findings;
  Verdict verdict = Verdict::NotChecked;
  PhaseSegmentation phases;
  ReportFamily family = ReportFamily::Controller;  // of the record checked
};
// Nothing, with `whyNot` set, for bytes that are no joint record.
std::optional<JointCheckResult> CheckReport(std::span<const std::uint8_t> bytes, const Procedure& procedure,
                                            const CheckOptions& options, std::string& whyNot);

}  // namespace kestrova

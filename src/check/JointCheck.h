#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/Procedure.h"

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

// Every quantity the check knows, in the order of the weld cycle, each
// with its finding: a value the record or the procedure lacks gives
// NOT CHECKED with the reason, never a guess.
std::vector<CheckFinding> CheckJoint(const JointRecord& record, const Procedure& procedure);

// FAIL when one finding fails, else WARN when one warns, else PASS when
// one passes; NOT CHECKED when nothing could be checked.
Verdict OverallVerdict(const std::vector<CheckFinding>& findings);

}  // namespace kestrova

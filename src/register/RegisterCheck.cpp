#include "register/RegisterCheck.h"

#include "check/JointCheck.h"
#include "report/PressureCurve.h"

namespace kestrova {

RegisterChecker::RegisterChecker(ProcedureLibrary library) : m_library(std::move(library)) {}

const char* ScopeName(ProcedureScope scope) {
  return scope == ProcedureScope::Job ? "job" : "folder";
}

void RegisterChecker::SetChoices(const std::vector<ProcedureChoice>& choices) {
  m_jobs.clear();
  m_folders.clear();
  for (const ProcedureChoice& choice : choices) {
    (choice.scope == ProcedureScope::Job ? m_jobs : m_folders)[choice.key] = choice.procedure;
  }
}

std::string RegisterChecker::ProcedureFor(const std::string& job, const std::string& folder) const {
  if (const auto it = m_jobs.find(job); it != m_jobs.end()) return it->second;
  if (const auto it = m_folders.find(folder); it != m_folders.end()) return it->second;
  return kDefaultRegisterProcedure;
}

CheckOutcome RegisterChecker::Check(const JointRecord& record, std::span<const std::uint8_t> bytes,
                                    const std::string& procedureName) const {
  CheckOutcome outcome{std::string(VerdictName(Verdict::NotChecked)), procedureName, {}};
  const Procedure* procedure = m_library.Find(procedureName);
  if (procedure == nullptr) {
    outcome.sentence = "The procedure \"" + procedureName + "\" is not in the procedure library";
    // A file of that name that could not be read says why.
    for (const std::string& problem : m_library.Problems()) {
      if (problem.find(procedureName + ".json") != std::string::npos) {
        outcome.sentence += ": " + problem;
        break;
      }
    }
    return outcome;
  }
  // A controller's curve is empty; reading it costs nothing there.
  std::vector<CurveSample> curve;
  if (record.family != ReportFamily::Controller) curve = ReadPressureCurve(bytes, record);
  const std::vector<CheckFinding> findings = CheckJoint(record, *procedure, CheckOptions{}, curve);
  const Verdict verdict = OverallVerdict(findings);
  outcome.verdict = std::string(VerdictName(verdict));
  if (verdict == Verdict::Fail || verdict == Verdict::Warn) {
    for (const CheckFinding& finding : findings) {
      if (finding.verdict == verdict) {
        outcome.sentence = finding.sentence;
        break;
      }
    }
  } else if (verdict == Verdict::Pass) {
    // A pass on the heater alone is not a pass on the whole procedure.
    outcome.sentence = "Passed: " + CheckedCountText(findings);
  } else if (verdict == Verdict::NotChecked) {
    outcome.sentence = "No value of this record could be checked against \"" + procedureName + "\"";
    if (!findings.empty() && !findings.front().sentence.empty()) outcome.sentence += ": " + findings.front().sentence;
  }
  return outcome;
}

}  // namespace kestrova

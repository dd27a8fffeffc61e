#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "check/ProcedureLibrary.h"
#include "register/JointStore.h"
#include "report/JointRecord.h"

namespace kestrova {

// The procedure a joint is checked against when neither its job nor its
// download folder has one chosen.
inline constexpr const char* kDefaultRegisterProcedure = "generic-pe-butt-fusion";

// What the register keeps of a joint's check (JointEntry's check fields).
struct CheckOutcome {
  std::string verdict;    // "PASS", "WARN", "FAIL", "NOT CHECKED"
  std::string procedure;  // the procedure's name asked for
  std::string sentence;   // the first failing (or warning) finding, or why not checked
};

// The check as the register runs it: the procedure library read once (a
// register adds thousands of files in one run), the choices of procedure
// per job and folder, and one check per record from the bytes at hand.
class RegisterChecker {
 public:
  explicit RegisterChecker(ProcedureLibrary library);

  void SetChoices(const std::vector<ProcedureChoice>& choices);
  // The job's choice, else the folder's, else the default.
  std::string ProcedureFor(const std::string& job, const std::string& folder) const;
  CheckOutcome Check(const JointRecord& record, std::span<const std::uint8_t> bytes,
                     const std::string& procedure) const;

  const ProcedureLibrary& Library() const { return m_library; }

 private:
  ProcedureLibrary m_library;
  std::map<std::string, std::string> m_jobs, m_folders;
};

// The name a scope has in the register's procedure table ("job", "folder").
const char* ScopeName(ProcedureScope scope);

}  // namespace kestrova

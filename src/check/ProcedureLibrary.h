#pragma once

#include <string>
#include <vector>

#include "check/Procedure.h"

namespace kestrova {

// The procedures a user can choose from: the ones shipped with the program
// and the user's own. A folder later in the list wins over an earlier one
// for a file of the same name, so that a user's copy of a shipped
// procedure replaces it.
class ProcedureLibrary {
 public:
  // Reads every "*.json" file of the folders in turn (a missing folder is
  // no error: a user may have none). A file that cannot be read is left
  // out, with its reason in Problems().
  static ProcedureLibrary Load(const std::vector<std::string>& folders);

  // The shipped folder beside an installed program (PROGRAM/../share/kestrova/procedures),
  // in a build tree the source folder, then the user's
  // $XDG_CONFIG_HOME/kestrova/procedures (~/.config when unset).
  static std::vector<std::string> DefaultFolders(const std::string& programFolder);
  // The folder of the running program (from /proc/self/exe), "" when unknown.
  static std::string ProgramFolder();
  // Load(DefaultFolders(ProgramFolder())): the running program's library.
  static ProcedureLibrary ForThisProgram();

  // Sorted by name.
  const std::vector<Procedure>& Procedures() const { return m_procedures; }
  const std::vector<std::string>& Problems() const { return m_problems; }
  const Procedure* Find(const std::string& name) const;

 private:
  std::vector<Procedure> m_procedures;
  std::vector<std::string> m_problems;
};

}  // namespace kestrova

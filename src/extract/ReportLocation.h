#pragma once

#include <string>

#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {

// The Settings menu's Location command: shows where the report folder is,
// takes a new path, confirms, creates it (falling back to the default) and
// then asks for the Open command in the report folder.
class ReportLocationCommand {
 public:
  ReportLocationCommand(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts)
      : doc_(doc), folder_(folder), prompts_(prompts) {}

  // Before the dialog: the report folder (created if missing). The dialog
  // shows CurrentText(current) and offers current in its edit field.
  std::string Begin() { return folder_.EnsureReportFolder(""); }
  static std::string CurrentText(const std::string& current) {
    return "The current report file folder is:\n" + current;
  }
  static constexpr const char* kEditLabel = "Enter the new folder path name:";

  // After the dialog (ok: it ended with OK). Answers whether the Open
  // command is to run now, starting in the report folder.
  bool Finish(bool ok, std::string newPath);

 private:
  CKestrovaDoc& doc_;
  ReportFolder& folder_;
  Prompts& prompts_;
};

}  // namespace kestrova

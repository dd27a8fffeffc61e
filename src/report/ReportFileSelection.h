#pragma once

#include <string>
#include <vector>

#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {

// Where the report-file dialog starts and what it leaves behind. Every
// selection, whoever runs it (Open, the print selections, the CSV
// conversion), ends where the user left the dialog, and the next one starts
// there; after a download or a change of location the next one starts in
// the report folder instead. The dialog itself is the platform's, and it is
// told where to start: the process's current directory is not touched.
class ReportFileSelection {
 public:
  static constexpr const char* kOpenTitle = "Select Report File to Open";
  // The dialog shows report files only.
  static constexpr const char* kFilterName = "Joint Report";
  static constexpr const char* kFilterPattern = "*.wdx";

  ReportFileSelection(CKestrovaDoc& doc, ReportFolder& folder) : doc_(doc), folder_(folder) {}

  // Before the dialog: the folder it opens in (ending with "/"), made to
  // exist. Empties the last selection.
  std::string Begin();

  struct DialogResult {
    bool confirmed = false;
    std::vector<std::string> files;  // full paths, in the dialog's order
    std::string folder;              // where the dialog was left
  };
  // After the dialog, confirmed or not: the folder it was left in is the
  // last folder. Answers whether files were chosen (then in
  // m_selectedFiles).
  bool Finish(const DialogResult& result);

 private:
  CKestrovaDoc& doc_;
  ReportFolder& folder_;
};

}  // namespace kestrova

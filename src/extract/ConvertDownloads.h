#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {

// The File menu's "Convert old to new format..." command: earlier downloads
// chosen in a file dialog are extracted one after the other, silently, and
// the Open command then starts in the report folder.
class ConvertDownloadsCommand {
 public:
  static constexpr const char* kTitle = "Select File(s) to Convert";
  // Entries of the dialog's filter, 1-based as the stored index counts them.
  static constexpr const char* kFilter =
      "Quarn System (d*.*)|d*.*|Quillet (Report.dat, *.rda)|Report.dat; *.rda|All Files (*.*)|*.*||";

  struct DialogResult {
    enum Outcome { kOk, kCancelled, kTooManyFiles } outcome = kCancelled;
    std::vector<std::string> files;  // full paths, in the dialog's order
    std::string folder;              // where the dialog was left
    int filterIndex = 1;
  };
  // Extracts one file: the desktop program runs its extraction dialog, the
  // default runs the extraction at once.
  using Extraction = std::function<void(const std::string& path)>;

  ConvertDownloadsCommand(CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts, const Clock& clock)
      : doc_(doc), folder_(folder), prompts_(prompts), clock_(clock) {}

  // Before the dialog: the folder it opens in (the last conversion folder,
  // or the report folder at first), made to exist.
  std::string Begin();
  // After the dialog. Answers whether the Open command is to run now.
  bool Finish(const DialogResult& result, const Extraction& extraction = {});

 private:
  CKestrovaDoc& doc_;
  ReportFolder& folder_;
  Prompts& prompts_;
  const Clock& clock_;
};

}  // namespace kestrova

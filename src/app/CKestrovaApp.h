#pragma once

#include <QStringList>

#include <memory>
#include <string>

#include "app/RecentFileList.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {

class CMainFrame;

// The program's one application object: the settings, the one document
// (created once, living for the whole run), the report folder, the recent
// files and the main window.
class CKestrovaApp {
 public:
  CKestrovaApp(Profile& profile, Prompts& prompts);
  ~CKestrovaApp();
  CKestrovaApp(const CKestrovaApp&) = delete;
  CKestrovaApp& operator=(const CKestrovaApp&) = delete;

  // Start-up with the program's arguments (without its own name): a report
  // named there is opened, then the window is shown. False: the program is
  // to end (a report that could not be opened, after its message).
  bool InitInstance(const QStringList& arguments);
  // The report the arguments name, as a full path; empty when none.
  static QString ReportArgument(const QStringList& arguments);

  // Opens a report as the shown document; on success it heads the recent
  // list. A failure has been told through the prompts; a recent entry that
  // failed leaves the list.
  bool OpenDocumentFile(const std::string& path);
  // A new, empty document: no report is shown.
  void OnFileNew();
  void OnAppAbout();

  CKestrovaDoc& Doc() { return doc_; }
  ReportFolder& Folder() { return folder_; }
  RecentFileList& Recent() { return recent_; }
  Profile& Settings() { return profile_; }
  Prompts& Messages() { return prompts_; }
  CMainFrame* Frame() { return frame_.get(); }

 private:
  Profile& profile_;
  Prompts& prompts_;
  CKestrovaDoc doc_;
  ReportFolder folder_;
  RecentFileList recent_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace kestrova

#pragma once

#include <QPrinter>
#include <QStringList>

#include <memory>
#include <string>

#include "app/RecentFileList.h"
#include "comlink/SerialDevices.h"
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
  // deviceRoots: where serial devices are looked for (tests give a
  // made-up tree). A start that finds no serial device stored for any
  // port maps COM1 to the first adapter found (MapFirstAdapter).
  CKestrovaApp(Profile& profile, Prompts& prompts, SerialDeviceRoots deviceRoots = {});
  ~CKestrovaApp();
  CKestrovaApp(const CKestrovaApp&) = delete;
  CKestrovaApp& operator=(const CKestrovaApp&) = delete;

  // What the program's arguments (without its own name) ask for: the
  // desktop's standard command line. A report name opens that report;
  // "/p REPORT" prints it on the default printer and "/pt REPORT PRINTER"
  // on the printer named (a driver and port after it are passed over),
  // both without showing the window; "/dde" is passed over. On Linux any
  // other argument starting with "/" is a path; arguments starting with
  // "-" are Qt's.
  struct StartupCommand {
    enum class Kind { kOpen, kPrint, kPrintTo };
    Kind kind = Kind::kOpen;
    QString report;   // full path; empty when none is named
    QString printer;  // kPrintTo
  };
  static StartupCommand ParseStartup(const QStringList& arguments);

  // Start-up with the program's arguments: a report named there is
  // opened, then the window is shown. False: the program is to end (a
  // report that could not be opened, after its message).
  bool InitInstance(const QStringList& arguments);
  // "/p" and "/pt": opens the report and prints it straight away, without
  // a dialog and without showing the window. The program's exit status: 0
  // when it was printed, 1 after a message saying why not.
  int PrintFromCommandLine(const StartupCommand& command);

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
  const SerialDeviceRoots& DeviceRoots() const { return deviceRoots_; }
  CMainFrame* Frame() { return frame_.get(); }
  // The printer and its page setup, kept for the run. Made at its first
  // use: asking the print system for its printers can take a while, and a
  // start without printing need not wait for it.
  QPrinter& Printer();

 private:
  Profile& profile_;
  Prompts& prompts_;
  SerialDeviceRoots deviceRoots_;
  CKestrovaDoc doc_;
  ReportFolder folder_;
  RecentFileList recent_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace kestrova

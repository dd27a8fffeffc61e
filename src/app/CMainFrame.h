#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QToolBar>

#include <map>
#include <string>

#include "app/HelpWindow.h"
#include "platform/Clock.h"
#include "report/PressureUnits.h"
#include "view/PrintJob.h"

namespace kestrova {

class CheckPanel;
class CKestrovaApp;
class CKestrovaView;
class JointRegisterWindow;

// The program's only top-level window: the menu, a toolbar with the search
// range of the plots, the view and a status bar. Each command is a QAction
// named "command" + its number; check marks follow the document's
// settings whenever a menu opens and after every command.
class CMainFrame final : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(CKestrovaApp& app);
  ~CMainFrame() override;

  // Command numbers of the menu, toolbar and accelerators.
  enum Command : int {
    kDownload = 32774,
    kConvertOld = 32780,
    // One command a pressure unit, in the order of kPressureUnits: the
    // unit of setting N is kUnitFirst + N.
    kUnitFirst = 32781,
    kUnitPsi = kUnitFirst + ::kestrova::kUnitPsi,
    kUnitBar = kUnitFirst + ::kestrova::kUnitBar,
    kUnitKgCm2 = kUnitFirst + ::kestrova::kUnitKgCm2,
    kDateMdy = 32784,
    kDateDmy = 32785,
    kCom1 = 32786,
    kCom2 = 32787,
    kCom3 = 32788,
    kCom4 = 32789,
    kPrintMany = 32791,
    kLocation = 32792,
    kPrintSix = 32793,
    kAnalyze = 32794,
    kPrintFour = 32795,
    kConvertCsv = 32796,
    kSerialDevices = 32797,
    kVerifyBlocks = 32810,       // Settings: the request protocol's verify-blocks mode
    kJointRegister = 32811,      // View: the joint register's window
    kRegisterDatabase = 32812,   // Settings: where the joint register is kept
    kCheckPanel = 32813,         // View: the procedure check's panel
    kCheckOverlay = 32814,       // View: the check on the summary plot
    kPrintCheckOverlay = 32815,  // View: that overlay also on paper and in PDF files
    kFileNew = 57600,
    kFileOpen = 57601,
    kFileSave = 57603,
    kPrintSetup = 57606,
    kPrint = 57607,
    kPrintPreview = 57609,
    kSend = 57612,
    kRecentFile = 57616,
    kAbout = 57664,
    kExit = 57665,
    kHelpTopics = 57667,
    kContextHelp = 57669,
    kHelp = 57670,
    kViewToolbar = 59392,
    kViewStatusBar = 59393,
  };

  QAction* Action(int command) const;
  CKestrovaView* View() const { return view_; }
  QComboBox* SearchRangeBox() const { return searchRange_; }
  QToolBar* ToolBar() const { return toolBar_; }
  QMenu* FileMenu() const { return fileMenu_; }
  QMenu* SettingsMenu() const { return settingsMenu_; }
  HelpWindow* Help() const { return help_; }
  QMenu* ViewMenu() const { return viewMenu_; }
  // The joint register's window; null until the View menu first opens it.
  JointRegisterWindow* Register() const;
  // The procedure check beside the page; hidden until the View menu shows it.
  CheckPanel* CheckDock() const { return checkPanel_; }

  // The shown document changed: view, caption, commands.
  void OnDocumentChanged();
  void UpdateCaption();
  // Sets every check mark and enabled state by the update rules.
  void UpdateCommands();
  // The COM1 to COM4 items' status texts and tool tips: the device each
  // stands for, detected again (an adapter may have come or gone).
  void UpdatePortTips();

  // The commands.
  void OnFileOpen();
  void OnSearchRangeSelected(int index);
  void OnDownload();
  void OnLocation();
  void OnSerialDevices();
  void OnConvertOld();
  void OnConvertCsv();
  void OnSend();
  void OnHelpTopics();
  void OnContextHelp();
  // Printing: the displayed report (the analyzer page while the analyzer
  // is open), with the print dialog owned by `parent` (the main window
  // when null); print preview; page setup; the two multi-report jobs.
  void OnFilePrint(QWidget* parent = nullptr);
  void OnFilePrintPreview();
  void OnFilePrintSetup();
  void OnPrintMany();
  void OnPrintFourUp();
  void OnAnalyze();
  // The displayed page into a PDF file the user names, from `parent`.
  void OnExportPdf(QWidget* parent = nullptr);
  // Prints the files as Print Many or Print 4 on Page would print the
  // files chosen in their dialog (start: PrintJob::StartMany or
  // PrintJob::StartFourUp), the print dialog first.
  void PrintFiles(const std::vector<std::string>& files, void (PrintJob::*start)(std::vector<std::string>));
  // The View menu's Joint Register: the window, made at the first use.
  void OnJointRegister();
  // The Settings menu's Joint Register Database.
  void OnRegisterDatabase();
  // The register scans the report folder again (after a download, an
  // extraction, a CSV conversion), through its window, made if need be.
  void RescanRegister();
  // Page Down and Page Up at the page's end: the next (+1) or previous (-1)
  // joint of the register window's list. Answers whether one was opened.
  bool StepJoint(int delta);
  // The report-file dialog with its start-folder rules; answers whether
  // files were chosen (in the document's selection).
  bool SelectReportFiles(const QString& title);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* AddCommand(QMenu* menu, int command, const QString& text, const QString& prompt = {});
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void BuildCheckPanel();
  // A multi-report job: the files chosen in the dialog of `title`, then
  // the print command.
  void PrintSelected(const QString& title, void (PrintJob::*start)(std::vector<std::string>));
  void UpdateRecentFiles();

  CKestrovaApp& app_;
  CKestrovaView* view_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QComboBox* searchRange_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* settingsMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QPointer<JointRegisterWindow> register_;
  bool registerShown_ = false;  // the user has opened it: its list is the one Page Down steps through
  QAction* recentPlaceholder_ = nullptr;
  QAction* recentSeparator_ = nullptr;
  std::vector<QAction*> recentActions_;
  std::map<int, QAction*> actions_;
  QPointer<HelpWindow> help_;
  CheckPanel* checkPanel_ = nullptr;
  bool checkOverlay_ = false;       // the check drawn on the summary plot
  bool printCheckOverlay_ = false;  // and on paper and in PDF files too
  SystemClock clock_;
};

}  // namespace kestrova

#include "app/CMainFrame.h"

#include <QApplication>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QWhatsThis>
#include <algorithm>
#include <optional>

#include "app/CKestrovaApp.h"
#include "app/CKestrovaView.h"
#include "app/CheckPanel.h"
#include "app/FileDialogs.h"
#include "app/HelpWindow.h"
#include "app/Icons.h"
#include "app/JointRegisterWindow.h"
#include "app/Printing.h"
#include "app/RegisterDatabaseDialog.h"
#include "app/dialogs/AnalyzerQtDialog.h"
#include "app/dialogs/DownloadCommand.h"
#include "app/dialogs/ExtractQtDialog.h"
#include "app/dialogs/LocationQtDialog.h"
#include "app/dialogs/SerialDevicesQtDialog.h"
#include "comlink/SerialDeviceMapping.h"
#include "comlink/SerialDevices.h"
#include "download/DownloadThenExtract.h"
#include "extract/ConvertDownloads.h"
#include "extract/ReportLocation.h"
#include "view/CDlgAnalyzer.h"
#include "view/CsvConversion.h"

namespace kestrova {
namespace {

inline constexpr const char* kIdleText = "For Help, press F1";

QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The Settings menu's three groups: consecutive commands choosing the
// values 0, 1, ... of one setting, each checked by the document's rule.
struct SettingChoice {
  int first;
  int count;
  void (CKestrovaDoc::*choose)(int);
  bool (CKestrovaDoc::*checked)(int) const;
};
// The unit commands run up to the date format's: a unit past the third
// needs its commands moved to a free range of numbers.
static_assert(CMainFrame::kUnitFirst + kPressureUnitCount <= CMainFrame::kDateMdy,
              "the pressure units' commands overlap the next menu group");
constexpr SettingChoice kSettingChoices[] = {
    {CMainFrame::kUnitFirst, kPressureUnitCount, &CKestrovaDoc::OnChoosePressureUnit,
     &CKestrovaDoc::IsPressureUnitChecked},
    {CMainFrame::kDateMdy, 2, &CKestrovaDoc::OnChooseDateFormat, &CKestrovaDoc::IsDateFormatChecked},
    {CMainFrame::kCom1, 4, &CKestrovaDoc::OnChooseSerialPort, &CKestrovaDoc::IsSerialPortChecked},
};

// "Status text\nTool tip", as the toolbar's prompts are written.
void SetPrompt(QAction* action, const QString& prompt) {
  if (prompt.isEmpty()) return;
  const qsizetype split = prompt.indexOf(QLatin1Char('\n'));
  const QString status = split < 0 ? prompt : prompt.left(split);
  action->setStatusTip(status);
  action->setWhatsThis(status);
  if (split >= 0) action->setToolTip(prompt.mid(split + 1));
}

}  // namespace

CMainFrame::CMainFrame(CKestrovaApp& app) : app_(app) {
  setWindowIcon(ProgramIcon());
  setAcceptDrops(true);
  view_ = new CKestrovaView(
      app_.Doc(), app_.Messages(), [this](const std::string& path) { return app_.OpenDocumentFile(path); }, this);
  connect(view_, &CKestrovaView::ExportPdfRequested, this, [this] { OnExportPdf(); });
  connect(view_, &CKestrovaView::StepRequested, this, [this](int delta) { StepJoint(delta); });
  setCentralWidget(view_);
  BuildCheckPanel();
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  UpdateRecentFiles();
  UpdateCommands();
  UpdatePortTips();
  UpdateCaption();
  // Wide enough for the page at 100 %, as high as the screen allows.
  // The check panel, when it starts shown, beside that.
  const int pageWidth = view_->SheetSize().width() + (checkPanel_->isHidden() ? 0 : checkPanel_->sizeHint().width());
  const QRect available = screen()->availableGeometry();
  resize(std::min(available.width(),
                  pageWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * view_->frameWidth() + 8),
         std::max(480, available.height() * 9 / 10));
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::Action(int command) const {
  const auto found = actions_.find(command);
  return found == actions_.end() ? nullptr : found->second;
}

QAction* CMainFrame::AddCommand(QMenu* menu, int command, const QString& text, const QString& prompt) {
  QAction* action = Action(command);
  if (action == nullptr) {
    action = new QAction(text, this);
    action->setObjectName(QStringLiteral("command%1").arg(command));
    actions_[command] = action;
    SetPrompt(action, prompt);
  }
  if (menu != nullptr) menu->addAction(action);
  return action;
}

void CMainFrame::BuildMenus() {
  fileMenu_ = menuBar()->addMenu(Text("&File"));
  AddCommand(fileMenu_, kDownload, Text("Down&load..."), Text("Download report files\nDownload"));
  AddCommand(fileMenu_, kFileOpen, Text("&Open...\tCtrl+O"), Text("Open a report file\nOpen"));
  fileMenu_->addSeparator();
  AddCommand(fileMenu_, kPrint, Text("&Print...\tCtrl+P"), Text("Print displayed report\nPrint"));
  AddCommand(fileMenu_, kPrintPreview, Text("Print Pre&view"), Text("Display full pages\nPrint Preview"));
  AddCommand(fileMenu_, kPrintSetup, Text("P&rint Setup..."),
             Text("Change the printer and printing options\nPrint Setup"));
  fileMenu_->addSeparator();
  AddCommand(fileMenu_, kConvertCsv, Text("Convert &WDX to CSV..."));
  fileMenu_->addSeparator();
  AddCommand(fileMenu_, kPrintMany, Text("Print &Many..."), Text("Print a selected group of reports\nPrint many"));
  AddCommand(fileMenu_, kPrintSix, Text("Print 6 on page (Praxon only)..."), Text("Print 6 reports on a page."));
  AddCommand(fileMenu_, kPrintFour, Text("Print 4 on Page..."), Text("Print 4 reports per page for Thulex and Velkor"));
  fileMenu_->addSeparator();
  AddCommand(fileMenu_, kConvertOld, Text("&Convert old to new format..."));
  fileMenu_->addSeparator();
  AddCommand(fileMenu_, kSend, Text("Sen&d..."));
  fileMenu_->addSeparator();
  AddCommand(fileMenu_, kAnalyze, Text("Analyze..."));
  fileMenu_->addSeparator();
  recentPlaceholder_ = AddCommand(fileMenu_, kRecentFile, Text("Recent File"));
  recentSeparator_ = fileMenu_->addSeparator();
  AddCommand(fileMenu_, kExit, Text("E&xit"));

  settingsMenu_ = menuBar()->addMenu(Text("Settings"));
  for (const PressureUnitInfo& unit : kPressureUnits) {
    AddCommand(settingsMenu_, kUnitFirst + unit.setting, Text(unit.menuText))->setCheckable(true);
  }
  settingsMenu_->addSeparator();
  AddCommand(settingsMenu_, kDateMdy, Text("&MM/DD/YY"))->setCheckable(true);
  AddCommand(settingsMenu_, kDateDmy, Text("&DD/MM/YY"))->setCheckable(true);
  settingsMenu_->addSeparator();
  for (int port = 0; port < 4; ++port) {
    AddCommand(settingsMenu_, kCom1 + port, QStringLiteral("COM&%1").arg(port + 1))->setCheckable(true);
  }
  settingsMenu_->addSeparator();
  AddCommand(settingsMenu_, kLocation, Text("&Location..."));
  settingsMenu_->addSeparator();
  AddCommand(settingsMenu_, kSerialDevices, Text("&Serial Devices..."),
             Text("Choose the serial device that each of COM1 to COM4 stands for\nSerial Devices"));
  // The port items' tips name their devices.
  settingsMenu_->setToolTipsVisible(true);
  AddCommand(settingsMenu_, kVerifyBlocks, Text("Verify Download Blocks"),
             Text("Ask the equipment for each block twice and take it only when both replies agree"))
      ->setCheckable(true);
  settingsMenu_->addSeparator();
  AddCommand(settingsMenu_, kRegisterDatabase, Text("Joint Register &Database..."),
             Text("Choose where the joint register is kept: a file of its own or a shared server\nJoint Register "
                  "Database"));

  QMenu* viewMenu = menuBar()->addMenu(Text("&View"));
  viewMenu_ = viewMenu;
  AddCommand(viewMenu, kViewToolbar, Text("&Toolbar"))->setCheckable(true);
  AddCommand(viewMenu, kViewStatusBar, Text("&Status Bar"))->setCheckable(true);
  viewMenu->addSeparator();
  AddCommand(viewMenu, kJointRegister, Text("&Joint Register"),
             Text("Every report of the report folder in one list, to search and sort\nJoint Register"));
  viewMenu->addSeparator();
  AddCommand(viewMenu, kCheckPanel, Text("Procedure &Check"),
             Text("The shown joint measured against a fusion procedure, beside the page\nProcedure Check"))
      ->setCheckable(true);
  AddCommand(viewMenu, kCheckOverlay, Text("Check &Overlay on Plots"),
             Text("The phases found and the procedure's pressure band on the summary plot"))
      ->setCheckable(true);
  AddCommand(viewMenu, kPrintCheckOverlay, Text("Print Check Overlay"),
             Text("Print the check's overlay and write it into PDF files as well"))
      ->setCheckable(true);

  QMenu* helpMenu = menuBar()->addMenu(Text("&Help"));
  AddCommand(helpMenu, kHelpTopics, Text("&Help Topics"));
  helpMenu->addSeparator();
  AddCommand(helpMenu, kAbout, Text("&About Kestrova..."), Text("Display program information\nAbout"));
  AddCommand(nullptr, kContextHelp, Text("Help"), Text("Display help for clicked on buttons, menus and windows\nHelp"));

  for (QMenu* menu : {fileMenu_, settingsMenu_, viewMenu, helpMenu}) {
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
  }
  connect(settingsMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdatePortTips);

  CKestrovaDoc& doc = app_.Doc();
  connect(Action(kDownload), &QAction::triggered, this, &CMainFrame::OnDownload);
  connect(Action(kFileOpen), &QAction::triggered, this, &CMainFrame::OnFileOpen);
  connect(Action(kConvertCsv), &QAction::triggered, this, &CMainFrame::OnConvertCsv);
  connect(Action(kConvertOld), &QAction::triggered, this, &CMainFrame::OnConvertOld);
  connect(Action(kSend), &QAction::triggered, this, &CMainFrame::OnSend);
  connect(Action(kPrint), &QAction::triggered, this, [this] { OnFilePrint(); });
  connect(Action(kPrintPreview), &QAction::triggered, this, &CMainFrame::OnFilePrintPreview);
  connect(Action(kPrintSetup), &QAction::triggered, this, &CMainFrame::OnFilePrintSetup);
  connect(Action(kPrintMany), &QAction::triggered, this, &CMainFrame::OnPrintMany);
  connect(Action(kPrintFour), &QAction::triggered, this, &CMainFrame::OnPrintFourUp);
  connect(Action(kAnalyze), &QAction::triggered, this, &CMainFrame::OnAnalyze);
  connect(Action(kExit), &QAction::triggered, this, &QWidget::close);
  for (const SettingChoice& choice : kSettingChoices) {
    for (int value = 0; value < choice.count; ++value) {
      connect(Action(choice.first + value), &QAction::triggered, this, [this, &doc, choice, value] {
        (doc.*choice.choose)(value);
        UpdateCommands();
      });
    }
  }
  connect(Action(kLocation), &QAction::triggered, this, &CMainFrame::OnLocation);
  connect(Action(kSerialDevices), &QAction::triggered, this, &CMainFrame::OnSerialDevices);
  connect(Action(kVerifyBlocks), &QAction::triggered, this, [this](bool on) {
    StoreVerifyBlocksSetting(app_.Settings(), on);
    UpdateCommands();
  });
  connect(Action(kRegisterDatabase), &QAction::triggered, this, &CMainFrame::OnRegisterDatabase);
  connect(Action(kJointRegister), &QAction::triggered, this, &CMainFrame::OnJointRegister);
  connect(Action(kCheckPanel), &QAction::triggered, this, [this](bool shown) {
    // A procedure file the user has added or mended since is read now.
    if (shown) {
      checkPanel_->LoadLibrary();
      checkPanel_->Recheck();
    }
    checkPanel_->setVisible(shown);
    app_.Settings().WriteProfileInt(kSettingsSection, kKeyCheckPanel, shown ? 1 : 0);
    UpdateCommands();
  });
  connect(Action(kCheckOverlay), &QAction::triggered, this, [this](bool on) {
    checkOverlay_ = on;
    app_.Settings().WriteProfileInt(kSettingsSection, kKeyCheckOverlay, on ? 1 : 0);
    view_->OnUpdate();
    UpdateCommands();
  });
  connect(Action(kPrintCheckOverlay), &QAction::triggered, this, [this](bool on) {
    printCheckOverlay_ = on;
    app_.Settings().WriteProfileInt(kSettingsSection, kKeyPrintCheckOverlay, on ? 1 : 0);
    UpdateCommands();
  });
  connect(Action(kViewToolbar), &QAction::triggered, this, [this](bool shown) { toolBar_->setVisible(shown); });
  connect(Action(kViewStatusBar), &QAction::triggered, this, [this](bool shown) { statusBar()->setVisible(shown); });
  connect(Action(kHelpTopics), &QAction::triggered, this, &CMainFrame::OnHelpTopics);
  connect(Action(kAbout), &QAction::triggered, this, [this] { app_.OnAppAbout(); });
  connect(Action(kContextHelp), &QAction::triggered, this, &CMainFrame::OnContextHelp);

  // The accelerators. Ctrl+S is taken so that nothing else acts on it:
  // report files are never written.
  const std::pair<QKeySequence, std::function<void()>> keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_N), [this] { app_.OnFileNew(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OnFileOpen(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_P), [this] { Action(kPrint)->trigger(); }},
      {QKeySequence(Qt::Key_F1), [this] { OnHelpTopics(); }},
      {QKeySequence(Qt::SHIFT | Qt::Key_F1), [this] { OnContextHelp(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_S), [] {}},
  };
  for (const auto& [sequence, handler] : keys) {
    auto* accelerator = new QAction(this);
    accelerator->setShortcut(sequence);
    accelerator->setShortcutContext(Qt::WindowShortcut);
    connect(accelerator, &QAction::triggered, this, handler);
    addAction(accelerator);
  }
}

void CMainFrame::BuildToolBar() {
  toolBar_ = new QToolBar(Text("Tovrane Kestrova Toolbar"), this);
  toolBar_->setObjectName(QStringLiteral("toolBar"));
  toolBar_->setIconSize(QSize(16, 15));
  toolBar_->setMovable(true);
  toolBar_->setFloatable(true);
  toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
  Action(kDownload)->setIcon(ToolbarIcon(ToolbarImage::kDownload));
  Action(kFileOpen)->setIcon(ToolbarIcon(ToolbarImage::kOpen));
  Action(kPrint)->setIcon(ToolbarIcon(ToolbarImage::kPrint));
  Action(kAbout)->setIcon(ToolbarIcon(ToolbarImage::kAbout));
  Action(kContextHelp)->setIcon(ToolbarIcon(ToolbarImage::kHelp));
  toolBar_->addAction(Action(kDownload));
  toolBar_->addAction(Action(kFileOpen));
  toolBar_->addSeparator();
  toolBar_->addAction(Action(kPrint));
  toolBar_->addSeparator();

  searchRange_ = new QComboBox(toolBar_);
  searchRange_->setObjectName(QStringLiteral("searchRange"));
  searchRange_->setEditable(false);
  QFont font = searchRange_->font();
  font.setPointSize(8);
  searchRange_->setFont(font);
  for (int percent = 5; percent <= 100; percent += 5) searchRange_->addItem(QStringLiteral("%1%").arg(percent));
  searchRange_->setCurrentIndex(searchRange_->count() - 1);
  searchRange_->setMaxVisibleItems(22);
  searchRange_->setMinimumContentsLength(5);
  searchRange_->setToolTip(Text("Search Range"));
  searchRange_->setStatusTip(Text("Specify front-end search range"));
  searchRange_->setWhatsThis(Text("Specify front-end search range"));
  // activated: also when the user picks the item already chosen.
  connect(searchRange_, &QComboBox::activated, this, &CMainFrame::OnSearchRangeSelected);
  toolBar_->addWidget(searchRange_);
  toolBar_->addSeparator();
  toolBar_->addAction(Action(kAbout));
  toolBar_->addAction(Action(kContextHelp));
  addToolBar(Qt::TopToolBarArea, toolBar_);
  connect(toolBar_, &QToolBar::visibilityChanged, this, [this] { UpdateCommands(); });
}

void CMainFrame::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->showMessage(Text(kIdleText));
  // Between fly-by texts the message pane shows the idle text.
  connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& message) {
    if (message.isEmpty()) bar->showMessage(Text(kIdleText));
  });
  // The lock-key indicators. A Qt program cannot read the lock keys' state
  // on every platform, so the panes are shown in grey.
  for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
    auto* pane = new QLabel(Text(indicator), bar);
    pane->setObjectName(QStringLiteral("indicator") + Text(indicator));
    pane->setEnabled(false);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addPermanentWidget(pane);
  }
  // The zoom level, after the indicators.
  auto* zoom = new QLabel(CKestrovaView::ZoomText(view_->Zoom()), bar);
  zoom->setObjectName(QStringLiteral("zoomLevel"));
  zoom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bar->addPermanentWidget(zoom);
  connect(view_, &CKestrovaView::ZoomChanged, zoom,
          [zoom](double level) { zoom->setText(CKestrovaView::ZoomText(level)); });
}

void CMainFrame::BuildCheckPanel() {
  Profile& settings = app_.Settings();
  checkPanel_ = new CheckPanel(app_.Doc(), settings, this);
  addDockWidget(Qt::RightDockWidgetArea, checkPanel_);
  checkPanel_->setVisible(settings.GetProfileInt(kSettingsSection, kKeyCheckPanel, 0) != 0);
  checkOverlay_ = settings.GetProfileInt(kSettingsSection, kKeyCheckOverlay, 0) != 0;
  printCheckOverlay_ = settings.GetProfileInt(kSettingsSection, kKeyPrintCheckOverlay, 0) != 0;
  // Closed: the panel is about to hide, so the check mark is set here.
  connect(checkPanel_, &CheckPanel::Closed, this, [this] {
    app_.Settings().WriteProfileInt(kSettingsSection, kKeyCheckPanel, 0);
    Action(kCheckPanel)->setChecked(false);
  });
  // A new procedure changes the band drawn.
  connect(checkPanel_, &CheckPanel::Rechecked, this, [this] {
    if (checkOverlay_) view_->OnUpdate();
  });
  // Off, the page is drawn as it always was; on paper (print, preview, a
  // PDF file) only with the print choice as well.
  view_->SetOverlaySource([this](const CKestrovaDoc& doc, bool printing) -> std::optional<PlotOverlay> {
    if (!checkOverlay_ || (printing && !printCheckOverlay_)) return std::nullopt;
    return checkPanel_->OverlayFor(doc);
  });
}

void CMainFrame::UpdateRecentFiles() {
  for (QAction* action : recentActions_) {
    fileMenu_->removeAction(action);
    action->deleteLater();
  }
  recentActions_.clear();
  const std::vector<std::string>& files = app_.Recent().Files();
  recentPlaceholder_->setVisible(files.empty());
  recentPlaceholder_->setEnabled(false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = files[i];
    auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(path)), this);
    action->setObjectName(QStringLiteral("recentFile%1").arg(i + 1));
    action->setStatusTip(Text("Open this document"));
    connect(action, &QAction::triggered, this, [this, path] { app_.OpenDocumentFile(path); });
    fileMenu_->insertAction(recentSeparator_, action);
    recentActions_.push_back(action);
  }
}

void CMainFrame::UpdateCommands() {
  const CKestrovaDoc& doc = app_.Doc();
  for (const SettingChoice& choice : kSettingChoices) {
    for (int value = 0; value < choice.count; ++value) {
      Action(choice.first + value)->setChecked((doc.*choice.checked)(value));
    }
  }
  Action(kVerifyBlocks)->setChecked(VerifyBlocksSetting(app_.Settings()));
  Action(kViewToolbar)->setChecked(toolBar_ != nullptr && !toolBar_->isHidden());
  Action(kViewStatusBar)->setChecked(!statusBar()->isHidden());
  Action(kCheckPanel)->setChecked(!checkPanel_->isHidden());
  Action(kCheckOverlay)->setChecked(checkOverlay_);
  Action(kPrintCheckOverlay)->setChecked(printCheckOverlay_);
  // Paper carries the overlay only while the screen shows it.
  Action(kPrintCheckOverlay)->setEnabled(checkOverlay_);
  // The six-on-a-page print is never available; the analyzer needs a
  // curve of two samples or more.
  Action(kPrintSix)->setEnabled(false);
  Action(kAnalyze)->setEnabled(CDlgAnalyzer::CanAnalyze(doc));
  Action(kSend)->setEnabled(doc.IsLoaded());
}

void CMainFrame::UpdatePortTips() {
  const std::vector<SerialDevice> detected = DetectSerialDevices(app_.DeviceRoots());
  for (int port = 0; port < SerialDeviceMapping::kPorts; ++port) {
    const std::string path = SerialDevicePath(app_.Settings(), port);
    const QString tip = QString::fromStdString(SerialDeviceMapping::PortTip(port, path, detected));
    QAction* action = Action(kCom1 + port);
    action->setStatusTip(tip);
    action->setToolTip(tip);
    action->setWhatsThis(tip);
  }
}

void CMainFrame::UpdateCaption() {
  const CKestrovaDoc& doc = app_.Doc();
  if (!doc.IsLoaded()) {
    setWindowTitle(Text(kApplicationTitle));
    return;
  }
  setWindowTitle(QFileInfo(QString::fromStdString(doc.m_strPathName)).fileName() + QStringLiteral(" - ") +
                 Text(kApplicationTitle));
}

void CMainFrame::OnDocumentChanged() {
  // An open does not go through the document's listeners.
  checkPanel_->Recheck();
  view_->OnUpdate();
  UpdateCaption();
  UpdateRecentFiles();
  UpdateCommands();
}

bool CMainFrame::SelectReportFiles(const QString& title) {
  ReportFileSelection selection(app_.Doc(), app_.Folder());
  const std::string start = selection.Begin();
  return selection.Finish(RunReportFileDialog(this, title, start));
}

void CMainFrame::OnFileOpen() {
  if (!SelectReportFiles(Text(ReportFileSelection::kOpenTitle))) return;
  // Each chosen report is opened in turn; the last one stays shown. The
  // selection is copied: a report's load may not change what is opened.
  const std::vector<std::string> files = app_.Doc().m_selectedFiles;
  for (const std::string& file : files) app_.OpenDocumentFile(file);
}

void CMainFrame::OnSearchRangeSelected(int index) {
  const QString text = searchRange_->itemText(index);
  int percent = 0;
  for (const QChar c : text) {
    if (!c.isDigit()) break;
    percent = percent * 10 + c.digitValue();
  }
  app_.Doc().SetSearchRange(percent);
}

void CMainFrame::OnDownload() {
  CKestrovaDoc& doc = app_.Doc();
  const bool downloaded = RunDownloadCommand(this, doc, app_.Folder(), app_.Messages(), app_.Settings());
  // Also after a download that ended without reports: its file may have
  // been extracted in part.
  RescanRegister();
  if (downloaded) {
    doc.m_bUseReportFolder = 1;
    OnFileOpen();
  }
}

void CMainFrame::OnLocation() {
  CKestrovaDoc& doc = app_.Doc();
  ReportLocationCommand command(doc, app_.Folder(), app_.Messages());
  if (RunLocationCommand(this, command)) {
    doc.m_bUseReportFolder = 1;
    OnFileOpen();
  }
}

void CMainFrame::OnSerialDevices() {
  RunSerialDevicesCommand(this, app_.Settings(), app_.Messages(), app_.DeviceRoots());
  UpdatePortTips();
}

void CMainFrame::OnConvertOld() {
  CKestrovaDoc& doc = app_.Doc();
  ConvertDownloadsCommand command(doc, app_.Folder(), app_.Messages(), clock_);
  const std::string start = command.Begin();
  const ConvertDownloadsCommand::DialogResult result = RunConvertFileDialog(this, start, doc.m_nOpenFilterIndex);
  const bool open = command.Finish(result, [this](const std::string& path) {
    ExtractSession session(path, false, app_.Folder(), app_.Messages(), clock_);
    RunExtractDialog(this, session);
  });
  RescanRegister();
  if (open) OnFileOpen();
}

void CMainFrame::OnConvertCsv() {
  if (!SelectReportFiles(Text(kCsvSelectTitle))) return;
  const std::vector<std::string> files = app_.Doc().m_selectedFiles;
  // Each report is opened as the document in turn, through the program's
  // open: it enters the recent files as any report opened does.
  CsvConversion(app_.Doc(), app_.Folder(), app_.Messages(), [this](const std::string& path) {
    return app_.OpenDocumentFile(path);
  }).Run(files);
  OnDocumentChanged();
  RescanRegister();
}

void CMainFrame::OnSend() {
  const CKestrovaDoc& doc = app_.Doc();
  if (!doc.IsLoaded()) return;
  // The user's mail program with the report attached; the path is one
  // argument, never read by a shell.
  if (!QProcess::startDetached(QStringLiteral("xdg-email"),
                               {QStringLiteral("--attach"), QString::fromStdString(doc.m_strPathName)})) {
    app_.Messages().Message("The mail program could not be started (xdg-email, from the xdg-utils package).", {},
                            PromptIcon::Stop);
  }
}

void CMainFrame::OnFilePrint(QWidget* parent) {
  if (parent == nullptr) parent = this;
  QPrinter& printer = app_.Printer();
  printer.setDocName(windowTitle());
  PrintOnPrinter(parent, view_->Job(), printer, view_->Fonts(), PrintDialogPreparation(parent, printer),
                 app_.Messages());
  // A multi-report job has opened its reports, and a four-up job has left
  // the window empty.
  OnDocumentChanged();
}

void CMainFrame::OnFilePrintPreview() {
  ShowPrintPreview(this, view_->Job(), app_.Printer(), view_->Fonts());
  OnDocumentChanged();
}

void CMainFrame::OnFilePrintSetup() {
  ShowPrintSetup(this, app_.Printer());
}

void CMainFrame::OnPrintMany() {
  PrintSelected(Text(kPrintManyTitle), &PrintJob::StartMany);
}

void CMainFrame::OnPrintFourUp() {
  PrintSelected(Text(kPrintFourUpTitle), &PrintJob::StartFourUp);
}

void CMainFrame::PrintSelected(const QString& title, void (PrintJob::*start)(std::vector<std::string>)) {
  view_->Job().Clear();
  if (!SelectReportFiles(title)) return;
  PrintFiles(app_.Doc().m_selectedFiles, start);
}

void CMainFrame::PrintFiles(const std::vector<std::string>& files, void (PrintJob::*start)(std::vector<std::string>)) {
  PrintJob& job = view_->Job();
  job.Clear();
  if (files.empty()) return;
  (job.*start)(files);
  OnFilePrint();
}

JointRegisterWindow* CMainFrame::Register() const {
  return register_;
}

void CMainFrame::OnJointRegister() {
  if (register_ == nullptr) register_ = new JointRegisterWindow(app_, *this);
  registerShown_ = true;
  register_->show();
  register_->raise();
  register_->activateWindow();
}

void CMainFrame::OnRegisterDatabase() {
  if (RunRegisterDatabaseDialog(this, app_.Settings(), app_.Messages()) && register_ != nullptr) register_->Reopen();
}

void CMainFrame::RescanRegister() {
  // What a download or conversion wrote goes into the register at once,
  // also when its window was never opened, so that the joints are found
  // from the command line and by a team sharing the register.
  if (register_ == nullptr) register_ = new JointRegisterWindow(app_, *this);
  register_->RequestRescan();
}

bool CMainFrame::StepJoint(int delta) {
  // Without the register's window there is no list to step through: the
  // keys then do nothing beyond the page's own scrolling.
  if (register_ == nullptr || !registerShown_) return false;
  const CKestrovaDoc& doc = app_.Doc();
  const std::optional<std::string> next = register_->Step(doc.IsLoaded() ? doc.m_strPathName : std::string(), delta);
  if (!next) return false;
  if (!app_.OpenDocumentFile(*next)) return false;
  // The next joint is read from its top.
  view_->ScrollToTop();
  return true;
}

void CMainFrame::OnAnalyze() {
  CKestrovaDoc& doc = app_.Doc();
  if (!CDlgAnalyzer::CanAnalyze(doc)) return;
  CDlgAnalyzer analyzer(doc);
  analyzer.Begin();
  AnalyzerQtDialog* dialog = nullptr;
  AnalyzerQtDialog box(
      analyzer, [this, &dialog] { OnFilePrint(dialog); }, [this, &dialog] { OnExportPdf(dialog); }, this);
  dialog = &box;
  box.exec();
  analyzer.End();
  UpdateCommands();
}

void CMainFrame::OnExportPdf(QWidget* parent) {
  const CKestrovaDoc& doc = app_.Doc();
  if (!doc.IsLoaded()) return;
  ExportPdf(parent == nullptr ? this : parent, view_->Job(), view_->Fonts(), doc.m_strPathName, app_.Messages());
}

void CMainFrame::OnHelpTopics() {
  if (help_ == nullptr) help_ = new HelpWindow(this);
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void CMainFrame::OnContextHelp() {
  QWhatsThis::enterWhatsThisMode();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) app_.OpenDocumentFile(QFileInfo(url.toLocalFile()).absoluteFilePath().toStdString());
  }
  event->acceptProposedAction();
  activateWindow();
}

}  // namespace kestrova

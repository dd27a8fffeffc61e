#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AboutBox.h"
#include "app/CKestrovaApp.h"
#include "app/CKestrovaView.h"
#include "app/CMainFrame.h"
#include "platform/RecordingDeviceContext.h"
#include "platform/qt/QtProfile.h"
#include "report/SampleReports.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::RecordingPrompts;
using test::TempDir;

// A run of the desktop program: fresh settings, a report folder of its own
// with the sample reports, and the window built (not shown).
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings(QStringLiteral("Tovrane"), QStringLiteral("Tovrane Kestrova")).clear();
    reports_ = dir_.path() + "/My Reports/";
    std::vector<std::string> written;
    ASSERT_EQ(WriteSampleReports(reports_, written), 0);
    {
      QtProfile profile;
      profile.WriteProfileString("Settings", "Report Folder", reports_);
    }
    Start();
  }

  // Starts the program again, as a new run would, over the same settings.
  void Start() {
    app_.reset();
    profile_ = std::make_unique<QtProfile>();
    app_ = std::make_unique<CKestrovaApp>(*profile_, prompts_);
  }

  CMainFrame& Frame() { return *app_->Frame(); }
  std::string Report(const std::string& name) const { return reports_ + name; }

  // The texts of a menu's entries; separators as "-".
  static std::vector<std::string> MenuTexts(const QMenu& menu) {
    std::vector<std::string> texts;
    for (const QAction* action : menu.actions()) {
      if (!action->isVisible()) continue;
      texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    return texts;
  }

  // The page drawn now, as a display list.
  std::string DrawnPage() {
    RecordingDeviceContext dc(Frame().View()->Fonts().Metrics(), false);
    Frame().View()->Page().Draw(app_->Doc(), dc);
    return dc.DisplayList();
  }

  // Runs `act` on the modal dialog that the next command opens.
  static void OnNextModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      act(modal);
    });
  }

  TempDir dir_;
  std::string reports_;
  RecordingPrompts prompts_;
  std::unique_ptr<QtProfile> profile_;
  std::unique_ptr<CKestrovaApp> app_;
};

TEST_F(MainWindowTest, MenusReadAsTheProgramHasAlwaysWrittenThem) {
  const std::vector<std::string> file{"Down&load...",
                                      "&Open...\tCtrl+O",
                                      "-",
                                      "&Print...\tCtrl+P",
                                      "Print Pre&view",
                                      "P&rint Setup...",
                                      "-",
                                      "Convert &WDX to CSV...",
                                      "-",
                                      "Print &Many...",
                                      "Print 6 on page (Praxon only)...",
                                      "Print 4 on Page...",
                                      "-",
                                      "&Convert old to new format...",
                                      "-",
                                      "Sen&d...",
                                      "-",
                                      "Analyze...",
                                      "-",
                                      "Recent File",
                                      "-",
                                      "E&xit"};
  EXPECT_EQ(MenuTexts(*Frame().FileMenu()), file);
  const std::vector<std::string> settings{"&psi",  "&bar",  "&Kg/cm\xC2\xB2", "-",     "&MM/DD/YY", "&DD/MM/YY",   "-",
                                          "COM&1", "COM&2", "COM&3",          "COM&4", "-",         "&Location..."};
  EXPECT_EQ(MenuTexts(*Frame().SettingsMenu()), settings);

  std::vector<std::string> titles;
  for (const QAction* menu : Frame().menuBar()->actions()) titles.push_back(menu->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "Settings", "&View", "&Help"}));
  const QMenu* help = Frame().menuBar()->actions()[3]->menu();
  EXPECT_EQ(MenuTexts(*help), (std::vector<std::string>{"&Help Topics", "-", "&About Kestrova..."}));
}

TEST_F(MainWindowTest, CheckMarksFollowTheSettingsAndOutliveTheRun) {
  // Defaults: psi, month first, COM1.
  EXPECT_TRUE(Frame().Action(CMainFrame::kUnitPsi)->isChecked());
  EXPECT_TRUE(Frame().Action(CMainFrame::kDateMdy)->isChecked());
  EXPECT_TRUE(Frame().Action(CMainFrame::kCom1)->isChecked());

  Frame().Action(CMainFrame::kUnitKgCm2)->trigger();
  Frame().Action(CMainFrame::kDateDmy)->trigger();
  Frame().Action(CMainFrame::kCom3)->trigger();
  auto expectChosen = [this] {
    for (const auto& [command, checked] : std::vector<std::pair<int, bool>>{{CMainFrame::kUnitPsi, false},
                                                                            {CMainFrame::kUnitBar, false},
                                                                            {CMainFrame::kUnitKgCm2, true},
                                                                            {CMainFrame::kDateMdy, false},
                                                                            {CMainFrame::kDateDmy, true},
                                                                            {CMainFrame::kCom1, false},
                                                                            {CMainFrame::kCom2, false},
                                                                            {CMainFrame::kCom3, true},
                                                                            {CMainFrame::kCom4, false}}) {
      EXPECT_EQ(Frame().Action(command)->isChecked(), checked) << command;
    }
  };
  expectChosen();

  Start();
  expectChosen();
  QSettings stored(QStringLiteral("Tovrane"), QStringLiteral("Tovrane Kestrova"));
  EXPECT_EQ(stored.value(QStringLiteral("Settings/Pressure Unit")).toInt(), 2);
  EXPECT_EQ(stored.value(QStringLiteral("Settings/Date Format")).toInt(), 1);
  EXPECT_EQ(stored.value(QStringLiteral("Settings/Serial Port")).toInt(), 2);
}

TEST_F(MainWindowTest, AUnitChosenRebuildsTheShownReportAtOnce) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-ke.wdx")));
  const std::string before = DrawnPage();
  EXPECT_NE(before.find(" psi"), std::string::npos);
  Frame().Action(CMainFrame::kUnitBar)->trigger();
  const std::string after = DrawnPage();
  EXPECT_EQ(after.find(" psi"), std::string::npos);
  EXPECT_NE(after.find(" bar"), std::string::npos);
}

TEST_F(MainWindowTest, PrintSixOnAPageIsAlwaysGrey) {
  Frame().UpdateCommands();
  EXPECT_FALSE(Frame().Action(CMainFrame::kPrintSix)->isEnabled());
  ASSERT_TRUE(app_->OpenDocumentFile(Report("zvk-ke.wdx")));
  Frame().FileMenu()->aboutToShow();
  EXPECT_FALSE(Frame().Action(CMainFrame::kPrintSix)->isEnabled());
}

TEST_F(MainWindowTest, SearchRangeBoxChoosesThePercentageAndRedraws) {
  QComboBox* box = Frame().SearchRangeBox();
  ASSERT_EQ(box->count(), 20);
  EXPECT_EQ(box->itemText(0).toStdString(), "5%");
  EXPECT_EQ(box->itemText(6).toStdString(), "35%");
  EXPECT_EQ(box->itemText(19).toStdString(), "100%");
  EXPECT_EQ(box->currentIndex(), 19);

  ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-ke.wdx")));
  EXPECT_NE(DrawnPage().find("(100% search range)"), std::string::npos);
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));

  // A repaint of the page is what the user sees of the change.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  Frame().View()->PageArea()->installEventFilter(&counter);
  box->setCurrentIndex(6);
  box->activated(6);
  EXPECT_EQ(app_->Doc().m_nSearchRange, 35);
  QTRY_VERIFY(counter.paints > 0);
  const std::string page = DrawnPage();
  EXPECT_NE(page.find("(35% search range)"), std::string::npos);
  EXPECT_EQ(page.find("(100% search range)"), std::string::npos);

  // Choosing the same item again sets the same value again.
  app_->Doc().m_nSearchRange = 0;
  box->activated(6);
  EXPECT_EQ(app_->Doc().m_nSearchRange, 35);
}

TEST_F(MainWindowTest, AReportNamedOnTheCommandLineIsShown) {
  const std::string path = Report("qbx-wn.wdx");
  ASSERT_TRUE(app_->InitInstance({QString::fromStdString(path)}));
  EXPECT_TRUE(app_->Doc().IsLoaded());
  EXPECT_EQ(app_->Doc().m_strPathName, path);
  EXPECT_EQ(Frame().windowTitle().toStdString(), "qbx-wn.wdx - Tovrane Kestrova");
  EXPECT_EQ(app_->Recent().Files().front(), path);
  // The page at the screen's resolution: 8.5 x 11 inches.
  const int dpi = Frame().View()->Fonts().ScreenDpi();
  EXPECT_EQ(Frame().View()->PageArea()->size(), QSize(8500 * dpi / 1000, 11000 * dpi / 1000));
  EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(MainWindowTest, WithoutAReportTheWindowIsEmptyAndCaptionedWithTheTitle) {
  ASSERT_TRUE(app_->InitInstance({}));
  EXPECT_FALSE(app_->Doc().IsLoaded());
  EXPECT_EQ(Frame().windowTitle().toStdString(), "Tovrane Kestrova");
  EXPECT_EQ(Frame().View()->PageArea()->size(), QSize(0, 0));

  // Ctrl+N after a report: empty again.
  ASSERT_TRUE(app_->OpenDocumentFile(Report("zvk-uz.wdx")));
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_FALSE(app_->Doc().IsLoaded());
  EXPECT_EQ(Frame().windowTitle().toStdString(), "Tovrane Kestrova");
  EXPECT_EQ(Frame().View()->PageArea()->size(), QSize(0, 0));
}

TEST_F(MainWindowTest, AReportThatCannotBeOpenedOnTheCommandLineEndsTheProgram) {
  EXPECT_FALSE(app_->InitInstance({QString::fromStdString(reports_ + "missing.wdx")}));
  ASSERT_EQ(prompts_.shown.size(), 1U);
  EXPECT_EQ(prompts_.shown[0].icon, PromptIcon::Stop);
  EXPECT_NE(prompts_.shown[0].text.find("missing.wdx"), std::string::npos);
}

TEST_F(MainWindowTest, ADroppedReportOpensAndHeadsTheRecentFiles) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("zvk-ke.wdx")));
  const std::string dropped = Report("qbx-yf.wdx");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Frame(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Frame(), &drop);
  EXPECT_EQ(app_->Doc().m_strPathName, dropped);
  EXPECT_EQ(app_->Doc().GetReportIdentifier(), "QBX YF");
  EXPECT_EQ(app_->Recent().Files(), (std::vector<std::string>{dropped, Report("zvk-ke.wdx")}));
  EXPECT_EQ(Frame().windowTitle().toStdString(), "qbx-yf.wdx - Tovrane Kestrova");
}

TEST_F(MainWindowTest, TheRecentListKeepsFourNewestFirstAcrossRuns) {
  const std::vector<std::string> names{"zvk-ke.wdx", "zvk-uz.wdx", "qbx-wn.wdx", "qbx-yf.wdx", "qbx-ke.wdx"};
  for (const std::string& name : names) ASSERT_TRUE(app_->OpenDocumentFile(Report(name)));
  Start();
  std::vector<std::string> entries;
  for (const QAction* action : Frame().FileMenu()->actions()) {
    if (action->objectName().startsWith(QStringLiteral("recentFile"))) entries.push_back(action->text().toStdString());
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"&1 " + Report("qbx-ke.wdx"), "&2 " + Report("qbx-yf.wdx"),
                                               "&3 " + Report("qbx-wn.wdx"), "&4 " + Report("zvk-uz.wdx")}));
  EXPECT_FALSE(Frame().Action(CMainFrame::kRecentFile)->isVisible());
}

TEST_F(MainWindowTest, TheAboutBoxShowsFiveLines) {
  AboutBox box(&Frame());
  EXPECT_EQ(box.windowTitle().toStdString(), "About Tovrane Kestrova");
  const QStringList lines = box.Text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0].toStdString(), "Tovrane Kestrova");
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Version ")));
  EXPECT_EQ(lines[2].toStdString(), "\xC2\xA9 2026 Tovrane. All rights reserved.");
  EXPECT_EQ(lines[3].toStdString(), "Tovrane Fusion Systems");
  EXPECT_EQ(lines[4].toStdString(), "Tel. +1 555 0142");
}

TEST_F(MainWindowTest, TheOpenDialogStartsInTheReportFolderThenWhereTheUserLeftIt) {
  const std::string elsewhere = dir_.path() + "/elsewhere";
  ASSERT_EQ(CreateFolders(elsewhere + "/"), 0);
  auto folderOf = [](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    return dialog == nullptr ? std::string("(no file dialog)") : dialog->directory().absolutePath().toStdString() + "/";
  };

  std::string seen;
  OnNextModal([&](QWidget* modal) {
    seen = folderOf(modal);
    EXPECT_EQ(modal->windowTitle().toStdString(), "Select Report File to Open");
    qobject_cast<QFileDialog*>(modal)->setDirectory(QString::fromStdString(elsewhere));
    qobject_cast<QFileDialog*>(modal)->reject();
  });
  Frame().OnFileOpen();
  EXPECT_EQ(seen, reports_);

  // Cancelled, yet the next selection starts where that one was left.
  OnNextModal([&](QWidget* modal) {
    seen = folderOf(modal);
    qobject_cast<QFileDialog*>(modal)->reject();
  });
  Frame().OnFileOpen();
  EXPECT_EQ(seen, elsewhere + "/");

  // After a download (or a new location) it starts in the report folder.
  app_->Doc().m_bUseReportFolder = 1;
  OnNextModal([&](QWidget* modal) {
    seen = folderOf(modal);
    qobject_cast<QFileDialog*>(modal)->reject();
  });
  Frame().OnFileOpen();
  EXPECT_EQ(seen, reports_);
  EXPECT_EQ(app_->Doc().m_bUseReportFolder, 0);
}

TEST_F(MainWindowTest, ThreeReportsChosenOpenInTurnAndTheLastStaysShown) {
  OnNextModal([](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("\"zvk-ke.wdx\" \"qbx-wn.wdx\" \"zvk-uz.wdx\""));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  Frame().OnFileOpen();
  EXPECT_EQ(app_->Doc().m_strPathName, Report("zvk-uz.wdx"));
  EXPECT_EQ(app_->Recent().Files(),
            (std::vector<std::string>{Report("zvk-uz.wdx"), Report("qbx-wn.wdx"), Report("zvk-ke.wdx")}));
}

TEST_F(MainWindowTest, ToolbarPromptsSplitIntoStatusTextAndToolTip) {
  const QAction* download = Frame().Action(CMainFrame::kDownload);
  EXPECT_EQ(download->statusTip().toStdString(), "Download report files");
  EXPECT_EQ(download->toolTip().toStdString(), "Download");
  const QAction* help = Frame().Action(CMainFrame::kContextHelp);
  EXPECT_EQ(help->statusTip().toStdString(), "Display help for clicked on buttons, menus and windows");
  EXPECT_EQ(help->toolTip().toStdString(), "Help");
  EXPECT_EQ(Frame().ToolBar()->windowTitle().toStdString(), "Tovrane Kestrova Toolbar");
  EXPECT_EQ(Frame().statusBar()->currentMessage().toStdString(), "For Help, press F1");
}

}  // namespace
}  // namespace kestrova

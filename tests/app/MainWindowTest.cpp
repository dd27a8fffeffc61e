#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DesktopFixture.h"
#include "app/AboutBox.h"
#include "app/CKestrovaApp.h"
#include "app/CKestrovaView.h"
#include "app/CMainFrame.h"
#include "app/FileDialogs.h"
#include "app/SingleInstance.h"
#include "extract/DownloadBuilder.h"
#include "platform/RecordingDeviceContext.h"
#include "platform/qt/QtProfile.h"
#include "report/PressureUnits.h"
#include "report/SampleReports.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::RecordingPrompts;
using test::TempDir;

class MainWindowTest : public test::DesktopFixture {};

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
  // The items of old in their order, then the serial devices' dialog,
  // the verify mode of the request protocol and the joint register's
  // database.
  const std::vector<std::string> settings{"&psi",
                                          "&bar",
                                          "&Kg/cm\xC2\xB2",
                                          "-",
                                          "&MM/DD/YY",
                                          "&DD/MM/YY",
                                          "-",
                                          "COM&1",
                                          "COM&2",
                                          "COM&3",
                                          "COM&4",
                                          "-",
                                          "&Location...",
                                          "-",
                                          "&Serial Devices...",
                                          "Verify Download Blocks",
                                          "-",
                                          "Joint Register &Database..."};
  EXPECT_EQ(MenuTexts(*Frame().SettingsMenu()), settings);

  std::vector<std::string> titles;
  for (const QAction* menu : Frame().menuBar()->actions()) titles.push_back(menu->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "Settings", "&View", "&Help"}));
  const QMenu* help = Frame().menuBar()->actions()[3]->menu();
  EXPECT_EQ(MenuTexts(*help), (std::vector<std::string>{"&Help Topics", "-", "&About Kestrova..."}));
}

// The Units menu is made from the unit table: one checkable entry a row,
// in its order, each choosing its row's setting and checked alone.
TEST_F(MainWindowTest, TheUnitsMenuHasAnEntryForEachPressureUnit) {
  const QList<QAction*> items = Frame().SettingsMenu()->actions();
  ASSERT_GE(items.size(), kPressureUnitCount);
  for (const PressureUnitInfo& unit : kPressureUnits) {
    QAction* item = items[unit.setting];
    ASSERT_EQ(item, Frame().Action(CMainFrame::kUnitFirst + unit.setting)) << unit.name;
    EXPECT_EQ(item->text().toStdString(), unit.menuText);
    EXPECT_TRUE(item->isCheckable());
    item->trigger();
    EXPECT_EQ(app_->Doc().m_nPressureUnit, unit.setting);
    for (const PressureUnitInfo& other : kPressureUnits) {
      EXPECT_EQ(Frame().Action(CMainFrame::kUnitFirst + other.setting)->isChecked(), &other == &unit)
          << unit.name << " chosen, " << other.name << " shown";
    }
  }
  EXPECT_TRUE(items[kPressureUnitCount]->isSeparator());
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

TEST_F(MainWindowTest, VerifyDownloadBlocksIsASettingOfItsOwn) {
  QAction* verify = Frame().Action(CMainFrame::kVerifyBlocks);
  ASSERT_NE(verify, nullptr);
  EXPECT_TRUE(verify->isCheckable());
  EXPECT_FALSE(verify->isChecked());  // off unless chosen
  verify->trigger();
  EXPECT_TRUE(verify->isChecked());
  EXPECT_EQ(QSettings(QStringLiteral("Tovrane"), QStringLiteral("Tovrane Kestrova"))
                .value(QStringLiteral("Settings/Verify Blocks"))
                .toInt(),
            1);
  Start();
  EXPECT_TRUE(Frame().Action(CMainFrame::kVerifyBlocks)->isChecked());
  Frame().Action(CMainFrame::kVerifyBlocks)->trigger();
  EXPECT_FALSE(Frame().Action(CMainFrame::kVerifyBlocks)->isChecked());
  EXPECT_EQ(QSettings(QStringLiteral("Tovrane"), QStringLiteral("Tovrane Kestrova"))
                .value(QStringLiteral("Settings/Verify Blocks"))
                .toInt(),
            0);
  // The other settings' marks are not touched by it.
  EXPECT_TRUE(Frame().Action(CMainFrame::kUnitPsi)->isChecked());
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

TEST_F(MainWindowTest, AReportOpenedWhileTheProgramRunsIsShownByTheRunningOne) {
  const std::string runtime = dir_.path() + "/runtime";
  ASSERT_EQ(CreateFolders(runtime + "/"), 0);
  ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1), 0);
  ASSERT_TRUE(app_->InitInstance({}));
  const SingleInstance running(SingleInstance::SocketPath(),
                               [this](const std::string& path) { app_->OpenDocumentFile(path); });
  ASSERT_TRUE(running.Listening());

  // A second start of the program with a report, as the desktop does it.
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  second.setProcessEnvironment(environment);
  second.start(QStringLiteral(KESTROVA_APP_PATH), {QString::fromStdString(Report("qbx-wn.wdx"))});
  QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(app_->Doc().m_strPathName, Report("qbx-wn.wdx"));
  EXPECT_EQ(app_->Recent().Files().front(), Report("qbx-wn.wdx"));
}

TEST(SingleInstanceName, DependsOnTheSettingsFile) {
  const QString mine = SingleInstance::SocketPath(QStringLiteral("/home/op/.config/Tovrane/Tovrane Kestrova.conf"));
  const QString demo =
      SingleInstance::SocketPath(QStringLiteral("/home/op/kestrova/demo/config/Tovrane/Tovrane Kestrova.conf"));
  EXPECT_NE(mine, demo);
  // One file, however its path is spelt, is one program.
  EXPECT_EQ(mine,
            SingleInstance::SocketPath(QStringLiteral("/home/op/.config/../.config/Tovrane/Tovrane Kestrova.conf")));
  EXPECT_EQ(mine, SingleInstance::SocketPath(QStringLiteral("/home/op/.config/Tovrane/Tovrane Kestrova.conf")));
  // Still this user's, in one folder, whatever the settings.
  const QString user = QStringLiteral("/kestrova-%1-").arg(::getuid());
  EXPECT_TRUE(mine.contains(user)) << mine.toStdString();
  EXPECT_TRUE(demo.contains(user)) << demo.toStdString();
  EXPECT_EQ(QFileInfo(mine).path(), QFileInfo(demo).path());
}

TEST_F(MainWindowTest, AStartWithOtherSettingsIsAProgramOfItsOwn) {
  const std::string runtime = dir_.path() + "/runtime";
  ASSERT_EQ(CreateFolders(runtime + "/"), 0);
  ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1), 0);
  // This process's settings are the case's own, in XDG_CONFIG_HOME.
  EXPECT_EQ(SingleInstance::SettingsFile().toStdString(), dir_.path() + "/config/Tovrane/Tovrane Kestrova.conf");
  ASSERT_TRUE(app_->InitInstance({}));
  const SingleInstance running(SingleInstance::SocketPath(),
                               [this](const std::string& path) { app_->OpenDocumentFile(path); });
  ASSERT_TRUE(running.Listening());

  // A start with settings (and a home) of its own, as the demo's is: it
  // keeps the report and listens on a socket of its own settings.
  const std::string other = dir_.path() + "/other-config";
  ASSERT_EQ(CreateFolders(dir_.path() + "/other-home/"), 0);
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(other));
  environment.insert(QStringLiteral("HOME"), QString::fromStdString(dir_.path() + "/other-home"));
  second.setProcessEnvironment(environment);
  second.start(QStringLiteral(KESTROVA_APP_PATH), {QString::fromStdString(Report("qbx-wn.wdx"))});
  ASSERT_TRUE(second.waitForStarted(10000));
  const QString itsSocket =
      SingleInstance::SocketPath(QString::fromStdString(other + "/Tovrane/Tovrane Kestrova.conf"));
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(itsSocket), 10000);
  EXPECT_NE(itsSocket, SingleInstance::SocketPath());
  EXPECT_EQ(second.state(), QProcess::Running);
  // Nothing came to the running program.
  EXPECT_FALSE(app_->Doc().IsLoaded());
  EXPECT_TRUE(app_->Recent().Files().empty());
  second.kill();
  ASSERT_TRUE(second.waitForFinished(10000));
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

TEST_F(MainWindowTest, ARecentEntryWhoseFileHasGoneSaysSoAndLeavesTheList) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("zvk-ke.wdx")));
  ASSERT_TRUE(app_->OpenDocumentFile(Report("zvk-uz.wdx")));
  std::filesystem::remove(Report("zvk-ke.wdx"));
  QAction* second = Frame().findChild<QAction*>(QStringLiteral("recentFile2"));
  ASSERT_NE(second, nullptr);
  second->trigger();
  EXPECT_EQ(prompts_.shown.size(), 1U);
  EXPECT_EQ(app_->Recent().Files(), std::vector<std::string>{Report("zvk-uz.wdx")});
  EXPECT_FALSE(app_->Doc().IsLoaded());
}

TEST_F(MainWindowTest, ViewMenuShowsAndHidesTheBarsWithCheckMarks) {
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  Frame().UpdateCommands();
  EXPECT_TRUE(Frame().Action(CMainFrame::kViewToolbar)->isChecked());
  EXPECT_TRUE(Frame().Action(CMainFrame::kViewStatusBar)->isChecked());
  Frame().Action(CMainFrame::kViewToolbar)->trigger();
  Frame().Action(CMainFrame::kViewStatusBar)->trigger();
  EXPECT_TRUE(Frame().ToolBar()->isHidden());
  EXPECT_TRUE(Frame().statusBar()->isHidden());
  Frame().UpdateCommands();
  EXPECT_FALSE(Frame().Action(CMainFrame::kViewToolbar)->isChecked());
  EXPECT_FALSE(Frame().Action(CMainFrame::kViewStatusBar)->isChecked());
}

TEST_F(MainWindowTest, HelpTopicsShowsTheHelpPageShippedWithTheProgram) {
  Frame().Action(CMainFrame::kHelpTopics)->trigger();
  ASSERT_NE(Frame().Help(), nullptr);
  EXPECT_TRUE(Frame().Help()->isVisible());
  const QString text = Frame().Help()->Browser()->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Downloading from the equipment")));
  EXPECT_TRUE(text.contains(QStringLiteral("Search Range")));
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

TEST_F(MainWindowTest, ConvertingEarlierDownloadsExtractsThemThenOpensInTheReportFolder) {
  std::vector<std::string> downloads;
  ASSERT_EQ(WriteSampleDownloads(dir_.path() + "/kept", downloads), 0);
  const std::filesystem::path old = dir_.path() + "/kept/quarn-old";
  ASSERT_TRUE(std::filesystem::exists(old));

  std::string openedIn;
  OnFileDialog("Select File(s) to Convert", [&](QFileDialog* dialog) {
    EXPECT_EQ(FolderOf(dialog), reports_);  // the first conversion starts in the report folder
    dialog->setDirectory(QString::fromStdString(old.string()));
    Choose(dialog, QString::fromStdString(std::filesystem::directory_iterator(old)->path().filename().string()));
    OnFileDialog("Select Report File to Open", [&](QFileDialog* open) {
      openedIn = FolderOf(open);
      open->reject();
    });
  });
  Frame().OnConvertOld();
  EXPECT_EQ(openedIn, reports_);
  // One new download folder with the extracted reports, nothing asked.
  std::size_t reports = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(reports_)) {
    if (entry.path().extension() == ".wdx" &&
        entry.path().parent_path() != std::filesystem::path(reports_).parent_path()) {
      ++reports;
    }
  }
  EXPECT_GT(reports, 0U);
  EXPECT_EQ(QSettings(QStringLiteral("Tovrane"), QStringLiteral("Tovrane Kestrova"))
                .value(QStringLiteral("Settings/Open File Filter Index"))
                .toInt(),
            1);
}

TEST_F(MainWindowTest, ConvertOldRemembersTheFileTypeChosenInItsDialog) {
  std::vector<std::string> downloads;
  ASSERT_EQ(WriteSampleDownloads(dir_.path() + "/kept", downloads), 0);
  const auto stored = [] {
    return QSettings(QStringLiteral("Tovrane"), QStringLiteral("Tovrane Kestrova"))
        .value(QStringLiteral("Settings/Open File Filter Index"))
        .toInt();
  };
  // Each row: the entry the user picks in the dialog's file-type box
  // (1 = "Quarn System", 2 = "Quillet", 3 = "All Files"), then either
  // cancels or converts the download named. Either way the entry is
  // stored, and the next dialog opens with it.
  struct Pick {
    int entry;
    const char* convert;  // below the kept downloads; null: cancelled
  };
  const Pick picks[] = {
      {2, nullptr}, {3, nullptr}, {1, nullptr}, {2, "quillet/Report.dat"}, {3, "quillet-rda/Site3.rda"},
  };
  int shownBefore = 1;
  for (const Pick& pick : picks) {
    int shown = 0;
    OnFileDialog("Select File(s) to Convert", [&](QFileDialog* dialog) {
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      ASSERT_NE(types, nullptr);
      shown = types->currentIndex() + 1;
      // As a click in the box does it.
      types->setCurrentIndex(pick.entry - 1);
      emit types->activated(pick.entry - 1);
      if (pick.convert == nullptr) {
        dialog->reject();
        return;
      }
      const std::filesystem::path download = dir_.path() + "/kept/" + pick.convert;
      dialog->setDirectory(QString::fromStdString(download.parent_path().string()));
      OnFileDialog("Select Report File to Open", [](QFileDialog* open) { open->reject(); });
      Choose(dialog, QString::fromStdString(download.filename().string()));
    });
    Frame().OnConvertOld();
    EXPECT_EQ(shown, shownBefore) << "picked " << pick.entry;
    EXPECT_EQ(app_->Doc().m_nOpenFilterIndex, pick.entry);
    EXPECT_EQ(stored(), pick.entry);
    shownBefore = pick.entry;
  }
  // And in the next run.
  Start();
  int shown = 0;
  OnFileDialog("Select File(s) to Convert", [&](QFileDialog* dialog) {
    shown = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentIndex() + 1;
    EXPECT_TRUE(dialog->selectedNameFilter().startsWith(QStringLiteral("All Files")));
    dialog->reject();
  });
  Frame().OnConvertOld();
  EXPECT_EQ(shown, 3);
}

TEST(FileDialogFilters, PatternsMatchNamesOfEitherCaseAndKeepTheirNames) {
  TempDir dir;
  for (const char* name : {"D105A1F3.045", "data.qn", "Report.dat", "REPORT.DAT", "site3.RDA", "notes.txt"}) {
    dir.Write(name, {1});
  }
  const QStringList filters = QtNameFilters(ConvertDownloadsCommand::kFilter);
  ASSERT_EQ(filters.size(), 3);
  auto matches = [&](qsizetype i) {
    // The patterns are what a dialog takes from the entry's last brackets.
    const QString entry = filters[i];
    const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
    const QStringList patterns = entry.mid(open + 1, entry.size() - open - 2).split(QLatin1Char(' '));
    QStringList names = QDir(QString::fromStdString(dir.path())).entryList(patterns, QDir::Files, QDir::Name);
    return names.join(QLatin1Char(',')).toStdString();
  };
  EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Quarn System (d*.*) ")));
  EXPECT_EQ(matches(0), "D105A1F3.045,data.qn");
  EXPECT_TRUE(filters[1].startsWith(QStringLiteral("Quillet (Report.dat, *.rda) ")));
  EXPECT_EQ(matches(1), "REPORT.DAT,Report.dat,site3.RDA");
  EXPECT_EQ(matches(2), "D105A1F3.045,REPORT.DAT,Report.dat,data.qn,notes.txt,site3.RDA");
}

TEST_F(MainWindowTest, ControllerReportsConvertToCsvInTheReportFolder) {
  OnFileDialog("Select WDX Reports to Convert to CSV...",
               [](QFileDialog* dialog) { Choose(dialog, QStringLiteral("\"zvk-ke.wdx\" \"zvk-uz.wdx\"")); });
  Frame().OnConvertCsv();
  std::size_t csv = 0;
  for (const auto& entry : std::filesystem::directory_iterator(reports_ + "CSV"))
    csv += entry.path().extension() == ".csv";
  EXPECT_EQ(csv, 2U);
  ASSERT_FALSE(prompts_.shown.empty());
  EXPECT_EQ(prompts_.shown.back().caption, "WDX to CSV Conversion");
  EXPECT_EQ(prompts_.shown.back().text.rfind("Converted files were placed in ", 0), 0U);
  // The last report converted is the one shown.
  EXPECT_EQ(app_->Doc().m_strPathName, Report("zvk-uz.wdx"));
}

TEST_F(MainWindowTest, ReportsOpenedByTheCsvConversionEnterTheRecentFiles) {
  // Each report the conversion opens enters the list as an opened report
  // does, newest first; a data-logger report is opened before it stops the
  // command, so it enters too. A file that cannot be opened does not.
  struct Case {
    QString chosen;
    std::vector<std::string> recent;
  };
  const Case cases[] = {
      {QStringLiteral("\"zvk-ke.wdx\" \"zvk-uz.wdx\""),
       {Report("zvk-uz.wdx"), Report("zvk-ke.wdx"), Report("qbx-wn.wdx")}},
      {QStringLiteral("\"zvk-ke.wdx\" \"qbx-yf.wdx\" \"zvk-uz.wdx\""),
       {Report("qbx-yf.wdx"), Report("zvk-ke.wdx"), Report("qbx-wn.wdx")}},
      {QStringLiteral("\"pipe.wdx\" \"zvk-uz.wdx\""), {Report("zvk-uz.wdx"), Report("qbx-wn.wdx")}},
  };
  // A FIFO nobody writes into: refused at once, with the reason.
  ASSERT_EQ(mkfifo(Report("pipe.wdx").c_str(), 0600), 0);
  for (const Case& c : cases) {
    Start();
    app_->Recent().Remove(Report("zvk-ke.wdx"));
    app_->Recent().Remove(Report("zvk-uz.wdx"));
    app_->Recent().Remove(Report("qbx-yf.wdx"));
    ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-wn.wdx")));
    ASSERT_EQ(app_->Recent().Files(), std::vector<std::string>{Report("qbx-wn.wdx")});
    OnFileDialog("Select WDX Reports to Convert to CSV...", [&](QFileDialog* dialog) { Choose(dialog, c.chosen); });
    Frame().OnConvertCsv();
    EXPECT_EQ(app_->Recent().Files(), c.recent) << c.chosen.toStdString();
    // The File menu shows the list as it now stands.
    std::vector<std::string> entries;
    for (const QAction* action : Frame().FileMenu()->actions()) {
      if (action->objectName().startsWith(QStringLiteral("recentFile")))
        entries.push_back(action->text().toStdString());
    }
    ASSERT_EQ(entries.size(), c.recent.size());
    EXPECT_EQ(entries.front(), "&1 " + c.recent.front());
  }
}

TEST_F(MainWindowTest, CtrlWheelZoomsAndFitToWidthFillsTheWindow) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-wn.wdx")));
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  CKestrovaView* view = Frame().View();
  const QSize atStart = view->PageArea()->size();

  QWheelEvent wheel(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_DOUBLE_EQ(view->Zoom(), CKestrovaView::kZoomStep);
  EXPECT_GT(view->PageArea()->width(), atStart.width());

  view->FitToWidth();
  EXPECT_NEAR(view->PageArea()->width(), view->viewport()->width(), 2);
  // The page keeps its shape: 8.5 x 11.
  EXPECT_NEAR(view->PageArea()->height() * 8500.0 / 11000.0, view->PageArea()->width(), 2);
}

TEST_F(MainWindowTest, APageNarrowerThanTheWindowStandsInItsMiddle) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("zvk-ke.wdx")));
  Frame().resize(1600, 900);
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  CKestrovaView* view = Frame().View();
  // At 100 % and zoomed out twice: the dark margins left and right of the
  // page are equal, whatever is left over going to the right.
  for (const int zoomOuts : {0, 2}) {
    for (int i = 0; i < zoomOuts; ++i) view->ZoomOut();
    QApplication::processEvents();
    const int window = view->viewport()->width();
    const int page = view->PageArea()->width();
    ASSERT_LT(page, window) << zoomOuts;
    EXPECT_EQ(view->PageArea()->x(), (window - page) / 2) << zoomOuts;
    EXPECT_EQ(view->PageArea()->y(), 0) << zoomOuts;
  }
}

TEST_F(MainWindowTest, TheStatusBarShowsTheZoomAfterTheIndicators) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-wn.wdx")));
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  const auto* zoom = Frame().statusBar()->findChild<QLabel*>(QStringLiteral("zoomLevel"));
  ASSERT_NE(zoom, nullptr);
  const auto* scroll = Frame().statusBar()->findChild<QLabel*>(QStringLiteral("indicatorSCRL"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(zoom->x(), scroll->x());
  CKestrovaView* view = Frame().View();
  struct Step {
    std::function<void()> act;
    const char* shown;
  };
  // Each zoom step is a quarter larger (125 %) or a fifth smaller (80 %);
  // the limits hold at 25 % and 400 %.
  const Step steps[] = {
      {[] {}, "Zoom 100%"},
      {[view] { view->ZoomIn(); }, "Zoom 125%"},
      {[view] { view->ZoomOut(); }, "Zoom 100%"},
      {[view] { view->ZoomOut(); }, "Zoom 80%"},
      {[view] { view->SetZoom(0.1); }, "Zoom 25%"},
      {[view] { view->SetZoom(9.0); }, "Zoom 400%"},
      {[view] { view->ZoomOut(); }, "Zoom 320%"},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(zoom->text().toStdString(), step.shown);
  }
  // Fit to width shows the level it came to.
  view->FitToWidth();
  EXPECT_EQ(zoom->text(), CKestrovaView::ZoomText(view->Zoom()));
  EXPECT_NE(zoom->text().toStdString(), "Zoom 320%");
}

TEST_F(MainWindowTest, CtrlOOpensTheReportDialogAndCtrlSWritesNothing) {
  ASSERT_TRUE(app_->InitInstance({QString::fromStdString(Report("zvk-ke.wdx"))}));
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  const std::vector<std::uint8_t> before = test::ReadFileBytes(Report("zvk-ke.wdx"));
  QTest::keyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(test::ReadFileBytes(Report("zvk-ke.wdx")), before);

  std::string title;
  OnFileDialog("Select Report File to Open", [&](QFileDialog* dialog) {
    title = dialog->windowTitle().toStdString();
    dialog->reject();
  });
  QTest::keyClick(&Frame(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(title, "Select Report File to Open");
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

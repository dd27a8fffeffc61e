#pragma once

// A run of the desktop program in-process, on Qt's offscreen platform:
// the fixture of the main window's and the printing suites.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CKestrovaApp.h"
#include "app/CKestrovaView.h"
#include "app/CMainFrame.h"
#include "platform/RecordingDeviceContext.h"
#include "platform/qt/QtProfile.h"
#include "report/SampleReports.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova::test {

// A run of the desktop program: fresh settings, a report folder of its own
// with the sample reports, and the window built (not shown).
class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings of this case alone: cases run side by side. Set before the
    // process's first QSettings, which keeps the folder from then on.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1), 0);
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
    app_ = std::make_unique<CKestrovaApp>(*profile_, prompts_, DeviceRoots());
  }

  // Serial devices are looked for in a made-up tree of the case's own,
  // empty until a case fills it (test::FakeDeviceTree over dir_), never
  // among the machine's devices.
  SerialDeviceRoots DeviceRoots() const { return {dir_.path() + "/dev", dir_.path() + "/sys"}; }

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

  // Acts once on the first modal file dialog whose title is `title`, while
  // the commands run their dialogs one after the other.
  static void OnFileDialog(const std::string& title, std::function<void(QFileDialog*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, title, act] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->windowTitle().toStdString() != title) return;
      poll->stop();
      poll->deleteLater();
      act(dialog);
    });
    poll->start();
  }
  // Acts once on the first modal dialog of class `Dialog` that shows.
  template <typename Dialog>
  static void OnDialog(std::function<void(Dialog*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      poll->stop();
      poll->deleteLater();
      act(dialog);
    });
    poll->start();
  }
  static std::string FolderOf(const QFileDialog* dialog) {
    return dialog->directory().absolutePath().toStdString() + "/";
  }
  static void Choose(QFileDialog* dialog, const QString& names) {
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(names);
    QMetaObject::invokeMethod(dialog, "accept");
  }

  TempDir dir_;
  std::string reports_;
  RecordingPrompts prompts_;
  std::unique_ptr<QtProfile> profile_;
  std::unique_ptr<CKestrovaApp> app_;
};

}  // namespace kestrova::test

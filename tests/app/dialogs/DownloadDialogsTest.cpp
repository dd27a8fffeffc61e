// The download status dialog on real ports: a device that does not exist,
// and a silent pseudo-terminal for the waits that the user cancels.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/dialogs/DownloadCommand.h"
#include "app/dialogs/DownloadStatusQtDialog.h"
#include "app/dialogs/SelectEquipmentQtDialog.h"
#include "comlink/PosixSerialPort.h"
#include "comlink/SerialDevices.h"
#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"
#include "support/PtyPair.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

constexpr int kWaitMs = 15000;

QString Text(QWidget* dialog, const char* name) {
  return dialog->findChild<QLabel*>(name)->text();
}

class DownloadStatusDialogTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDlgDownloadStatus> Model(int equipment, const std::string& device) {
    return std::make_unique<CDlgDownloadStatus>(0, equipment, dir.path() + "/",
                                                [device] { return std::make_unique<PosixSerialPort>(0, device); });
  }

  test::TempDir dir;
};

TEST_F(DownloadStatusDialogTest, APortThatCannotBeOpenedEndsInTheErrorState) {
  const std::string device = dir.File("no-such-tty");
  auto model = Model(kEquipmentQuarn, device);
  DownloadStatusQtDialog dialog(*model);
  QPushButton* button = test::Button(&dialog, "statusButton");
  EXPECT_EQ(dialog.windowTitle(), "Download Status");
  EXPECT_EQ(Text(&dialog, "statusText"), "Setting up COM1...");
  EXPECT_EQ(button->text(), "Cancel");
  EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  dialog.show();

  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.windowTitle() == "ERROR"; }, kWaitMs));
  EXPECT_EQ(Text(&dialog, "statusText"), "Could not open COM1.  (Error Code: -828)");
  EXPECT_EQ(button->text(), "OK");
  EXPECT_TRUE(button->isVisible());
  EXPECT_FALSE(dialog.findChild<QLabel*>("waitText")->isVisible());
  // Which device "COM1" is here, and why it failed.
  EXPECT_TRUE(Text(&dialog, "reasonText").startsWith(QString::fromStdString(device)));

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(model->Closed());
  EXPECT_TRUE(model->DownloadedFile().empty());
}

TEST_F(DownloadStatusDialogTest, EscapeWhileWaitingForTheSystemCancelsWithoutAFile) {
  test::PtyPair pty;
  auto model = Model(kEquipmentQuarn, pty.SlavePath());
  DownloadStatusQtDialog dialog(*model);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text(&dialog, "statusText").startsWith("Waiting for Quarn(tm) System..."); },
                              kWaitMs));
  EXPECT_EQ(test::Button(&dialog, "statusButton")->text(), "Cancel");

  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(model->Closed());
  // Before the protocol's end nothing is handed to the extraction; the
  // partial file stays where it was written.
  EXPECT_TRUE(model->DownloadedFile().empty());
  EXPECT_TRUE(std::filesystem::exists(dir.File("data.qn")));
}

TEST_F(DownloadStatusDialogTest, CancelDuringTheDataLoggerReceiveAbortsItAndThenCloses) {
  test::PtyPair pty;  // nobody sends: the receive waits for an offer
  auto model = Model(kEquipmentQuillet, pty.SlavePath());
  DownloadStatusQtDialog dialog(*model);
  dialog.show();

  // Runs inside the receive (the dialog processes events there).
  bool clicked = false;
  bool progressShown = false;
  bool openWhenClicked = false;
  QTimer clicker;
  clicker.setInterval(20);
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    QPushButton* button = dialog.findChild<QPushButton*>("statusButton");
    if (clicked || model->Step() != CDlgDownloadStatus::kStepQuilletReceive || !button->isVisible()) return;
    progressShown = dialog.findChild<QProgressBar*>("receiveProgress")->isVisible();
    EXPECT_EQ(button->text(), "Cancel");
    EXPECT_EQ(Text(&dialog, "waitText"), "Please Wait...");
    clicked = true;
    QTest::mouseClick(button, Qt::LeftButton);
    // The transfer is still running: the model must not be closed under it.
    openWhenClicked = !model->Closed() && dialog.isVisible();
  });
  clicker.start();

  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, kWaitMs));
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(openWhenClicked);
  EXPECT_TRUE(model->Closed());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(model->DownloadedFile().empty());
}

// ------------------------------------------------------ the whole command

class DownloadCommandDialogTest : public ::testing::Test {
 protected:
  DownloadCommandDialogTest() : doc(profile, prompts), folder(profile, prompts) {
    profile.Seed(kSettingsSection, kKeyReportFolder, dir.path() + "/Reports/");
  }

  test::TempDir dir;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
  CKestrovaDoc doc;
  ReportFolder folder;
};

TEST_F(DownloadCommandDialogTest, CancelInTheSelectionDoesNothingFurther) {
  test::OnNextModalOf<SelectEquipmentQtDialog>(
      [](SelectEquipmentQtDialog* dialog) { QTest::mouseClick(test::Button(dialog, "cancelButton"), Qt::LeftButton); });
  EXPECT_FALSE(RunDownloadCommand(nullptr, doc, folder, prompts, profile));
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Reports"));
}

TEST_F(DownloadCommandDialogTest, OpensTheChosenPortsDeviceAndExtractsNothingAfterItsFailure) {
  const std::string device = dir.File("com2-device");
  doc.m_nSerialPort = 1;  // COM2
  StoreSerialDevicePath(profile, 1, device);
  test::OnNextModalOf<SelectEquipmentQtDialog>(
      [](SelectEquipmentQtDialog* dialog) { QTest::mouseClick(test::Button(dialog, "quarnButton"), Qt::LeftButton); });
  QString status;
  QString reason;
  test::OnNextModalOf<DownloadStatusQtDialog>([&](DownloadStatusQtDialog* dialog) {
    // Waits for the error state, then closes with its OK.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->windowTitle() == "ERROR"; }, kWaitMs));
    status = Text(dialog, "statusText");
    reason = Text(dialog, "reasonText");
    QTest::mouseClick(test::Button(dialog, "statusButton"), Qt::LeftButton);
  });
  EXPECT_FALSE(RunDownloadCommand(nullptr, doc, folder, prompts, profile));
  EXPECT_EQ(status, "Could not open COM2.  (Error Code: -828)");
  EXPECT_TRUE(reason.startsWith(QString::fromStdString(device))) << reason.toStdString();
  EXPECT_TRUE(prompts.shown.empty());  // no extraction, so no message of one
}

}  // namespace
}  // namespace kestrova

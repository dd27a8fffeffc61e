// The download status dialog on real ports: a device that does not exist,
// and a silent pseudo-terminal for the waits that the user cancels.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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

// The request-protocol equipment on the master side of a pty, in a thread
// of its own: a "Zvk KE" memory of `dataSize` bytes, each request answered
// at once with its 209-byte reply.
class PtyEquipment {
 public:
  PtyEquipment(const test::PtyPair& pty, std::uint32_t dataSize) : pty_(pty), dataSize_(dataSize) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~PtyEquipment() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Serve() {
    std::vector<std::uint8_t> pending;
    while (!stop_) {
      const std::vector<std::uint8_t> got = pty_.Receive(8 - pending.size(), 20);
      pending.insert(pending.end(), got.begin(), got.end());
      if (pending.size() < 8) continue;
      const std::string request(pending.begin(), pending.end());
      pending.clear();
      if (request == "PCreqEnd") return;
      std::vector<std::uint8_t> payload(200, 0);
      if (request == "PCreqH00") {
        const std::string family = "Zvk KE";
        std::copy(family.begin(), family.end(), payload.begin());
        for (int i = 0; i < 4; ++i)
          payload[56 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(dataSize_ >> (8 * i));
      }
      std::vector<std::uint8_t> reply(209, 0);
      std::copy(payload.begin(), payload.end(), reply.begin() + 6);
      unsigned sum = 0;
      for (std::size_t i = 0; i < 207; ++i) sum += reply[i];
      reply[207] = static_cast<std::uint8_t>(sum);
      reply[208] = static_cast<std::uint8_t>(sum >> 8);
      pty_.Send(reply);
    }
  }

  const test::PtyPair& pty_;
  std::uint32_t dataSize_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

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
  // Which device "COM1" is here, why it failed, and what to do.
  EXPECT_TRUE(Text(&dialog, "reasonText").startsWith(QString::fromStdString(device)));
  EXPECT_TRUE(Text(&dialog, "reasonText").endsWith(": check the port setting or the Serial Devices dialog"))
      << Text(&dialog, "reasonText").toStdString();
  EXPECT_TRUE(dialog.findChild<QLabel*>("reasonText")->isVisible());
  EXPECT_FALSE(dialog.findChild<QProgressBar*>("blockProgress")->isVisible());

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(model->Closed());
  EXPECT_TRUE(model->DownloadedFile().empty());
}

TEST_F(DownloadStatusDialogTest, TheRequestProtocolShowsItsBlocksWithTheTimeLeft) {
  test::PtyPair pty;
  PtyEquipment equipment(pty, 1000);  // D = 1000: data blocks 0 to 5
  auto model = Model(kEquipmentQuarn, pty.SlavePath());
  DownloadStatusQtDialog dialog(*model);
  auto* blocks = dialog.findChild<QProgressBar*>("blockProgress");
  ASSERT_NE(blocks, nullptr);
  EXPECT_FALSE(blocks->isVisible());
  dialog.show();
  std::vector<std::string> seen;
  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (blocks->isVisible() && (seen.empty() || seen.back() != blocks->text().toStdString())) {
      seen.push_back(blocks->text().toStdString());
    }
  });
  watcher.start();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return model->Step() == CDlgDownloadStatus::kStepQuarnDone && !model->TimerRunning(); }, kWaitMs));
  watcher.stop();
  EXPECT_EQ(Text(&dialog, "statusText"), "Quarn(tm) System reports downloaded.");
  EXPECT_EQ(test::Button(&dialog, "statusButton")->text(), "OK");
  EXPECT_TRUE(blocks->isVisible());
  EXPECT_EQ(blocks->value(), blocks->maximum());
  EXPECT_EQ(blocks->text().toStdString(), "block 6 of 6");
  // On the way: six blocks of 227 ms at 9600 baud to come at first.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "block 1 of 6, 2 s left");
  EXPECT_FALSE(dialog.findChild<QLabel*>("reasonText")->isVisible());
  QTest::mouseClick(test::Button(&dialog, "statusButton"), Qt::LeftButton);
  EXPECT_EQ(model->DownloadedFile(), dir.File("data.qn"));
  EXPECT_EQ(std::filesystem::file_size(dir.File("data.qn")), 80u + 1000u);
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

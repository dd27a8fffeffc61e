// The main window's side of serial adapters: the first start's mapping of
// COM1, the port items' tips, and a pseudo-terminal standing in for a USB
// adapter chosen in the Serial Devices dialog and opened by Download.
#include <poll.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DesktopFixture.h"
#include "app/dialogs/DownloadStatusQtDialog.h"
#include "app/dialogs/SelectEquipmentQtDialog.h"
#include "app/dialogs/SerialDevicesQtDialog.h"
#include "support/FakeDeviceTree.h"
#include "support/PtyPair.h"

namespace kestrova {
namespace {

constexpr int kWaitMs = 15000;

class SerialDevicesWindowTest : public test::DesktopFixture {
 protected:
  std::string Stored(int port) {
    return QSettings(QStringLiteral("Tovrane"), QStringLiteral("Tovrane Kestrova"))
        .value(QStringLiteral("Settings/Serial Device %1").arg(port + 1), QStringLiteral("(none)"))
        .toString()
        .toStdString();
  }
  std::string Tip(int port) { return Frame().Action(CMainFrame::kCom1 + port)->toolTip().toStdString(); }

  test::FakeDeviceTree tree{dir_.path()};
};

TEST_F(SerialDevicesWindowTest, TheFirstStartMapsCOM1ToTheFirstAdapterOnce) {
  // The fixture's start found nothing: nothing was stored.
  EXPECT_EQ(Stored(0), "(none)");
  // Built-in ports are no reason to map anything.
  tree.Node("ttyS0");
  Start();
  EXPECT_EQ(Stored(0), "(none)");

  const std::string ftdi = tree.Adapter(0, "FTDI", "FT232R USB UART", "A50285BI");
  Start();
  EXPECT_EQ(Stored(0), ftdi);
  for (int port = 1; port < 4; ++port) EXPECT_EQ(Stored(port), "(none)");
  EXPECT_EQ(Tip(0), "COM1: " + ftdi + " (FTDI FT232R USB UART, serial A50285BI, ttyUSB0)");
  EXPECT_EQ(Frame().Action(CMainFrame::kCom1)->statusTip().toStdString(), Tip(0));
  EXPECT_TRUE(Frame().SettingsMenu()->toolTipsVisible());

  // A later start keeps the user's mapping, even with another adapter
  // that would now come first.
  tree.Adapter(1, "Able", "Adapter", "B2");
  Start();
  EXPECT_EQ(Stored(0), ftdi);
}

TEST_F(SerialDevicesWindowTest, SerialDevicesFollowsLocationOnTheSettingsMenu) {
  const std::vector<std::string> texts = MenuTexts(*Frame().SettingsMenu());
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(texts.end() - 6, texts.end()),
            (std::vector<std::string>{"&Location...", "-", "&Serial Devices...", "Verify Download Blocks", "-",
                                      "Joint Register &Database..."}));
  // The COM items keep their texts; their tips name the devices.
  EXPECT_EQ(Frame().Action(CMainFrame::kCom4)->text(), "COM&4");
  EXPECT_EQ(Tip(3).substr(0, 16), "COM4: /dev/ttyS3");
}

// Reads what the equipment's end of the pty received, without waiting.
std::string Drain(const test::PtyPair& pty) {
  std::string got;
  pollfd ready{pty.Master(), POLLIN, 0};
  while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    char chunk[256];
    const ssize_t n = ::read(pty.Master(), chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

TEST_F(SerialDevicesWindowTest, AnAdapterChosenInTheDialogIsTheDeviceThatDownloadOpens) {
  test::PtyPair pty;
  const std::string link = tree.ById("usb-Stand_In_Adapter_S1-if00-port0", pty.SlavePath());

  // COM2 is mapped to the adapter in the dialog, picked from its list.
  OnDialog<SerialDevicesQtDialog>([&](SerialDevicesQtDialog* dialog) {
    auto* com2 = dialog->findChild<QComboBox*>(QStringLiteral("deviceCom2"));
    const int index = com2->findData(QString::fromStdString(link));
    ASSERT_GE(index, 0);
    com2->setFocus();
    for (int i = 0; i <= index; ++i) QTest::keyClick(com2, Qt::Key_Down);
    EXPECT_EQ(com2->currentText().toStdString(), link);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
  });
  Frame().Action(CMainFrame::kSerialDevices)->trigger();
  EXPECT_EQ(Stored(1), link);
  const std::string kernel = pty.SlavePath().substr(5);  // "pts/N"
  EXPECT_EQ(Tip(1), "COM2: " + link + " (" + kernel + ")");

  // Download on COM2 opens the adapter: the request protocol's first
  // request reaches the pty; the user then cancels the wait.
  Frame().Action(CMainFrame::kCom2)->trigger();
  OnDialog<SelectEquipmentQtDialog>([](SelectEquipmentQtDialog* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("quarnButton")), Qt::LeftButton);
  });
  std::string received;
  OnDialog<DownloadStatusQtDialog>([&](DownloadStatusQtDialog* dialog) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          received += Drain(pty);
          return received.find("PCreqH00") != std::string::npos || dialog->windowTitle() == "ERROR";
        },
        kWaitMs));
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  Frame().Action(CMainFrame::kDownload)->trigger();
  EXPECT_NE(received.find("PCreqH00"), std::string::npos) << received;
  EXPECT_TRUE(prompts_.shown.empty());
}

}  // namespace
}  // namespace kestrova

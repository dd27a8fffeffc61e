// The Serial Devices dialog over a made-up /dev and /sys: the rows show
// the stored paths and offer the devices detected; OK stores what was
// picked or typed, Cancel nothing; an empty path keeps the dialog open.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/dialogs/SerialDevicesQtDialog.h"
#include "comlink/SerialDeviceMapping.h"
#include "platform/MemoryProfile.h"
#include "support/FakeDeviceTree.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

QComboBox* Box(QWidget* dialog, int port) {
  auto* box = dialog->findChild<QComboBox*>(QStringLiteral("deviceCom%1").arg(port + 1));
  EXPECT_NE(box, nullptr);
  return box;
}

QString Note(QWidget* dialog, int port) {
  return dialog->findChild<QLabel*>(QStringLiteral("noteCom%1").arg(port + 1))->text();
}

std::vector<std::string> Items(const QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

// Types into a row as the user does: the old text selected, then keys.
void Type(QComboBox* box, const std::string& text) {
  box->lineEdit()->selectAll();
  QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
  QTest::keyClicks(box->lineEdit(), QString::fromStdString(text));
}

class SerialDevicesDialogTest : public ::testing::Test {
 protected:
  SerialDevicesDialogTest() {
    ftdi = tree.Adapter(0, "FTDI", "FT232R USB UART", "A50285BI");
    ttyS0 = tree.Node("ttyS0");
    profile.Seed("Settings", "Serial Device 2", ttyS0);
  }

  // Runs the command with `act` on its dialog; answers the command's answer.
  bool Run(std::function<void(SerialDevicesQtDialog*)> act) {
    test::OnNextModalOf<SerialDevicesQtDialog>(std::move(act));
    return RunSerialDevicesCommand(nullptr, profile, prompts, tree.Roots());
  }

  std::string Stored(int port) { return profile.GetProfileString("Settings", SerialDeviceKey(port), "(none)"); }

  test::TempDir dir;
  test::FakeDeviceTree tree{dir.path()};
  std::string ftdi;
  std::string ttyS0;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
};

TEST_F(SerialDevicesDialogTest, RowsShowTheStoredPathsAndOfferTheDetectedDevices) {
  SerialDeviceMapping model(profile, tree.Roots());
  SerialDevicesQtDialog dialog(model, prompts);
  EXPECT_EQ(dialog.windowTitle(), "Serial Devices");
  const std::vector<std::string> offered = {ftdi + " (FTDI FT232R USB UART, serial A50285BI, ttyUSB0)", ttyS0};
  const std::string paths[] = {"/dev/ttyS0", ttyS0, "/dev/ttyS2", "/dev/ttyS3"};
  for (int port = 0; port < 4; ++port) {
    EXPECT_EQ(Items(Box(&dialog, port)), offered) << port;
    EXPECT_EQ(Box(&dialog, port)->currentText().toStdString(), paths[port]);
  }
  EXPECT_EQ(dialog.findChild<QLabel*>("foundText")->text(), "Serial devices found: 2");
  // The made-up tree has no /dev/ttyS2 of the machine's, but the machine
  // may: only the row whose path is in the tree is certain.
  EXPECT_EQ(Note(&dialog, 1), "");
}

TEST_F(SerialDevicesDialogTest, OkStoresADevicePickedFromTheListByItsPathAndATypedPath) {
  const std::string later = dir.path() + "/dev/ttyUSB5";
  const bool stored = Run([&](SerialDevicesQtDialog* dialog) {
    QComboBox* com1 = Box(dialog, 0);
    com1->setFocus();
    // The first device of the list, picked with the keyboard.
    QTest::keyClick(com1, Qt::Key_Down);
    EXPECT_EQ(com1->currentText().toStdString(), ftdi);
    EXPECT_EQ(Note(dialog, 0).toStdString(), "FTDI FT232R USB UART, serial A50285BI, ttyUSB0");
    Type(Box(dialog, 3), later);
    EXPECT_EQ(Note(dialog, 3).toStdString(), "Not present now; kept for when the device is plugged in.");
    QTest::mouseClick(test::Button(dialog, "okButton"), Qt::LeftButton);
  });
  EXPECT_TRUE(stored);
  EXPECT_EQ(Stored(0), ftdi);
  EXPECT_EQ(Stored(1), ttyS0);
  EXPECT_EQ(Stored(2), "/dev/ttyS2");
  EXPECT_EQ(Stored(3), later);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SerialDevicesDialogTest, CancelStoresNothing) {
  const bool stored = Run([&](SerialDevicesQtDialog* dialog) {
    Type(Box(dialog, 0), ftdi);
    Type(Box(dialog, 1), "");
    QTest::mouseClick(test::Button(dialog, "cancelButton"), Qt::LeftButton);
  });
  EXPECT_FALSE(stored);
  EXPECT_EQ(profile.WriteCount(), 0);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SerialDevicesDialogTest, AnEmptyPathIsRefusedAndTheDialogStaysOpenForAnother) {
  bool openAfterRefusal = false;
  const bool stored = Run([&](SerialDevicesQtDialog* dialog) {
    Type(Box(dialog, 2), "");
    EXPECT_EQ(Note(dialog, 2), "Choose a device or type its path.");
    QTest::mouseClick(test::Button(dialog, "okButton"), Qt::LeftButton);
    openAfterRefusal = dialog->isVisible();
    Type(Box(dialog, 2), ftdi);
    QTest::mouseClick(test::Button(dialog, "okButton"), Qt::LeftButton);
  });
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"Choose a device for COM3: its path may not be empty."});
  EXPECT_TRUE(stored);
  EXPECT_EQ(Stored(2), ftdi);
}

TEST_F(SerialDevicesDialogTest, RefreshOffersAnAdapterPluggedInMeanwhileAndKeepsWhatWasTyped) {
  SerialDeviceMapping model(profile, tree.Roots());
  SerialDevicesQtDialog dialog(model, prompts);
  dialog.show();
  Type(Box(&dialog, 3), "/dev/typed-by-hand");
  const std::string second = tree.Adapter(1, "Prolific", "USB-Serial Controller", "P1");
  QTest::mouseClick(test::Button(&dialog, "refreshButton"), Qt::LeftButton);
  EXPECT_EQ(Items(Box(&dialog, 0)),
            (std::vector<std::string>{ftdi + " (FTDI FT232R USB UART, serial A50285BI, ttyUSB0)",
                                      second + " (Prolific USB-Serial Controller, serial P1, ttyUSB1)", ttyS0}));
  EXPECT_EQ(Box(&dialog, 3)->currentText(), "/dev/typed-by-hand");
  EXPECT_EQ(model.Path(3), "/dev/typed-by-hand");
  EXPECT_EQ(dialog.findChild<QLabel*>("foundText")->text(), "Serial devices found: 3");
}

}  // namespace
}  // namespace kestrova

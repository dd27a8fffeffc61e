// The small dialogs: the folder name, the report location and the
// equipment selection.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/dialogs/FolderNameQtDialog.h"
#include "app/dialogs/LocationQtDialog.h"
#include "app/dialogs/SelectEquipmentQtDialog.h"
#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::Button;
using test::RecordingPrompts;

constexpr const char* kProposed = "Quarn 2026-03-05  14=07=09";
constexpr const char* kInvalid = "Invalid folder name.  Please re-enter";

class FolderNameQtDialogTest : public ::testing::Test {
 protected:
  FolderNameQtDialogTest() : dialog(kProposed, prompts) {
    dialog.show();
    edit = dialog.findChild<QLineEdit*>("folderNameEdit");
  }

  void Type(const QString& text) {
    edit->clear();
    QTest::keyClicks(edit, text);
  }

  RecordingPrompts prompts;
  FolderNameQtDialog dialog;
  QLineEdit* edit = nullptr;
};

TEST_F(FolderNameQtDialogTest, OffersTheProposedName) {
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text().toStdString(), kProposed);
  EXPECT_EQ(dialog.windowTitle(), "Folder Name");
  // Neither a close box nor a system menu: the dialog is left by OK only.
  EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
}

TEST_F(FolderNameQtDialogTest, RefusedNamesKeepTheDialogOpen) {
  struct Case {
    const char* name;
    PromptAnswer answer;
    const char* expectedMessage;
  };
  const Case cases[] = {
      {"Site 3/North", PromptAnswer::Yes, kInvalid},
      {"", PromptAnswer::Yes, kInvalid},
      {"North:Yard", PromptAnswer::Yes, kInvalid},
      // A valid name whose confirmation is answered No.
      {"North yard", PromptAnswer::No, "Accept\n\"North yard\"\nas folder name?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.shown.clear();
    prompts.answer = c.answer;
    Type(QString::fromUtf8(c.name));
    QTest::mouseClick(Button(&dialog, "okButton"), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, c.expectedMessage);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(prompts.shown[0].caption, "Folder Name Confirmation");
}

TEST_F(FolderNameQtDialogTest, InvalidNameMessageHasItsCaptionAndStopIcon) {
  Type("Site 3/North");
  QTest::mouseClick(Button(&dialog, "okButton"), Qt::LeftButton);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].caption, "Folder Name");
  EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
}

TEST_F(FolderNameQtDialogTest, ResetAndEscapeRestoreTheProposedNameAndStayOpen) {
  Type("Somewhere else");
  QTest::mouseClick(Button(&dialog, "resetButton"), Qt::LeftButton);
  EXPECT_EQ(edit->text().toStdString(), kProposed);
  EXPECT_TRUE(dialog.isVisible());

  Type("Somewhere else");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(edit->text().toStdString(), kProposed);
  EXPECT_TRUE(dialog.isVisible());

  // A close request from the window manager does not leave it either.
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(FolderNameQtDialogTest, AConfirmedNameClosesTheDialogWithIt) {
  // "é" is typed as UTF-8 and handed on in Windows-1252.
  edit->setText(QString::fromUtf8("North yard \xC3\xA9"));
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "Accept\n\"North yard \xE9\"\nas folder name?");
  EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::YesNo);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Name(), "North yard \xE9");
}

TEST(QtFolderNamePromptTest, AnswersTheNameConfirmedInTheDialog) {
  RecordingPrompts prompts;
  QtFolderNamePrompt prompt(nullptr, prompts);
  test::OnNextModalOf<FolderNameQtDialog>([](FolderNameQtDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("folderNameEdit");
    EXPECT_EQ(edit->text().toStdString(), kProposed);
    // First a refused name, then a good one: only the good one comes back.
    edit->setText("Site 3/North");
    QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);
    edit->setText("Site 3 North");
    QTest::mouseClick(Button(dialog, "okButton"), Qt::LeftButton);
  });
  EXPECT_EQ(prompt.AskFolderName(kProposed), "Site 3 North");
  EXPECT_EQ(prompts.CountText(kInvalid), 1u);
}

// ------------------------------------------------------ report location

class LocationDialogTest : public ::testing::Test {
 protected:
  LocationDialogTest() : doc(profile, prompts), folder(profile, prompts), command(doc, folder, prompts) {
    current = dir.path() + "/Reports/";
    profile.Seed(kSettingsSection, kKeyReportFolder, current);
  }

  test::TempDir dir;
  MemoryProfile profile;
  RecordingPrompts prompts;
  CKestrovaDoc doc;
  ReportFolder folder;
  ReportLocationCommand command;
  std::string current;
};

TEST_F(LocationDialogTest, OkWithANewPathCreatesAndStoresItAndAsksForOpen) {
  const std::string wanted = dir.path() + "/New/Reports";
  test::OnNextModalOf<LocationQtDialog>([&](LocationQtDialog* dialog) {
    EXPECT_EQ(dialog->findChild<QLabel*>("currentFolderText")->text().toStdString(),
              "The current report file folder is:\n" + current);
    auto* edit = dialog->findChild<QLineEdit*>("newPathEdit");
    EXPECT_EQ(edit->text().toStdString(), current);
    edit->setText(QString::fromStdString(wanted));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_TRUE(RunLocationCommand(nullptr, command));
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "Are you sure you want to change the report folder location to:\n" + wanted);
  EXPECT_EQ(prompts.shown[0].caption, "Please confirm");
  EXPECT_TRUE(std::filesystem::is_directory(wanted));
  EXPECT_EQ(folder.StoredReportFolder(), wanted + "/");
  EXPECT_EQ(doc.m_bUseReportFolder, 1);
}

TEST_F(LocationDialogTest, CancelChangesNothing) {
  test::OnNextModalOf<LocationQtDialog>([&](LocationQtDialog* dialog) {
    dialog->findChild<QLineEdit*>("newPathEdit")->setText(QString::fromStdString(dir.path() + "/Elsewhere"));
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(RunLocationCommand(nullptr, command));
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Elsewhere"));
  EXPECT_EQ(folder.StoredReportFolder(), current);
  EXPECT_EQ(doc.m_bUseReportFolder, 0);
}

// ------------------------------------------------- equipment selection

TEST(SelectEquipmentDialogTest, EachButtonAnswersItsEquipment) {
  struct Case {
    const char* button;  // nullptr: the Escape key
    int expected;
  };
  const Case cases[] = {
      {"quarnButton", 2},
      {"quilletButton", 1},
      {"cancelButton", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button != nullptr ? c.button : "Escape");
    test::OnNextModalOf<SelectEquipmentQtDialog>([&](SelectEquipmentQtDialog* dialog) {
      if (c.button != nullptr) {
        QTest::mouseClick(Button(dialog, c.button), Qt::LeftButton);
      } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
      }
    });
    EXPECT_EQ(RunSelectEquipment(nullptr), c.expected);
  }
}

TEST(SelectEquipmentDialogTest, RequestProtocolSystemIsTheUpperButton) {
  SelectEquipmentQtDialog dialog;
  dialog.show();
  QPushButton* quarn = Button(&dialog, "quarnButton");
  QPushButton* quillet = Button(&dialog, "quilletButton");
  EXPECT_EQ(dialog.windowTitle(), "Select Equipment to Download");
  EXPECT_EQ(quarn->text(), "Quarn(tm) System");
  EXPECT_EQ(quillet->text(), "Quillet(tm)");
  EXPECT_LT(quarn->mapTo(&dialog, QPoint()).y(), quillet->mapTo(&dialog, QPoint()).y());
  // Enter chooses nothing: no equipment button is the default.
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.Selection(), 0);
}

}  // namespace
}  // namespace kestrova

// The extraction dialog over a real download, with the folder-name dialog
// it asks on the way.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <time.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "app/dialogs/ExtractQtDialog.h"
#include "app/dialogs/FolderNameQtDialog.h"
#include "extract/DownloadBuilder.h"
#include "platform/Clock.h"
#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "support/RecordingPrompts.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

constexpr int kWaitMs = 10000;

// 5 March 2026, 14:07:09 UTC.
constexpr std::time_t kNow = 1772719629;

class ExtractDialogTest : public ::testing::Test {
 protected:
  ExtractDialogTest() : zone("TZ", "UTC"), folder(profile, prompts) {
    ::tzset();
    profile.Seed(kSettingsSection, kKeyReportFolder, dir.path() + "/Reports/");
  }
  ~ExtractDialogTest() override { ::tzset(); }

  test::ScopedEnv zone;
  test::TempDir dir;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
  ReportFolder folder;
  FixedClock clock{kNow};
};

TEST_F(ExtractDialogTest, ADownloadOfThreeJointsEndsWithThreeReportsAndAFullBar) {
  QuarnDownload download;
  const Bytes joint = JointDataOf(RecordBuilder::FixedLogger({}));
  download.records = {joint, joint, joint};
  const std::string source = dir.Write("data.qn", BuildQuarnFile(download));

  QtFolderNamePrompt folderNames(nullptr, prompts);
  ExtractSession session(source, true, folder, prompts, clock, &folderNames);
  ExtractQtDialog dialog(session);
  EXPECT_EQ(dialog.windowTitle(), "Extract Joint Report");
  std::string proposed;
  test::OnNextModalOf<FolderNameQtDialog>([&](FolderNameQtDialog* names) {
    proposed = names->findChild<QLineEdit*>("folderNameEdit")->text().toStdString();
    QTest::mouseClick(test::Button(names, "okButton"), Qt::LeftButton);
  });
  dialog.show();
  // Escape and close do not interrupt the extraction.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());

  ASSERT_TRUE(QTest::qWaitFor([&] { return session.Ended(); }, kWaitMs));
  EXPECT_EQ(proposed, "Quarn 2026-03-05  14=07=09");
  const std::string folderPath = dir.path() + "/Reports/Quarn 2026-03-05  14=07=09/";
  for (const char* number : {"0001", "0002", "0003"}) {
    const std::string report = folderPath + number + " Velkor job J-2026-0417 joint 17 by E-1182.wdx";
    EXPECT_TRUE(std::filesystem::exists(report)) << report;
  }
  auto* bar = dialog.findChild<QProgressBar*>("recordProgress");
  EXPECT_EQ(bar->maximum(), 3);
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(dialog.findChild<QLabel*>("statusText")->text().toStdString(),
            folderPath + "0003 Velkor job J-2026-0417 joint 17 by E-1182.wdx");
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(prompts.CountText("3 reports extracted in folder " + folderPath), 1u);
}

TEST_F(ExtractDialogTest, AFileThatCannotBeOpenedClosesTheDialogAfterItsMessage) {
  const std::string source = dir.File("missing/data.qn");
  ExtractSession session(source, false, folder, prompts, clock);
  RunExtractDialog(nullptr, session);
  EXPECT_TRUE(session.Ended());
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "Could not open data file '" + source + "'.\nNo such file or directory");
  EXPECT_EQ(prompts.shown[0].caption, "Report Extraction");
}

}  // namespace
}  // namespace kestrova

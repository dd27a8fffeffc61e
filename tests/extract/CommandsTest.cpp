// The Location command and the conversion of earlier downloads, driven as
// the desktop program drives them: dialog results in, messages and the
// request for the Open command out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "extract/ConvertDownloads.h"
#include "extract/DownloadBuilder.h"
#include "extract/ReportLocation.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    profile.Seed("Settings", "Report Folder", dir.File("Reports/"));
  }
  void TearDown() override { std::filesystem::current_path(cwd_); }

  std::string StoredFolder() { return profile.GetProfileString("Settings", "Report Folder", "?"); }

  test::TempDir dir;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
  CKestrovaDoc doc{profile, prompts};
  ReportFolder folder{profile, prompts};
  FixedClock clock{1781424000};  // 2026-06-14

  std::filesystem::path cwd_;
};

TEST_F(CommandsTest, LocationConfirmedCreatesTheFolderWithItsParentsAndOpensThere) {
  ReportLocationCommand command(doc, folder, prompts);
  const std::string current = command.Begin();
  EXPECT_EQ(current, dir.File("Reports/"));
  EXPECT_EQ(ReportLocationCommand::CurrentText(current), "The current report file folder is:\n" + dir.File("Reports/"));

  const std::string wanted = dir.File("Site/Reports");  // no trailing slash: one is added
  ASSERT_TRUE(command.Finish(true, wanted));
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "Are you sure you want to change the report folder location to:\n" + wanted);
  EXPECT_EQ(prompts.shown[0].caption, "Please confirm");
  EXPECT_EQ(prompts.shown[0].buttons, PromptButtons::YesNo);
  EXPECT_TRUE(std::filesystem::is_directory(wanted));
  EXPECT_EQ(StoredFolder(), wanted + "/");
  // The Open command that follows is told where to start; the process stays
  // where it was started.
  EXPECT_EQ(std::filesystem::current_path(), cwd_);
  EXPECT_EQ(doc.m_bUseReportFolder, 1);
}

// A relative location is taken from where the program was started; made
// there, it is no failure.
TEST_F(CommandsTest, RelativeLocationIsMadeWhereTheProgramStartedWithoutTheErrorMessage) {
  std::filesystem::create_directories(dir.File("start"));
  std::filesystem::current_path(dir.File("start"));
  ReportLocationCommand command(doc, folder, prompts);
  ASSERT_TRUE(command.Finish(true, "Site/Reports"));
  ASSERT_EQ(prompts.shown.size(), 1u);  // the question only
  EXPECT_EQ(prompts.shown[0].text, "Are you sure you want to change the report folder location to:\nSite/Reports");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("start/Site/Reports")));
  EXPECT_EQ(StoredFolder(), dir.File("start/Site/Reports/"));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir.File("start")));
}

TEST_F(CommandsTest, LocationAnsweredNoOrCancelledChangesNothing) {
  ReportLocationCommand command(doc, folder, prompts);
  command.Begin();
  prompts.answer = PromptAnswer::No;
  EXPECT_FALSE(command.Finish(true, dir.File("Other/")));
  EXPECT_FALSE(command.Finish(false, dir.File("Other/")));
  EXPECT_FALSE(command.Finish(true, ""));
  EXPECT_EQ(prompts.shown.size(), 1u);  // only the question of the first
  EXPECT_FALSE(std::filesystem::exists(dir.File("Other")));
  EXPECT_EQ(StoredFolder(), dir.File("Reports/"));
  EXPECT_EQ(doc.m_bUseReportFolder, 0);
}

TEST_F(CommandsTest, LocationThatCannotBeMadeFallsBackToTheDefaultAndSaysSo) {
  setenv("HOME", dir.path().c_str(), 1);
  ReportLocationCommand command(doc, folder, prompts);
  const std::string impossible = "/proc/kestrova/Reports/";
  ASSERT_TRUE(command.Finish(true, impossible));
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(prompts.shown[1].text, "Please make sure drive exists and not write protected.");
  EXPECT_EQ(prompts.shown[1].caption, "Error: could not create folder " + impossible);
  EXPECT_EQ(prompts.shown[1].icon, PromptIcon::Stop);
  EXPECT_EQ(StoredFolder(), dir.File("My Reports/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("My Reports")));
  EXPECT_EQ(doc.m_bUseReportFolder, 1);
}

TEST_F(CommandsTest, ConversionStartsInTheReportFolderThenWhereTheUserLeft) {
  ConvertDownloadsCommand command(doc, folder, prompts, clock);
  EXPECT_EQ(command.Begin(), dir.File("Reports/"));
  ConvertDownloadsCommand::DialogResult cancelled;
  cancelled.outcome = ConvertDownloadsCommand::DialogResult::kCancelled;
  cancelled.folder = dir.File("old downloads/");
  cancelled.filterIndex = 2;
  EXPECT_FALSE(command.Finish(cancelled));
  // Cancelling still keeps the folder and the filter.
  EXPECT_EQ(doc.m_strConvertFolder, dir.File("old downloads/"));
  EXPECT_EQ(doc.m_nOpenFilterIndex, 2);
  EXPECT_EQ(profile.GetProfileInt("Settings", "Open File Filter Index", 0), 2);
  EXPECT_EQ(doc.m_bUseReportFolder, 0);
  // The next dialog opens there, made to exist again.
  EXPECT_EQ(command.Begin(), dir.File("old downloads/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("old downloads")));
}

TEST_F(CommandsTest, TooManyFilesConvertsNothing) {
  ConvertDownloadsCommand command(doc, folder, prompts, clock);
  ConvertDownloadsCommand::DialogResult tooMany;
  tooMany.outcome = ConvertDownloadsCommand::DialogResult::kTooManyFiles;
  tooMany.files = {dir.File("x")};
  int extracted = 0;
  EXPECT_FALSE(command.Finish(tooMany, [&](const std::string&) { ++extracted; }));
  EXPECT_EQ(extracted, 0);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, "Please select a smaller group of files");
  EXPECT_EQ(prompts.shown[0].caption, "Too many files selected");
}

TEST_F(CommandsTest, ThreeOldQuarnFilesGetAFolderEachNamedAfterTheirNames) {
  QuarnDownload download;
  download.records = {JointDataOf(RecordBuilder::FixedLogger({}))};
  const auto bytes = BuildQuarnFile(download);
  ConvertDownloadsCommand::DialogResult chosen;
  chosen.outcome = ConvertDownloadsCommand::DialogResult::kOk;
  chosen.folder = dir.path() + "/";
  for (const char* name : {"D105A1F3.045", "D1260E94.107", "D0991C00.000"})
    chosen.files.push_back(dir.Write(name, bytes));

  ConvertDownloadsCommand command(doc, folder, prompts, clock);
  ASSERT_TRUE(command.Finish(chosen));
  EXPECT_TRUE(prompts.shown.empty());  // silent: no folder-name dialog, no summary
  EXPECT_EQ(doc.m_bUseReportFolder, 1);
  // D105A1F3.045: 2005-10-01 15:30:45; D1260E94.107: 2026-00-14 09:41:07;
  // D0991C00.000: 1999-01-12 00:00:00.
  for (const char* folderName :
       {"Quarn 2005-10-01  15=30=45", "Quarn 2026-00-14  09=41=07", "Quarn 1999-01-12  00=00=00"}) {
    const std::string report =
        dir.File(std::string("Reports/") + folderName + "/0001 Velkor job J-2026-0417 joint 17 by E-1182.wdx");
    EXPECT_TRUE(std::filesystem::exists(report)) << report;
  }
}

TEST_F(CommandsTest, ADataFileWithoutItsIndexSaysSoAndTheOthersStillConvert) {
  QuarnDownload download;
  download.records = {JointDataOf(RecordBuilder::FixedLogger({}))};
  ConvertDownloadsCommand::DialogResult chosen;
  chosen.outcome = ConvertDownloadsCommand::DialogResult::kOk;
  chosen.files = {dir.Write("Report.dat", {1, 2, 3}), dir.Write("data.qn", BuildQuarnFile(download))};
  ConvertDownloadsCommand command(doc, folder, prompts, clock);
  ASSERT_TRUE(command.Finish(chosen));
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text,
            "Could not open index file '" + dir.File("Report.inx") + "'.\nNo such file or directory");
  EXPECT_EQ(prompts.shown[0].caption, "Report Extraction");
  std::size_t reports = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.File("Reports"))) {
    reports += entry.path().extension() == ".wdx" ? 1u : 0u;
  }
  EXPECT_EQ(reports, 1u);
}

}  // namespace
}  // namespace kestrova

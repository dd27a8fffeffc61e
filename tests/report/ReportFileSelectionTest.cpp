// Where the report-file dialog starts and what a selection leaves behind,
// driven as the desktop drives it: Begin gives the dialog its folder, the
// dialog's result goes to Finish. The process's current directory is never
// where a selection keeps anything.
#include "report/ReportFileSelection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class ReportFileSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = fs::current_path();
    fs::create_directories(tmp.File("start"));
    fs::current_path(tmp.File("start"));
    profile.Seed(kSettingsSection, kKeyReportFolder, Reports());
  }
  void TearDown() override { fs::current_path(savedCwd_); }

  std::string Reports() const { return tmp.File("reports/"); }

  // One dialog: Begin, then the user leaves it in `leftIn`.
  std::string Select(const std::string& leftIn, bool confirmed = false, std::vector<std::string> files = {}) {
    ReportFileSelection selection(doc, folder);
    const std::string start = selection.Begin();
    starts.push_back(start);
    selection.Finish({confirmed, std::move(files), leftIn});
    return start;
  }

  test::TempDir tmp;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
  CKestrovaDoc doc{profile, prompts};
  ReportFolder folder{profile, prompts};
  std::vector<std::string> starts;

 private:
  fs::path savedCwd_;
};

TEST_F(ReportFileSelectionTest, TheFirstStartsInTheReportFolderAndTheNextWhereTheUserLeft) {
  const std::string elsewhere = tmp.File("elsewhere");  // as a dialog names it: no "/"
  fs::create_directories(elsewhere);
  Select(elsewhere);  // cancelled there
  EXPECT_EQ(doc.m_strLastFolder, elsewhere + "/");
  EXPECT_EQ(doc.m_szCurrentDir, elsewhere);
  Select(Reports());
  EXPECT_EQ(starts, (std::vector<std::string>{Reports(), elsewhere + "/"}));
  EXPECT_TRUE(fs::is_directory(Reports()));
  // Neither the dialogs nor their ends moved the process.
  EXPECT_EQ(fs::current_path(), fs::path(tmp.File("start")));
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ReportFileSelectionTest, AfterADownloadOneSelectionStartsInTheReportFolder) {
  const std::string last = tmp.File("last");
  fs::create_directories(last);
  Select(last);
  doc.m_bUseReportFolder = 1;  // a download, a location or a conversion has ended
  const std::string after = tmp.File("after");
  fs::create_directories(after);
  Select(after);
  Select(after);
  EXPECT_EQ(starts, (std::vector<std::string>{Reports(), Reports(), after + "/"}));
  EXPECT_EQ(doc.m_bUseReportFolder, 0);
  EXPECT_EQ(fs::current_path(), fs::path(tmp.File("start")));
}

TEST_F(ReportFileSelectionTest, ALastFolderThatHasGoneIsMadeAgain) {
  const std::string gone = tmp.File("gone");
  fs::create_directories(gone);
  Select(gone);
  fs::remove(gone);
  EXPECT_EQ(Select(gone), gone + "/");
  EXPECT_TRUE(fs::is_directory(gone));
  EXPECT_EQ(fs::current_path(), fs::path(tmp.File("start")));
}

TEST_F(ReportFileSelectionTest, ConfirmedFilesAreKeptUntilTheNextSelectionBegins) {
  const std::vector<std::string> chosen = {tmp.File("reports/b.wdx"), tmp.File("reports/a.wdx")};
  ReportFileSelection selection(doc, folder);
  selection.Begin();
  EXPECT_TRUE(selection.Finish({true, chosen, tmp.File("reports")}));
  EXPECT_EQ(doc.m_selectedFiles, chosen);  // in the dialog's order

  selection.Begin();
  EXPECT_TRUE(doc.m_selectedFiles.empty());
  EXPECT_FALSE(selection.Finish({true, {}, tmp.File("reports")}));
  EXPECT_FALSE(selection.Finish({false, chosen, tmp.File("reports")}));
  EXPECT_TRUE(doc.m_selectedFiles.empty());
}

}  // namespace
}  // namespace kestrova

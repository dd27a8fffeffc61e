// The routine that makes sure a folder exists and answers the report
// folder: creation of every parent, the fallback to the default folder and
// the note that says so, what is stored, and the current directory, which
// it never changes.
#include "report/ReportFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// HOME points into a temporary folder, so the default report folder is
// "<tmp>/home/My Reports/"; each test starts in a folder of its own (the
// "start" folder) and HOME and the current directory are put back after it.
class ReportFolderEnsure : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = fs::current_path();
    if (const char* old = std::getenv("HOME")) savedHome_ = old;
    home = tmp.path() + "/home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    defaultFolder = home + "/My Reports/";
    startFolder = tmp.path() + "/start";
    fs::create_directories(startFolder);
    fs::current_path(startFolder);
  }
  void TearDown() override {
    fs::current_path(savedCwd_);
    if (savedHome_) {
      ::setenv("HOME", savedHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  std::optional<std::string> Stored() {
    if (!profile.Has(kSettingsSection, kKeyReportFolder)) return std::nullopt;
    return profile.GetProfileString(kSettingsSection, kKeyReportFolder, "");
  }
  static std::string Cwd() { return fs::current_path().string(); }

  test::TempDir tmp;
  std::string home;
  std::string startFolder;
  std::string defaultFolder;
  MemoryProfile profile;
  test::RecordingPrompts prompts;
  ReportFolder folder{profile, prompts};

 private:
  fs::path savedCwd_;
  std::optional<std::string> savedHome_;
};

TEST_F(ReportFolderEnsure, WithoutASettingTheDefaultIsCreatedAndStored) {
  EXPECT_EQ(ReportFolder::DefaultReportFolder(), defaultFolder);
  EXPECT_EQ(folder.EnsureReportFolder(""), defaultFolder);
  EXPECT_TRUE(fs::is_directory(defaultFolder));
  EXPECT_EQ(Cwd(), startFolder);
  EXPECT_EQ(Stored(), defaultFolder);
  EXPECT_EQ(profile.WriteCount(), 1);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_TRUE(prompts.noted.empty());
}

TEST_F(ReportFolderEnsure, EveryFolderOfTheSettingIsCreatedInTurn) {
  const std::string wanted = tmp.path() + "/a/b/c/";
  profile.Seed(kSettingsSection, kKeyReportFolder, wanted);
  EXPECT_EQ(folder.EnsureReportFolder(""), wanted);
  EXPECT_TRUE(fs::is_directory(tmp.path() + "/a/b/c"));
  EXPECT_EQ(Cwd(), startFolder);
  EXPECT_EQ(Stored(), wanted);
  EXPECT_FALSE(fs::exists(defaultFolder));

  // A second call finds everything in place and answers the same.
  EXPECT_EQ(folder.EnsureReportFolder(""), wanted);
  EXPECT_EQ(Cwd(), startFolder);
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_TRUE(prompts.noted.empty());
}

TEST_F(ReportFolderEnsure, AGivenPathIsCreatedAndLeavesTheSettingAlone) {
  const std::string given = tmp.path() + "/x/y/z/";
  EXPECT_EQ(folder.EnsureReportFolder(given), given);
  EXPECT_TRUE(fs::is_directory(tmp.path() + "/x/y/z"));
  EXPECT_EQ(Cwd(), startFolder);
  EXPECT_EQ(Stored(), std::nullopt);
  EXPECT_EQ(profile.WriteCount(), 0);

  // An existing folder named without the last "/", as a current directory
  // is named, is taken as it is.
  const std::string existing = tmp.path() + "/x/y";
  EXPECT_EQ(folder.EnsureReportFolder(existing), existing);
  EXPECT_EQ(Cwd(), startFolder);
  EXPECT_EQ(profile.WriteCount(), 0);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ReportFolderEnsure, ARelativePathIsTakenFromWhereTheProgramStartedAndAnsweredInFull) {
  const std::string full = startFolder + "/rel/sub/";
  EXPECT_EQ(folder.EnsureReportFolder("rel/sub/"), full);
  EXPECT_EQ(Cwd(), startFolder);
  // Asked again, the answer is the same folder, not one below it.
  EXPECT_EQ(folder.EnsureReportFolder("rel/sub/"), full);
  profile.Seed(kSettingsSection, kKeyReportFolder, "rel/sub/");
  EXPECT_EQ(folder.EnsureReportFolder(""), full);
  EXPECT_EQ(Stored(), full);
  EXPECT_EQ(folder.EnsureReportFolder(""), full);
  EXPECT_FALSE(fs::exists(full + "rel"));
  EXPECT_EQ(Cwd(), startFolder);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ReportFolderEnsure, APathThatCannotBeAFolderFallsBackToTheDefaultWithANote) {
  const std::vector<std::uint8_t> content = {'k', 'e', 'e', 'p'};
  tmp.Write("file", content);
  const std::string file = tmp.File("file");
  const std::string notFolder = file + " is not a folder; using " + defaultFolder;
  struct Case {
    std::string given;
    std::string note;  // names the folder at fault
  };
  std::vector<Case> cases = {
      {file + "/", notFolder},      // a file where a folder must be
      {file + "/sub/", notFolder},  // a folder below a file
      {file, notFolder},            // a path that names a file
  };
  // A folder that cannot be searched is no more use than a file; the
  // superuser searches every folder, so the case means nothing then.
  const std::string locked = tmp.path() + "/locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
  if (::geteuid() != 0) {
    cases.push_back({locked + "/", locked + " cannot be used as a folder (Permission denied); using " + defaultFolder});
  }
  for (const Case& c : cases) {
    fs::remove_all(defaultFolder);
    prompts.noted.clear();
    EXPECT_EQ(folder.EnsureReportFolder(c.given), defaultFolder) << c.given;
    EXPECT_TRUE(fs::is_directory(defaultFolder)) << c.given;
    EXPECT_EQ(Cwd(), startFolder) << c.given;
    // A call with a path stores nothing, even when it falls back.
    EXPECT_EQ(Stored(), std::nullopt) << c.given;
    EXPECT_EQ(test::ReadFileBytes(file), content) << c.given;
    EXPECT_EQ(prompts.noted, std::vector<std::string>{c.note}) << c.given;
  }
  fs::permissions(locked, fs::perms::owner_all);
  // The desktop shows no message box for the fallback.
  EXPECT_TRUE(prompts.shown.empty());

  // A setting that falls back stores the default in its place, and the
  // next call, finding the default, has nothing to say.
  prompts.noted.clear();
  profile.Seed(kSettingsSection, kKeyReportFolder, file + "/reports/");
  EXPECT_EQ(folder.EnsureReportFolder(""), defaultFolder);
  EXPECT_EQ(Stored(), defaultFolder);
  EXPECT_EQ(prompts.noted, std::vector<std::string>{notFolder});
  EXPECT_EQ(folder.EnsureReportFolder(""), defaultFolder);
  EXPECT_EQ(prompts.noted.size(), 1u);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ReportFolderEnsure, WhenEvenTheDefaultFailsTheMessageNamesItAndNothingChanges) {
  // HOME is a file: neither the given path nor "<HOME>/My Reports/" can be made.
  tmp.Write("plain", {'x'});
  const std::string blockedHome = tmp.File("plain");
  ::setenv("HOME", blockedHome.c_str(), 1);
  const std::string setting = tmp.path() + "/plain/reports/";
  profile.Seed(kSettingsSection, kKeyReportFolder, setting);
  fs::current_path(tmp.path());

  for (const std::string& given : {std::string(), tmp.path() + "/plain/other/"}) {
    prompts.shown.clear();
    EXPECT_EQ(folder.EnsureReportFolder(given), "") << given;
    ASSERT_EQ(prompts.shown.size(), 1u) << given;
    const std::string start = "Could not create folder " + blockedHome + "/My Reports/.  Error code ";
    const std::string& text = prompts.shown[0].text;
    EXPECT_TRUE(text.starts_with(start)) << text;
    ASSERT_GT(text.size(), start.size()) << text;
    EXPECT_TRUE(text.find_first_not_of("0123456789", start.size()) == std::string::npos) << text;
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Stop);
    EXPECT_TRUE(prompts.shown[0].caption.empty() || prompts.shown[0].caption == kApplicationTitle);
    // The current directory and the setting stay as they were.
    EXPECT_EQ(Cwd(), tmp.path()) << given;
    EXPECT_EQ(Stored(), setting) << given;
    // No note promises a folder that is not there.
    EXPECT_TRUE(prompts.noted.empty()) << given;
    EXPECT_EQ(profile.WriteCount(), 0) << given;
  }
}

TEST_F(ReportFolderEnsure, AnEmptySettingAnswersNothingUntilALocationIsSet) {
  profile.Seed(kSettingsSection, kKeyReportFolder, "");
  fs::current_path(tmp.path());
  EXPECT_EQ(folder.EnsureReportFolder(""), "");
  EXPECT_EQ(Cwd(), tmp.path());
  EXPECT_EQ(Stored(), "");
  EXPECT_FALSE(fs::exists(defaultFolder));
}

}  // namespace
}  // namespace kestrova

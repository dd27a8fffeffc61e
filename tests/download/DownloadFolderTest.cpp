// The private download folder: made for this user alone, never a place
// another user can prepare.
#include "download/DownloadFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

// Runs the folder functions on real directories below a temporary one, then checks the path they
// return and the permission bits left on disk. ModeOf uses lstat, so a link would show its own
// mode and not its target's, and the mask 07777 drops the file type. A result is judged by two
// strings: a path that ends in a slash, or an error text.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

using test::ScopedEnv;

TEST(DownloadFolder, LiesInTheUsersCacheAndIsPrivate) {
  test::TempDir temp;
  {
    ScopedEnv cache("XDG_CACHE_HOME", temp.File("cache"));
    const DownloadFolderResult result = PrivateDownloadFolder();
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(result.path, temp.File("cache") + "/kestrova/download/");
    EXPECT_EQ(ModeOf(temp.File("cache/kestrova/download")), 0700u);
  }
  {
    // Without XDG_CACHE_HOME (or with a relative one): ~/.cache.
    ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
    ScopedEnv home("HOME", temp.File("home"));
    // Just the home directory exists beforehand; .cache below it does not.
    std::filesystem::create_directory(temp.File("home"));
    const DownloadFolderResult result = PrivateDownloadFolder();
    EXPECT_EQ(result.path, temp.File("home") + "/.cache/kestrova/download/");
  }
}

TEST(DownloadFolder, AnOpenFolderIsMadePrivateAndALinkOrFileRefused) {
  test::TempDir temp;
  const std::string open = temp.File("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so chmod makes the folder truly
  // open.
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  EXPECT_EQ(PrivateFolderAt(open).path, open + "/");
  EXPECT_EQ(ModeOf(open), 0700u);

  // A link planted where the folder should be is not followed.
  const std::string link = temp.File("link");
  // The target was accepted just above, so a refusal here is due to the link.
  ASSERT_EQ(::symlink(open.c_str(), link.c_str()), 0);
  DownloadFolderResult result = PrivateFolderAt(link);
  EXPECT_TRUE(result.path.empty());
  EXPECT_NE(result.error.find("not a folder of your own"), std::string::npos) << result.error;

  temp.Write("file", {1});
  result = PrivateFolderAt(temp.File("file"));
  EXPECT_TRUE(result.path.empty());
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace kestrova

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QString>
#include <QUrl>
#include <string>

#include "app/HelpWindow.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

// An installed program shows the help installed under the same prefix;
// the program of the build tree, with nothing installed beside it, shows
// the copy compiled in.
TEST(HelpPage, InstalledProgramShowsTheHelpInstalledBesideIt) {
  const test::TempDir prefix;
  ASSERT_EQ(mkdir(prefix.File("bin").c_str(), 0755), 0);
  const QString bin = QString::fromStdString(prefix.File("bin"));
  EXPECT_EQ(HelpWindow::HelpPageFor(bin).toString().toStdString(), "qrc:/help/index.html");

  for (const char* folder : {"share", "share/kestrova", "share/kestrova/help"}) {
    ASSERT_EQ(mkdir(prefix.File(folder).c_str(), 0755), 0);
  }
  // A folder where the page should be is no page.
  ASSERT_EQ(mkdir(prefix.File("share/kestrova/help/index.html").c_str(), 0755), 0);
  EXPECT_EQ(HelpWindow::HelpPageFor(bin).toString().toStdString(), "qrc:/help/index.html");

  ASSERT_EQ(rmdir(prefix.File("share/kestrova/help/index.html").c_str()), 0);
  prefix.Write("share/kestrova/help/index.html", {'<', 'p', '>'});
  const QUrl page = HelpWindow::HelpPageFor(bin);
  EXPECT_TRUE(page.isLocalFile());
  EXPECT_EQ(page.toLocalFile().toStdString(), prefix.File("share/kestrova/help/index.html"));
}

}  // namespace
}  // namespace kestrova

// kestrova-cli render -o: the page as a PNG or PDF file, drawn by the
// program itself with no display (the offscreen platform is its default),
// and render --analyzer. Usage errors are checked in-process.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "report/SampleReports.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::CliRun;

using test::ReadText;

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RenderImageTest : public ::testing::Test {
 protected:
  // The built program, with neither a display nor a Qt platform in its
  // environment, and its settings under the test's folder.
  CliRun RunProgram(const std::vector<std::string>& args) const {
    const std::string home = dir_.File("home");
    std::filesystem::create_directories(home);
    return test::RunCliProgram(args, {"XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home, "HOME=" + home, "LC_ALL=C"},
                               home);
  }

  // In-process, for what is refused before anything is drawn.
  CliRun RunInProcess(const std::vector<std::string>& args) { return test::RunCliInProcess(args, profile_); }

  // The demo report of that name, written into the test's folder.
  std::string Sample(const std::string& name) const {
    for (const SampleReport& sample : SampleReports()) {
      if (sample.fileName == name) return dir_.Write(name, sample.bytes);
    }
    ADD_FAILURE() << "no sample " << name;
    return {};
  }

  test::TempDir dir_;
  MemoryProfile profile_;
};

// A page unit at 150 dpi is 0.15 pixel.
int Px(int units) {
  return units * 150 / 1000;
}

bool IsDark(const QImage& image, int x, int y) {
  return qGray(image.pixel(x, y)) < 96;
}

TEST_F(RenderImageTest, PngIsTheWholePageAt150Dpi) {
  const std::string png = dir_.File("page.png");
  const CliRun run = RunProgram({"render", "-o", png, Sample("qbx-ke.wdx")});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png), "PNG"));
  ASSERT_EQ(image.width(), 1275);
  ASSERT_EQ(image.height(), 1650);
  const QColor white(255, 255, 255);
  EXPECT_EQ(QColor(image.pixel(0, 0)), white);
  EXPECT_EQ(QColor(image.pixel(1274, 0)), white);
  EXPECT_EQ(QColor(image.pixel(0, 1649)), white);
  EXPECT_EQ(QColor(image.pixel(1274, 1649)), white);

  // The text box's left edge, x = 500, from y = -600 to -3100: column 75,
  // rows 90 to 465.
  for (int y = Px(600) + 1; y < Px(3100); ++y) ASSERT_TRUE(IsDark(image, Px(500), y)) << "row " << y;
  EXPECT_FALSE(IsDark(image, Px(500) - 2, Px(1800)));

  // Inside the summary plot (box -7700 to -9700, less the room for the
  // labels) the only black is the curve: the screen's grid is grey. The
  // curve runs across the whole recording.
  int columnsWithCurve = 0;
  const int left = Px(1100), right = Px(7300);
  for (int x = left; x < right; ++x) {
    bool black = false;
    for (int y = Px(8100); y < Px(9300) && !black; ++y) black = QColor(image.pixel(x, y)) == QColor(0, 0, 0);
    columnsWithCurve += black ? 1 : 0;
  }
  EXPECT_GT(columnsWithCurve, (right - left) * 9 / 10);
}

TEST_F(RenderImageTest, PngHasTheLogoOnlyWhenPrinting) {
  const std::string report = Sample("zvk-ke.wdx");
  for (const bool printing : {false, true}) {
    const std::string png = dir_.File(printing ? "paper.png" : "screen.png");
    std::vector<std::string> args = {"render", "-o", png, report};
    if (printing) args.insert(args.begin() + 1, "--printing");
    const CliRun run = RunProgram(args);
    ASSERT_EQ(run.status, kExitDone) << run.err;
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png), "PNG"));
    // The controller page's logo: 2018 x 738 units from (3241, -9400).
    int dark = 0;
    for (int y = Px(9400); y < Px(9400 + 738); ++y) {
      for (int x = Px(3241); x < Px(3241 + 2018); ++x) dark += IsDark(image, x, y) ? 1 : 0;
    }
    if (printing)
      EXPECT_GT(dark, 1000);
    else
      EXPECT_EQ(dark, 0);
  }
}

TEST_F(RenderImageTest, PdfIsOneUsLetterPageWithItsOwnText) {
  // The extension in any case.
  const std::string pdf = dir_.File("Page.PDF");
  const CliRun run = RunProgram({"render", "-o", pdf, Sample("qbx-wn.wdx")});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::string bytes = ReadText(pdf);
  ASSERT_TRUE(bytes.starts_with("%PDF")) << bytes.substr(0, 16);

  const std::regex page(R"(/Type\s*/Page[^s])");
  EXPECT_EQ(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()), 1);
  std::smatch box;
  const std::regex mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  ASSERT_TRUE(std::regex_search(bytes, box, mediaBox));
  EXPECT_DOUBLE_EQ(std::stod(box[1]), 612.0);
  EXPECT_DOUBLE_EQ(std::stod(box[2]), 792.0);
  // Text stays text: the fonts are embedded, the page is no picture.
  EXPECT_NE(bytes.find("/FontFile2"), std::string::npos);
  EXPECT_EQ(bytes.find("/Subtype /Image"), std::string::npos);
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"Page.PDF", "home", "qbx-wn.wdx"}));
}

TEST_F(RenderImageTest, AnUnwritableOutputFailsAndLeavesNoFile) {
  const std::string report = Sample("qbx-ke.wdx");
  std::filesystem::create_directory(dir_.File("taken.png"));
  const std::string outputs[] = {dir_.File("missing/page.png"), dir_.File("taken.png")};
  for (const std::string& output : outputs) {
    const CliRun run = RunProgram({"render", "-o", output, report});
    EXPECT_EQ(run.status, kExitFailed) << output;
    EXPECT_NE(run.err.find("Could not write"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"home", "qbx-ke.wdx", "taken.png"})) << output;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.File("taken.png")));
  }
}

// A fixed record of five samples; the first element's time word is the
// plots' full scale and its time counts as 0: times 0, 1.0, 2.0, 30.0 and
// 40.0 s, pressures 0, 100, 200, 250 and 150 psi.
std::vector<std::uint8_t> FiveSamples() {
  FixedLoggerFields fields;
  fields.samples = {{500, 0}, {10, 100}, {20, 200}, {300, 250}, {400, 150}};
  return RecordBuilder::FixedLogger(fields);
}

TEST_F(RenderImageTest, UsageErrors) {
  const std::string logger = dir_.Write("five.wdx", FiveSamples());
  const std::string controller = dir_.Write("controller.wdx", RecordBuilder::Controller({}));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"render", "-o", dir_.File("page.jpg"), logger}, "-o takes a file name ending in .png or .pdf"},
      {{"render", "-o", dir_.File("page"), logger}, "-o takes a file name ending in .png or .pdf"},
      {{"render", logger, "-o"}, "-o takes a file name ending in .png or .pdf"},
      {{"render", "--display-list", "-o", dir_.File("page.png"), logger}, "render needs --display-list or -o"},
      {{"render", "--analyzer", "0,3", "--display-list", logger}, "--analyzer takes two sample numbers"},
      {{"render", "--analyzer", "3,3", "--display-list", logger}, "--analyzer takes two sample numbers"},
      {{"render", "--analyzer", "4,3", "--display-list", logger}, "--analyzer takes two sample numbers"},
      {{"render", "--analyzer", "-1,3", "--display-list", logger}, "--analyzer takes two sample numbers"},
      {{"render", "--analyzer", "2", "--display-list", logger}, "--analyzer takes two sample numbers"},
      {{"render", "--analyzer", "1,x", "--display-list", logger}, "--analyzer takes two sample numbers"},
      {{"render", "--analyzer", "1,2,3", "--display-list", logger}, "--analyzer takes two sample numbers"},
      {{"render", "--analyzer", "1,", "--display-list", logger}, "--analyzer takes two sample numbers"},
      {{"render", "--display-list", logger, "--analyzer"}, "--analyzer takes two sample numbers"},
      // The second point past the last sample, known after the load.
      {{"render", "--analyzer", "1,6", "-o", dir_.File("page.png"), logger}, "the report has 5 samples"},
      {{"render", "--analyzer", "1,2", "--display-list", controller}, "the report has 0 samples"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunInProcess(c.args);
    EXPECT_EQ(run.status, kExitUsage) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << c.message;
  }
  EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"controller.wdx", "five.wdx"}));
}

TEST_F(RenderImageTest, AnalyzerDisplayListShowsTheAnalyzerPage) {
  const std::string file = dir_.Write("five.wdx", FiveSamples());
  const auto hasText = [](const std::string& list, const std::string& ending) {
    return list.find(" text \"" + ending + "\"\n") != std::string::npos;
  };

  const CliRun normal = RunInProcess({"render", "--display-list", file});
  ASSERT_EQ(normal.status, kExitDone) << normal.err;
  EXPECT_TRUE(hasText(normal.out, "Front-end Plot (100% search range)")) << normal.out;
  EXPECT_EQ(normal.out.find("Analyzer:"), std::string::npos);

  const CliRun analyzer = RunInProcess({"render", "--analyzer", "2,4", "--display-list", file});
  ASSERT_EQ(analyzer.status, kExitDone) << analyzer.err;
  // The summary above a close-up between samples 2 and 4, titled with their
  // raw pressures, times and the time between them.
  EXPECT_TRUE(hasText(analyzer.out, "Summary Plot (5 data points)")) << analyzer.out;
  EXPECT_TRUE(hasText(analyzer.out, "Analyzer: 100psi at 0:00:01.0   (delta: 0:00:29.0)   250psi at 0:00:30.0"))
      << analyzer.out;
  EXPECT_EQ(analyzer.out.find("Front-end Plot"), std::string::npos);
  EXPECT_EQ(analyzer.out.find("Open/Close Plot"), std::string::npos);
  // The summary's two red markers.
  std::size_t markers = 0;
  for (std::size_t at = analyzer.out.find(" analyzer\n"); at != std::string::npos;
       at = analyzer.out.find(" analyzer\n", at + 1)) {
    ++markers;
  }
  EXPECT_EQ(markers, 2u);
}

}  // namespace
}  // namespace kestrova

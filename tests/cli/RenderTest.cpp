// kestrova-cli render --display-list driven in-process: the page of a
// report file as drawing primitives, with the metrics of the shipped fonts
// on a 96 dpi screen, the ones the screen, PNG and PDF draw with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliRun.h"
#include "platform/MemoryProfile.h"
#include "report/RecordBuilder.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

struct RenderRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string err;
};

RenderRun RunRender(const std::vector<std::string>& args, Profile& profile) {
  const test::CliRun cli = test::RunCliInProcess(args, profile);
  RenderRun run;
  run.status = cli.status;
  run.err = cli.err;
  const std::string& text = cli.out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    run.lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return run;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class RenderTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  MemoryProfile profile;
};

TEST_F(RenderTest, DisplayListStartsWithTheShippedFontsMetricsAt96Dpi) {
  const std::string file = dir.Write("joint.wdx", RecordBuilder::Controller({}));
  const RenderRun run = RunRender({"render", "--display-list", file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  // Pixel size = size x 96 / 720. Liberation Mono (2048 units an em):
  // ascent 1705 + descent 615, each scaled and rounded, and every advance
  // 1229 (text at 133 px: 111 + 40 = 151, 79.8 -> 80). Liberation Sans
  // Bold at 213 px: ascent 1854, descent 434 and line gap 67 (193 + 45 + 7
  // = 245), widest advance 2283 (237.4 -> 237).
  const std::vector<std::string> metrics{
      "metrics text 80 151",                      // 133 px: 111 + 40
      "metrics small 48 91",                      // 80 px: 67 + 24
      "metrics title 237 245",                    // 213 px
      "metrics controller-lines 112 211",         // 186 px: 155 + 56
      "metrics controller-small 56 105",          // 93 px: 77 + 28
      "metrics controller-title 237 245",         // 213 px
      "metrics four-up 64 120",                   // 106 px: 88 + 32
      "metrics controller-lines-narrow 104 196",  // 173 px: 144 + 52
  };
  ASSERT_GT(run.lines.size(), metrics.size());
  EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.begin() + 8), metrics);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(RenderTest, ControllerPageWithThoseMetrics) {
  const std::string file = dir.Write("joint.wdx", RecordBuilder::Controller({}));
  const RenderRun run = RunRender({"render", "--display-list", file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  ASSERT_GT(run.lines.size(), 9u);
  EXPECT_EQ(run.lines[8], "rect 2000 -1000 6630 -8900");
  // 20 x 245 x 11 / 20 = 2695; (8500 - 2695) / 2 = 2902.
  EXPECT_EQ(run.lines[9], "text 2902 -500 controller-title \"Tovrane Joint Report\"");
  // controller small 56 / 105: x 2000 + 28, y -1000 + 105 + 26.
  EXPECT_TRUE(Has(run.lines, "text 2028 -869 controller-small \"" + file + "\""));
  // -8900 - 105 / 4.
  EXPECT_TRUE(Has(run.lines, "text 2028 -8926 controller-small \"Praxon FusionPro 3.07  \u00a9 2026\""));
  // controller lines ch 211: x 2000 + 211, y -1000 + 211 / 4 - 211.
  EXPECT_TRUE(Has(run.lines, "text 2211 -1159 controller-lines \" 1. Date and Time: 06/14/26  09:41:07\""));
  // No bitmap on the screen.
  for (const std::string& line : run.lines) EXPECT_FALSE(line.starts_with("bitmap")) << line;
}

TEST_F(RenderTest, OptionsOverrideTheSettingsAndPrintingAddsTheLogo) {
  const std::string file = dir.Write("joint.wdx", RecordBuilder::Controller({}));
  const RenderRun run = RunRender({"render", "--date", "dmy", "--printing", "--display-list", file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_TRUE(Has(run.lines, "text 2211 -1159 controller-lines \" 1. Date and Time: 14/06/26  09:41:07\""));
  EXPECT_TRUE(Has(run.lines, "bitmap 3241 -9400 2018 738"));
}

TEST_F(RenderTest, DataLoggerPageWithThoseMetrics) {
  const std::string file = dir.Write("joint.wdx", RecordBuilder::FixedLogger({}));
  const RenderRun run = RunRender({"render", "--printing", "--display-list", file}, profile);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  ASSERT_GT(run.lines.size(), 13u);
  EXPECT_EQ(run.lines[8], "rect 500 -600 7500 -3100");
  EXPECT_EQ(run.lines[11], "rect 500 -7700 7500 -9700");
  EXPECT_EQ(run.lines[12], "text 2902 -200 title \"Tovrane Joint Report\"");
  // small 48 / 91: x 500 + 24; y -600 + 91 + 22 and -3100 - 22.
  EXPECT_EQ(run.lines[13], "text 524 -487 small \"" + file + "\"");
  EXPECT_TRUE(Has(run.lines, "text 524 -3122 small \"Velkor DataLog 2.14  \u00a9 2026\""));
  EXPECT_TRUE(Has(run.lines, "bitmap 3241 -9900 2018 738"));
  // text 80 / 151: x 580, the lines' top at 151 / 4 - 600 = -563, line n
  // at -563 - n x 151; the quote of the pipe size doubled.
  EXPECT_TRUE(Has(run.lines, "text 580 -714 text \" 1. Date and Time: 06/14/26  09:41:07\""));
  EXPECT_TRUE(Has(run.lines, "text 580 -1922 text \" 9. Pipe Size    : 8\"\"  DR 11\""));
}

TEST_F(RenderTest, UsageErrors) {
  const std::string file = dir.Write("joint.wdx", RecordBuilder::Controller({}));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"render", file}, "render needs --display-list"},
      {{"render", "--display-list"}, "render takes one report file"},
      {{"render", "--display-list", file, file}, "render takes one report file"},
      {{"render", "--unit", "atm", "--display-list", file}, "--unit takes psi, bar or kgcm2"},
      {{"render", "--search-range", "7", "--display-list", file}, "--search-range takes"},
      {{"render", "--cp1252", "--display-list", file}, "unknown option '--cp1252'"},
  };
  for (const Case& c : cases) {
    const RenderRun run = RunRender(c.args, profile);
    EXPECT_EQ(run.status, kExitUsage) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.lines.empty()) << c.message;
  }
}

TEST_F(RenderTest, MissingFileFails) {
  const RenderRun run = RunRender({"render", "--display-list", dir.File("absent.wdx")}, profile);
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_FALSE(run.err.empty());
  EXPECT_TRUE(run.lines.empty());
}

}  // namespace
}  // namespace kestrova

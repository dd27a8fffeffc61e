// The print job: the printing loop and its hooks, the page counts and the
// steps of the multi-report jobs over real report files, and the four-up
// page's layout as a display list.
#include "view/PrintJob.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "platform/RecordingDeviceContext.h"
#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kestrova {
namespace {

using test::RecordingPrompts;

FontTable TestFonts() {
  FontTable fonts;
  for (FontMetrics& f : fonts) f = {50, 100};
  fonts[static_cast<std::size_t>(FontId::kControllerTitle)] = {220, 220};
  fonts[static_cast<std::size_t>(FontId::kFourUp)] = {64, 106};
  return fonts;
}

// Pages drawn on recording devices, one per page started.
class RecordingSurface final : public PrintSurface {
 public:
  explicit RecordingSurface(std::vector<std::string>* events = nullptr) : events_(events) {}
  DeviceContext& StartPage() override {
    if (events_ != nullptr) events_->push_back("page");
    return pages.emplace_back(TestFonts(), true);
  }
  void Abort() override {
    if (events_ != nullptr) events_->push_back("abort");
    aborted = true;
  }
  bool Failed() const override { return failAfter > 0 && pages.size() >= failAfter; }

  std::deque<RecordingDeviceContext> pages;
  bool aborted = false;
  std::size_t failAfter = 0;  // pages after which the device refuses

 private:
  std::vector<std::string>* events_;
};

// The texts of a page, without the rest of each primitive.
std::vector<std::string> TextsOf(const RecordingDeviceContext& page) {
  std::vector<std::string> texts;
  for (const std::string& p : page.Primitives()) {
    if (!p.starts_with("text ")) continue;
    const std::size_t quote = p.find('"');
    texts.push_back(p.substr(quote + 1, p.size() - quote - 2));
  }
  return texts;
}

// The job numbers shown on a page, in drawing order.
std::vector<std::string> JobsOn(const RecordingDeviceContext& page) {
  std::vector<std::string> jobs;
  for (const std::string& text : TextsOf(page)) {
    if (const std::size_t at = text.find("Job Number   : "); at != std::string::npos)
      jobs.push_back(text.substr(at + 15));
  }
  return jobs;
}

// --- The printing loop ---------------------------------------------------------

// Notes each hook call; a page can be made to end the run.
class RecordingHooks final : public PrintHooks {
 public:
  explicit RecordingHooks(std::vector<std::string>& events) : events_(events) {}
  bool OnPreparePrinting(PrintInfo& info, const PrintPreparation& prepare) override {
    events_.push_back("prepare");
    info.maxPage = pages;
    return !prepare || prepare(info);
  }
  void OnBeginPrinting(PrintSurface&, PrintInfo&) override { events_.push_back("begin"); }
  void OnPrint(PrintSurface& surface, PrintInfo& info) override {
    events_.push_back("print " + std::to_string(info.currentPage));
    surface.StartPage();
    if (info.currentPage == endAtPage) info.continuePrinting = false;
  }
  void OnEndPrinting(PrintSurface&, PrintInfo&) override { events_.push_back("end"); }

  int pages = 0;
  int endAtPage = 0;

 private:
  std::vector<std::string>& events_;
};

TEST(PrintLoop, CallsTheHooksInTheirOrder) {
  using Events = std::vector<std::string>;
  struct Case {
    const char* name;
    int pages;
    bool dialogConfirmed;
    int endAtPage;
    int cancelAtPage;
    std::size_t failAfter;
    PrintRun result;
    Events events;
  };
  const Case cases[] = {
      {"highest page 0 prints one page",
       0,
       true,
       0,
       0,
       0,
       PrintRun::kPrinted,
       {"prepare", "begin", "print 1", "page", "end"}},
      {"three pages",
       3,
       true,
       0,
       0,
       0,
       PrintRun::kPrinted,
       {"prepare", "begin", "print 1", "page", "print 2", "page", "print 3", "page", "end"}},
      {"a cancelled dialog ends the run before it begins", 3, false, 0, 0, 0, PrintRun::kCancelled, {"prepare"}},
      {"a hook ends the run",
       3,
       true,
       2,
       0,
       0,
       PrintRun::kPrinted,
       {"prepare", "begin", "print 1", "page", "print 2", "page", "end"}},
      {"the user cancels before page 2",
       3,
       true,
       0,
       2,
       0,
       PrintRun::kStopped,
       {"prepare", "begin", "print 1", "page", "abort", "end"}},
      {"the device refuses page 2",
       3,
       true,
       0,
       0,
       2,
       PrintRun::kStopped,
       {"prepare", "begin", "print 1", "page", "print 2", "page", "end"}},
  };
  for (const Case& c : cases) {
    Events events;
    RecordingHooks hooks(events);
    hooks.pages = c.pages;
    hooks.endAtPage = c.endAtPage;
    RecordingSurface surface(&events);
    surface.failAfter = c.failAfter;
    PrintInfo info;
    const PrintRun result = RunPrintLoop(
        hooks, info, surface, [&](PrintInfo&) { return c.dialogConfirmed; },
        [&](int page, int) { return page != c.cancelAtPage; });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(events, c.events) << c.name;
  }
}

// --- The job ---------------------------------------------------------------------

class PrintJobTest : public ::testing::Test {
 protected:
  // A machine-controller report whose job number names it.
  std::string Controller(const std::string& job, std::string_view identifier = kIdZvkKe) {
    ControllerFields fields;
    fields.identifier = std::string(identifier);
    fields.head.jobNumber = job;
    return dir_.Write(job + ".wdx", RecordBuilder::Controller(fields));
  }
  std::string Logger(const std::string& name) {
    FixedLoggerFields fields;
    fields.samples = {{300, 0}, {10, 100}, {20, 200}};
    return dir_.Write(name + ".wdx", RecordBuilder::FixedLogger(fields));
  }
  std::vector<std::string> Controllers(int count) {
    std::vector<std::string> files;
    for (int i = 1; i <= count; ++i) files.push_back(Controller("JOB-" + std::to_string(i)));
    return files;
  }
  PrintRun Print(RecordingSurface& surface, bool dialogConfirmed = true) {
    info_ = PrintInfo{};
    return RunPrintLoop(job_, info_, surface, [&](PrintInfo& info) {
      dialog_ = info;
      return dialogConfirmed;
    });
  }
  std::size_t Messages(const std::string& text) const { return prompts_.CountText(text); }

  test::TempDir dir_;
  MemoryProfile profile_;
  RecordingPrompts prompts_;
  CKestrovaDoc doc_{profile_, prompts_};
  ReportPage page_{"9.9"};
  std::vector<std::string> opened_;
  PrintJob job_{doc_, page_, prompts_, [this](const std::string& path) {
                  opened_.push_back(path);
                  return doc_.OnOpenDocument(path);
                }};
  PrintInfo info_;
  PrintInfo dialog_;  // what the print dialog was given
};

TEST_F(PrintJobTest, TheDialogOffersTheJobsPagesWithoutCollationOrPrintingToAFile) {
  struct Case {
    const char* job;
    std::size_t files;
    int maxPage;
  };
  // One per page: a page a file. Four a page: a quarter, rounded up. The
  // displayed report leaves the highest page at 0: one page.
  const Case cases[] = {{"displayed", 0, 0}, {"many", 1, 1},    {"many", 5, 5},    {"four-up", 1, 1},
                        {"four-up", 4, 1},   {"four-up", 5, 2}, {"four-up", 8, 2}, {"four-up", 9, 3}};
  for (const Case& c : cases) {
    const std::vector<std::string> files(c.files, "/nowhere.wdx");
    if (std::string(c.job) == "many") job_.StartMany(files);
    if (std::string(c.job) == "four-up") job_.StartFourUp(files);
    PrintInfo info;
    PrintInfo offered;
    EXPECT_FALSE(job_.OnPreparePrinting(info, [&](PrintInfo& i) {
      offered = i;
      return false;
    }));
    EXPECT_EQ(offered.maxPage, c.maxPage) << c.job << " " << c.files;
    EXPECT_FALSE(offered.collate) << c.job;
    EXPECT_FALSE(offered.printToFile) << c.job;
  }
  EXPECT_EQ(PrintJob::FourUpPageCount(0), 1);
}

TEST_F(PrintJobTest, TheDisplayedReportPrintsAsOnePageAndStays) {
  const std::string shown = Controller("SHOWN");
  ASSERT_TRUE(doc_.OnOpenDocument(shown));
  RecordingSurface surface;
  EXPECT_EQ(Print(surface), PrintRun::kPrinted);
  ASSERT_EQ(surface.pages.size(), 1u);
  EXPECT_EQ(JobsOn(surface.pages[0]), std::vector<std::string>{"SHOWN"});
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(doc_.IsLoaded());
  EXPECT_EQ(doc_.m_strPathName, shown);
}

TEST_F(PrintJobTest, ManyPrintsAPageAFileInOrderAndTheLastStaysShown) {
  const std::vector<std::string> files = Controllers(3);
  job_.StartMany(files);
  RecordingSurface surface;
  EXPECT_EQ(Print(surface), PrintRun::kPrinted);
  EXPECT_EQ(dialog_.maxPage, 3);
  ASSERT_EQ(surface.pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(JobsOn(surface.pages[i]), std::vector<std::string>{"JOB-" + std::to_string(i + 1)}) << i;
  }
  EXPECT_EQ(opened_, files);
  EXPECT_EQ(doc_.m_strPathName, files.back());
  EXPECT_TRUE(doc_.IsLoaded());
  EXPECT_FALSE(job_.HasNextFile());
  EXPECT_FALSE(job_.PrintManyFlag());
}

TEST_F(PrintJobTest, AFileThatCannotBeOpenedIsSkippedWithItsMessage) {
  std::vector<std::string> files = Controllers(3);
  files.insert(files.begin() + 1, dir_.File("gone.wdx"));
  files.push_back(dir_.File("also-gone.wdx"));
  job_.StartMany(files);
  RecordingSurface surface;
  EXPECT_EQ(Print(surface), PrintRun::kPrinted);
  // Five pages were offered; the two missing files leave no page, blank
  // or repeated.
  EXPECT_EQ(dialog_.maxPage, 5);
  ASSERT_EQ(surface.pages.size(), 3u);
  EXPECT_EQ(JobsOn(surface.pages[1]), std::vector<std::string>{"JOB-2"});
  EXPECT_EQ(JobsOn(surface.pages[2]), std::vector<std::string>{"JOB-3"});
  EXPECT_EQ(job_.SkippedFiles(), 2u);
  ASSERT_EQ(prompts_.shown.size(), 2u);
  EXPECT_NE(prompts_.shown[0].text.find("gone.wdx"), std::string::npos) << prompts_.shown[0].text;
  EXPECT_FALSE(surface.aborted);
}

TEST_F(PrintJobTest, SevenFilesFourUpGiveTwoPagesOfFourAndThree) {
  job_.StartFourUp(Controllers(7));
  RecordingSurface surface;
  EXPECT_EQ(Print(surface), PrintRun::kPrinted);
  EXPECT_EQ(dialog_.maxPage, 2);
  ASSERT_EQ(surface.pages.size(), 2u);
  EXPECT_EQ(JobsOn(surface.pages[0]), (std::vector<std::string>{"JOB-1", "JOB-2", "JOB-3", "JOB-4"}));
  EXPECT_EQ(JobsOn(surface.pages[1]), (std::vector<std::string>{"JOB-5", "JOB-6", "JOB-7"}));
  // After four a page the window shows no report.
  EXPECT_FALSE(doc_.IsLoaded());
  EXPECT_FALSE(job_.PrintFourUpFlag());
  EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(PrintJobTest, ThreeFilesFourUpPutTwoInTheFirstColumn) {
  const std::vector<std::string> files{Controller("KE-1"), Controller("UZ-2", kIdZvkUz), Controller("KE-3")};
  job_.StartFourUp(files);
  RecordingSurface surface;
  EXPECT_EQ(Print(surface), PrintRun::kPrinted);
  ASSERT_EQ(surface.pages.size(), 1u);
  std::vector<std::string> first, second;
  for (const std::string& p : surface.pages[0].Primitives()) {
    if (p.find("Job Number") == std::string::npos) continue;
    (p.starts_with("text 1000 ") ? first : second).push_back(p.substr(p.find("Job Number   : ") + 15));
  }
  EXPECT_EQ(first, (std::vector<std::string>{"KE-1\"", "UZ-2\""}));
  EXPECT_EQ(second, (std::vector<std::string>{"KE-3\""}));
}

TEST_F(PrintJobTest, ADataLoggerReportFifthOfEightEndsTheFourUpJobOnThePageItWasOn) {
  std::vector<std::string> files = Controllers(8);
  files[4] = Logger("logger");
  job_.StartFourUp(files);
  RecordingSurface surface;
  EXPECT_EQ(Print(surface), PrintRun::kPrinted);
  EXPECT_EQ(dialog_.maxPage, 2);
  // The first page printed; the second was never started, and the
  // document was ended there.
  ASSERT_EQ(surface.pages.size(), 1u);
  EXPECT_EQ(JobsOn(surface.pages[0]), (std::vector<std::string>{"JOB-1", "JOB-2", "JOB-3", "JOB-4"}));
  EXPECT_TRUE(surface.aborted);
  EXPECT_TRUE(job_.EndedByFamily());
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0].text, "Thulex joint reports only!");
  EXPECT_EQ(prompts_.shown[0].caption, "Printing 4 reports per page...");
  EXPECT_EQ(prompts_.shown[0].icon, PromptIcon::Stop);
  // The files after the data-logger report were not opened.
  ASSERT_EQ(opened_.size(), 5u);
  EXPECT_EQ(opened_.back(), files[4]);
  EXPECT_FALSE(doc_.IsLoaded());
  EXPECT_FALSE(job_.HasNextFile());
}

TEST_F(PrintJobTest, CancellingTheDialogOfAMultiReportJobLeavesNothingPending) {
  const std::string shown = Controller("SHOWN");
  ASSERT_TRUE(doc_.OnOpenDocument(shown));
  for (const bool fourUp : {false, true}) {
    if (fourUp)
      job_.StartFourUp(Controllers(5));
    else
      job_.StartMany(Controllers(5));
    RecordingSurface cancelled;
    EXPECT_EQ(Print(cancelled, false), PrintRun::kCancelled);
    EXPECT_TRUE(cancelled.pages.empty());
    EXPECT_FALSE(job_.HasNextFile());
    EXPECT_FALSE(job_.PrintManyFlag());
    EXPECT_FALSE(job_.PrintFourUpFlag());
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(doc_.m_strPathName, shown);

    // The next Print prints the displayed report, as if the command had
    // never been given.
    RecordingSurface next;
    EXPECT_EQ(Print(next), PrintRun::kPrinted);
    EXPECT_EQ(dialog_.maxPage, 0);
    ASSERT_EQ(next.pages.size(), 1u);
    EXPECT_EQ(JobsOn(next.pages[0]), std::vector<std::string>{"SHOWN"}) << fourUp;
  }
}

TEST_F(PrintJobTest, ACancelPartWayEndsTheDocumentAndStillEndsTheJob) {
  job_.StartFourUp(Controllers(9));
  RecordingSurface surface;
  info_ = PrintInfo{};
  EXPECT_EQ(RunPrintLoop(job_, info_, surface, {}, [](int page, int) { return page < 2; }), PrintRun::kStopped);
  EXPECT_EQ(surface.pages.size(), 1u);
  EXPECT_TRUE(surface.aborted);
  EXPECT_FALSE(job_.HasNextFile());
  EXPECT_FALSE(job_.PrintFourUpFlag());
  EXPECT_FALSE(doc_.IsLoaded());
}

// --- The four-up page ------------------------------------------------------------

TEST(FourUpPage, PlacesTheReportsInTwoColumnsOfTwo) {
  FourUpSheet sheet;
  sheet.lines[0] = {"L1", " ", "L2"};
  sheet.lines[1] = {"M1"};
  sheet.lines[2] = {"N1", "^N2"};
  sheet.lines[3] = {"P1"};
  sheet.count = 4;
  for (const bool printing : {false, true}) {
    RecordingDeviceContext dc(TestFonts(), printing);
    dc.SelectFont(FontId::kSmall);
    FourUpPage().Draw(sheet, dc);
    // The title is 20 characters of the controller title font, counted
    // as 11/20 of its height each: 20 x 220 x 11 / 20 = 2420 wide, at
    // (8500 - 2420) / 2. The four-up lines are 106 high: a one-character
    // line moves 53 and is not drawn; 350 separate the reports of a
    // column; "^" is no column break here.
    std::vector<std::string> expected{
        "text 3040 -350 controller-title \"Tovrane Joint Report\"",
        "text 1000 -806 four-up \"L1\"",
        "text 1000 -965 four-up \"L2\"",
        "text 1000 -1421 four-up \"M1\"",
        "text 5000 -806 four-up \"N1\"",
        "text 5000 -912 four-up \"^N2\"",
        "text 5000 -1368 four-up \"P1\"",
    };
    if (printing) expected.push_back("bitmap 3241 -9900 2018 738");
    EXPECT_EQ(dc.Primitives(), expected) << printing;
    EXPECT_EQ(dc.CurrentFont(), FontId::kSmall);
  }
}

TEST(FourUpPage, DrawsOnlyTheSlotsInUse) {
  FourUpSheet sheet;
  sheet.lines[0] = {"A1"};
  sheet.lines[1] = {"stale"};
  sheet.count = 1;
  RecordingDeviceContext dc(TestFonts(), false);
  FourUpPage().Draw(sheet, dc);
  EXPECT_EQ(dc.Primitives(), (std::vector<std::string>{"text 3040 -350 controller-title \"Tovrane Joint Report\"",
                                                       "text 1000 -806 four-up \"A1\""}));
}

}  // namespace
}  // namespace kestrova

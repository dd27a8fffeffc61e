// The procedure check on the desktop: the panel beside the page, its View
// menu items and settings, the findings of a report it shows, and the
// overlay on the summary plot on the screen and on paper.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DesktopFixture.h"
#include "KestrovaVersion.h"
#include "app/CheckPanel.h"
#include "report/RecordBuilder.h"

namespace kestrova {
namespace {

// Procedures of the case's own, in the user's folder of its settings. The
// record built by ControllerFields{} has heater 427 °F (target 425), soak
// time 241 s (240), open/close 6 s (8) and cooling time 662 s (660).
constexpr const char* kStrict = R"({
  "title": "Strict test procedure",
  "source": {"document": "Test document", "edition": "1", "clause": "Table 1"},
  "quantities": {
    "heater_temperature": {"unit": "F", "min": 400, "max": 450},
    "soak_time": {"unit": "s", "min": 230, "warn_margin": 15},
    "open_close": {"unit": "s", "max": 5},
    "cool_time": {"unit": "s", "min": 600}
  }
})";
constexpr const char* kLenient = R"({
  "title": "Lenient test procedure",
  "source": {"document": "Test document", "edition": "2", "clause": "Table 2"},
  "quantities": {
    "heater_temperature": {"unit": "F", "min": 400, "max": 450},
    "open_close": {"unit": "s", "max": 10}
  }
})";

class CheckPanelTest : public test::DesktopFixture {
 protected:
  void SetUp() override {
    WriteProcedure("test-strict", kStrict);
    WriteProcedure("test-lenient", kLenient);
    DesktopFixture::SetUp();
  }
  void WriteProcedure(const std::string& name, const std::string& text) {
    const std::string folder = dir_.path() + "/config/kestrova/procedures";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name + ".json") << text;
  }

  CheckPanel& Panel() { return *Frame().CheckDock(); }
  // Each row as "VERDICT | Quantity".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    QTreeWidget* tree = Panel().Findings();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = tree->topLevelItem(i);
      rows.push_back(row->text(0).toStdString() + " | " + row->text(1).toStdString());
    }
    return rows;
  }
  std::string Sentence(int row) { return Panel().Findings()->topLevelItem(row)->text(2).toStdString(); }
  void OpenController() {
    dir_.Write("My Reports/controller.wdx", RecordBuilder::Controller({}));
    ASSERT_TRUE(app_->OpenDocumentFile(Report("controller.wdx")));
  }
  // As the user picks it in the box.
  void Pick(const std::string& name) {
    QComboBox* box = Panel().ProcedureBox();
    const int index = box->findData(QString::fromStdString(name));
    ASSERT_GE(index, 0) << name;
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  std::string PageOn(bool printing) {
    RecordingDeviceContext dc(Frame().View()->Fonts().Metrics(), printing);
    Frame().View()->Page().Draw(app_->Doc(), dc);
    return dc.DisplayList();
  }
  // The page as it has always been drawn, with no overlay source at all.
  std::string PlainPage(bool printing) {
    const ReportPage plain(VersionText());
    RecordingDeviceContext dc(Frame().View()->Fonts().Metrics(), printing);
    plain.Draw(app_->Doc(), dc);
    return dc.DisplayList();
  }
};

TEST_F(CheckPanelTest, ThePanelIsHiddenAtFirstAndItsItemsFollowTheViewMenusOwn) {
  EXPECT_EQ(MenuTexts(*Frame().ViewMenu()),
            (std::vector<std::string>{"&Toolbar", "&Status Bar", "-", "&Joint Register", "-", "Procedure &Check",
                                      "Check &Overlay on Plots", "Print Check Overlay"}));
  EXPECT_TRUE(Panel().isHidden());
  EXPECT_EQ(Frame().dockWidgetArea(&Panel()), Qt::RightDockWidgetArea);
  for (const int command : {CMainFrame::kCheckPanel, CMainFrame::kCheckOverlay, CMainFrame::kPrintCheckOverlay}) {
    ASSERT_TRUE(Frame().Action(command)->isCheckable()) << command;
    EXPECT_FALSE(Frame().Action(command)->isChecked()) << command;
  }
  // Paper can carry the overlay only once the screen shows it.
  EXPECT_FALSE(Frame().Action(CMainFrame::kPrintCheckOverlay)->isEnabled());
  // The procedure of a fresh start is the generic one shipped.
  EXPECT_EQ(Panel().ProcedureName(), kDefaultProcedure);
}

TEST_F(CheckPanelTest, EachChoiceOutlivesARestartWithTheSameSettings) {
  struct Case {
    int command;
    std::function<bool()> on;
  };
  const Case cases[] = {
      {CMainFrame::kCheckPanel, [this] { return !Panel().isHidden(); }},
      {CMainFrame::kCheckOverlay, [this] { return Frame().Action(CMainFrame::kCheckOverlay)->isChecked(); }},
      {CMainFrame::kPrintCheckOverlay, [this] { return Frame().Action(CMainFrame::kPrintCheckOverlay)->isChecked(); }},
  };
  for (const Case& c : cases) {
    Frame().Action(c.command)->trigger();
    EXPECT_TRUE(c.on()) << c.command;
    Start();
    EXPECT_TRUE(c.on()) << c.command << " after a restart";
    EXPECT_TRUE(Frame().Action(c.command)->isChecked()) << c.command;
  }
  // Off in the other order: the print choice can be changed only while
  // the overlay is on.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
    Frame().Action(c->command)->trigger();
    Start();
    EXPECT_FALSE(c->on()) << c->command << " off after a restart";
  }
  // The panel's own close button hides it for the next run as well.
  Frame().Action(CMainFrame::kCheckPanel)->trigger();
  ASSERT_FALSE(Panel().isHidden());
  Panel().close();
  EXPECT_FALSE(Frame().Action(CMainFrame::kCheckPanel)->isChecked());
  Start();
  EXPECT_TRUE(Panel().isHidden());
}

TEST_F(CheckPanelTest, AControllerReportFillsOneRowAFindingWithItsVerdictInWordsAndColour) {
  Pick("test-strict");
  OpenController();
  ASSERT_EQ(Panel().ProcedureName(), "test-strict") << Panel().NoteLabel()->text().toStdString();
  ASSERT_EQ(Rows().size(), 9u) << Panel().NoteLabel()->text().toStdString();
  // Heater 427 in 400-450: PASS. Soak 241 above the 230 minimum but within
  // its 15 s margin: WARN. Open/close 6 over the 5 s maximum: FAIL. Cooling
  // 662 over 600: PASS. The rest the procedure does not give.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"PASS | Heater temperature", "NOT CHECKED | Heat pressure",
                                              "NOT CHECKED | Soak pressure", "WARN | Soak time", "FAIL | Open/close",
                                              "NOT CHECKED | Fusion pressure", "NOT CHECKED | Fusion time",
                                              "NOT CHECKED | Cooling pressure", "PASS | Cooling time"}));
  EXPECT_NE(Sentence(4).find("6 s exceeds the 5 s maximum"), std::string::npos) << Sentence(4);
  EXPECT_EQ(Panel().VerdictLabel()->text().toStdString(), "Joint: FAIL (4 of 9 quantities checked)");

  // Green, amber, red and grey, told apart by which part of the colour leads.
  const QTreeWidget* tree = Panel().Findings();
  const QColor pass = tree->topLevelItem(0)->background(0).color();
  const QColor warn = tree->topLevelItem(3)->background(0).color();
  const QColor fail = tree->topLevelItem(4)->background(0).color();
  const QColor grey = tree->topLevelItem(1)->background(0).color();
  EXPECT_TRUE(pass.green() > pass.red() && pass.green() > pass.blue());
  EXPECT_TRUE(warn.red() > warn.green() && warn.green() > warn.blue() && warn.green() > 100);
  EXPECT_TRUE(fail.red() > fail.green() + 100 && fail.red() > fail.blue() + 100);
  EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue());
  EXPECT_TRUE(Panel().ProblemsLabel()->isHidden());
}

TEST_F(CheckPanelTest, ANewProcedureOrUnitChecksAgainAndTheChoiceIsRemembered) {
  Pick("test-strict");
  OpenController();
  ASSERT_EQ(Panel().VerdictLabel()->text().toStdString(), "Joint: FAIL (4 of 9 quantities checked)");
  Pick("test-lenient");
  // Open/close 6 within 10, heater in range, nothing else given.
  EXPECT_EQ(Panel().VerdictLabel()->text().toStdString(), "Joint: PASS (2 of 9 quantities checked)");
  EXPECT_EQ(Rows()[4], "PASS | Open/close");

  QSignalSpy rechecked(&Panel(), &CheckPanel::Rechecked);
  Frame().Action(CMainFrame::kUnitBar)->trigger();
  EXPECT_GE(rechecked.count(), 1);
  EXPECT_EQ(Rows().size(), 9u);

  Start();
  EXPECT_EQ(Panel().ProcedureName(), "test-lenient");
}

TEST_F(CheckPanelTest, WithoutAReportThePanelSaysSo) {
  EXPECT_FALSE(app_->Doc().IsLoaded());
  EXPECT_EQ(Panel().Findings()->topLevelItemCount(), 0);
  EXPECT_EQ(Panel().NoteLabel()->text().toStdString(), "No report is shown.");
  OpenController();
  EXPECT_EQ(Panel().Findings()->topLevelItemCount(), 9);
  app_->OnFileNew();
  EXPECT_EQ(Panel().Findings()->topLevelItemCount(), 0);
  EXPECT_EQ(Panel().NoteLabel()->text().toStdString(), "No report is shown.");
}

TEST_F(CheckPanelTest, AProcedureFileAddedWhileTheProgramRunsIsReadWhenThePanelIsShown) {
  WriteProcedure("added-later", kLenient);
  EXPECT_LT(Panel().ProcedureBox()->findData(QStringLiteral("added-later")), 0);
  Frame().Action(CMainFrame::kCheckPanel)->trigger();
  EXPECT_GE(Panel().ProcedureBox()->findData(QStringLiteral("added-later")), 0);
  // The choice made before stays chosen.
  EXPECT_EQ(Panel().ProcedureName(), kDefaultProcedure);
}

TEST_F(CheckPanelTest, AMalformedProcedureFileIsNamedInThePanelNotInAMessageBox) {
  WriteProcedure("broken", R"({"title": "Broken", "source": {"document": "d", "edition": "e", "clause": "c"},
                              "quantities": {"open_close": {"unit": "s", "max": "ten"}}})");
  Start();
  OpenController();
  ASSERT_FALSE(Panel().ProblemsLabel()->isHidden());
  const std::string problems = Panel().ProblemsLabel()->text().toStdString();
  EXPECT_NE(problems.find("broken.json"), std::string::npos) << problems;
  EXPECT_NE(problems.find("open_close"), std::string::npos) << problems;
  EXPECT_TRUE(prompts_.shown.empty());
  // The good ones are still there to choose.
  EXPECT_GE(Panel().ProcedureBox()->findData(QStringLiteral("test-strict")), 0);
  EXPECT_LT(Panel().ProcedureBox()->findData(QStringLiteral("broken")), 0);
}

// Phases of the test's own making, as a phase finder would answer them
// (FindPhases is another piece of work): starts in seconds.
PhaseSegmentation MadePhases() {
  PhaseSegmentation made;
  made.phases = {{WeldPhase::HeatBeadUp, 0, 25, 320, 0, 25},
                 {WeldPhase::Soak, 25, 100, 30, 25, 125},
                 {WeldPhase::OpenClose, 125, 8, 0, 125, 133},
                 {WeldPhase::FusionBuildUp, 133, 6, 200, 133, 139},
                 {WeldPhase::Cooling, 139, 360, 320, 139, 499}};
  return made;
}

TEST(PlotOverlayOfACheck, BoundariesAtThePhaseStartsAndBandsOverTheirPhases) {
  JointCheckResult result;
  result.phases = MadePhases();
  CheckFinding fuse;
  fuse.quantity = Quantity::FusePressure;
  fuse.min = 274.2;
  fuse.max = 397.5;
  CheckFinding cool = fuse;
  cool.quantity = Quantity::CoolPressure;
  cool.min = 250;
  CheckFinding soak;  // one limit only: no band
  soak.quantity = Quantity::SoakPressure;
  soak.max = 40;
  result.findings = {soak, fuse, cool};

  const PlotOverlay overlay = BuildPlotOverlay(result);
  ASSERT_EQ(overlay.boundaries.size(), 5u);
  const int starts[] = {0, 250, 1250, 1330, 1390};
  const char* names[] = {"Heat/bead-up", "Soak", "Open/close", "Fusion build-up", "Cooling"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(overlay.boundaries[i].time, starts[i]) << i;
    EXPECT_EQ(overlay.boundaries[i].name, names[i]) << i;
  }
  ASSERT_EQ(overlay.bands.size(), 2u);
  EXPECT_EQ(overlay.bands[0].minPsi, 274.2);
  EXPECT_EQ(overlay.bands[0].maxPsi, 397.5);
  EXPECT_EQ(overlay.bands[0].from, 1330);
  EXPECT_EQ(overlay.bands[0].to, 1390);
  EXPECT_EQ(overlay.bands[1].minPsi, 250);
  EXPECT_EQ(overlay.bands[1].from, 1390);
  EXPECT_EQ(overlay.bands[1].to, 4990);

  // Phases not told: no boundaries, and the fusion band over the whole
  // plot, the cooling one too as its limits differ.
  result.phases = {};
  result.phases.whyNot = "the curve is too short to segment";
  const PlotOverlay unsegmented = BuildPlotOverlay(result);
  EXPECT_TRUE(unsegmented.boundaries.empty());
  ASSERT_EQ(unsegmented.bands.size(), 2u);
  EXPECT_FALSE(unsegmented.bands[0].from.has_value());
  EXPECT_FALSE(unsegmented.bands[0].to.has_value());
  // The same limits for both: one band.
  result.findings[2].min = 274.2;
  EXPECT_EQ(BuildPlotOverlay(result).bands.size(), 1u);
}

TEST_F(CheckPanelTest, TheOverlayIsOffAtFirstOnTheScreenWhenChosenAndOnPaperOnlyWithThePrintChoice) {
  FixedLoggerFields fields;
  fields.samples = WeldCurve({});
  dir_.Write("My Reports/logger.wdx", RecordBuilder::FixedLogger(fields));
  Panel().SetPhaseFinder([](std::span<const CurveSample>) { return MadePhases(); });
  ASSERT_TRUE(app_->OpenDocumentFile(Report("logger.wdx")));

  // Off: the page of old, on the screen and on paper alike.
  EXPECT_EQ(PageOn(false), PlainPage(false));
  EXPECT_EQ(PageOn(true), PlainPage(true));

  Frame().Action(CMainFrame::kCheckOverlay)->trigger();
  const std::string screen = PageOn(false);
  EXPECT_NE(screen, PlainPage(false));
  EXPECT_NE(screen.find(" phase\n"), std::string::npos);
  EXPECT_NE(screen.find("\"Fusion build-up\""), std::string::npos);
  // Paper keeps the page of old until the print choice is on as well.
  EXPECT_EQ(PageOn(true), PlainPage(true));
  ASSERT_TRUE(Frame().Action(CMainFrame::kPrintCheckOverlay)->isEnabled());
  Frame().Action(CMainFrame::kPrintCheckOverlay)->trigger();
  EXPECT_NE(PageOn(true).find(" phase\n"), std::string::npos);

  // An exported PDF carries it too: more drawn than without the choice.
  const auto exportTo = [this](const std::string& name) {
    OnFileDialog("Export PDF",
                 [this, name](QFileDialog* dialog) { Choose(dialog, QString::fromStdString(dir_.File(name))); });
    Frame().OnExportPdf();
    return std::filesystem::file_size(dir_.File(name));
  };
  const auto with = exportTo("with.pdf");
  Frame().Action(CMainFrame::kPrintCheckOverlay)->trigger();
  const auto without = exportTo("without.pdf");
  EXPECT_GT(with, without);
}

}  // namespace
}  // namespace kestrova

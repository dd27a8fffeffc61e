// Printing from the desktop: every print command of the menu through the
// desktop's page loop onto a real printer queue (a CUPS scheduler of the
// test's own), print preview, the analyzer dialog, PDF export, and
// printing from the shell's command line.
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSlider>

#include <filesystem>

#include "DesktopFixture.h"
#include "app/Printing.h"
#include "app/dialogs/AnalyzerQtDialog.h"
#include "report/RecordBuilder.h"
#include "support/PrivateCups.h"
#include "support/ProgramRun.h"

namespace kestrova {
namespace {

using test::PdfPageCount;

// Drives the print commands as a user would and judges them by the PDFs that reach a private CUPS
// queue and by the state left in the window. A test queues its answers to the coming dialogs
// first, then triggers the action, which returns once those modal dialogs are closed; Jobs() then
// waits for the output. The scheduler serves the whole process, so each test counts jobs from its
// own starting number. Command-line printing is checked at three levels: parsing, refusal inside
// the application, and the real program run as a child process.
class PrintingTest : public test::DesktopFixture {
 protected:
  void SetUp() override {
    // A fatal failure here leaves SetUp at once, so neither the base set-up nor the test body
    // runs, and the scheduler's own error is what gets reported.
    ASSERT_TRUE(cups_.Ready()) << cups_.Error();
    // Jobs of earlier tests stay counted in the shared scheduler. With 3 already there, Jobs(1)
    // waits for the fourth, and jobs[0] is this test's own.
    jobsBefore_ = cups_.JobCount();
    DesktopFixture::SetUp();
  }

  // Answers the next print dialog: OK prints on the private queue.
  static void OnPrintDialog(bool ok, std::function<void(QPrintDialog*)> look = {}) {
    // The handler runs after this function has returned, so ok and look are captured by value. The
    // look callback comes before the answer, while the dialog still holds its settings; an empty
    // one is skipped, since calling an empty std::function throws.
    OnDialog<QPrintDialog>([ok, look](QPrintDialog* dialog) {
      if (look) look(dialog);
      if (ok)
        dialog->accept();
      else
        dialog->reject();
    });
  }
  // The reports chosen in the next report-file dialog of `title`.
  static void ChooseReports(const std::string& title, const QString& names) {
    // Takes the names as typed into a file dialog: each in double quotes, separated by spaces.
    OnFileDialog(title, [names](QFileDialog* dialog) { Choose(dialog, names); });
  }
  // The jobs this case has printed.
  std::vector<std::string> Jobs(std::size_t count, test::milliseconds limit = test::seconds(30)) const {
    // Yields the paths of the printed PDFs. A test expecting no output asks for one job with a
    // short limit and checks for an empty result, so there the limit is simply the time spent
    // waiting.
    return cups_.WaitForJobs(count, limit, jobsBefore_);
  }
  std::string Caption() { return Frame().windowTitle().toStdString(); }

  // Set up before anything of the program: the scheduler is running and
  // CUPS_SERVER set before the program's first look at the printers.
  test::PrivateCups& cups_ = test::PrivateCups::ForThisProcess();
  std::size_t jobsBefore_ = 0;
};

TEST_F(PrintingTest, PrintOffersNoCollationNoPrintingToAFileAndPrintsOnePage) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-ke.wdx")));
  // The expectations inside the handler count for nothing if the dialog never opens; this flag
  // turns that into a failure.
  bool looked = false;
  OnPrintDialog(true, [&](QPrintDialog* dialog) {
    looked = true;
    EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
    EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_FALSE(dialog->printer()->collateCopies());
    EXPECT_EQ(dialog->maxPage(), 1);
    EXPECT_EQ(dialog->printer()->printerName().toStdString(), test::PrivateCups::kQueue);
  });
  Frame().Action(CMainFrame::kPrint)->trigger();
  EXPECT_TRUE(looked);
  const auto jobs = Jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(jobs[0]), 1);
  // A single report's print leaves the window as it was.
  EXPECT_EQ(app_->Doc().m_strPathName, Report("qbx-ke.wdx"));
  EXPECT_EQ(Caption(), "qbx-ke.wdx - Tovrane Kestrova");
}

TEST_F(PrintingTest, PrintManyPrintsAPageAReportAndShowsTheLast) {
  ChooseReports("Select Reports to Print", QStringLiteral("\"zvk-ke.wdx\" \"qbx-wn.wdx\" \"zvk-uz.wdx\""));
  // One page for each of the three chosen reports, all in a single job.
  OnPrintDialog(true, [](QPrintDialog* dialog) { EXPECT_EQ(dialog->maxPage(), 3); });
  Frame().Action(CMainFrame::kPrintMany)->trigger();
  const auto jobs = Jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(jobs[0]), 3);
  EXPECT_EQ(app_->Doc().m_strPathName, Report("zvk-uz.wdx"));
  EXPECT_EQ(Caption(), "zvk-uz.wdx - Tovrane Kestrova");
  // Each report printed was opened like any other.
  EXPECT_EQ(app_->Recent().Files().front(), Report("zvk-uz.wdx"));
}

TEST_F(PrintingTest, PrintFourOnAPageLeavesTheWindowEmpty) {
  // Five reports at four to a page make 4 + 1, so two pages, the second only partly filled.
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    dir_.Write(std::string("My Reports/") + name + ".wdx", RecordBuilder::Controller({}));
  }
  ChooseReports("Select Reports to Print (4 per page)",
                QStringLiteral("\"a.wdx\" \"b.wdx\" \"c.wdx\" \"d.wdx\" \"e.wdx\""));
  OnPrintDialog(true, [](QPrintDialog* dialog) { EXPECT_EQ(dialog->maxPage(), 2); });
  Frame().Action(CMainFrame::kPrintFour)->trigger();
  const auto jobs = Jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(jobs[0]), 2);
  EXPECT_FALSE(app_->Doc().IsLoaded());
  EXPECT_EQ(Caption(), "Tovrane Kestrova");
  // The view must drop its page along with the document, or an old page could stay on screen under
  // an empty caption.
  EXPECT_EQ(Frame().View()->PageSize(), QSize(0, 0));
}

TEST_F(PrintingTest, ADataLoggerReportEndsFourOnAPageWithItsMessage) {
  ChooseReports("Select Reports to Print (4 per page)", QStringLiteral("\"qbx-ke.wdx\" \"zvk-ke.wdx\""));
  // The dialog is answered with OK, so the missing job comes from the reports being refused and
  // not from a cancel.
  OnPrintDialog(true);
  Frame().Action(CMainFrame::kPrintFour)->trigger();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0].text, "Thulex joint reports only!");
  EXPECT_EQ(prompts_.shown[0].caption, "Printing 4 reports per page...");
  EXPECT_EQ(prompts_.shown[0].icon, PromptIcon::Stop);
  // Nothing reached the queue.
  EXPECT_TRUE(Jobs(1, test::seconds(1)).empty());
}

TEST_F(PrintingTest, ACancelledPrintDialogOfPrintManyLeavesNothingPending) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-yf.wdx")));
  ChooseReports("Select Reports to Print", QStringLiteral("\"zvk-ke.wdx\" \"zvk-uz.wdx\""));
  OnPrintDialog(false);
  Frame().Action(CMainFrame::kPrintMany)->trigger();
  EXPECT_EQ(app_->Doc().m_strPathName, Report("qbx-yf.wdx"));
  // If the chosen names outlived the cancel, the next plain Print would carry on with them. The
  // second half of the test proves the same by output: one page, and the same report still
  // displayed.
  EXPECT_FALSE(Frame().View()->Job().HasNextFile());

  // The next Print prints the displayed report alone.
  OnPrintDialog(true, [](QPrintDialog* dialog) { EXPECT_EQ(dialog->maxPage(), 1); });
  Frame().OnFilePrint();
  const auto jobs = Jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(jobs[0]), 1);
  EXPECT_EQ(app_->Doc().m_strPathName, Report("qbx-yf.wdx"));
}

TEST_F(PrintingTest, PrintPreviewShowsTheDisplayedReportAsOnePage) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-wn.wdx")));
  // No page count is negative, so a preview that never opens fails the check below.
  int pages = -1;
  OnDialog<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
    auto* widget = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    pages = widget->pageCount();
    preview->reject();
  });
  Frame().Action(CMainFrame::kPrintPreview)->trigger();
  EXPECT_EQ(pages, 1);
  // The preview printed nothing.
  EXPECT_TRUE(Jobs(1, test::milliseconds(300)).empty());
}

TEST_F(PrintingTest, TheAnalyzerMovesItsPointsPrintsItsPageAndClosesToTheNormalPage) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("zvk-ke.wdx")));
  // The enabled state is read only after UpdateCommands() has refreshed it for the document just
  // opened.
  Frame().UpdateCommands();
  EXPECT_FALSE(Frame().Action(CMainFrame::kAnalyze)->isEnabled());
  ASSERT_TRUE(app_->OpenDocumentFile(Report("qbx-ke.wdx")));
  Frame().UpdateCommands();
  ASSERT_TRUE(Frame().Action(CMainFrame::kAnalyze)->isEnabled());
  const int n = static_cast<int>(app_->Doc().m_nSampleCount);
  // Leaves room for the points 10 and 11 used below, with the second point starting well beyond
  // the first.
  ASSERT_GT(n, 20);

  std::string pageWhileOpen;
  OnDialog<AnalyzerQtDialog>([&](AnalyzerQtDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle().toStdString(),
              "Analyzer (click then hold and drag this bar to reposition on screen)");
    EXPECT_EQ(dialog->FirstLabel()->text().toStdString(), "#1");
    EXPECT_EQ(dialog->SecondLabel()->text().toStdString(), "#" + std::to_string(n));
    dialog->FirstSlider()->setValue(10);
    EXPECT_EQ(dialog->FirstLabel()->text().toStdString(), "#10");
    // The second point dragged onto the first stops one after it, and only
    // its own label changes.
    dialog->SecondSlider()->setValue(5);
    // The first point is at 10, so a request for 5 becomes 10 + 1 = 11; the second point stays
    // above the first.
    EXPECT_EQ(dialog->SecondSlider()->value(), 11);
    EXPECT_EQ(dialog->SecondLabel()->text().toStdString(), "#11");
    EXPECT_EQ(dialog->FirstLabel()->text().toStdString(), "#10");
    // The document holds the same numbers the labels show.
    EXPECT_EQ(app_->Doc().m_nAnalyzerPointA, 10);
    EXPECT_EQ(app_->Doc().m_nAnalyzerPointB, 11);
    // Taken inside the handler, because closing the dialog brings the normal page back.
    pageWhileOpen = DrawnPage();

    // Print prints the analyzer page, and the dialog stays open.
    OnPrintDialog(true, [](QPrintDialog* print) { EXPECT_EQ(print->maxPage(), 1); });
    dialog->PrintButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    // The page into a PDF file, from the dialog.
    OnFileDialog("Export PDF", [&](QFileDialog* save) { Choose(save, QString::fromStdString(dir_.File("an.pdf"))); });
    Frame().OnExportPdf(dialog);
    // Ends the modal dialog, which lets the trigger below return; everything that needs the
    // analyzer page has to happen before this.
    dialog->reject();
  });
  Frame().Action(CMainFrame::kAnalyze)->trigger();
  // Also fails if the dialog never opened, as the string is then still empty.
  EXPECT_NE(pageWhileOpen.find("Analyzer: "), std::string::npos);
  const auto jobs = Jobs(1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPageCount(jobs[0]), 1);
  EXPECT_EQ(PdfPageCount(dir_.File("an.pdf")), 1);
  // Closed: the three plots of the normal page again.
  const std::string page = DrawnPage();
  EXPECT_EQ(page.find("Analyzer: "), std::string::npos);
  EXPECT_NE(page.find("Front-end Plot"), std::string::npos);
}

TEST_F(PrintingTest, ExportPdfWritesTheDisplayedPageWhereTheUserSays) {
  ASSERT_TRUE(app_->OpenDocumentFile(Report("zvk-uz.wdx")));
  std::string offered;
  OnFileDialog("Export PDF", [&](QFileDialog* dialog) {
    // value(0) gives an empty string for an empty list, so a missing suggestion fails the
    // comparison instead of reading out of range.
    offered = dialog->selectedFiles().value(0).toStdString();
    Choose(dialog, QString::fromStdString(dir_.File("joint")));
  });
  Frame().OnExportPdf();
  // Offered beside the report under its name; ".pdf" added when left out.
  EXPECT_EQ(offered, Report("zvk-uz.pdf"));
  EXPECT_EQ(PdfPageCount(dir_.File("joint.pdf")), 1);
  EXPECT_EQ(app_->Doc().m_strPathName, Report("zvk-uz.wdx"));
}

// Parsing is a static function of the argument list, so this needs neither the fixture nor a
// printer.
TEST(StartupCommand, TheShellsSwitches) {
  using Kind = CKestrovaApp::StartupCommand::Kind;
  struct Case {
    QStringList arguments;
    Kind kind;
    QString report;
    QString printer;
  };
  // An absolute path starts with a slash just as the switches do, yet must be taken as the report.
  // Unknown switches are passed over, and so are the driver and port after the printer name. An
  // incomplete command keeps its kind with empty fields, which lets the printing step refuse it
  // with a message.
  const Case cases[] = {
      {{}, Kind::kOpen, {}, {}},
      {{"/r/a.wdx"}, Kind::kOpen, "/r/a.wdx", {}},
      {{"-platform", "/dde", "/r/a.wdx"}, Kind::kOpen, "/r/a.wdx", {}},
      {{"/p", "/r/a.wdx"}, Kind::kPrint, "/r/a.wdx", {}},
      {{"/pt", "/r/a.wdx", "Office Laser", "driver", "port"}, Kind::kPrintTo, "/r/a.wdx", "Office Laser"},
      {{"/pt", "/r/a.wdx"}, Kind::kPrintTo, "/r/a.wdx", {}},
      {{"/p"}, Kind::kPrint, {}, {}},
  };
  for (const Case& c : cases) {
    const auto command = CKestrovaApp::ParseStartup(c.arguments);
    EXPECT_EQ(command.kind, c.kind) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(command.report, c.report) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(command.printer, c.printer) << c.arguments.join(' ').toStdString();
  }
  // A relative name is resolved against the current directory, so that is set to a known place
  // first.
  ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
  EXPECT_EQ(CKestrovaApp::ParseStartup({"r.wdx"}).report, QDir::tempPath() + "/r.wdx");
}

TEST_F(PrintingTest, PrintingFromTheCommandLineFailsWithAMessage) {
  using Kind = CKestrovaApp::StartupCommand::Kind;
  struct Case {
    CKestrovaApp::StartupCommand command;
    std::string message;
  };
  // A missing report and a missing printer name share one message; a printer that is named but
  // unknown gets its own.
  const Case cases[] = {
      {{Kind::kPrint, {}, {}}, "Name the report to print"},
      {{Kind::kPrintTo, QString::fromStdString(Report("zvk-ke.wdx")), {}}, "Name the report to print"},
      {{Kind::kPrintTo, QString::fromStdString(Report("zvk-ke.wdx")), "no-such-queue"},
       "There is no printer named no-such-queue."},
      {{Kind::kPrint, QString::fromStdString(Report("gone.wdx")), {}}, "Cannot open the report file"},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that the count of one below belongs to this command alone.
    prompts_.shown.clear();
    EXPECT_EQ(app_->PrintFromCommandLine(c.command), 1) << c.message;
    ASSERT_EQ(prompts_.shown.size(), 1u) << c.message;
    // Only the beginning is compared, leaving the prompt free to add details after it.
    EXPECT_TRUE(prompts_.shown[0].text.starts_with(c.message)) << prompts_.shown[0].text;
  }
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_TRUE(Jobs(1, test::milliseconds(300)).empty());
}

TEST_F(PrintingTest, TheProgramPrintsFromTheShellWithoutItsWindow) {
  // The real program, as the desktop's print action starts it.
  const std::string out = dir_.File("out.txt"), err = dir_.File("err.txt");
  // The child processes are pointed at the test's scheduler, need no display, and keep their
  // settings inside the test directory, away from the user's.
  const std::vector<std::string> env{cups_.ServerEnvironment(), "QT_QPA_PLATFORM=offscreen",
                                     "XDG_CONFIG_HOME=" + dir_.path() + "/config"};
  test::Program print({KESTROVA_APP_PATH, "/p", Report("zvk-ke.wdx")}, out, err, env);
  // The first program must finish before the second starts: both write to the same output files.
  // Its error text is shown if the exit code is not 0.
  EXPECT_EQ(print.Wait(test::seconds(60)), 0) << test::ReadText(err);
  test::Program printTo({KESTROVA_APP_PATH, "/pt", Report("qbx-ke.wdx"), test::PrivateCups::kQueue}, out, err, env);
  EXPECT_EQ(printTo.Wait(test::seconds(60)), 0) << test::ReadText(err);
  // The first command names no queue and the second names it outright; both have to arrive at the
  // private one.
  const auto jobs = Jobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(PdfPageCount(jobs[0]), 1);
  EXPECT_EQ(PdfPageCount(jobs[1]), 1);
}

}  // namespace
}  // namespace kestrova

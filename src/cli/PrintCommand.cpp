#include "cli/PrintCommand.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <filesystem>
#include <string>

#include "KestrovaVersion.h"
#include "cli/CliCommand.h"
#include "cli/GuiStart.h"
#include "cli/RenderCommand.h"
#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "platform/qt/QtPageFonts.h"
#include "platform/qt/QtPrintSurface.h"
#include "report/CKestrovaDoc.h"
#include "report/PressureUnits.h"
#include "view/PrintJob.h"
#include "view/ReportPage.h"

namespace kestrova {
namespace {

// As `render`: fonts made for a 96 dpi screen, whatever the machine has.
constexpr int kScreenDpi = 96;

QString DocumentName(const CliOptions& options) {
  const std::string first = std::filesystem::path(options.operands.front()).filename().string();
  return QString::fromStdString(options.operands.size() == 1 ? first : first + " ...");
}

// The run's pages into one PDF file; false after saying why it was not
// written.
bool PrintToPdf(PrintJob& job, const CliOptions& options, const QtPageFonts& fonts, Prompts& prompts) {
  QtPdfFile pdf(*options.output, fonts, DocumentName(options));
  if (pdf.Open()) {
    PrintInfo info;
    RunPrintLoop(job, info, pdf.Surface(), {});
    if (pdf.Commit()) return true;
  }
  prompts.Message("Could not write " + Utf8ToCp1252(*options.output) + ": " + Utf8ToCp1252(pdf.Error()), {},
                  PromptIcon::Stop);
  return false;
}

// The run's pages as one job of the printer queue.
bool PrintToQueue(PrintJob& job, const CliOptions& options, const QtPageFonts& fonts, Prompts& prompts) {
  const QString name = QString::fromStdString(*options.printer);
  if (QPrinterInfo::printerInfo(name).isNull()) {
    prompts.Message("There is no printer named " + Utf8ToCp1252(*options.printer) + ".", {}, PromptIcon::Stop);
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(name);
  printer.setDocName(DocumentName(options));
  printer.setCollateCopies(false);
  QtPrintSurface surface(printer, fonts);
  PrintInfo info;
  RunPrintLoop(job, info, surface, {});
  if (!surface.Finish()) {
    prompts.Message("Could not print on " + Utf8ToCp1252(*options.printer) + ".", {}, PromptIcon::Stop);
    return false;
  }
  return surface.Pages() > 0;
}

}  // namespace

int RunPrint(const CliOptions& options, Profile& stored, std::FILE* /*out*/, std::FILE* err) {
  OverlayProfile profile(stored);
  ApplyOverrides(options, profile);
  StreamPrompts prompts(err);
  CKestrovaDoc doc(profile, prompts);
  if (options.searchRange) doc.SetSearchRange(*options.searchRange);
  const ReportPage page(VersionText());
  PrintJob job(doc, page, prompts, [&doc](const std::string& path) { return doc.OnOpenDocument(path); });
  if (options.fourUp)
    job.StartFourUp(options.operands);
  else
    job.StartMany(options.operands);

  const GuiStart start;
  const QtPageFonts fonts(kScreenDpi);
  const bool printed =
      options.output ? PrintToPdf(job, options, fonts, prompts) : PrintToQueue(job, options, fonts, prompts);
  return printed && job.SkippedFiles() == 0 && !job.EndedByFamily() ? kExitDone : kExitFailed;
}

CliCommand PrintCommandRow() {
  return {"print",
          {"kestrova-cli print   [--many | --four-up] [--unit " + PressureUnitWords("|", "|") +
               "] [--date mdy|dmy] [--search-range P]",
           "                     (-o OUT.pdf | --printer NAME) FILE..."},
          "print    prints the report files as on paper, one page a report (--many,\n"
          "         the default) or four machine-controller reports a page (--four-up),\n"
          "         into one PDF file or to a printer queue by name; a file that cannot\n"
          "         be opened is skipped, a data-logger report ends a four-up job (the\n"
          "         pages before it stay), and either makes the exit status 1\n",
          {FlagOption("--many", "one page a report (the default)", [](CliOptions& o) { o.many = true; }),
           FlagOption("--four-up", "four machine-controller reports a page", [](CliOptions& o) { o.fourUp = true; }),
           UnitOption(), DateOption(), SearchRangeOption(),
           ValueOption("-o", "OUT.pdf", "print into this PDF file", "-o takes a file name ending in .pdf",
                       [](CliOptions& o, std::string_view name) {
                         if (RenderFileKindOf(std::string(name)) != RenderFileKind::kPdf) return false;
                         o.output = std::string(name);
                         return true;
                       }),
           TextOption("--printer", "NAME", "print to this printer queue", "--printer takes a printer name",
                      &CliOptions::printer)},
          [](const CliOptions& o) -> std::string {
            if (o.many && o.fourUp) return "print takes --many or --four-up, not both";
            if (o.output.has_value() == o.printer.has_value())
              return "print needs -o OUT.pdf or --printer NAME, not both";
            return o.operands.empty() ? "print takes one or more report files" : "";
          },
          [](const CliOptions& o, CliContext& c) { return RunPrint(o, c.stored, c.out, c.err); }};
}

}  // namespace kestrova

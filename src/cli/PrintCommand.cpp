#include "cli/PrintCommand.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <filesystem>
#include <string>

#include "KestrovaVersion.h"
#include "cli/GuiStart.h"
#include "platform/OverlayProfile.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "platform/qt/QtPageFonts.h"
#include "platform/qt/QtPrintSurface.h"
#include "report/CKestrovaDoc.h"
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

}  // namespace kestrova

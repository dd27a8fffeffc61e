#pragma once

#include <QPrinter>
#include <QWidget>

#include <string>

#include "platform/Prompts.h"
#include "platform/qt/QtPageFonts.h"
#include "view/PrintJob.h"

namespace kestrova {

// The desktop's print path. Paper, print preview and PDF files all run the
// job through the same printing loop and its hooks (view/PrintJob.h),
// drawing each page through the page's own code on a QPainter.

// The print dialog as the job's preparation: the printer to use and the
// copies, with the job's page count, collation off and no printing to a
// file. The pages follow the order of the chosen files whatever range a
// dialog would ask for, so no range is offered.
PrintPreparation PrintDialogPreparation(QWidget* parent, QPrinter& printer);

// One run of the job on `printer`: with `prepare` (the print dialog), or
// straight to the printer when it is empty. The window stays painted
// between pages, and a job that takes a while shows its progress with a
// Cancel button.
PrintRun PrintOnPrinter(QWidget* parent, PrintJob& job, QPrinter& printer, const QtPageFonts& fonts,
                        const PrintPreparation& prepare, Prompts& prompts);

// Print preview of the displayed report, whose pages the same loop draws
// (also anew whenever the preview asks, after a change of page setup).
void ShowPrintPreview(QWidget* parent, PrintJob& job, QPrinter& printer, const QtPageFonts& fonts);

// The page setup of `printer`, kept for the rest of the run.
void ShowPrintSetup(QWidget* parent, QPrinter& printer);

// The displayed page (the analyzer page while the analyzer is open) as a
// one-page PDF file the user names, drawn as on paper. A default name
// beside the report is offered.
void ExportPdf(QWidget* parent, PrintJob& job, const QtPageFonts& fonts, const std::string& reportPath,
               Prompts& prompts);
// The same into `path`, without asking: false after saying why not.
bool ExportPdfTo(const std::string& path, PrintJob& job, const QtPageFonts& fonts, Prompts& prompts);

inline constexpr const char* kExportPdfTitle = "Export PDF";
inline constexpr const char* kNoPrinterText = "There is no printer to print on.";

}  // namespace kestrova

#include "app/Printing.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProgressDialog>

#include <memory>

#include "platform/TextEncoding.h"
#include "platform/qt/QtPrintSurface.h"

namespace kestrova {
namespace {

// A job shows its progress once it has run this long.
constexpr int kProgressAfterMs = 500;

// Between pages: the progress, the window painted, and the answer to
// Cancel. Until the progress shows, input waits, so that nothing else can
// be started while the job opens its reports one after the other.
class PageProgress {
 public:
  explicit PageProgress(QWidget* parent) : parent_(parent) {}

  bool operator()(int page, int pages) {
    if (!dialog_) {
      dialog_ = std::make_unique<QProgressDialog>(parent_);
      dialog_->setWindowTitle(QStringLiteral("Printing"));
      dialog_->setWindowModality(Qt::ApplicationModal);
      dialog_->setMinimumDuration(kProgressAfterMs);
      dialog_->setAutoClose(false);
      dialog_->setAutoReset(false);
    }
    dialog_->setMaximum(pages);
    dialog_->setLabelText(QStringLiteral("Printing page %1 of %2").arg(page).arg(pages));
    dialog_->setValue(page - 1);
    QApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return !dialog_->wasCanceled();
  }

 private:
  QWidget* parent_;
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

PrintPreparation PrintDialogPreparation(QWidget* parent, QPrinter& printer) {
  return [parent, &printer](PrintInfo& info) {
    printer.setCollateCopies(info.collate);
    QPrintDialog dialog(&printer, parent);
    // The page count first: giving it turns the range option on again.
    dialog.setMinMax(1, info.PageCount());
    dialog.setOption(QAbstractPrintDialog::PrintToFile, info.printToFile);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
  };
}

PrintRun PrintOnPrinter(QWidget* parent, PrintJob& job, QPrinter& printer, const QtPageFonts& fonts,
                        const PrintPreparation& prepare, Prompts& prompts) {
  // Without a printer (none set up, or none chosen) nothing is printed,
  // and the job is ended as if its dialog had been cancelled.
  const PrintPreparation prepared = [&](PrintInfo& info) {
    if (prepare && !prepare(info)) return false;
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty()) return true;
    prompts.Message(kNoPrinterText, {}, PromptIcon::Stop);
    return false;
  };
  QtPrintSurface surface(printer, fonts);
  PageProgress progress(parent);
  PrintInfo info;
  const PrintRun run = RunPrintLoop(job, info, surface, prepared, std::ref(progress));
  if (!surface.Finish()) {
    prompts.Message("The pages could not be printed on " + Utf8ToCp1252(printer.printerName().toStdString()) + ".", {},
                    PromptIcon::Stop);
  }
  return run;
}

void ShowPrintPreview(QWidget* parent, PrintJob& job, QPrinter& printer, const QtPageFonts& fonts) {
  QPrintPreviewDialog preview(&printer, parent);
  preview.setWindowTitle(QStringLiteral("Print Preview"));
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&job, &fonts](QPrinter* device) {
    QtPrintSurface surface(*device, fonts);
    PrintInfo info;
    info.preview = true;
    RunPrintLoop(job, info, surface, {});
  });
  preview.exec();
}

void ShowPrintSetup(QWidget* parent, QPrinter& printer) {
  QPageSetupDialog dialog(&printer, parent);
  dialog.exec();
}

bool ExportPdfTo(const std::string& path, PrintJob& job, const QtPageFonts& fonts, Prompts& prompts) {
  QtPdfFile pdf(path, fonts, QFileInfo(QString::fromStdString(path)).completeBaseName());
  if (pdf.Open()) {
    PrintInfo info;
    RunPrintLoop(job, info, pdf.Surface(), {});
    if (pdf.Commit()) return true;
  }
  prompts.Message("Could not write " + Utf8ToCp1252(path) + ": " + Utf8ToCp1252(pdf.Error()), {}, PromptIcon::Stop);
  return false;
}

void ExportPdf(QWidget* parent, PrintJob& job, const QtPageFonts& fonts, const std::string& reportPath,
               Prompts& prompts) {
  const QFileInfo report(QString::fromStdString(reportPath));
  const QString offered = report.absolutePath() + QLatin1Char('/') + report.completeBaseName() + QStringLiteral(".pdf");
  QString path = QFileDialog::getSaveFileName(parent, QString::fromUtf8(kExportPdfTitle), offered,
                                              QStringLiteral("PDF Files (*.pdf)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
  ExportPdfTo(path.toStdString(), job, fonts, prompts);
}

}  // namespace kestrova

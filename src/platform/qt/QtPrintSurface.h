#pragma once

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "platform/PrintSurface.h"
#include "platform/qt/QtDeviceContext.h"
#include "platform/qt/QtPageFonts.h"

namespace kestrova {

// The pages of a print run on a paged Qt device: a printer, the print
// preview's printer, or a PDF writer. The painter begins on the device at
// the first page, so a run that prints nothing leaves the device
// untouched. Each page is drawn as on paper (the logo, the black grid,
// the wider curve) unless `printing` is false, with the page's point
// (0, 0) at the top-left corner of the device's printable area.
class QtPrintSurface final : public PrintSurface {
 public:
  QtPrintSurface(QPagedPaintDevice& device, const QtPageFonts& fonts, bool printing = true);
  ~QtPrintSurface() override;
  QtPrintSurface(const QtPrintSurface&) = delete;
  QtPrintSurface& operator=(const QtPrintSurface&) = delete;

  DeviceContext& StartPage() override;
  void Abort() override { aborted_ = true; }
  bool Failed() const override { return failed_; }

  // Ends the document (a printer submits it, a PDF writer writes it out);
  // false when a page or the end failed.
  bool Finish();
  int Pages() const { return pages_; }
  bool Aborted() const { return aborted_; }

 private:
  QPagedPaintDevice& device_;
  const QtPageFonts& fonts_;
  bool printing_;
  QPainter painter_;
  std::optional<QtDeviceContext> dc_;
  std::unique_ptr<DeviceContext> discard_;  // drawn on after a failure
  int pages_ = 0;
  bool failed_ = false;
  bool aborted_ = false;
};

// A PDF file of US Letter pages without margins at 1200 dpi, put in place
// whole or not at all: it is written beside its name and renamed at the
// end, so a failure leaves neither a partial file nor a damaged older one.
class QtPdfFile {
 public:
  QtPdfFile(const std::string& path, const QtPageFonts& fonts, const QString& title, bool printing = true);
  ~QtPdfFile();
  QtPdfFile(const QtPdfFile&) = delete;
  QtPdfFile& operator=(const QtPdfFile&) = delete;

  // False when the file cannot be written (the reason in Error()).
  bool Open();
  PrintSurface& Surface() { return *surface_; }
  // Ends the document and puts the file in place; false (the reason in
  // Error()) when it failed or no page was drawn, and then no file is left.
  bool Commit();
  std::string Error() const { return error_; }
  int Pages() const { return surface_ ? surface_->Pages() : 0; }

  static constexpr int kResolution = 1200;

 private:
  QSaveFile file_;
  const QtPageFonts& fonts_;
  QString title_;
  bool printing_;
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<QtPrintSurface> surface_;
  std::string error_;
};

}  // namespace kestrova

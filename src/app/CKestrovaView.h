#pragma once

#include <QScrollArea>
#include <QWidget>

#include <memory>

#include "platform/Prompts.h"
#include "platform/qt/QtPageFonts.h"
#include "report/CKestrovaDoc.h"
#include "view/PrintJob.h"
#include "view/ReportPage.h"

namespace kestrova {

class PageWidget;

// The main window's one view: the loaded report drawn as one page at the
// screen's resolution, in a scroll area. The page is drawn anew from the
// document at every paint. Ctrl+wheel, Ctrl++ and Ctrl+- zoom; Ctrl+0
// fits the page to the width of the window. A page narrower than the
// window stands in the middle of it, as in a document viewer. The view keeps the print job
// that paper, print preview and PDF files are drawn through.
//
// Page Down and Page Up scroll the page as in any scroll area; at the
// page's end (its top for Page Up, or always when the whole page is in
// the window) they ask for the next or previous joint of the joint
// register's list instead, and Ctrl+Page Down / Ctrl+Page Up ask for it
// wherever the page stands.
class CKestrovaView final : public QScrollArea {
  Q_OBJECT

 public:
  // `open` opens a report file as the shown document, as the job's
  // multi-report commands need it.
  CKestrovaView(CKestrovaDoc& doc, Prompts& prompts, PrintJob::OpenReport open, QWidget* parent = nullptr);
  ~CKestrovaView() override;

  // The document changed (loaded, emptied, rebuilt): size and repaint.
  void OnUpdate();

  double Zoom() const { return zoom_; }
  // "Zoom 125%": the zoom level as the status bar shows it, in whole percent.
  static QString ZoomText(double zoom);
  void SetZoom(double zoom);
  void ZoomIn();
  void ZoomOut();
  void FitToWidth();

  // Device pixels per page unit at the current zoom.
  double PixelsPerUnit() const;
  const QtPageFonts& Fonts() const { return *fonts_; }
  CKestrovaDoc& Doc() { return doc_; }
  const ReportPage& Page() const { return page_; }
  // What the page adds to its summary plot, on the screen and through the job.
  void SetOverlaySource(ReportPage::OverlaySource source) { page_.SetOverlaySource(std::move(source)); }
  PrintJob& Job() { return job_; }
  // The page's size in pixels now: the whole sheet at the current zoom,
  // 0 x 0 without a report.
  QSize PageSize() const;
  QSize SheetSize() const;
  PageWidget* PageArea() const { return pageArea_; }
  void ScrollToTop();

  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 4.0;
  static constexpr double kZoomStep = 1.25;

 signals:
  // The context menu's "Export PDF...".
  void ExportPdfRequested();
  // Page Down (+1) or Page Up (-1) past the page's end.
  void StepRequested(int delta);
  // The zoom level changed (SetZoom and the commands that call it).
  void ZoomChanged(double zoom);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  CKestrovaDoc& doc_;
  std::unique_ptr<QtPageFonts> fonts_;
  ReportPage page_;
  PrintJob job_;
  PageWidget* pageArea_;
  double zoom_ = 1.0;
};

// The page itself, inside the scroll area.
class PageWidget final : public QWidget {
  Q_OBJECT

 public:
  explicit PageWidget(CKestrovaView& view);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CKestrovaView& view_;
};

}  // namespace kestrova

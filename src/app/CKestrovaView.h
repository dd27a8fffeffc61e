#pragma once

#include <QScrollArea>
#include <QWidget>

#include <memory>

#include "platform/qt/QtPageFonts.h"
#include "report/CKestrovaDoc.h"
#include "view/ReportPage.h"

namespace kestrova {

class PageWidget;

// The main window's one view: the loaded report drawn as one page at the
// screen's resolution, in a scroll area. The page is drawn anew from the
// document at every paint. Ctrl+wheel, Ctrl++ and Ctrl+- zoom; Ctrl+0
// fits the page to the width of the window.
class CKestrovaView final : public QScrollArea {
  Q_OBJECT

 public:
  explicit CKestrovaView(CKestrovaDoc& doc, QWidget* parent = nullptr);
  ~CKestrovaView() override;

  // The document changed (loaded, emptied, rebuilt): size and repaint.
  void OnUpdate();

  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomIn();
  void ZoomOut();
  void FitToWidth();

  // Device pixels per page unit at the current zoom.
  double PixelsPerUnit() const;
  const QtPageFonts& Fonts() const { return *fonts_; }
  CKestrovaDoc& Doc() { return doc_; }
  const ReportPage& Page() const { return page_; }
  // The page's size in pixels now: the whole sheet at the current zoom,
  // 0 x 0 without a report.
  QSize PageSize() const;
  QSize SheetSize() const;
  PageWidget* PageArea() const { return pageArea_; }

  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 4.0;
  static constexpr double kZoomStep = 1.25;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  CKestrovaDoc& doc_;
  std::unique_ptr<QtPageFonts> fonts_;
  ReportPage page_;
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

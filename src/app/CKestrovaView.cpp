#include "app/CKestrovaView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "KestrovaVersion.h"
#include "platform/qt/QtDeviceContext.h"

namespace kestrova {
namespace {

int ScreenDpi(const QWidget& widget) {
  const int dpi = widget.logicalDpiY();
  return dpi > 0 ? dpi : 96;
}

}  // namespace

CKestrovaView::CKestrovaView(CKestrovaDoc& doc, Prompts& prompts, PrintJob::OpenReport open, QWidget* parent)
    : QScrollArea(parent), doc_(doc), page_(VersionText()), job_(doc, page_, prompts, std::move(open)) {
  // The fonts are made once for this screen and kept for the view's life.
  fonts_ = std::make_unique<QtPageFonts>(ScreenDpi(*this));
  setBackgroundRole(QPalette::Dark);
  // A window wider than the page (a wide screen, or zoomed out) shows it in
  // the middle, with the dark background on both sides.
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  pageArea_ = new PageWidget(*this);
  setWidget(pageArea_);
  setWidgetResizable(false);
  setFocusPolicy(Qt::StrongFocus);

  auto addZoom = [this](const QKeySequence& keys, void (CKestrovaView::*slot)()) {
    auto* action = new QAction(this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
  };
  addZoom(QKeySequence::ZoomIn, &CKestrovaView::ZoomIn);
  addZoom(QKeySequence(Qt::CTRL | Qt::Key_Equal), &CKestrovaView::ZoomIn);
  addZoom(QKeySequence::ZoomOut, &CKestrovaView::ZoomOut);
  addZoom(QKeySequence(Qt::CTRL | Qt::Key_0), &CKestrovaView::FitToWidth);

  doc_.AddUpdateListener([this] { OnUpdate(); });
  OnUpdate();
}

CKestrovaView::~CKestrovaView() = default;

double CKestrovaView::PixelsPerUnit() const {
  return fonts_->ScreenDpi() * zoom_ / 1000.0;
}

QSize CKestrovaView::PageSize() const {
  return doc_.IsLoaded() ? SheetSize() : QSize(0, 0);
}

QSize CKestrovaView::SheetSize() const {
  const double scale = PixelsPerUnit();
  return {static_cast<int>(std::lround(kPageWidth * scale)), static_cast<int>(std::lround(kPageHeight * scale))};
}

void CKestrovaView::OnUpdate() {
  pageArea_->resize(PageSize());
  pageArea_->update();
}

QString CKestrovaView::ZoomText(double zoom) {
  return QStringLiteral("Zoom %1%").arg(std::lround(zoom * 100.0));
}

void CKestrovaView::SetZoom(double zoom) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return;
  // Keep the part of the page at the top-left of the window in place.
  const double ratio = zoom / zoom_;
  const int x = horizontalScrollBar()->value();
  const int y = verticalScrollBar()->value();
  zoom_ = zoom;
  OnUpdate();
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(x * ratio)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(y * ratio)));
  emit ZoomChanged(zoom_);
}

void CKestrovaView::ZoomIn() {
  SetZoom(zoom_ * kZoomStep);
}
void CKestrovaView::ZoomOut() {
  SetZoom(zoom_ / kZoomStep);
}

void CKestrovaView::FitToWidth() {
  const int width = viewport()->width();
  if (width <= 0) return;
  SetZoom(width * 1000.0 / (kPageWidth * fonts_->ScreenDpi()));
}

void CKestrovaView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    const int steps = event->angleDelta().y();
    if (steps > 0) ZoomIn();
    if (steps < 0) ZoomOut();
    event->accept();
    return;
  }
  QScrollArea::wheelEvent(event);
}

void CKestrovaView::ScrollToTop() {
  verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void CKestrovaView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QScrollBar* bar = verticalScrollBar();
    const bool down = key == Qt::Key_PageDown;
    const bool atEnd = down ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    if (modifiers == Qt::ControlModifier || (modifiers == Qt::NoModifier && atEnd)) {
      emit StepRequested(down ? 1 : -1);
      event->accept();
      return;
    }
  }
  QScrollArea::keyPressEvent(event);
}

void CKestrovaView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  auto add = [&](const QString& text, const QKeySequence& keys, void (CKestrovaView::*slot)()) {
    QAction* action = menu.addAction(text);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
  };
  add(QStringLiteral("Zoom &In"), QKeySequence::ZoomIn, &CKestrovaView::ZoomIn);
  add(QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut, &CKestrovaView::ZoomOut);
  add(QStringLiteral("&Fit to Width"), QKeySequence(Qt::CTRL | Qt::Key_0), &CKestrovaView::FitToWidth);
  menu.addSeparator();
  QAction* exportPdf = menu.addAction(QStringLiteral("Export &PDF..."));
  exportPdf->setObjectName(QStringLiteral("exportPdf"));
  exportPdf->setEnabled(doc_.IsLoaded());
  connect(exportPdf, &QAction::triggered, this, &CKestrovaView::ExportPdfRequested);
  menu.exec(event->globalPos());
}

PageWidget::PageWidget(CKestrovaView& view) : QWidget(nullptr), view_(view) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

void PageWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  QtDeviceContext dc(painter, view_.Fonts(), view_.PixelsPerUnit(), QPointF(0, 0), false);
  // The scroll size and the caption follow the document (OnUpdate), so
  // what the drawing answers is not needed here.
  view_.Page().Draw(view_.Doc(), dc);
}

}  // namespace kestrova

#include "platform/qt/QtPrintSurface.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <utility>

namespace kestrova {
namespace {

// Where the pages go once the device has refused one: nowhere, so that
// the rest of the run draws without touching an inactive painter.
class DiscardingDeviceContext final : public DeviceContext {
 public:
  explicit DiscardingDeviceContext(const FontTable& fonts) : fonts_(fonts) {}
  FontId SelectFont(FontId font) override { return std::exchange(font_, font); }
  PenId SelectPen(PenId pen) override { return std::exchange(pen_, pen); }
  const FontTable& Fonts() const override { return fonts_; }
  void TextOut(int, int, const std::string&) override {}
  int TextWidth(const std::string& text) override {
    return static_cast<int>(text.size()) * fonts_[static_cast<std::size_t>(font_)].cw;
  }
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void Rectangle(int, int, int, int) override {}
  void DrawLogo(int, int, int, int) override {}
  void SetTransparentText(bool) override {}
  bool IsPrinting() const override { return false; }

 private:
  const FontTable& fonts_;
  FontId font_ = FontId::kText;
  PenId pen_ = PenId::kBox;
};

}  // namespace

QtPrintSurface::QtPrintSurface(QPagedPaintDevice& device, const QtPageFonts& fonts, bool printing)
    : device_(device), fonts_(fonts), printing_(printing) {}

QtPrintSurface::~QtPrintSurface() {
  Finish();
}

DeviceContext& QtPrintSurface::StartPage() {
  dc_.reset();
  if (!failed_) {
    if (pages_ == 0) {
      failed_ = !painter_.begin(&device_);
    } else {
      failed_ = !device_.newPage();
    }
  }
  if (failed_) {
    if (!discard_) discard_ = std::make_unique<DiscardingDeviceContext>(fonts_.Metrics());
    return *discard_;
  }
  ++pages_;
  // The device's dots per inch, in both directions: printers and PDF
  // writers have square dots.
  const double pixelsPerUnit = device_.logicalDpiY() / 1000.0;
  dc_.emplace(painter_, fonts_, pixelsPerUnit, QPointF(0, 0), printing_);
  return *dc_;
}

bool QtPrintSurface::Finish() {
  dc_.reset();
  if (painter_.isActive() && !painter_.end()) failed_ = true;
  return !failed_;
}

QtPdfFile::QtPdfFile(const std::string& path, const QtPageFonts& fonts, const QString& title, bool printing)
    : file_(QString::fromStdString(path)), fonts_(fonts), title_(title), printing_(printing) {}

QtPdfFile::~QtPdfFile() {
  // Not committed: nothing is left behind.
  surface_.reset();
  writer_.reset();
  file_.cancelWriting();
}

bool QtPdfFile::Open() {
  if (!file_.open(QIODevice::WriteOnly)) {
    error_ = file_.errorString().toStdString();
    return false;
  }
  writer_ = std::make_unique<QPdfWriter>(&file_);
  writer_->setCreator(QStringLiteral("Tovrane Kestrova"));
  writer_->setTitle(title_);
  writer_->setResolution(kResolution);
  // No margins: the page's (0, 0) is the sheet's top-left corner, as a
  // file has no unprintable edge.
  writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
  surface_ = std::make_unique<QtPrintSurface>(*writer_, fonts_, printing_);
  return true;
}

bool QtPdfFile::Commit() {
  if (!surface_) return false;
  const bool drawn = surface_->Finish();
  if (!drawn || surface_->Pages() == 0) {
    error_ = drawn ? "no page was printed" : "the pages could not be drawn";
    file_.cancelWriting();
    return false;
  }
  if (!file_.commit()) {
    error_ = file_.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace kestrova

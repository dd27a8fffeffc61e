#include "cli/RenderCommand.h"

#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "KestrovaVersion.h"
#include "platform/Prompts.h"
#include "platform/RecordingDeviceContext.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "platform/qt/QtDeviceContext.h"
#include "platform/qt/QtPageFonts.h"
#include "view/ReportPage.h"

namespace kestrova {
namespace {

// The fonts are made for a 96 dpi screen whatever the machine has, so that
// a file rendered here looks the same as one rendered anywhere else.
constexpr int kScreenDpi = 96;
constexpr int kPngDpi = 150;
constexpr int kPdfResolution = 1200;

// Fonts need a QGuiApplication. Without a display the offscreen platform
// serves, so that rendering works on a server or in a script.
class FontApplication {
 public:
  FontApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt takes the user's whole locale when it starts; the page's numbers
    // keep the decimal point the program set.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    argv_[0] = name_.data();
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    std::setlocale(LC_NUMERIC, numeric.c_str());
  }

 private:
  std::string name_ = "kestrova-cli";
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

void DrawPage(const CKestrovaDoc& doc, QPainter& painter, double pixelsPerUnit, bool printing) {
  const QtPageFonts fonts(kScreenDpi);
  QtDeviceContext dc(painter, fonts, pixelsPerUnit, QPointF(0, 0), printing);
  ReportPage(VersionText()).Draw(doc, dc);
}

bool WritePng(const CKestrovaDoc& doc, bool printing, QIODevice& file) {
  QImage image(kPageWidth * kPngDpi / 1000, kPageHeight * kPngDpi / 1000, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    DrawPage(doc, painter, kPngDpi / 1000.0, printing);
  }
  return image.save(&file, "PNG");
}

bool WritePdf(const CKestrovaDoc& doc, bool printing, QIODevice& file) {
  QPdfWriter writer(&file);
  writer.setCreator(QStringLiteral("kestrova-cli"));
  writer.setTitle(QString::fromStdString(std::filesystem::path(doc.m_strPathName).filename().string()));
  writer.setResolution(kPdfResolution);
  // No margins: the page's (0, 0) is the sheet's top-left corner.
  if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()))) {
    return false;
  }
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  DrawPage(doc, painter, kPdfResolution / 1000.0, printing);
  return painter.end();
}

// Draws into a temporary file beside `name` and puts it in place only when
// it is whole, so that a failure leaves neither a partial file nor a
// damaged older one.
int WriteRenderFile(const CKestrovaDoc& doc, const CliOptions& options, std::FILE* err) {
  const std::string& name = *options.output;
  const FontApplication application;
  QSaveFile file(QString::fromStdString(name));
  bool written = file.open(QIODevice::WriteOnly);
  if (written) {
    written = RenderFileKindOf(name) == RenderFileKind::kPng ? WritePng(doc, options.printing, file)
                                                             : WritePdf(doc, options.printing, file);
  }
  if (written) written = file.commit();
  if (!written) {
    const std::string reason = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
                                                                    : std::string("the page could not be drawn");
    file.cancelWriting();
    StreamPrompts(err).Message("Could not write " + Utf8ToCp1252(name) + ": " + Utf8ToCp1252(reason), {},
                               PromptIcon::Stop);
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace

FontTable RenderFontTable() {
  constexpr int kDpi = 96;
  FontTable table;
  for (std::size_t i = 0; i < kFontCount; ++i) {
    const int ch = FontCharHeight(kPageFonts[i].size, kDpi);
    const bool monospace = std::string_view(kPageFonts[i].face) == "Courier New";
    table[i] = {monospace ? (ch * 6 + 5) / 10 : ch, ch};
  }
  return table;
}

RenderFileKind RenderFileKindOf(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".png") return RenderFileKind::kPng;
  if (extension == ".pdf") return RenderFileKind::kPdf;
  return RenderFileKind::kNone;
}

int RunRender(CKestrovaDoc& doc, const CliOptions& options, std::FILE* out, std::FILE* err) {
  if (options.analyzerPoints) {
    // As the analyzer dialog leaves the document while it is open.
    const auto [a, b] = *options.analyzerPoints;
    if (static_cast<std::uint32_t>(b) > doc.m_nSampleCount) {
      const std::string message = "kestrova-cli: --analyzer " + std::to_string(a) + "," + std::to_string(b) +
                                  ": the report has " + std::to_string(doc.m_nSampleCount) +
                                  " samples; the points need 1 <= A < B <= " + std::to_string(doc.m_nSampleCount) +
                                  "\n";
      std::fwrite(message.data(), 1, message.size(), err);
      return kExitUsage;
    }
    doc.m_bAnalyzerMode = 1;
    doc.m_nAnalyzerPointA = a;
    doc.m_nAnalyzerPointB = b;
  }
  if (options.output) return WriteRenderFile(doc, options, err);

  RecordingDeviceContext dc(RenderFontTable(), options.printing);
  ReportPage(VersionText()).Draw(doc, dc);
  const std::string list = dc.DisplayList();
  std::fwrite(list.data(), 1, list.size(), out);
  return kExitDone;
}

}  // namespace kestrova

#include "cli/RenderCommand.h"

#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "KestrovaVersion.h"
#include "cli/CliCommand.h"
#include "cli/CliText.h"
#include "cli/GuiStart.h"
#include "cli/ReportCommand.h"
#include "platform/Prompts.h"
#include "platform/RecordingDeviceContext.h"
#include "platform/StreamPrompts.h"
#include "platform/TextEncoding.h"
#include "platform/qt/QtDeviceContext.h"
#include "platform/qt/QtPageFonts.h"
#include "platform/qt/QtPrintSurface.h"
#include "report/PressureUnits.h"
#include "view/ReportPage.h"

namespace kestrova {
namespace {

// The fonts are made for a 96 dpi screen whatever the machine has, so that
// a file rendered here looks the same as one rendered anywhere else.
constexpr int kScreenDpi = 96;
constexpr int kPngDpi = 150;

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

// Draws into a temporary file beside `name` and puts it in place only when
// it is whole, so that a failure leaves neither a partial file nor a
// damaged older one.
int WriteRenderFile(const CKestrovaDoc& doc, const CliOptions& options, std::FILE* err) {
  const std::string& name = *options.output;
  const GuiStart start;
  std::string reason;
  if (RenderFileKindOf(name) == RenderFileKind::kPdf) {
    const QtPageFonts fonts(kScreenDpi);
    QtPdfFile pdf(name, fonts, QString::fromStdString(std::filesystem::path(doc.m_strPathName).filename().string()),
                  options.printing);
    if (pdf.Open()) {
      ReportPage(VersionText()).Draw(doc, pdf.Surface().StartPage());
      if (pdf.Commit()) return kExitDone;
    }
    reason = pdf.Error();
  } else {
    QSaveFile file(QString::fromStdString(name));
    if (file.open(QIODevice::WriteOnly) && WritePng(doc, options.printing, file) && file.commit()) return kExitDone;
    reason = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
                                                  : std::string("the page could not be drawn");
    file.cancelWriting();
  }
  StreamPrompts(err).Message("Could not write " + Utf8ToCp1252(name) + ": " + Utf8ToCp1252(reason), {},
                             PromptIcon::Stop);
  return kExitFailed;
}

}  // namespace

FontTable RenderFontTable() {
  return kShippedFontMetrics96;
}

RenderFileKind RenderFileKindOf(const std::string& name) {
  const std::string extension = AsciiLowercase(std::filesystem::path(name).extension().string());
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

CliCommand RenderCommandRow() {
  return {"render",
          {"kestrova-cli render  [--unit " + PressureUnitWords("|", "|") +
               "] [--date mdy|dmy] [--search-range P] [--analyzer A,B]",
           "                     [--printing] (--display-list | -o OUT.png | -o OUT.pdf) FILE"},
          "render   prints the report page as drawing primitives in page units\n"
          "         (thousandths of an inch), one a line, or draws it into a PNG\n"
          "         (150 dpi) or a one-page US Letter PDF; --printing draws it as on\n"
          "         paper; --analyzer draws the analyzer page for the samples A and B\n",
          {ValueOption("-o", "OUT.png|OUT.pdf", "draw the page into this PNG or PDF file",
                       "-o takes a file name ending in .png or .pdf",
                       [](CliOptions& o, std::string_view name) {
                         if (RenderFileKindOf(std::string(name)) == RenderFileKind::kNone) return false;
                         o.output = std::string(name);
                         return true;
                       }),
           UnitOption(), DateOption(), SearchRangeOption(),
           FlagOption("--printing", "draw the page as on paper (the logo, the printer's pens)",
                      [](CliOptions& o) { o.printing = true; }),
           FlagOption("--display-list", "print the page as drawing primitives, one a line",
                      [](CliOptions& o) { o.displayList = true; }),
           ValueOption("--analyzer", "A,B", "draw the analyzer page for the samples A and B",
                       "--analyzer takes two sample numbers A,B with 1 <= A < B",
                       [](CliOptions& o, std::string_view text) {
                         const auto points = ParsePointPair(text);
                         // B is checked against the sample count after the load.
                         if (!points || points->first < 1 || points->first >= points->second) return false;
                         o.analyzerPoints = points;
                         return true;
                       })},
          [](const CliOptions& o) -> std::string {
            if (o.displayList == o.output.has_value())
              return "render needs --display-list or -o OUT.png|OUT.pdf, not both";
            return o.operands.size() == 1 ? "" : "render takes one report file";
          },
          [](const CliOptions& o, CliContext& c) { return RunReport(o, c.stored, c.out, c.err); }};
}

}  // namespace kestrova

#include "view/ReportPage.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/TextEncoding.h"
#include "report/RecordLayout.h"

namespace kestrova {
namespace {

// The equipment text field of the identification block.
constexpr std::size_t kEquipmentFirst = 11;
constexpr std::size_t kEquipmentLast = 51;
// Longer paths are shown as the file name alone, which fits the line.
constexpr std::size_t kLongestFileLine = 120;

const FontMetrics& MetricsOf(const DeviceContext& dc, FontId font) {
  return dc.Fonts()[static_cast<std::size_t>(font)];
}

// x of a text in the current font centred on the page, as the device
// measures it.
int CentredX(DeviceContext& dc, const std::string& text) {
  return (kPageWidth - dc.TextWidth(text)) / 2;
}

bool StartsColumn(const std::string& line) {
  return !line.empty() && line.front() == '^';
}

}  // namespace

void DrawPageLogo(DeviceContext& dc, int top) {
  if (!dc.IsPrinting()) return;
  const int width = kLogoPixelWidth / 2;
  const int height = kLogoPixelHeight / 2;
  dc.DrawLogo((kPageWidth - width) / 2, top, width, height);
}

std::string EquipmentText(const CKestrovaDoc& doc) {
  const std::span<const std::uint8_t> record = doc.Record();
  if (record.size() <= kEquipmentFirst) return {};
  const std::size_t end = std::min(record.size(), kEquipmentLast + 1);
  std::string text;
  for (std::size_t i = kEquipmentFirst; i < end && record[i] != 0; ++i) text += static_cast<char>(record[i]);
  if (const std::size_t pair = text.find("\xFE\xFF"); pair != std::string::npos) text.replace(pair, 2, " \xA9");
  return text;
}

std::string FileLine(const CKestrovaDoc& doc) {
  const std::string path = Utf8ToCp1252(doc.m_strPathName);
  if (path.size() <= kLongestFileLine) return path;
  // The document's title: its file name.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::array<PageRect, 3> DataLoggerPlotRects(const FontMetrics& text) {
  std::array<PageRect, 3> rects{{{500, -3300, 7500, -5300}, {500, -5500, 7500, -7500}, {500, -7700, 7500, -9700}}};
  for (PageRect& r : rects) {
    r.left += 6 * text.cw;
    r.top -= 2 * text.ch;
    r.right -= text.cw;
    r.bottom += 2 * text.ch;
  }
  return rects;
}

ReportPage::ReportPage(const std::string& version) : texts_("  ", version) {}

PageOutcome ReportPage::Draw(const CKestrovaDoc& doc, DeviceContext& dc) const {
  if (doc.m_bAnalyzerMode != 0) {
    DrawAnalyzerPage(doc, dc);
    return PageOutcome::kAnalyzer;
  }
  if (doc.m_nRecordLength == 0) return PageOutcome::kNoReport;

  const PlotUnit unit = PlotUnitOf(doc.m_nPressureUnit);
  const FontId previous = dc.SelectFont(FontId::kText);
  if (doc.m_reportLines.size() > 1) {
    const std::string identifier = doc.GetReportIdentifier();
    if (identifier == kIdQbxWn) {
      DrawDataLoggerPage(doc, dc, {PlotKind::FrontEndOverview, PlotKind::OpenClose, PlotKind::Summary}, unit);
    } else if (identifier == kIdQbxKe || identifier == kIdQbxYf) {
      DrawDataLoggerPage(doc, dc, {PlotKind::FrontEndOverview, PlotKind::FrontEndCloseUp, PlotKind::Summary}, unit);
    } else if (identifier == kIdZvkKe || identifier == kIdZvkUz) {
      DrawControllerPage(doc, dc);
    }
  }
  dc.SelectFont(previous);
  return PageOutcome::kReport;
}

std::array<PageRect, 3> ReportPage::DrawBoxes(DeviceContext& dc) const {
  dc.Rectangle(500, -600, 7500, -3100);
  dc.Rectangle(500, -3300, 7500, -5300);
  dc.Rectangle(500, -5500, 7500, -7500);
  dc.Rectangle(500, -7700, 7500, -9700);
  return DataLoggerPlotRects(MetricsOf(dc, FontId::kText));
}

void ReportPage::DrawHeader(const CKestrovaDoc& doc, DeviceContext& dc, int bottom) const {
  const FontId previous = dc.SelectFont(FontId::kTitle);
  dc.TextOut(CentredX(dc, kPageTitle), -200, kPageTitle);

  dc.SelectFont(FontId::kSmall);
  const FontMetrics& small = MetricsOf(dc, FontId::kSmall);
  const int x = 500 + small.cw / 2;
  dc.TextOut(x, -600 + small.ch + small.ch / 4, FileLine(doc));
  dc.TextOut(x, -3100 - small.ch / 4, EquipmentText(doc));
  dc.TextOut(x, bottom - small.ch / 4, texts_.Full());
  dc.SelectFont(previous);

  DrawPageLogo(dc, -9900);
}

void ReportPage::DrawDataLoggerLines(const CKestrovaDoc& doc, DeviceContext& dc) const {
  const FontMetrics& text = MetricsOf(dc, FontId::kText);
  // Each line is placed by its top: the first one sits a quarter line
  // below the top of the text box.
  const int top = text.ch / 4 - 600;
  int x = 500 + text.cw;
  int y = top;
  for (const std::string& line : doc.m_reportLines) {
    if (StartsColumn(line)) {
      // The second column, four inches to the right.
      x += 4000;
      y = top;
      continue;
    }
    y -= text.ch;
    dc.TextOut(x, y, line);
  }
}

void ReportPage::DrawDataLoggerPage(const CKestrovaDoc& doc, DeviceContext& dc, const std::array<PlotKind, 3>& plots,
                                    const PlotUnit& unit) const {
  const std::array<PageRect, 3> rects = DrawBoxes(dc);
  DrawHeader(doc, dc, -9700);
  DrawDataLoggerLines(doc, dc);
  std::optional<PlotOverlay> overlay;
  if (overlaySource_) overlay = overlaySource_(doc, dc.IsPrinting());
  for (std::size_t i = 0; i < plots.size(); ++i) {
    const bool summary = plots[i] == PlotKind::Summary;
    DrawPlot(doc, dc, plots[i], rects[i], unit, summary && overlay ? &*overlay : nullptr);
  }
}

void ReportPage::DrawControllerPage(const CKestrovaDoc& doc, DeviceContext& dc) const {
  dc.Rectangle(2000, -1000, 6630, -8900);

  const FontId previous = dc.SelectFont(FontId::kControllerTitle);
  dc.TextOut(CentredX(dc, kPageTitle), -500, kPageTitle);

  dc.SelectFont(FontId::kControllerSmall);
  const FontMetrics& small7 = MetricsOf(dc, FontId::kControllerSmall);
  dc.TextOut(2000 + small7.cw / 2, -1000 + small7.ch + small7.ch / 4, FileLine(doc));
  dc.TextOut(2000 + small7.cw / 2, -8900 - small7.ch / 4, EquipmentText(doc));
  // The two identification lines keep the spacing of the data-logger
  // page's small font, though drawn in the controller's.
  const FontMetrics& small6 = MetricsOf(dc, FontId::kSmall);
  dc.TextOut(2000 + small6.cw / 2, -8900 - 2 * (small6.ch / 4) - small6.ch, texts_.Short());
  dc.TextOut(2000 + small6.cw / 2, -8900 - 2 * small6.ch - 3 * (small6.ch / 4), texts_.Legal());
  dc.SelectFont(previous);
  DrawPageLogo(dc, -9400);

  const FontId font = doc.GetReportIdentifier() == kIdZvkUz ? FontId::kControllerLinesNarrow : FontId::kControllerLines;
  const FontId beforeLines = dc.SelectFont(font);
  const int ch = MetricsOf(dc, font).ch;
  const int top = -1000 + ch / 4;
  // The left margin is one line height, not a character width.
  int x = 2000 + ch;
  int y = top;
  for (const std::string& line : doc.m_reportLines) {
    if (StartsColumn(line)) {
      x += 3550;
      y = top;
    } else if (line.size() == 1) {
      // The blank lines between groups are half a line high.
      y -= ch / 2;
    } else {
      y -= ch;
      dc.TextOut(x, y, line);
    }
  }
  dc.SelectFont(beforeLines);
}

void ReportPage::DrawAnalyzerPage(const CKestrovaDoc& doc, DeviceContext& dc) const {
  if (doc.m_reportLines.size() <= 1) return;
  const FontId previous = dc.SelectFont(FontId::kText);
  dc.SetTransparentText(true);
  const std::array<PageRect, 3> rects = DrawBoxes(dc);
  DrawHeader(doc, dc, -9700);
  DrawDataLoggerLines(doc, dc);
  const PlotUnit unit = PlotUnitOf(doc.m_nPressureUnit);
  DrawPlot(doc, dc, PlotKind::Summary, rects[0], unit);
  // With the analyzer on, this plot spans the two analyzer points.
  DrawPlot(doc, dc, PlotKind::OpenClose, rects[1], unit);
  // The other pages keep the device's default opaque background.
  dc.SetTransparentText(false);
  dc.SelectFont(previous);
}

}  // namespace kestrova

// The pressure/time plots of a data-logger report: the scale of a plot is
// computed first (time window, steps, full scale, grid lines), then walked
// against the device context.
#include "view/PlotDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/Printf.h"
#include "report/PressureUnits.h"
#include "report/RecordLayout.h"

namespace kestrova {
namespace {

// Times in tenths of a second.
constexpr int kCloseUpWidth = 200;       // the front-end close-up: 20 seconds
constexpr int kOpenCloseWidth = 350;     // the open/close close-up: 35 seconds
constexpr int kMinutesThreshold = 3000;  // longer than 300.0 seconds: minutes
constexpr int kCloseUpStep = 50;         // five seconds
constexpr int kShortestCloseUp = 200;    // narrower close-ups have no curve
constexpr int kFrontEndMarkerHalf = 40;  // the marker crosses the top edge

// The packed family spreads its 0 .. F axis over the whole height and can
// afford finer steps than the symmetric -F .. F axis of the others.
constexpr int kPackedStepLimit = 4;
constexpr int kSymmetricStepLimit = 2;

bool IsCloseUp(PlotKind kind) {
  return kind == PlotKind::FrontEndCloseUp || kind == PlotKind::OpenClose;
}

struct TimeParts {
  int hours, minutes, seconds, tenths;
};
// Negative times (a delta of points out of order) keep their sign in the
// hours and tenths; minutes and seconds show 0 rather than a minus sign
// in the middle of the text.
TimeParts PartsOf(int t) {
  const int hours = t / 36000;
  const int minutes = t / 600 - 60 * hours;
  const int seconds = t / 10 - 3600 * hours - 60 * minutes;
  return {hours, std::max(minutes, 0), std::max(seconds, 0), t % 10};
}

std::string TitleOf(const CKestrovaDoc& doc, PlotKind kind) {
  switch (kind) {
    case PlotKind::FrontEndOverview:
    case PlotKind::FrontEndCloseUp:
      return Printf("Front-end Plot (%d%% search range)", doc.m_nSearchRange);
    case PlotKind::Summary:
      return Printf("Summary Plot (%u data points)", static_cast<unsigned>(doc.m_nSampleCount));
    case PlotKind::OpenClose:
      break;
  }
  if (!doc.m_bAnalyzerMode) return "Open/Close Plot";
  // The read-out shows the samples as recorded, in psi, whatever the unit
  // of the axis.
  const auto a = doc.GetSample(static_cast<std::size_t>(std::max(doc.m_nAnalyzerPointA, 1) - 1));
  const auto b = doc.GetSample(static_cast<std::size_t>(std::max(doc.m_nAnalyzerPointB, 1) - 1));
  const int ta = static_cast<int>(a.time);
  const int tb = static_cast<int>(b.time);
  const TimeParts pa = PartsOf(ta);
  const TimeParts pd = PartsOf(tb - ta);
  const TimeParts pb = PartsOf(tb);
  return Printf("Analyzer: %d%s at %0d:%02d:%02d.%0d   (delta: %0d:%02d:%02d.%0d)   %d%s at %0d:%02d:%02d.%0d",
                a.pressure, "psi", pa.hours, pa.minutes, pa.seconds, pa.tenths, pd.hours, pd.minutes, pd.seconds,
                pd.tenths, b.pressure, "psi", pb.hours, pb.minutes, pb.seconds, pb.tenths);
}

int Length(const std::string& text) {
  return static_cast<int>(text.size());
}

int RoundedPsi(double psi) {
  // Far outside any gauge; keeps the conversion defined for a nonsense limit.
  return static_cast<int>(std::lround(std::clamp(psi, -1.0e6, 1.0e6)));
}

// The bands, hatched between their limits over their stretch of time,
// drawn before the curve so that it stays on top. A band outside the
// pressure axis is clamped to the frame and so has no height: nothing.
void DrawBands(DeviceContext& dc, const PlotScale& scale, const PlotOverlay& overlay, int timeDivisor) {
  const PageRect& r = scale.rect;
  dc.SelectPen(PenId::kBand);
  for (const PlotOverlay::Band& band : overlay.bands) {
    const int low = PlotY(scale, RoundedPsi(std::min(band.minPsi, band.maxPsi)));
    const int high = PlotY(scale, RoundedPsi(std::max(band.minPsi, band.maxPsi)));
    const int left = band.from ? PlotX(scale, *band.from / timeDivisor) : r.left;
    const int right = band.to ? PlotX(scale, *band.to / timeDivisor) : r.right;
    if (high <= low || right <= left) continue;
    for (int y = low; y < high; y += kBandHatchStep) {
      dc.MoveTo(left, y);
      dc.LineTo(right, y);
    }
    dc.MoveTo(left, high);
    dc.LineTo(right, high);
  }
}

// A thin line from bottom to top at each boundary inside the frame, its
// name beside it at the top; names of neighbouring boundaries step down a
// line each (three rows) so that short phases do not write over each
// other. A name that would run past the right edge stands left of its line.
void DrawBoundaries(DeviceContext& dc, const PlotScale& scale, const PlotOverlay& overlay, int timeDivisor, int cw,
                    int ch) {
  const PageRect& r = scale.rect;
  dc.SelectPen(PenId::kPhase);
  dc.SetTransparentText(true);
  int row = 0;
  for (const PlotOverlay::Boundary& boundary : overlay.boundaries) {
    const int x = PlotX(scale, boundary.time / timeDivisor);
    if (boundary.time < 0 || x >= r.right) continue;
    if (x > r.left) {
      dc.MoveTo(x, r.bottom);
      dc.LineTo(x, r.top);
    }
    const int width = Length(boundary.name) * cw;
    int textX = x + cw / 4;
    if (textX + width > r.right) textX = x - cw / 4 - width;
    dc.TextOut(textX, r.top - ch / 4 - row * ch, boundary.name);
    row = (row + 1) % 3;
  }
  // The data-logger page draws its texts on the device's opaque background.
  dc.SetTransparentText(false);
}

}  // namespace

PlotUnit PlotUnitOf(int pressureUnit) {
  const PressureUnitInfo& unit = PressureUnitOrPsi(pressureUnit);
  return {unit.psiPerUnit, unit.label};
}

int PlotStepIndex(int v) {
  const int eighth = v / 8;
  int index = 0;
  for (std::size_t i = 0; i < kPlotSteps.size(); ++i) {
    if (kPlotSteps[i] <= eighth) index = static_cast<int>(i);
  }
  return index;
}

PlotTimeInputs PlotTimeInputsOf(const CKestrovaDoc& doc) {
  PlotTimeInputs in;
  in.sampleCount = doc.m_nSampleCount;
  if (doc.m_nSampleCount > 0) in.lastTime = static_cast<int>(doc.GetSample(doc.m_nSampleCount - 1).time);
  in.frontEndEnd = doc.m_nFrontEndEnd;
  in.lastFrontEndEnd = doc.m_nLastFrontEndEnd;
  in.analyzer = doc.m_bAnalyzerMode != 0;
  if (in.analyzer) {
    // Points are 1-based; GetSample answers 0 for any outside the series.
    in.timeA = static_cast<int>(doc.GetSample(static_cast<std::size_t>(std::max(doc.m_nAnalyzerPointA, 1) - 1)).time);
    in.timeB = static_cast<int>(doc.GetSample(static_cast<std::size_t>(std::max(doc.m_nAnalyzerPointB, 1) - 1)).time);
  }
  return in;
}

PlotTimeWindow PlotTimeWindowOf(PlotKind kind, const PlotTimeInputs& in) {
  if (in.analyzer && kind != PlotKind::Summary) {
    // The analyzer's close-up runs between its two points, in seconds
    // however long they are apart.
    return {in.timeA, in.timeB, false};
  }
  PlotTimeWindow w;
  if (kind == PlotKind::Summary || in.sampleCount < 2 || in.lastTime <= kCloseUpWidth) {
    // A recording of 20 seconds or less has no front end to close up on.
    w.tmax = in.lastTime;
  } else {
    w.tmax = in.frontEndEnd;
    if (kind == PlotKind::FrontEndCloseUp && in.frontEndEnd > kCloseUpWidth) w.tmin = in.frontEndEnd - kCloseUpWidth;
    if (kind == PlotKind::OpenClose) {
      w.tmax = in.lastFrontEndEnd;
      if (in.lastFrontEndEnd > kOpenCloseWidth) w.tmin = in.lastFrontEndEnd - kOpenCloseWidth;
    }
  }
  if (w.tmax == 0) w.tmax = 1;
  if (w.tmax > kMinutesThreshold && (kind == PlotKind::FrontEndOverview || kind == PlotKind::Summary)) {
    w.minutes = true;
    w.tmax /= 60;
  }
  return w;
}

int PlotTimeStep(PlotKind kind, const PlotTimeWindow& window) {
  if (kind == PlotKind::FrontEndCloseUp) return kCloseUpStep;
  const int i = PlotStepIndex(window.tmax - window.tmin);
  // The test divides tmax, not the width: stored reports were drawn so.
  const auto at = static_cast<std::size_t>(i);
  if (i < 10 && window.tmax / kPlotSteps[at] > 8) return kPlotSteps[at + 1];
  return kPlotSteps[at];
}

PlotPressureScale PlotPressureScaleOf(int maxPressure, double factor, bool packed) {
  const int psi = maxPressure == 0 ? 1 : maxPressure;
  int f = static_cast<int>(psi / factor);
  int i = PlotStepIndex(f);
  const int limit = packed ? kPackedStepLimit : kSymmetricStepLimit;
  while (i < 10 && f / kPlotSteps[static_cast<std::size_t>(i)] > limit) ++i;
  const int s = kPlotSteps[static_cast<std::size_t>(i)];
  // Always the next multiple strictly above, so that the largest pressure
  // never touches the top edge.
  f = (f / s) * s + s;
  return {s, f, static_cast<int>(f * factor)};
}

PlotScale PlotScaleOf(const CKestrovaDoc& doc, PlotKind kind, const PageRect& rect, const PlotUnit& unit) {
  PlotScale scale;
  scale.kind = kind;
  scale.rect = rect;
  scale.time = PlotTimeWindowOf(kind, PlotTimeInputsOf(doc));
  scale.timeStep = PlotTimeStep(kind, scale.time);
  scale.packed = doc.GetReportIdentifier() == kIdQbxWn;
  scale.pressure = PlotPressureScaleOf(doc.m_nMaxPressure, unit.factor, scale.packed);
  scale.factor = unit.factor;
  scale.unitName = unit.name;
  return scale;
}

int PlotX(const PlotScale& scale, int t) {
  const PageRect& r = scale.rect;
  const std::int64_t width = static_cast<std::int64_t>(scale.time.tmax) - scale.time.tmin;
  // A window of zero width (two analyzer points at one time) maps
  // everything onto the left edge.
  if (width == 0) return r.left;
  const std::int64_t from = static_cast<std::int64_t>(std::max(t, scale.time.tmin)) - scale.time.tmin;
  const std::int64_t x = r.left + from * (r.right - r.left) / width;
  return static_cast<int>(std::clamp<std::int64_t>(x, r.left, r.right));
}

int PlotY(const PlotScale& scale, int psi) {
  const PageRect& r = scale.rect;
  const std::int64_t height = static_cast<std::int64_t>(r.top) - r.bottom;
  const std::int64_t fs = scale.pressure.fullScaleRaw;
  const std::int64_t y = scale.packed ? r.bottom + height * psi / fs : r.bottom + height * (psi + fs) / (2 * fs);
  if (y <= r.bottom) return r.bottom + 1;
  if (y > r.top) return r.top;
  return static_cast<int>(y);
}

std::string PlotTimeText(int tenths) {
  const TimeParts p = PartsOf(tenths);
  return Printf("%0d:%02d:%02d.%0d", p.hours, p.minutes, p.seconds, p.tenths);
}

std::vector<PlotGridLine> PlotTimeGrid(const PlotScale& scale) {
  std::vector<PlotGridLine> lines;
  const PlotTimeWindow& w = scale.time;
  const int width = w.tmax - w.tmin;
  const int step = scale.timeStep;
  if (step <= 0) return lines;
  for (int l = step; l < width; l += step) {
    // A minutes axis is labelled with the elapsed time in tenths of a second.
    int shown = w.minutes ? l * 60 : l;
    if (scale.kind == PlotKind::OpenClose) shown += w.tmin;
    lines.push_back({PlotX(scale, w.tmin + l), PlotTimeText(shown)});
  }
  return lines;
}

std::vector<PlotGridLine> PlotPressureGrid(const PlotScale& scale) {
  std::vector<PlotGridLine> lines;
  const int s = scale.pressure.step;
  const int f = scale.pressure.fullScale;
  for (int v = scale.packed ? s : -f; v < f; v += s) {
    lines.push_back({PlotY(scale, static_cast<int>(v * scale.factor)), Printf("%d", std::abs(v))});
  }
  return lines;
}

void DrawPlot(const CKestrovaDoc& doc, DeviceContext& dc, PlotKind kind, const PageRect& rect, const PlotUnit& unit,
              const PlotOverlay* overlay) {
  const FontMetrics& m = dc.Fonts()[static_cast<std::size_t>(FontId::kText)];
  const int cw = m.cw;
  const int ch = m.ch;
  const PenId previousPen = dc.SelectPen(PenId::kFrame);

  // Frame and title; the title line ends half a line above the frame.
  dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
  const int titleY = rect.top + ch + ch / 2;
  dc.TextOut(rect.left - std::min(Length(unit.name), 5) * cw, titleY, unit.name);
  const std::string title = TitleOf(doc, kind);
  dc.TextOut(rect.left + (rect.right - rect.left - dc.TextWidth(title)) / 2, titleY, title);

  const PlotScale scale = PlotScaleOf(doc, kind, rect, unit);
  const PlotTimeWindow& w = scale.time;

  // Grid and labels. Time labels are centred under their line, and left
  // out where they would run into the origin label or past the frame.
  const std::string origin = kind == PlotKind::OpenClose ? PlotTimeText(w.tmin) : "0.00.00.0";
  const int x0 = rect.left - 5 * cw;
  const int labelY = rect.bottom - ch / 2;
  dc.TextOut(x0, labelY, origin);
  const int originEnd = x0 + (Length(origin) + 1) * cw;
  for (const PlotGridLine& line : PlotTimeGrid(scale)) {
    dc.MoveTo(line.at, rect.top);
    dc.LineTo(line.at, rect.bottom);
    const int width = Length(line.label) * cw;
    const int x = line.at + 1 - width / 2;
    if (x >= originEnd && x + width < rect.right) dc.TextOut(x, labelY, line.label);
  }
  for (const PlotGridLine& line : PlotPressureGrid(scale)) {
    if (line.at > rect.bottom) {
      dc.MoveTo(rect.left, line.at);
      dc.LineTo(rect.right, line.at);
    }
    const int width = Length(line.label) * cw;
    if (rect.bottom + ch / 2 <= line.at && line.at <= rect.top - ch / 2) {
      dc.TextOut(rect.left - width - 1 - cw / 2, line.at + ch / 2, line.label);
    }
  }

  // Curve and markers. A close-up narrower than 20 seconds would only
  // smear a few samples across the frame.
  const bool noCurve = w.tmax < 2 || (IsCloseUp(kind) && w.tmax - w.tmin < kShortestCloseUp);
  const int d = w.minutes ? 60 : 1;
  if (overlay != nullptr) DrawBands(dc, scale, *overlay, d);
  if (!noCurve) {
    const auto xOf = [&](int t) { return PlotX(scale, t / d); };
    dc.SelectPen(PenId::kCurve);
    for (std::uint32_t i = 1; i < doc.m_nSampleCount; ++i) {
      const auto before = doc.GetSample(i - 1);
      const auto now = doc.GetSample(i);
      const int x1 = xOf(static_cast<int>(now.time));
      dc.MoveTo(xOf(static_cast<int>(before.time)), PlotY(scale, before.pressure));
      // In a close-up the samples before the window all map onto the left
      // edge; drawing them would paint a vertical bar there.
      if (!(x1 <= rect.left && IsCloseUp(kind))) dc.LineTo(x1, PlotY(scale, now.pressure));
      if (x1 >= rect.right) break;
    }

    if (doc.m_bAnalyzerMode && kind != PlotKind::OpenClose) {
      const PlotTimeInputs in = PlotTimeInputsOf(doc);
      dc.SelectPen(PenId::kAnalyzer);
      for (const int t : {in.timeA, in.timeB}) {
        const int x = xOf(t);
        dc.MoveTo(x, rect.bottom);
        dc.LineTo(x, rect.top);
      }
    }

    if (doc.m_nFrontEndEnd != 0) {
      const int x = xOf(doc.m_nFrontEndEnd);
      if (rect.left < x && x < rect.right) {
        dc.SelectPen(PenId::kFrontEnd);
        dc.MoveTo(x, rect.top - kFrontEndMarkerHalf);
        dc.LineTo(x, rect.top + kFrontEndMarkerHalf);
      }
    }
  }
  if (overlay != nullptr) DrawBoundaries(dc, scale, *overlay, d, cw, ch);

  dc.SelectPen(previousPen);
}

}  // namespace kestrova

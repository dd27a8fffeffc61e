#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DeviceContext.h"
#include "report/CKestrovaDoc.h"

namespace kestrova {

enum class PlotKind : int {
  FrontEndOverview = 0,
  FrontEndCloseUp = 1,
  Summary = 2,
  OpenClose = 3,
};

// A rectangle in page units; top is greater than bottom.
struct PageRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PageRect&) const = default;
};

// The display unit of the plots: psi values are divided by the factor.
struct PlotUnit {
  double factor = 1.0;
  std::string name = "psi";  // Windows-1252
};
// The unit of a pressure unit setting (a row of kPressureUnits; psi for a
// setting no row has).
PlotUnit PlotUnitOf(int pressureUnit);

// What a check of the joint adds to a plot: where each phase of the weld
// begins, and the gauge pressure a procedure allows while fusing and
// cooling. Times are tenths of a second from the start of the recording,
// as the samples' own; pressures are psi gauge, as the record holds them,
// whatever the axis's unit.
struct PlotOverlay {
  struct Boundary {
    int time = 0;
    std::string name;  // Windows-1252
  };
  struct Band {
    double minPsi = 0, maxPsi = 0;
    // The stretch of the recording the band applies to; the whole plot
    // when unknown.
    std::optional<int> from, to;
  };
  std::vector<Boundary> boundaries;
  std::vector<Band> bands;
};

// Draws one plot of `kind` into `rect` (frame and title, scale, grid and
// labels, curve and markers). The caller has selected the text font. An
// overlay puts its bands under the curve and its boundaries over it;
// without one the plot is as it always was.
void DrawPlot(const CKestrovaDoc& doc, DeviceContext& dc, PlotKind kind, const PageRect& rect, const PlotUnit& unit,
              const PlotOverlay* overlay = nullptr);

// Distance of the band's hatch lines, in page units.
inline constexpr int kBandHatchStep = 50;

// --- The scale of a plot, computed before anything is drawn ---------------
//
// All of it is integer arithmetic that truncates towards zero; times are in
// tenths of a second (tenths of a minute on a time axis in minutes mode),
// pressures in psi unless said otherwise.

// The steps of both axes, index 0 .. 10.
inline constexpr std::array<int, 11> kPlotSteps{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000};
// The largest index whose step fits eight times into v; 0 when none does.
int PlotStepIndex(int v);

// What the time window of a plot is made from.
struct PlotTimeInputs {
  std::uint32_t sampleCount = 0;
  int lastTime = 0;         // t(n-1); 0 without samples
  int frontEndEnd = 0;      // M; 0: none found
  int lastFrontEndEnd = 0;  // E, the last non-zero M
  bool analyzer = false;
  int timeA = 0;  // t(a-1) of the analyzer's first point
  int timeB = 0;  // t(b-1) of its second
};
PlotTimeInputs PlotTimeInputsOf(const CKestrovaDoc& doc);

struct PlotTimeWindow {
  int tmin = 0;
  int tmax = 0;
  bool minutes = false;  // the axis counts tenths of a minute
  bool operator==(const PlotTimeWindow&) const = default;
};
PlotTimeWindow PlotTimeWindowOf(PlotKind kind, const PlotTimeInputs& in);
// The distance of the vertical grid lines, in axis units.
int PlotTimeStep(PlotKind kind, const PlotTimeWindow& window);

struct PlotPressureScale {
  int step = 1;          // S, display units
  int fullScale = 1;     // F, display units
  int fullScaleRaw = 1;  // FSraw, psi
  bool operator==(const PlotPressureScale&) const = default;
};
// `packed` is the "QBX WN" family, whose axis runs from 0 to F; the other
// families' axes run from -F to F and take coarser steps.
PlotPressureScale PlotPressureScaleOf(int maxPressure, double factor, bool packed);

// Everything one plot is drawn from; recomputed for every plot.
struct PlotScale {
  PlotKind kind = PlotKind::Summary;
  PageRect rect;
  PlotTimeWindow time;
  int timeStep = 1;
  PlotPressureScale pressure;
  double factor = 1.0;
  std::string unitName = "psi";
  bool packed = false;  // "QBX WN": axis from 0 to F
};
PlotScale PlotScaleOf(const CKestrovaDoc& doc, PlotKind kind, const PageRect& rect, const PlotUnit& unit);

// The page x of axis time t and the page y of a pressure in psi, kept
// inside the frame (y never on the bottom edge, where it would be hidden
// by the frame).
int PlotX(const PlotScale& scale, int t);
int PlotY(const PlotScale& scale, int psi);

// A time of `tenths` tenths of a second as "h:mm:ss.t".
std::string PlotTimeText(int tenths);

// A grid line with its label text: x of a vertical line, y of a horizontal one.
struct PlotGridLine {
  int at = 0;
  std::string label;
  bool operator==(const PlotGridLine&) const = default;
};
// The vertical lines, left to right; none in a window of zero width.
std::vector<PlotGridLine> PlotTimeGrid(const PlotScale& scale);
// The horizontal lines, bottom to top.
std::vector<PlotGridLine> PlotPressureGrid(const PlotScale& scale);

}  // namespace kestrova

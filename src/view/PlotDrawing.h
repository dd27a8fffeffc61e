#pragma once

#include <string>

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
// The unit of a pressure unit setting (0 psi, 1 bar, 2 kg/cm2).
PlotUnit PlotUnitOf(int pressureUnit);

// Draws one plot of `kind` into `rect` (frame and title, scale, grid and
// labels, curve and markers). The caller has selected the text font.
void DrawPlot(const CKestrovaDoc& doc, DeviceContext& dc, PlotKind kind, const PageRect& rect, const PlotUnit& unit);

}  // namespace kestrova

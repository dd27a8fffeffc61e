#include "view/PlotDrawing.h"

namespace kestrova {

PlotUnit PlotUnitOf(int pressureUnit) {
  switch (pressureUnit) {
    case 1:
      return {14.5, "bar"};
    case 2:
      return {14.2, "Kg/cm\xB2"};
    default:
      return {1.0, "psi"};
  }
}

void DrawPlot(const CKestrovaDoc&, DeviceContext&, PlotKind, const PageRect&, const PlotUnit&) {}

}  // namespace kestrova

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

struct JointRecord;

// The sizing systems a recorded pipe size can be in.
enum class SizeSystem { Ips, Dips, Metric };

// A pipe's outside diameter and wall, in inches whatever the record's
// unit; `metric` says the record gave millimetres, so that sentences name
// the wall as the record does.
struct PipeDimensions {
  double outsideDiameter = 0;  // inches
  double wall = 0;             // inches
  bool metric = false;
  // The ring the pipe ends meet on: pi x (OD - wall) x wall, square inches.
  double InterfacialArea() const;
};

// The outside diameter in inches of a nominal size: IPS (iron pipe size,
// the OD of ASTM D3035 and F714 PE pipe), DIPS (ductile iron pipe size,
// the OD of AWWA C906 PE pipe); a metric size is its nominal OD in mm.
// Nothing for a size the table does not hold ("7", "ABC").
std::optional<double> OutsideDiameterInches(SizeSystem system, std::string_view nominalSize);

// The OD and wall of a record's pipe: the size, its unit ("\"", "IPS",
// "DIPS", "mm") and the wall as a DR ("DR"/"SDR" with its ratio) or a
// thickness in inches or mm. Nothing when a part is missing or makes no
// sense (a DR of 0, a wall of half the OD or more).
std::optional<PipeDimensions> DimensionsOf(const JointRecord& record);

// The gauge pressure (psi) a hydraulic machine needs for an interfacial
// pressure (psi) on this pipe: interfacial x interfacial area / piston
// area + drag. Nothing for a piston area of 0 or less.
std::optional<double> GaugePressure(double interfacialPsi, const PipeDimensions& pipe, double pistonAreaSquareInches,
                                    double dragPsi);

// The wall as a sentence names it: "0.784 in" or "22.7 mm".
std::string WallText(const PipeDimensions& pipe);

}  // namespace kestrova

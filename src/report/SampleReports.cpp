#include "report/SampleReports.h"

#include <sys/stat.h>

#include <cerrno>

#include "report/FileWrite.h"
#include "report/RecordBuilder.h"

namespace kestrova {
namespace {

// The pressure that scales a fixed record's plots: the next round hundred
// above the curve's highest reading.
std::uint16_t ScalePressure(const std::vector<SamplePoint>& curve) {
  int highest = 0;
  for (const SamplePoint& point : curve) highest = std::max<int>(highest, point.pressure);
  return static_cast<std::uint16_t>((highest / 100 + 1) * 100);
}

std::vector<SamplePoint> FixedCurve(const WeldCurveShape& shape) {
  std::vector<SamplePoint> curve = WeldCurve(shape);
  curve.front().time = ScalePressure(curve);
  return curve;
}

// The packed record stores steps of its unit: tenths of a bar for "[BAR]".
std::vector<SamplePoint> InSteps(std::vector<SamplePoint> curve, double psiPerStep) {
  for (SamplePoint& point : curve) {
    point.pressure = static_cast<std::int16_t>(point.pressure / psiPerStep);
  }
  return curve;
}

}  // namespace

std::vector<SampleReport> SampleReports() {
  std::vector<SampleReport> samples;

  ControllerFields ke;
  samples.push_back({"zvk-ke.wdx", "machine controller", RecordBuilder::Controller(ke)});

  ControllerFields keLocation;
  keLocation.head.jointNumber = 18;
  keLocation.head.minute = 58;
  keLocation.head.pipeSize = "110";
  keLocation.head.pipeSizeUnit = "mm";
  keLocation.head.wallDesignation = "mm";
  keLocation.head.wallValue = "10.0";
  keLocation.status = 0x83;  // a pressure failure, made in simulation for training
  keLocation.externalProbe = 0;
  keLocation.location = LocationTexts{"Route 9 crossing", "Northside gas main", "Tie-in at valve 4"};
  samples.push_back({"zvk-ke-location.wdx", "machine controller with location", RecordBuilder::Controller(keLocation)});

  ControllerFields uz;
  uz.identifier = "Zvk UZ";
  uz.equipmentText = "Thulex WeldCtl 5.2 \xFE\xFF 2026";
  uz.head.jobNumber = "W-7731";
  uz.head.jointNumber = 204;
  uz.head.machineModel = "TX-28 6.5in\xFD";
  uz.head.pistonArea = 6.5f;
  uz.head.pipeSize = "12";
  uz.head.wallValue = "17";
  uz.target.heatTime = -15;  // heat by displacement: 1.5 mm of bead
  uz.actual.heatTime = -16;
  samples.push_back({"zvk-uz.wdx", "machine controller with equipment records", RecordBuilder::Controller(uz)});

  PackedLoggerFields wn;
  wn.samples =
      InSteps(WeldCurve(WeldCurveShape{.drag = 28, .beadUpPressure = 349, .fusePressure = 349, .seed = 3}), 1.45);
  samples.push_back({"qbx-wn.wdx", "data logger, packed record", RecordBuilder::PackedLogger(wn)});

  PackedLoggerFields cambrel;
  cambrel.machineModel = "Cambrel";
  cambrel.jointNumber = 24;
  cambrel.pipeSize = "8";
  cambrel.pipeSizeUnit = "Tee";
  cambrel.wallValue = "6";
  cambrel.pressureUnit = "psi";
  cambrel.temperatureLetter = 'C';
  cambrel.loggerProbe = 24;
  cambrel.externalProbe = 31;
  cambrel.dateOrder = 'D';
  cambrel.firstDateByte = 14;
  cambrel.secondDateByte = 6;
  cambrel.pressures = {"75", "0", "8", "0", "75", "75", "240", "0", "26", "0", "240", "*"};
  cambrel.samples = WeldCurve(WeldCurveShape{.drag = 20, .beadUpPressure = 240, .fusePressure = 240, .seed = 4});
  samples.push_back(
      {"qbx-wn-cambrel.wdx", "data logger, packed record of a fitting machine", RecordBuilder::PackedLogger(cambrel)});

  FixedLoggerFields yf;
  yf.identifier = "QBX YF";
  yf.equipmentText = "Osmerin FitLog 1.9 \xFE\xFF 2026";
  yf.head.jobNumber = "F-3310";
  yf.head.fusionSpec = "PE100";
  yf.head.pipeSize = "6";
  yf.fittingCode = 2;
  yf.fittingAngle = "45";
  yf.samples = FixedCurve(WeldCurveShape{.drag = 18, .beadUpPressure = 210, .fusePressure = 210, .seed = 5});
  samples.push_back({"qbx-yf.wdx", "data logger, fixed record with fitting", RecordBuilder::FixedLogger(yf)});

  FixedLoggerFields fixedKe;
  fixedKe.head.fusionSpec = "PE3408";
  fixedKe.samples = FixedCurve(WeldCurveShape{.seed = 6});
  samples.push_back({"qbx-ke.wdx", "data logger, fixed record", RecordBuilder::FixedLogger(fixedKe)});

  return samples;
}

int WriteSampleReports(const std::string& folder, std::vector<std::string>& written) {
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return -errno;
  for (const SampleReport& sample : SampleReports()) {
    const std::string path = folder + (folder.ends_with('/') ? "" : "/") + sample.fileName;
    if (const int status = WriteWholeFile(path, sample.bytes); status != 0) return status;
    written.push_back(path);
  }
  return 0;
}

}  // namespace kestrova

#include "quillet-sim/LoggerSet.h"

#include "report/RecordBuilder.h"
#include "report/RecordLayout.h"

namespace kestrova::quilletsim {

QuilletDownload LoggerDownload(int records) {
  QuilletDownload download;
  download.identification = RecordBuilder(kIdQbxWn, "Quillet Logger 4.02 \xFE\xFF 2026").bytes();
  download.identification.resize(record::kIdentificationSize);
  for (int k = 0; k < records; ++k) {
    PackedLoggerFields f;
    f.jointNumber = k + 1;
    f.hour = 7 + k / 5;
    f.minute = 4 + 11 * (k % 5);
    f.second = (17 * k) % 60;
    f.jobNumber = "4711";
    f.drag = 2 + k % 2;
    std::vector<SamplePoint> curve = WeldCurve(WeldCurveShape{
        .drag = 28, .beadUpPressure = 349, .fusePressure = 349, .seed = static_cast<std::uint32_t>(200 + k)});
    // The logger stores steps of its unit, tenths of a bar for "[BAR]":
    // 1.45 psi a step.
    for (SamplePoint& p : curve) p.pressure = static_cast<std::int16_t>(p.pressure * 100 / 145);
    f.samples = std::move(curve);
    download.records.push_back(JointDataOf(RecordBuilder::PackedLogger(f)));
  }
  return download;
}

std::vector<SetFile> LoggerSetFiles(const std::string& base, const QuilletFiles& files, bool withVersion) {
  std::vector<SetFile> set = {{base + kDataSuffix, files.data}, {base + kIndexSuffix, files.index}};
  if (withVersion) set.push_back({base + kVersionSuffix, files.version});
  return set;
}

}  // namespace kestrova::quilletsim

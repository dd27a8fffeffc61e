/*
 * Builds a joint memory in code, the same bytes for the same family and count. BuildFamilyFile
 * makes one record per joint, and the joint index k drives the number, clock time, measured values
 * and curve noise. BuildQuarnFile then packs the records with the identifier and equipment text.
 */
#include "quarn-sim/FamilyFile.h"

#include <algorithm>
#include <string>

#include "extract/DownloadBuilder.h"
#include "report/RecordBuilder.h"

namespace kestrova::quarnsim {
namespace {

// The equipment that writes each family, as its identification text names it.
std::string EquipmentText(std::string_view identifier) {
  if (identifier == "QBX YF") return "Osmerin FitLog 1.9 \xFE\xFF 2026";
  if (identifier == "Zvk KE") return "Praxon FusionPro 3.07 \xFE\xFF 2026";
  return "Velkor FusionLog 2.14 \xFE\xFF 2026";
}

// Four joints an hour, 13 minutes apart: k = 5 gives joint 6 at 08:18:55.
RecordHead HeadOfJoint(int k) {
  RecordHead head;
  head.jointNumber = k + 1;
  head.hour = 7 + k / 4;
  head.minute = 5 + 13 * (k % 4);
  head.second = (11 * k) % 60;
  return head;
}

Bytes ControllerJoint(int k) {
  ControllerFields f;
  f.identifier = "Zvk KE";
  f.head = HeadOfJoint(k);
  f.head.jobNumber = "GM-2026/114";
  f.actual.heatTime = 30 + k % 3;
  f.actual.coolTime = 660 + k % 5;
  return JointDataOf(RecordBuilder::Controller(f));
}

// The same drag goes into the record field and the curve shape, so the two agree; the seed 100 + k
// gives each joint its own repeatable noise.
Bytes FixedLoggerJoint(std::string_view identifier, int k) {
  FixedLoggerFields f;
  f.identifier = std::string(identifier);
  f.head = HeadOfJoint(k);
  f.head.jobNumber = identifier == "QBX YF" ? "F-3310" : "W-7731";
  f.drag = 25 + k % 4;
  std::vector<SamplePoint> curve =
      WeldCurve(WeldCurveShape{.drag = f.drag, .seed = static_cast<std::uint32_t>(100 + k)});
  if (!curve.empty()) curve.front().time = 400;  // the pressure that scales the plots
  f.samples = std::move(curve);
  return JointDataOf(RecordBuilder::FixedLogger(f));
}

}  // namespace

bool IsFamily(std::string_view identifier) {
  return std::find(std::begin(kFamilies), std::end(kFamilies), identifier) != std::end(kFamilies);
}

// The identifier isn't checked here: one outside kFamilies would get fixed-logger records, so test
// it with IsFamily first. Zero records leaves the list empty.
std::vector<std::uint8_t> BuildFamilyFile(std::string_view identifier, int records) {
  QuarnDownload download;
  download.identifier = std::string(identifier);
  download.equipmentText = EquipmentText(identifier);
  for (int k = 0; k < records; ++k) {
    download.records.push_back(identifier == "Zvk KE" ? ControllerJoint(k) : FixedLoggerJoint(identifier, k));
  }
  return BuildQuarnFile(download);
}

}  // namespace kestrova::quarnsim

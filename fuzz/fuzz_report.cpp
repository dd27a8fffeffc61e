// Loads arbitrary bytes as a report record under every identifier, reads
// them as a typed joint record, and builds its report in every pressure unit (an out-of-range one included),
// both date formats and several search ranges. Any read or write outside
// the record is a finding (ASan), and so is undefined arithmetic (UBSan).
// The record is also checked against a procedure with every kind of limit,
// which finds the phases of a data logger's curve; that curve must be the
// series the report's own preparation gives, sample for sample.
//
//   fuzz_report -max_total_time=600 fuzz/corpus/report
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check/JointCheck.h"
#include "platform/MemoryProfile.h"
#include "platform/Prompts.h"
#include "register/JointValues.h"
#include "report/CKestrovaDoc.h"
#include "report/JointRecord.h"
#include "report/PressureCurve.h"

namespace {

const kestrova::Procedure& EveryKindOfLimit() {
  static const kestrova::Procedure procedure = [] {
    std::string error;
    auto parsed = kestrova::ParseProcedure(
        R"({"title": "Fuzz", "source": {"document": "Fuzz", "edition": "1", "clause": "all"},
            "applies_to": {"materials": ["PE"]},
            "quantities": {
              "heater_temperature": {"unit": "C", "min": 204, "max": 232, "warn_margin": 3},
              "heat_pressure": {"unit": "psi", "min": 60, "max": 90, "warn_margin": 5},
              "soak_pressure": {"unit": "bar", "max": 1},
              "fuse_pressure": {"unit": "MPa", "min": 0.14, "max": 0.16},
              "cool_pressure": {"unit": "psi", "by_od_inch": [{"up_to": 4.5, "min": 60}, {"up_to": 60, "min": 70}]},
              "soak_time": {"unit": "s", "min_per_wall_mm": 10},
              "open_close": {"unit": "s", "interpolate": true,
                             "by_wall_mm": [{"up_to": 4.5, "max": 5}, {"up_to": 70, "max": 25}]},
              "fuse_time": {"unit": "s", "max": 30},
              "cool_time": {"unit": "min", "min_per_wall_inch": 11}}})",
        "fuzz.json", error);
    if (!parsed) __builtin_trap();
    return *parsed;
  }();
  return procedure;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kIdentifiers[] = {"", "Zvk KE", "Zvk UZ", "QBX WN", "QBX YF", "QBX KE"};
  kestrova::MemoryProfile profile;
  kestrova::SilentPrompts prompts;
  kestrova::CKestrovaDoc doc(profile, prompts);
  for (const std::string_view id : kIdentifiers) {
    std::vector<std::uint8_t> bytes(data, data + size);
    // Put the identifier in front of the input's own bytes, so that short
    // inputs are tried under every identifier as well.
    if (!id.empty()) {
      if (bytes.size() < id.size()) bytes.resize(id.size());
      for (std::size_t i = 0; i < id.size(); ++i) bytes[i] = static_cast<std::uint8_t>(id[i]);
    }
    // The typed record reads the same bytes by its own rules.
    if (const auto record = kestrova::ReadJointRecord(bytes)) {
      (void)kestrova::JointValuesOf(*record);
      (void)record->PipeSizeText();
      (void)record->StatusText();
      if (record->date) (void)record->date->Iso(2026);
      std::string whyNot;
      for (const int unit : {0, 1, 7}) {
        (void)kestrova::CheckReport(bytes, EveryKindOfLimit(), kestrova::CheckOptions{unit}, whyNot);
      }
    } else {
      (void)kestrova::WhyNotAJointRecord(bytes);
    }
    std::vector<kestrova::CurveSample> curve;
    const auto typed = kestrova::ReadJointRecord(bytes);
    if (typed) curve = kestrova::ReadPressureCurve(bytes, *typed);
    doc.DeleteContents();
    doc.LoadRecord(std::move(bytes));
    // The check reads the curve the plots draw: the same samples, prepared alike.
    if (typed && typed->family != kestrova::ReportFamily::Controller) {
      if (curve.size() != doc.m_nSampleCount) __builtin_trap();
      for (std::uint32_t i = 0; i < doc.m_nSampleCount; ++i) {
        const auto sample = doc.GetSample(i);
        if (sample.time != curve[i].time || sample.pressure != curve[i].pressure) __builtin_trap();
      }
    }
    for (int unit = 0; unit <= 3; ++unit) {
      for (int format = 0; format <= 1; ++format) {
        doc.OnChooseDateFormat(format);
        doc.OnChoosePressureUnit(unit);
      }
    }
    for (const int percent : {5, 50, 100}) doc.SetSearchRange(percent);
    for (std::uint32_t i = 0; i < doc.m_nSampleCount; ++i) (void)doc.GetSample(i);
  }
  return 0;
}

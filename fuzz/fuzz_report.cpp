// Loads arbitrary bytes as a report record under every identifier, reads
// them as a typed joint record, and builds its report in every pressure unit (an out-of-range one included),
// both date formats and several search ranges. Any read or write outside
// the record is a finding (ASan), and so is undefined arithmetic (UBSan).
//
//   fuzz_report -max_total_time=600 fuzz/corpus/report
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/MemoryProfile.h"
#include "platform/Prompts.h"
#include "register/JointValues.h"
#include "report/CKestrovaDoc.h"
#include "report/JointRecord.h"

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
    } else {
      (void)kestrova::WhyNotAJointRecord(bytes);
    }
    doc.DeleteContents();
    doc.LoadRecord(std::move(bytes));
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

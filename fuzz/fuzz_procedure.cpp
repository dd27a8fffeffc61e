// Reads arbitrary bytes as a procedure file, and checks joints of a few
// pipes against every procedure that reads: a file a user writes is
// outside input like any record. Any read outside a buffer is a finding
// (ASan), and so is undefined arithmetic (UBSan), e.g. a limit table
// that makes a division or a conversion overflow.
//
//   fuzz_procedure -max_total_time=600 fuzz/corpus/procedure
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/JointCheck.h"
#include "check/Procedure.h"
#include "report/JointRecord.h"
#include "report/RecordBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kestrova::JointRecord kJoints[] = {
      *kestrova::ReadJointRecord(kestrova::RecordBuilder::Controller({})),
      *kestrova::ReadJointRecord(kestrova::RecordBuilder::Controller([] {
        kestrova::ControllerFields f;
        f.head.pipeSize = "110";
        f.head.pipeSizeUnit = "mm";
        f.head.wallDesignation = "mm";
        f.head.wallValue = "10.0";
        f.head.pistonArea = 0.0f;
        return f;
      }())),
      *kestrova::ReadJointRecord(kestrova::RecordBuilder::FixedLogger({})),
  };
  std::string error;
  const auto procedure =
      kestrova::ParseProcedure(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", error);
  if (!procedure) return 0;
  for (const auto& joint : kJoints) {
    const auto findings = kestrova::CheckJoint(joint, *procedure);
    (void)kestrova::OverallVerdict(findings);
  }
  return 0;
}

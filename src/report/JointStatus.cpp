#include "report/JointStatus.h"

#include <array>

#include "platform/Printf.h"

namespace kestrova {

std::string JointStatusText(int statusByte) {
  static constexpr std::array<const char*, 11> kTexts = {
      "Complete",        "Fail(Power)",  "Fail(Slippage)", "Fail(Pressure)",   "Fail(Operator)", "Fail(Memory)",
      "Fail(Timed out)", "Fail(E-Stop)", "Dummy Weld",     "Fail(Open/Close)", "Fail(Heater)"};
  if (statusByte == 0xFF) return "-----";
  const auto code = static_cast<std::size_t>(statusByte & 0x7F);
  if (code < kTexts.size()) return kTexts[code];
  // Codes the controllers do not define yet: say so with the number, so
  // that no joint is shown with an empty status.
  return Printf("Unknown(%zu)", code);
}

}  // namespace kestrova

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/DeviceContext.h"

namespace kestrova {

// The report lines of the machine-controller reports on one four-up page,
// in the order they were opened: `count` of the four slots are in use.
struct FourUpSheet {
  static constexpr std::size_t kSlots = 4;
  std::array<std::vector<std::string>, kSlots> lines;
  std::size_t count = 0;
};

// Four machine-controller reports on one sheet, their report lines only, in
// two columns of two: the title centred at the top, then each report's
// lines in the four-up font from an inch in (the first column) or five
// inches in (the second), with 350 units between the reports of a column.
class FourUpPage {
 public:
  static constexpr int kTitleY = -350;
  static constexpr int kFirstColumnX = 1000;
  static constexpr int kSecondColumnX = 5000;
  static constexpr int kTopY = -700;
  static constexpr int kGap = 350;

  // Selects its own fonts and selects the previous one again.
  void Draw(const FourUpSheet& sheet, DeviceContext& dc) const;
};

}  // namespace kestrova

#include "view/FourUpPage.h"

#include "view/ReportPage.h"

namespace kestrova {

void FourUpPage::Draw(const FourUpSheet& sheet, DeviceContext& dc) const {
  const FontId previous = dc.SelectFont(FontId::kControllerTitle);
  dc.TextOut((kPageWidth - dc.TextWidth(kPageTitle)) / 2, kTitleY, kPageTitle);

  dc.SelectFont(FontId::kFourUp);
  const int ch = dc.Fonts()[static_cast<std::size_t>(FontId::kFourUp)].ch;
  int x = kFirstColumnX;
  int y = kTopY;
  for (std::size_t report = 0; report < sheet.count && report < FourUpSheet::kSlots; ++report) {
    for (const std::string& line : sheet.lines[report]) {
      // The one-character lines between a report's groups are half a line
      // high and not drawn; "^" is no column break here, since controller
      // reports have none.
      if (line.size() == 1) {
        y -= ch / 2;
        continue;
      }
      y -= ch;
      dc.TextOut(x, y, line);
    }
    if (report == 1) {
      x = kSecondColumnX;
      y = kTopY;
    } else {
      y -= kGap;
    }
  }
  dc.SelectFont(previous);

  // Where the data-logger page has it.
  DrawPageLogo(dc, -9900);
}

}  // namespace kestrova

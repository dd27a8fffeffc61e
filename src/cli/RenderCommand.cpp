#include "cli/RenderCommand.h"

#include <string_view>

#include "KestrovaVersion.h"
#include "platform/RecordingDeviceContext.h"
#include "view/ReportPage.h"

namespace kestrova {

FontTable RenderFontTable() {
  constexpr int kDpi = 96;
  FontTable table;
  for (std::size_t i = 0; i < kFontCount; ++i) {
    const int ch = FontCharHeight(kPageFonts[i].size, kDpi);
    const bool monospace = std::string_view(kPageFonts[i].face) == "Courier New";
    table[i] = {monospace ? (ch * 6 + 5) / 10 : ch, ch};
  }
  return table;
}

int RunRender(const CKestrovaDoc& doc, const CliOptions& options, std::FILE* out) {
  RecordingDeviceContext dc(RenderFontTable(), options.printing);
  ReportPage(VersionText()).Draw(doc, dc);
  const std::string list = dc.DisplayList();
  std::fwrite(list.data(), 1, list.size(), out);
  return kExitDone;
}

}  // namespace kestrova

// Reads arbitrary bytes as a data logger's index file and as its data file:
// the index rules, then every record's head as the extraction reads it.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "extract/DownloadFormats.h"
#include "platform/Prompts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrova::SilentPrompts prompts;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto index = kestrova::ReadQuilletIndex(bytes, "Report.inx", prompts);
  if (index && (index->offsets.empty() || index->offsets.size() > kestrova::kMaxRecords)) std::abort();
  // The same bytes as the data file, cut at the index's own offsets.
  if (index) {
    for (std::size_t k = 0; k < index->offsets.size(); ++k) {
      const std::size_t start = index->offsets[k];
      const std::size_t end = k + 1 < index->offsets.size() ? index->offsets[k + 1] : size;
      if (start > end || end > size) continue;  // the extraction refuses these
      (void)kestrova::ReadRecordHead(bytes.subspan(start, end - start), kestrova::DownloadKind::Quillet);
    }
  }
  (void)kestrova::ReadRecordHead(bytes, kestrova::DownloadKind::Quillet);
  (void)kestrova::ReadRecordHead(bytes, kestrova::DownloadKind::Quarn);
  return 0;
}

// Reads arbitrary bytes as a request-protocol data file ("data.qn"): the
// header, its index table and every record boundary, then cuts every record
// the way the extraction does. Reads stay inside the file, sizes come from
// the file and never from a declared count alone.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "extract/DownloadFormats.h"
#include "platform/Prompts.h"

namespace {

std::string ScratchFile() {
  static const std::string path = [] {
    std::string p = "/tmp/fuzz-quarn-XXXXXX";
    const int fd = ::mkstemp(p.data());
    ::close(fd);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFile();
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  kestrova::SilentPrompts prompts;
  kestrova::ReadOnlyFile file;
  if (file.Open(path) != 0) return 0;
  const auto header = kestrova::ReadQuarnHeader(file, path, prompts);
  if (!header) return 0;
  if (header->boundaries.size() != header->recordCount + 1u) std::abort();
  std::vector<std::uint8_t> record;
  for (std::size_t k = 0; k < header->recordCount; ++k) {
    const auto start = header->boundaries[k];
    const auto end = header->boundaries[k + 1];
    if (start > end || end > file.Size()) continue;  // the extraction refuses these
    file.ReadAt(start, static_cast<std::size_t>(end - start), record);
    (void)kestrova::ReadRecordHead(record, kestrova::DownloadKind::Quarn);
  }
  return 0;
}

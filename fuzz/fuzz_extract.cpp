// Extracts arbitrary bytes as a download into a scratch report folder: the
// first byte chooses the kind (request-protocol file, data logger set with
// the rest split into index and data, ".rda" set with a folder-name file).
// Nothing may be written outside the report folder, no report may be cut
// off, and the extraction must end.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extract/ExtractSession.h"
#include "platform/Clock.h"
#include "platform/MemoryProfile.h"
#include "platform/Prompts.h"
#include "report/ReportFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() {
  static const fs::path path = [] {
    std::string p = "/tmp/fuzz-extract-XXXXXX";
    if (::mkdtemp(p.data()) == nullptr) std::abort();
    return fs::path(p);
  }();
  return path;
}

void Put(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, out);
  std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const fs::path root = Scratch();
  const fs::path downloads = root / "downloads";
  const fs::path reports = root / "reports";
  fs::remove_all(downloads);
  fs::remove_all(reports);
  fs::create_directories(downloads);

  const std::uint8_t kind = data[0] % 4;
  const std::size_t split =
      std::min<std::size_t>(size - 1, 1 + static_cast<std::size_t>(data[1] | data[2] << 8) % (size - 1));
  std::string source;
  switch (kind) {
    case 0:
      source = downloads / "data.qn";
      Put(source, data + 1, size - 1);
      break;
    case 1:
      source = downloads / "D105A1F3.045";
      Put(source, data + 1, size - 1);
      break;
    case 2:
      source = downloads / "Report.dat";
      Put(downloads / "Report.inx", data + 3, split > 3 ? split - 3 : 0);
      Put(source, data + split, size - split);
      break;
    default:
      source = downloads / "Set.rda";
      Put(downloads / "Set.rin", data + 3, split > 3 ? split - 3 : 0);
      Put(downloads / "Set.rtx", data + split, std::min<std::size_t>(size - split, 40));
      Put(source, data + split, size - split);
      break;
  }

  kestrova::MemoryProfile profile;
  profile.Seed("Settings", "Report Folder", reports.string() + "/");
  kestrova::SilentPrompts prompts;
  kestrova::ReportFolder folder(profile, prompts);
  kestrova::FixedClock clock(1781424000);
  kestrova::ExtractSession session(source, false, folder, prompts, clock);
  int ticks = 0;
  while (session.Tick()) {
    if (++ticks > 5000) std::abort();  // at most 1000 records, one per tick
  }
  // Everything written lies in one download folder directly below the
  // report folder, and each report is the 100-byte head and its record.
  for (const std::string& path : session.WrittenPaths()) {
    const fs::path written(path);
    if (written.parent_path().parent_path() != reports) std::abort();
    if (fs::file_size(written) < 100) std::abort();
  }
  if (fs::exists(reports)) {
    for (const auto& entry : fs::recursive_directory_iterator(reports)) {
      if (entry.is_regular_file() && entry.path().filename().string().starts_with(".kestrova-")) std::abort();
    }
  }
  return 0;
}

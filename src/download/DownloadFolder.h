#pragma once

#include <string>

namespace kestrova {

// The user's own folder for downloads in progress ("data.qn", the files a
// data logger sends): $XDG_CACHE_HOME/kestrova/download/ (by default
// ~/.cache/kestrova/download/), mode 0700, a real folder owned by the user.
// Never a shared /tmp path, where another user could plant a file or a
// link under the names a download writes.
struct DownloadFolderResult {
  std::string path;   // ends with "/"; empty on failure
  std::string error;  // why it could not be made, when path is empty
};
DownloadFolderResult PrivateDownloadFolder();

// The same rules for a folder chosen by the caller (created when missing).
DownloadFolderResult PrivateFolderAt(const std::string& folder);

}  // namespace kestrova

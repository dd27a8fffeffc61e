#pragma once

#include <string>

#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace kestrova {

// The root of all report files and the routine that makes sure a folder
// exists. Folder paths end with "/"; the default is "$HOME/My Reports/".
class ReportFolder {
 public:
  ReportFolder(Profile& profile, Prompts& prompts) : profile_(profile), prompts_(prompts) {}

  // With an empty path: works on the report folder setting, stores it and
  // answers the report folder. With a path: works on that path and leaves
  // the setting alone. Every folder of the path is created in turn (the last
  // one only when the path ends with "/"); when that fails, or the folder
  // cannot be worked in, the default is taken instead and a note says
  // which folder was refused. An empty answer means that not even the
  // default could be created (the message has been shown). The process's
  // current directory is left alone: files are named under the answer.
  std::string EnsureReportFolder(const std::string& path);

  // The setting as stored, without creating anything.
  std::string StoredReportFolder();
  void StoreReportFolder(const std::string& folder);

  static std::string DefaultReportFolder();

 private:
  Profile& profile_;
  Prompts& prompts_;
};

// Creates every folder named by the text before each "/" of path; a folder
// that exists counts as created. Answers 0 or the negative errno of the
// first failure.
int CreateFolders(const std::string& path);

}  // namespace kestrova

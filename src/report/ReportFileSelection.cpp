#include "report/ReportFileSelection.h"

namespace kestrova {
namespace {

std::string AsFolder(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string ReportFileSelection::Begin() {
  std::string start;
  if (doc_.m_bUseReportFolder != 0) {
    start = folder_.EnsureReportFolder("");
  } else {
    // While nothing has been chosen yet in this run this is the report
    // folder; a last folder that has gone is made again.
    doc_.m_strLastFolder = folder_.EnsureReportFolder(doc_.m_strLastFolder);
    start = doc_.m_strLastFolder;
  }
  doc_.m_bUseReportFolder = 0;
  doc_.m_selectedFiles.clear();
  return start;
}

bool ReportFileSelection::Finish(const DialogResult& result) {
  // The whole folder path is kept, however long: a cut path would start
  // the next dialog somewhere else.
  if (!result.folder.empty()) {
    doc_.m_szCurrentDir = result.folder;
    // The folder may have gone while the dialog was open; the next
    // selection makes it again.
    doc_.m_strLastFolder = AsFolder(result.folder);
  }
  if (!result.confirmed || result.files.empty()) return false;
  doc_.m_selectedFiles = result.files;
  return true;
}

}  // namespace kestrova

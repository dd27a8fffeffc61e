/*
 * Carries one download from the equipment question to the end of the extraction. The command stops
 * at once when no equipment was chosen. Otherwise the port, its device path and the options go
 * into a job for DownloadThenExtract, which calls back into the front end here for the two modal
 * dialogs.
 */
#include "app/dialogs/DownloadCommand.h"

#include <cstdint>
#include <memory>
#include <string>

#include "app/dialogs/DownloadStatusQtDialog.h"
#include "app/dialogs/ExtractQtDialog.h"
#include "app/dialogs/FolderNameQtDialog.h"
#include "app/dialogs/SelectEquipmentQtDialog.h"
#include "comlink/PosixSerialPort.h"
#include "comlink/SerialDevices.h"
#include "download/DownloadThenExtract.h"
#include "extract/ExtractSession.h"
#include "platform/Clock.h"

namespace kestrova {
namespace {

// The desktop's side of a download: the status dialog with its timer and
// the port's notifier, then the extraction dialog.
class QtDownloadFrontEnd final : public DownloadFrontEnd {
 public:
  explicit QtDownloadFrontEnd(QWidget* parent) : parent_(parent) {}
  void RunDownloadDialog(CDlgDownloadStatus& session) override {
    DownloadStatusQtDialog dialog(session, parent_);
    dialog.exec();
  }
  void RunExtraction(ExtractSession& extraction) override { RunExtractDialog(parent_, extraction); }

 private:
  QWidget* parent_;
};

}  // namespace

bool RunDownloadCommand(QWidget* parent, CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts, Profile& profile) {
  const int equipment = RunSelectEquipment(parent);
  if (equipment == kEquipmentNone) return false;

  DownloadJob job;
  const int portNumber = doc.m_nSerialPort;
  const std::string device = SerialDevicePath(profile, portNumber);
  job.portNumber = static_cast<std::uint16_t>(portNumber);
  job.equipment = equipment;
  job.device = device;
  // The lambda holds its own copies of the number and the path, so the port can be opened later
  // without reaching back to the document or these locals.
  job.openPort = [portNumber, device] { return std::make_unique<PosixSerialPort>(portNumber, device); };
  job.options.verifyBlocks = VerifyBlocksSetting(profile);

  QtDownloadFrontEnd frontEnd(parent);
  QtFolderNamePrompt folderNames(parent, prompts);
  SystemClock clock;
  // Only the downloaded result decides the answer: when it is empty the command answers false.
  return !DownloadThenExtract(job, frontEnd, folder, prompts, clock, &folderNames).downloaded.empty();
}

}  // namespace kestrova

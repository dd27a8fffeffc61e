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
#include "download/DownloadFolder.h"
#include "extract/ExtractSession.h"
#include "platform/Clock.h"
#include "platform/TextEncoding.h"

namespace kestrova {

bool RunDownloadCommand(QWidget* parent, CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts, Profile& profile) {
  const int equipment = RunSelectEquipment(parent);
  if (equipment == kEquipmentNone) return false;

  // Downloads land in the user's own folder, never in a shared one where
  // another user could plant files under the names the equipment sends.
  const DownloadFolderResult downloads = PrivateDownloadFolder();
  if (downloads.path.empty()) {
    prompts.Message(Utf8ToCp1252(downloads.error), {}, PromptIcon::Stop);
    return false;
  }

  const int portNumber = doc.m_nSerialPort;
  const std::string device = SerialDevicePath(profile, portNumber);
  std::string downloaded;
  {
    CDlgDownloadStatus model(static_cast<std::uint16_t>(portNumber), equipment, downloads.path,
                             [portNumber, device] { return std::make_unique<PosixSerialPort>(portNumber, device); });
    DownloadStatusQtDialog dialog(model, parent);
    dialog.exec();
    downloaded = model.DownloadedFile();
  }
  if (downloaded.empty()) return false;

  QtFolderNamePrompt folderNames(parent, prompts);
  SystemClock clock;
  ExtractSession session(downloaded, true, folder, prompts, clock, &folderNames);
  RunExtractDialog(parent, session);
  return true;
}

}  // namespace kestrova

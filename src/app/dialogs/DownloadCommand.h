#pragma once

#include <QWidget>

#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "report/CKestrovaDoc.h"
#include "report/ReportFolder.h"

namespace kestrova {

// The File menu's Download command: the equipment selection, the download
// status dialog on the port chosen in the settings (its device path from
// profile), and, when a downloaded file results, the interactive
// extraction with the folder-name dialog. Answers true when the caller is
// to set doc.m_bUseReportFolder and run Open.
bool RunDownloadCommand(QWidget* parent, CKestrovaDoc& doc, ReportFolder& folder, Prompts& prompts, Profile& profile);

}  // namespace kestrova

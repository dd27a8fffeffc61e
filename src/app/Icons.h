#pragma once

#include <QIcon>

namespace kestrova {

// The toolbar's five pictures (16 x 15 pixels) and the program's icon,
// drawn here rather than shipped as image files.
enum class ToolbarImage { kDownload, kOpen, kPrint, kAbout, kHelp };
QIcon ToolbarIcon(ToolbarImage image);
QIcon ProgramIcon();

}  // namespace kestrova

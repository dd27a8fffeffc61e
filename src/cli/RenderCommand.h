#pragma once

#include <cstdio>

#include "cli/Cli.h"
#include "platform/DeviceContext.h"
#include "report/CKestrovaDoc.h"

namespace kestrova {

// The font metrics the command line draws with, as a 96 dpi screen would
// measure them: ch is each font's character height, size x 96 / 720
// (text 133, small 80, title 213, controller lines 186, controller small
// 93, controller title 213, four-up 106, narrow controller lines 173),
// with no external leading; cw of the Courier fonts is 0.6 x ch rounded,
// Courier's advance (text 80, small 48, controller lines 112, controller
// small 56, four-up 64, narrow 104); the title fonts' cw, their widest
// character, is taken as ch.
FontTable RenderFontTable();

// kestrova-cli render --display-list: the page of the loaded report as a
// display list on `out`.
int RunRender(const CKestrovaDoc& doc, const CliOptions& options, std::FILE* out);

}  // namespace kestrova

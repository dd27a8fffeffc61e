#pragma once

#include <cstdio>
#include <string>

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

// What `render -o NAME` writes, by the name's extension in any case.
enum class RenderFileKind {
  kNone,  // neither .png nor .pdf
  kPng,   // the whole page at 150 dpi, 1275 x 1650 pixels
  kPdf,   // one US Letter page, vector text
};
RenderFileKind RenderFileKindOf(const std::string& name);

// kestrova-cli render: the page of the loaded report (the analyzer page
// with --analyzer) as a display list on `out`, or into the PNG or PDF file
// of -o. The file appears whole or not at all.
int RunRender(CKestrovaDoc& doc, const CliOptions& options, std::FILE* out, std::FILE* err);

}  // namespace kestrova

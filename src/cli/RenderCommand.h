#pragma once

#include <cstdio>
#include <string>

#include "cli/Cli.h"
#include "platform/DeviceContext.h"
#include "report/CKestrovaDoc.h"

namespace kestrova {

// The font metrics the display list is drawn with: the shipped fonts as a
// 96 dpi screen measures them (kShippedFontMetrics96: text 80 x 151, small
// 48 x 91, titles 237 x 245, controller lines 112 x 211, controller small
// 56 x 105, four-up 64 x 120, narrow controller lines 104 x 196), the
// metrics the PNG and PDF are drawn with too.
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

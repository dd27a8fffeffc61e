#pragma once

#include <QString>
#include <Qt>

#include <string>
#include <string_view>

#include "platform/TextEncoding.h"

namespace kestrova {

// The core's texts are Windows-1252; widgets show UTF-8. Paths stay UTF-8
// throughout and are shown with QString::fromStdString.
inline QString FromCp1252(std::string_view text) {
  return QString::fromStdString(Cp1252ToUtf8(text));
}
inline std::string ToCp1252(const QString& text) {
  return Utf8ToCp1252(text.toStdString());
}

// The dialogs that keep their own rules for leaving them: a title, no
// system menu, no close box.
inline constexpr Qt::WindowFlags kNoCloseBoxFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

}  // namespace kestrova

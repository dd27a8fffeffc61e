#pragma once

#include <string>

namespace kestrova {

// Makes a text from a record or from the user safe as one component of a
// file name: "/" becomes "-", ":" becomes "=", and each of \ * ? < > " |
// becomes "~", as the equipment's own tools always named report files;
// so does each control character (0x01 to 0x1F and 0x7F).
std::string ReplaceFileNameChars(std::string text);

// Whether a folder or file name typed by the user or read from a download
// is a single plain component: not empty, not "." or "..", no "/" and none
// of \ : * ? " < > |.
bool IsPlainFolderName(const std::string& name);

}  // namespace kestrova

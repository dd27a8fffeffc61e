#pragma once

#include <QColor>
#include <string_view>

#include "check/JointCheck.h"

namespace kestrova {

// The colours a verdict is shown in, in the check panel and the register:
// a background and a text colour readable on it. The verdict is written
// beside them as well, for a reader who cannot tell the colours apart and
// for paper copies of the screen.
struct VerdictColours {
  QColor background, text;
};

inline VerdictColours VerdictColoursOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::Pass:
      return {QColor(46, 160, 67), Qt::white};
    case Verdict::Warn:
      return {QColor(255, 176, 0), Qt::black};
    case Verdict::Fail:
      return {QColor(200, 30, 30), Qt::white};
    case Verdict::NotChecked:
      break;
  }
  return {QColor(170, 170, 170), Qt::black};
}

// By the verdict's name as the register stores it ("PASS", "WARN", "FAIL",
// "NOT CHECKED"); any other text is not checked.
inline VerdictColours VerdictColoursOf(std::string_view name) {
  for (const Verdict verdict : {Verdict::Pass, Verdict::Warn, Verdict::Fail}) {
    if (name == VerdictName(verdict)) return VerdictColoursOf(verdict);
  }
  return VerdictColoursOf(Verdict::NotChecked);
}

}  // namespace kestrova

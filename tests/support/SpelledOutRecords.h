#pragma once

#include <string>
#include <string_view>

#include "report/RecordBuilder.h"

namespace kestrova::test {

// Records whose every field is spelled out here rather than taken from the
// builder's defaults, so that the hand-written expected report lines and
// CSV rows of the suites depend only on values in plain sight.

// The head: 06/14/26 09:41:07, joint 17, job J-2026-0417, employee E-1182,
// machine FM-0412 / T-412, 4.71 in², ASTM F2620, 8" DR 11.
inline RecordHead SpelledOutHead() {
  RecordHead head;
  head.month = 6;
  head.day = 14;
  head.year = 26;
  head.hour = 9;
  head.minute = 41;
  head.second = 7;
  head.jointNumber = 17;
  head.jobNumber = "J-2026-0417";
  head.employee = "E-1182";
  head.machineId = "FM-0412";
  head.machineModel = "T-412";
  head.pistonArea = 4.71f;
  head.fusionSpec = "ASTM F2620";
  head.pipeSize = "8";
  head.pipeSizeUnit = "\"";
  head.wallDesignation = "DR";
  head.wallValue = "11";
  return head;
}

// A machine-controller weld of either family: the head above, status
// complete, target 425 °F / 320 psi 30 s / 32 psi 240 s / 320 psi 11 s /
// 320 psi 660 s / 8 s, actual 427 °F, drag 28, 324 psi 31 s, 30 psi 241 s,
// 318 psi 12 s, 321 psi 662 s, 6 s; probe 112 °F; passport EUSR-0042117;
// control box CB-20931 03/02/2026, carriage CR-11872 11/24/2025, HPU
// HPU-7781 02/09/2026; trimming 45 s, trimmed 394 thousandths, weld 1024 s.
inline ControllerFields SpelledOutWeld(std::string_view identifier) {
  ControllerFields f;
  f.identifier = std::string(identifier);
  f.head = SpelledOutHead();
  f.status = 0;
  f.target = ControllerTarget{425, 320, 30, 32, 240, 320, 11, 320, 660, 8};
  f.actual = ControllerActual{427, 28, 324, 31, 30, 241, 318, 12, 321, 662, 6};
  f.externalProbe = 112;
  f.passport = "EUSR-0042117";
  f.controlBox = {"CB-20931", 3, 2, 2026};
  f.carriage = {"CR-11872", 11, 24, 2025};
  f.hpu = {"HPU-7781", 2, 9, 2026};
  f.trimmingTime = 45;
  f.totalTrimmed = 394;
  f.totalWeldTime = 1024;
  return f;
}

}  // namespace kestrova::test

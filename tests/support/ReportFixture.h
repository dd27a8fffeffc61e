#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/MemoryProfile.h"
#include "report/CKestrovaDoc.h"
#include "report/RecordBuilder.h"
#include "support/RecordingPrompts.h"

namespace kestrova::test {

using Lines = std::vector<std::string>;

// A document over settings in memory, with its messages recorded, for the
// report builder suites.
class ReportFixture : public ::testing::Test {
 protected:
  const Lines& Load(std::vector<std::uint8_t> bytes, int unit = kUnitPsi, int dateFormat = kMonthFirst) {
    doc.m_nPressureUnit = unit;
    doc.m_nDateFormat = dateFormat;
    doc.LoadRecord(std::move(bytes));
    return doc.m_reportLines;
  }
  const Lines& Load(const ControllerFields& f, int unit = kUnitPsi, int dateFormat = kMonthFirst) {
    return Load(RecordBuilder::Controller(f), unit, dateFormat);
  }
  const Lines& Load(const FixedLoggerFields& f, int unit = kUnitPsi, int dateFormat = kMonthFirst) {
    return Load(RecordBuilder::FixedLogger(f), unit, dateFormat);
  }
  const Lines& Load(const PackedLoggerFields& f, int unit = kUnitPsi, int dateFormat = kMonthFirst) {
    return Load(RecordBuilder::PackedLogger(f), unit, dateFormat);
  }
  // The first line that holds the label, or "" when there is none.
  std::string LineWith(const std::string& label) const {
    for (const std::string& line : doc.m_reportLines) {
      if (line.find(label) != std::string::npos) return line;
    }
    return {};
  }
  std::size_t PastEndMessages() const {
    std::size_t count = 0;
    for (const Prompt& p : prompts.shown) count += p.caption == kPastEndCaption ? 1u : 0u;
    return count;
  }

  MemoryProfile profile;
  RecordingPrompts prompts;
  CKestrovaDoc doc{profile, prompts};
};

// Each numbered line must carry its own 1-based position.
inline void ExpectSelfNumbered(const Lines& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() >= 4 && line[2] == '.' && line[3] == ' ' &&
        (line[0] == ' ' || std::isdigit(static_cast<unsigned char>(line[0]))) &&
        std::isdigit(static_cast<unsigned char>(line[1]))) {
      char number[8];
      std::snprintf(number, sizeof number, "%2d. ", static_cast<int>(i + 1));
      EXPECT_EQ(line.substr(0, 4), number) << "line " << i + 1 << ": " << line;
    }
  }
}

}  // namespace kestrova::test

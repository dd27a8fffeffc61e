#pragma once

// What the check's tests share: a controller record built field by field
// and the finding of one quantity.
#include <gtest/gtest.h>

#include <vector>

#include "check/JointCheck.h"
#include "report/JointRecord.h"
#include "report/RecordBuilder.h"

namespace kestrova::test {

inline JointRecord ControllerRecord(const ControllerFields& fields) {
  const auto record = ReadJointRecord(RecordBuilder::Controller(fields));
  EXPECT_TRUE(record.has_value());
  return record.value_or(JointRecord{});
}

inline const CheckFinding& FindingFor(const std::vector<CheckFinding>& findings, Quantity quantity) {
  for (const auto& finding : findings) {
    if (finding.quantity == quantity) return finding;
  }
  ADD_FAILURE() << "no finding for " << QuantityName(quantity);
  static const CheckFinding none;
  return none;
}

}  // namespace kestrova::test

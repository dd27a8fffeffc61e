// The pressure curve at the end of a data-logger record: its preparation
// and the search for the end of the front end of the recording.
#include <cstdlib>

#include "report/CKestrovaDoc.h"
#include "report/PressureCurve.h"
#include "report/RecordLayout.h"

namespace kestrova {
namespace {

constexpr std::size_t kElementSize = 4;

void PutS16(std::span<std::uint8_t> record, std::size_t offset, int value) {
  const auto bits = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<std::uint8_t>(bits & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace

CKestrovaDoc::Sample CKestrovaDoc::GetSample(std::size_t i) const {
  const auto record = Record();
  const std::size_t at = m_pSamples + i * kElementSize;
  if (i >= m_nSampleCount || at > record.size() || record.size() - at < kElementSize) return {0, 0};
  return {static_cast<unsigned>(record[at] | (record[at + 1] << 8)),
          static_cast<std::int16_t>(record[at + 2] | (record[at + 3] << 8))};
}

void CKestrovaDoc::PrepareSamples(std::size_t first, std::string_view unitText) {
  if (m_bSamplesReady) return;
  const auto record = MutableRecord();
  // A fixed part that reaches past the end of the record leaves no element
  // (rather than an unsigned count that wraps round).
  m_pSamples = std::min(first, record.size());
  m_nSampleCount = static_cast<std::uint32_t>((record.size() - m_pSamples) / kElementSize);
  m_nMaxPressure = 0;  // a series without elements scales nothing

  if (m_nSampleCount > 0) {
    if (GetReportIdentifier() == kIdQbxWn) {
      const double factor = PackedSampleStepToPsi(unitText);
      // The scale starts from the first element's magnitude as stored,
      // before any element is scaled; stored reports were plotted so.
      m_nMaxPressure = std::abs(GetSample(0).pressure);
      for (std::uint32_t i = 0; i < m_nSampleCount; ++i) {
        int v = static_cast<int>(GetSample(i).pressure * factor);
        v = std::abs(v);
        if (v > kMaxScaledSamplePressure) v = kMaxScaledSamplePressure;
        PutS16(record, m_pSamples + i * kElementSize + 2, v);
        if (v > m_nMaxPressure) m_nMaxPressure = v;
      }
    } else {
      // In the fixed record the first time word carries the pressure that
      // scales the plots; the first sample is at time 0.
      m_nMaxPressure = static_cast<int>(GetSample(0).time);
      PutS16(record, m_pSamples, 0);
    }
  }
  FindFrontEndEnd();
  m_bSamplesReady = 1;
}

void CKestrovaDoc::FindFrontEndEnd() {
  m_nFrontEndEnd = 0;
  const std::uint32_t n = m_nSampleCount;
  if (n == 0) return;
  const int last = static_cast<int>(GetSample(n - 1).time);
  const int limit = m_nSearchRange * last / 100;
  const bool packed = GetReportIdentifier() == kIdQbxWn;

  std::uint32_t found = 0;
  for (std::uint32_t c = n >= 2 ? n - 2 : 0; c >= 1; --c) {
    const Sample now = GetSample(c);
    const Sample before = GetSample(c - 1);
    const bool change =
        packed ? now.pressure - before.pressure > 20
               : (now.pressure >= 0 && before.pressure <= 0) || (now.pressure <= 0 && before.pressure >= 0);
    if (change && static_cast<int>(now.time) < limit) {
      found = c;
      break;
    }
  }
  // A change among the first three samples is the start of the recording,
  // not the end of its front end.
  if (found <= 2) return;
  m_nFrontEndEnd = std::min(static_cast<int>(GetSample(found).time) + 100, last);
  m_nLastFrontEndEnd = m_nFrontEndEnd;
}

void CKestrovaDoc::SetSearchRange(int percent) {
  m_nSearchRange = percent;
  if (!IsLoaded()) return;
  const std::string id = GetReportIdentifier();
  if (id == kIdZvkKe || id == kIdZvkUz) return;
  FindFrontEndEnd();
  BuildReportText();
  UpdateAllViews();
}

}  // namespace kestrova

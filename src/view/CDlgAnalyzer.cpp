#include "view/CDlgAnalyzer.h"

#include <algorithm>

namespace kestrova {

bool CDlgAnalyzer::CanAnalyze(const CKestrovaDoc& doc) {
  return doc.IsLoaded() && doc.m_nSampleCount >= 2;
}

void CDlgAnalyzer::Begin() {
  doc_.m_bAnalyzerMode = 1;
  doc_.m_nAnalyzerPointA = 1;
  doc_.m_nAnalyzerPointB = SampleCount();
  doc_.UpdateAllViews();
}

void CDlgAnalyzer::End() {
  doc_.m_bAnalyzerMode = 0;
  doc_.UpdateAllViews();
}

CDlgAnalyzer::Shown CDlgAnalyzer::OnHScroll(Slider moved, int first, int second) {
  // The sliders' range keeps both inside the curve; the clamps keep a
  // position handed in from elsewhere there too.
  const int n = SampleCount();
  Shown shown{std::clamp(first, 1, std::max(1, n - 1)), std::clamp(second, std::min(2, n), n), moved, {}};
  if (moved == Slider::kFirst) {
    if (shown.first >= shown.second) shown.first = shown.second - 1;
    shown.label = Label(shown.first);
  } else {
    if (shown.first >= shown.second) shown.second = shown.first + 1;
    shown.label = Label(shown.second);
  }
  doc_.m_nAnalyzerPointA = shown.first;
  doc_.m_nAnalyzerPointB = shown.second;
  doc_.UpdateAllViews();
  return shown;
}

std::string CDlgAnalyzer::Label(int point) {
  return "#" + std::to_string(point);
}

}  // namespace kestrova

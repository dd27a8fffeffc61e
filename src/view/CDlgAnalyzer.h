#pragma once

#include <string>

#include "report/CKestrovaDoc.h"

namespace kestrova {

// The analyzer dialog without its widgets: two points of the pressure curve, each
// on a slider over the samples 1 .. n, the rules that keep the first point
// before the second, and the labels. While it runs the document's
// analyzer flag is set, so every paint, print and PDF shows the analyzer
// page with the summary marked at both points and a close-up between them.
class CDlgAnalyzer {
 public:
  enum class Slider { kFirst, kSecond };

  // What the dialog shows after a slider moved: both positions, and the
  // one label written anew (the moved slider's).
  struct Shown {
    int first = 1;
    int second = 1;
    Slider relabelled = Slider::kFirst;
    std::string label;
    bool operator==(const Shown&) const = default;
  };

  explicit CDlgAnalyzer(CKestrovaDoc& doc) : doc_(doc) {}

  // The command needs a curve of two samples or more: machine-controller
  // reports have none, and a single sample has no span to read off.
  static bool CanAnalyze(const CKestrovaDoc& doc);

  // The command: the analyzer page with its points at the first and the
  // last sample.
  void Begin();
  // The dialog closed: the normal page again. The points stay in the
  // document until the next Begin.
  void End();

  // Both sliders run over 1 .. SampleCount().
  int SampleCount() const { return static_cast<int>(doc_.m_nSampleCount); }
  int First() const { return doc_.m_nAnalyzerPointA; }
  int Second() const { return doc_.m_nAnalyzerPointB; }

  // A slider moved; `first` and `second` are both sliders' positions as
  // they stand. A first point moved onto or past the second stops one
  // before it, a second point moved onto or before the first one after
  // it. The points go to the document, and the page is drawn anew.
  Shown OnHScroll(Slider moved, int first, int second);

  // "#" and the point's number.
  static std::string Label(int point);

 private:
  CKestrovaDoc& doc_;
};

inline constexpr const char* kAnalyzerCaption = "Analyzer (click then hold and drag this bar to reposition on screen)";
inline constexpr const char* kAnalyzerHint =
    "To move one data point at a time, click to select slider bar then use keyboard arrow keys.";

}  // namespace kestrova

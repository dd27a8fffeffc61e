#pragma once

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/JointCheck.h"
#include "check/ProcedureLibrary.h"
#include "platform/Profile.h"
#include "report/CKestrovaDoc.h"
#include "view/PlotDrawing.h"

namespace kestrova {

// The settings of the check on the desktop, in kSettingsSection.
inline constexpr const char* kKeyCheckPanel = "Check Panel";                 // 1: the panel is shown
inline constexpr const char* kKeyCheckProcedure = "Check Procedure";         // the chosen procedure's name
inline constexpr const char* kKeyCheckOverlay = "Check Overlay";             // 1: the overlay on the plots
inline constexpr const char* kKeyPrintCheckOverlay = "Print Check Overlay";  // 1: also on paper and in PDF files
inline constexpr const char* kDefaultProcedure = "generic-pe-butt-fusion";

// What the summary plot shows of a check: a boundary where each phase
// found begins, and the gauge pressure band of fusion and of cooling
// (the findings' limits, psi) over the phase it belongs to, or over the
// whole plot when the phases could not be told. A band needs both limits.
PlotOverlay BuildPlotOverlay(const JointCheckResult& result);

// The check of the shown report beside the page: the procedure chosen
// (remembered in the settings), the joint's verdict and one row per
// finding with its verdict in words and in colour. It follows the
// document: every open, every change of unit and every change of
// procedure checks again. Problems with the procedure files are shown in
// the panel rather than in a message box.
class CheckPanel final : public QDockWidget {
  Q_OBJECT

 public:
  CheckPanel(CKestrovaDoc& doc, Profile& settings, QWidget* parent = nullptr);

  // Reads the procedures again: the shipped ones and the user's own.
  void LoadLibrary();
  // Checks the shown report again.
  void Recheck();

  // Where the phases of a data-logger curve come from: FindPhases unless
  // set (the tests give phases of their own making).
  using PhaseFinderFn = std::function<PhaseSegmentation(std::span<const CurveSample>)>;
  void SetPhaseFinder(PhaseFinderFn finder) {
    phaseFinder_ = std::move(finder);
    Recheck();
  }

  // The name of the procedure chosen; empty when there is none to choose.
  std::string ProcedureName() const;
  void ChooseProcedure(const std::string& name);

  // The result shown; nothing without a report or a procedure.
  const std::optional<JointCheckResult>& Result() const { return result_; }
  // The overlay for the record of `doc`: that of the shown result when it
  // is the same record, else checked afresh (a multi-report print draws
  // other reports than the shown one). Nothing when it cannot be checked.
  std::optional<PlotOverlay> OverlayFor(const CKestrovaDoc& doc) const;

  QComboBox* ProcedureBox() const { return procedures_; }
  QLabel* VerdictLabel() const { return verdict_; }
  QLabel* NoteLabel() const { return note_; }
  QLabel* ProblemsLabel() const { return problems_; }
  QTreeWidget* Findings() const { return findings_; }

 signals:
  // The title bar's close button hid the panel.
  void Closed();
  // A check ran (also one that found nothing to check).
  void Rechecked();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillProcedures();
  void ShowNothing(const QString& why);
  std::optional<JointCheckResult> Check(std::span<const std::uint8_t> record, const Procedure& procedure,
                                        int pressureUnit, std::string& whyNot) const;

  CKestrovaDoc& doc_;
  Profile& settings_;
  ProcedureLibrary library_;
  QComboBox* procedures_ = nullptr;
  QLabel* verdict_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* problems_ = nullptr;
  QTreeWidget* findings_ = nullptr;
  std::optional<JointCheckResult> result_;
  std::vector<std::uint8_t> checkedRecord_;  // the record result_ is of
  PhaseFinderFn phaseFinder_;
};

}  // namespace kestrova

#include "app/CheckPanel.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/VerdictColours.h"
#include "report/JointRecord.h"
#include "report/PressureCurve.h"
#include "report/PressureUnits.h"

namespace kestrova {
namespace {

// A tree view lays its rows out one line high whatever the text; the
// sentence column asks for the lines its text takes at the column's width.
class WrappedSentenceDelegate : public QStyledItemDelegate {
 public:
  explicit WrappedSentenceDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize single = QStyledItemDelegate::sizeHint(option, index);
    const int margin = 2 * (tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1);
    const int width = std::max(40, tree_->header()->sectionSize(index.column()) - margin);
    const QRect text =
        QFontMetrics(option.font)
            .boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    return {single.width(), std::max(single.height(), text.height() + 4)};
  }

 private:
  QTreeWidget* tree_;
};

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString StyleSheetOf(Verdict verdict) {
  const VerdictColours style = VerdictColoursOf(verdict);
  return QStringLiteral("QLabel { background-color: %1; color: %2; font-weight: bold; padding: 3px; }")
      .arg(style.background.name(), style.text.name());
}

const CheckFinding* FindingOf(const JointCheckResult& result, Quantity quantity) {
  for (const CheckFinding& finding : result.findings) {
    if (finding.quantity == quantity) return &finding;
  }
  return nullptr;
}

int Tenths(double seconds) {
  return static_cast<int>(std::lround(std::clamp(seconds, 0.0, 1.0e8) * 10.0));
}

}  // namespace

PlotOverlay BuildPlotOverlay(const JointCheckResult& result) {
  PlotOverlay overlay;
  const bool found = result.phases.Found() && !result.phases.phases.empty();
  if (found) {
    for (const FoundPhase& phase : result.phases.phases) {
      overlay.boundaries.push_back({Tenths(phase.start), std::string(WeldPhaseName(phase.phase))});
    }
  }
  const std::pair<Quantity, WeldPhase> bands[] = {{Quantity::FusePressure, WeldPhase::FusionBuildUp},
                                                  {Quantity::CoolPressure, WeldPhase::Cooling}};
  for (const auto& [quantity, phaseOf] : bands) {
    const CheckFinding* finding = FindingOf(result, quantity);
    if (finding == nullptr || !finding->min || !finding->max) continue;
    PlotOverlay::Band band{*finding->min, *finding->max, std::nullopt, std::nullopt};
    if (found) {
      const FoundPhase* phase = result.phases.Find(phaseOf);
      // A phase the curve does not show has no stretch to shade.
      if (phase == nullptr) continue;
      band.from = Tenths(phase->start);
      band.to = Tenths(phase->start + phase->duration);
    } else {
      // Without phases one band says it all: fusion and cooling are held
      // at one pressure in the procedures that give both, and two bands
      // over one stretch would only shade each other.
      const bool same = std::any_of(overlay.bands.begin(), overlay.bands.end(), [&](const PlotOverlay::Band& b) {
        return b.minPsi == band.minPsi && b.maxPsi == band.maxPsi;
      });
      if (same) continue;
    }
    overlay.bands.push_back(band);
  }
  return overlay;
}

CheckPanel::CheckPanel(CKestrovaDoc& doc, Profile& settings, QWidget* parent)
    : QDockWidget(QStringLiteral("Procedure Check"), parent), doc_(doc), settings_(settings) {
  setObjectName(QStringLiteral("checkPanel"));
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  procedures_ = new QComboBox(body);
  procedures_->setObjectName(QStringLiteral("checkProcedure"));
  procedures_->setToolTip(QStringLiteral("The fusion procedure the joint is measured against"));
  procedures_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  procedures_->setMinimumContentsLength(24);
  verdict_ = new QLabel(body);
  verdict_->setObjectName(QStringLiteral("checkVerdict"));
  note_ = new QLabel(body);
  note_->setObjectName(QStringLiteral("checkNote"));
  note_->setWordWrap(true);
  problems_ = new QLabel(body);
  problems_->setObjectName(QStringLiteral("checkProblems"));
  problems_->setWordWrap(true);
  problems_->setStyleSheet(QStringLiteral("QLabel { color: #a05000; }"));
  problems_->setTextFormat(Qt::PlainText);
  findings_ = new QTreeWidget(body);
  findings_->setObjectName(QStringLiteral("checkFindings"));
  findings_->setColumnCount(3);
  findings_->setHeaderLabels({QStringLiteral("Result"), QStringLiteral("Quantity"), QStringLiteral("Finding")});
  findings_->setRootIsDecorated(false);
  findings_->setWordWrap(true);
  findings_->setUniformRowHeights(false);
  findings_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  findings_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // Each sentence starts with its quantity's name: the column would only
  // take the width the sentence needs.
  findings_->setColumnHidden(1, true);
  findings_->setMinimumWidth(380);
  findings_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  // The sentence is the finding: wrapped to the panel's width, never cut
  // off behind a scroll bar.
  findings_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  findings_->setTextElideMode(Qt::ElideNone);
  findings_->setItemDelegateForColumn(2, new WrappedSentenceDelegate(findings_));
  connect(findings_->header(), &QHeaderView::sectionResized, findings_, [this] { findings_->doItemsLayout(); });
  layout->addWidget(procedures_);
  layout->addWidget(problems_);
  layout->addWidget(verdict_);
  layout->addWidget(note_);
  layout->addWidget(findings_, 1);
  setWidget(body);

  LoadLibrary();
  connect(procedures_, &QComboBox::activated, this, [this] {
    settings_.WriteProfileString(kSettingsSection, kKeyCheckProcedure, ProcedureName());
    Recheck();
  });
  doc_.AddUpdateListener([this] { Recheck(); });
  Recheck();
}

void CheckPanel::LoadLibrary() {
  library_ = ProcedureLibrary::ForThisProgram();
  QStringList problems;
  for (const std::string& problem : library_.Problems()) problems << Text(problem);
  problems_->setText(problems.join(QLatin1Char('\n')));
  problems_->setVisible(!problems.isEmpty());
  FillProcedures();
}

void CheckPanel::FillProcedures() {
  procedures_->clear();
  for (const Procedure& procedure : library_.Procedures()) {
    const QString name = Text(procedure.name);
    procedures_->addItem(name + QStringLiteral(" \u2014 ") + Text(procedure.title), name);
    const ProcedureSource& s = procedure.source;
    procedures_->setItemData(
        procedures_->count() - 1,
        Text(s.document) + QStringLiteral(", ") + Text(s.edition) + QStringLiteral(", ") + Text(s.clause),
        Qt::ToolTipRole);
  }
  // The one remembered; the default where that file has gone; else the
  // first there is.
  const std::string chosen = settings_.GetProfileString(kSettingsSection, kKeyCheckProcedure, kDefaultProcedure);
  int index = procedures_->findData(Text(chosen));
  if (index < 0) index = procedures_->findData(QString::fromLatin1(kDefaultProcedure));
  if (index < 0 && procedures_->count() > 0) index = 0;
  procedures_->setCurrentIndex(index);
}

std::string CheckPanel::ProcedureName() const {
  return procedures_->currentIndex() < 0 ? std::string() : procedures_->currentData().toString().toStdString();
}

void CheckPanel::ChooseProcedure(const std::string& name) {
  const int index = procedures_->findData(Text(name));
  if (index < 0) return;
  procedures_->setCurrentIndex(index);
  settings_.WriteProfileString(kSettingsSection, kKeyCheckProcedure, name);
  Recheck();
}

std::optional<JointCheckResult> CheckPanel::Check(std::span<const std::uint8_t> record, const Procedure& procedure,
                                                  int pressureUnit, std::string& whyNot) const {
  CheckOptions options;
  options.pressureUnit = pressureUnit;
  std::optional<JointCheckResult> result = CheckReport(record, procedure, options, whyNot);
  if (result && phaseFinder_) {
    if (const std::optional<JointRecord> joint = ReadJointRecord(record);
        joint && joint->family != ReportFamily::Controller) {
      result->phases = phaseFinder_(ReadPressureCurve(record, *joint));
    }
  }
  return result;
}

void CheckPanel::ShowNothing(const QString& why) {
  result_.reset();
  checkedRecord_.clear();
  findings_->clear();
  verdict_->clear();
  verdict_->setStyleSheet({});
  verdict_->hide();
  note_->setText(why);
  emit Rechecked();
}

void CheckPanel::Recheck() {
  if (!doc_.IsLoaded() || doc_.Record().empty()) return ShowNothing(QStringLiteral("No report is shown."));
  const Procedure* procedure = library_.Find(ProcedureName());
  if (procedure == nullptr) return ShowNothing(QStringLiteral("No procedure to check against."));
  std::string whyNot;
  std::optional<JointCheckResult> result = Check(doc_.Record(), *procedure, doc_.m_nPressureUnit, whyNot);
  if (!result) return ShowNothing(QStringLiteral("This report cannot be checked: %1.").arg(Text(whyNot)));

  result_ = std::move(result);
  const std::span<const std::uint8_t> record = doc_.Record();
  checkedRecord_.assign(record.begin(), record.end());
  findings_->clear();
  for (const CheckFinding& finding : result_->findings) {
    auto* row = new QTreeWidgetItem(findings_);
    row->setText(0, Text(VerdictName(finding.verdict)));
    row->setText(1, Text(QuantityName(finding.quantity)));
    row->setText(2, Text(finding.sentence));
    row->setToolTip(2, Text(finding.sentence));
    const VerdictColours style = VerdictColoursOf(finding.verdict);
    row->setBackground(0, style.background);
    row->setForeground(0, style.text);
  }
  verdict_->setText(QStringLiteral("Joint: %1 (%2)")
                        .arg(Text(VerdictName(result_->verdict)), Text(CheckedCountText(result_->findings))));
  verdict_->setStyleSheet(StyleSheetOf(result_->verdict));
  verdict_->show();
  const PhaseSegmentation& phases = result_->phases;
  note_->setText(phases.Found() ? QString() : QStringLiteral("Phases: %1.").arg(Text(phases.whyNot)));
  emit Rechecked();
}

std::optional<PlotOverlay> CheckPanel::OverlayFor(const CKestrovaDoc& doc) const {
  const std::span<const std::uint8_t> record = doc.Record();
  if (record.empty()) return std::nullopt;
  if (result_ && std::equal(record.begin(), record.end(), checkedRecord_.begin(), checkedRecord_.end())) {
    return BuildPlotOverlay(*result_);
  }
  const Procedure* procedure = library_.Find(ProcedureName());
  if (procedure == nullptr) return std::nullopt;
  std::string whyNot;
  const std::optional<JointCheckResult> result = Check(record, *procedure, doc.m_nPressureUnit, whyNot);
  if (!result) return std::nullopt;
  return BuildPlotOverlay(*result);
}

void CheckPanel::closeEvent(QCloseEvent* event) {
  QDockWidget::closeEvent(event);
  emit Closed();
}

}  // namespace kestrova

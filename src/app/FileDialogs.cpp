#include "app/FileDialogs.h"

#include <QFileDialog>

#include <algorithm>

namespace kestrova {
namespace {

QString AnyCase(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper()) {
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    } else {
      out += c;
    }
  }
  return out;
}

std::string FolderOf(const QFileDialog& dialog) {
  return dialog.directory().absolutePath().toStdString();
}

std::vector<std::string> FilesOf(const QFileDialog& dialog) {
  std::vector<std::string> files;
  for (const QString& file : dialog.selectedFiles()) files.push_back(file.toStdString());
  return files;
}

// The 1-based entry of `filters` that the dialog answers as chosen, 0 when
// none. With the filter details hidden the dialog shows, and may answer,
// an entry's name without its patterns ("Quillet (Report.dat, *.rda)"),
// which is no entry of the list it was given; either form is taken.
int ChosenFilterIndex(const QStringList& filters, const QString& chosen) {
  for (qsizetype i = 0; i < filters.size(); ++i) {
    const QString& entry = filters[i];
    const QString name = entry.left(entry.lastIndexOf(QStringLiteral(" (")));
    if (chosen == entry || chosen == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace

QStringList QtNameFilters(const std::string& filterList) {
  const QStringList parts = QString::fromStdString(filterList).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      patterns << AnyCase(pattern.trimmed());
    }
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

ReportFileSelection::DialogResult RunReportFileDialog(QWidget* parent, const QString& title,
                                                      const std::string& startFolder) {
  QFileDialog dialog(parent, title, QString::fromStdString(startFolder));
  dialog.setObjectName(QStringLiteral("reportFileDialog"));
  // Qt's own dialog everywhere: the same behaviour on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(
      QtNameFilters(std::string(ReportFileSelection::kFilterName) + "|" + ReportFileSelection::kFilterPattern + "||"));
  ReportFileSelection::DialogResult result;
  result.confirmed = dialog.exec() == QDialog::Accepted;
  result.folder = FolderOf(dialog);
  if (result.confirmed) result.files = FilesOf(dialog);
  return result;
}

ConvertDownloadsCommand::DialogResult RunConvertFileDialog(QWidget* parent, const std::string& startFolder,
                                                           int filterIndex) {
  QFileDialog dialog(parent, QString::fromLatin1(ConvertDownloadsCommand::kTitle), QString::fromStdString(startFolder));
  dialog.setObjectName(QStringLiteral("convertFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  const QStringList filters = QtNameFilters(ConvertDownloadsCommand::kFilter);
  dialog.setNameFilters(filters);
  if (filterIndex >= 1 && filterIndex <= filters.size()) dialog.selectNameFilter(filters[filterIndex - 1]);
  ConvertDownloadsCommand::DialogResult result;
  const bool ok = dialog.exec() == QDialog::Accepted;
  result.outcome = ok ? ConvertDownloadsCommand::DialogResult::kOk : ConvertDownloadsCommand::DialogResult::kCancelled;
  result.folder = FolderOf(dialog) + "/";
  result.filterIndex = ChosenFilterIndex(filters, dialog.selectedNameFilter());
  // Should the dialog answer no entry at all, the one it opened with stays.
  if (result.filterIndex < 1) result.filterIndex = std::clamp(filterIndex, 1, static_cast<int>(filters.size()));
  if (ok) result.files = FilesOf(dialog);
  return result;
}

}  // namespace kestrova

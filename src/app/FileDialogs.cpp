#include "app/FileDialogs.h"

#include <QFileDialog>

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
  result.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (result.filterIndex < 1) result.filterIndex = 1;
  if (ok) result.files = FilesOf(dialog);
  return result;
}

}  // namespace kestrova

#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

#include "extract/ConvertDownloads.h"
#include "report/ReportFileSelection.h"

namespace kestrova {

// The report-file dialog: multiple selection, report files only, opening
// in `startFolder`. The answer holds the chosen files as full paths and
// the folder the dialog was left in, also when it was cancelled.
ReportFileSelection::DialogResult RunReportFileDialog(QWidget* parent, const QString& title,
                                                      const std::string& startFolder);

// The conversion command's dialog over its filter list ("name|pattern|...||",
// 1-based index).
ConvertDownloadsCommand::DialogResult RunConvertFileDialog(QWidget* parent, const std::string& startFolder,
                                                           int filterIndex);

// A filter list of the form "Name|pattern;pattern|...||" as Qt's dialog
// takes it: one entry each, whose patterns match letters of either case
// (downloads named on other systems come in upper case) while the entry
// shows its name as written.
QStringList QtNameFilters(const std::string& filterList);

}  // namespace kestrova

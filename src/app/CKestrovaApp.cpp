#include "app/CKestrovaApp.h"

#include <QFileInfo>
#include <QPrinterInfo>

#include <utility>

#include "app/AboutBox.h"
#include "app/CKestrovaView.h"
#include "app/CMainFrame.h"
#include "app/HelpWindow.h"
#include "app/Printing.h"
#include "platform/TextEncoding.h"

namespace kestrova {

CKestrovaApp::CKestrovaApp(Profile& profile, Prompts& prompts, SerialDeviceRoots deviceRoots)
    : profile_(profile),
      prompts_(prompts),
      deviceRoots_(std::move(deviceRoots)),
      doc_(profile, prompts),
      folder_(profile, prompts),
      recent_(profile) {
  recent_.Load();
  // Field laptops have no serial port of their own, only the USB adapter
  // of the download cable: the first start points COM1 at it, once.
  if (!HasSerialDeviceMapping(profile_)) MapFirstAdapter(profile_, DetectSerialDevices(deviceRoots_));
  frame_ = std::make_unique<CMainFrame>(*this);
}

CKestrovaApp::~CKestrovaApp() = default;

CKestrovaApp::StartupCommand CKestrovaApp::ParseStartup(const QStringList& arguments) {
  StartupCommand command;
  QStringList parameters;
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("/p")) {
      command.kind = StartupCommand::Kind::kPrint;
    } else if (argument == QLatin1String("/pt")) {
      command.kind = StartupCommand::Kind::kPrintTo;
    } else if (argument != QLatin1String("/dde") && !argument.startsWith(QLatin1Char('-'))) {
      parameters.push_back(argument);
    }
  }
  if (!parameters.empty()) command.report = QFileInfo(parameters.front()).absoluteFilePath();
  if (command.kind == StartupCommand::Kind::kPrintTo && parameters.size() > 1) command.printer = parameters[1];
  return command;
}

bool CKestrovaApp::InitInstance(const QStringList& arguments) {
  const QString report = ParseStartup(arguments).report;
  if (!report.isEmpty() && !OpenDocumentFile(report.toStdString())) return false;
  frame_->UpdateCaption();
  frame_->show();
  return true;
}

bool CKestrovaApp::OpenDocumentFile(const std::string& path) {
  if (!doc_.OnOpenDocument(path)) {
    recent_.Remove(path);
    frame_->OnDocumentChanged();
    return false;
  }
  recent_.Add(path);
  frame_->OnDocumentChanged();
  return true;
}

void CKestrovaApp::OnFileNew() {
  doc_.DeleteContents();
  frame_->OnDocumentChanged();
}

int CKestrovaApp::PrintFromCommandLine(const StartupCommand& command) {
  const bool printTo = command.kind == StartupCommand::Kind::kPrintTo;
  if (command.report.isEmpty() || (printTo && command.printer.isEmpty())) {
    prompts_.Message("Name the report to print: kestrova /p REPORT, or kestrova /pt REPORT PRINTER.", {},
                     PromptIcon::Stop);
    return 1;
  }
  QPrinter& printer = Printer();
  if (printTo) {
    if (QPrinterInfo::printerInfo(command.printer).isNull()) {
      prompts_.Message("There is no printer named " + Utf8ToCp1252(command.printer.toStdString()) + ".", {},
                       PromptIcon::Stop);
      return 1;
    }
    printer.setPrinterName(command.printer);
  }
  if (!doc_.OnOpenDocument(command.report.toStdString())) return 1;
  recent_.Add(command.report.toStdString());
  printer.setDocName(QFileInfo(command.report).fileName());
  PrintJob& job = frame_->View()->Job();
  const PrintRun run = PrintOnPrinter(nullptr, job, printer, frame_->View()->Fonts(), {}, prompts_);
  return run == PrintRun::kPrinted ? 0 : 1;
}

QPrinter& CKestrovaApp::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

void CKestrovaApp::OnAppAbout() {
  AboutBox box(frame_.get());
  box.exec();
}

}  // namespace kestrova

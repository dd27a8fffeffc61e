#include "app/CKestrovaApp.h"

#include <QFileInfo>

#include "app/AboutBox.h"
#include "app/CMainFrame.h"
#include "app/HelpWindow.h"

namespace kestrova {

CKestrovaApp::CKestrovaApp(Profile& profile, Prompts& prompts)
    : profile_(profile), prompts_(prompts), doc_(profile, prompts), folder_(profile, prompts), recent_(profile) {
  recent_.Load();
  frame_ = std::make_unique<CMainFrame>(*this);
}

CKestrovaApp::~CKestrovaApp() = default;

QString CKestrovaApp::ReportArgument(const QStringList& arguments) {
  // The first argument that is not a switch names the report to show. The
  // shell switches of the old desktop ("/p", "/pt", "/dde") are passed over:
  // on Linux an argument starting with "/" is a path.
  for (const QString& argument : arguments) {
    if (argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("/p") || argument == QLatin1String("/pt") ||
        argument == QLatin1String("/dde")) {
      continue;
    }
    return QFileInfo(argument).absoluteFilePath();
  }
  return {};
}

bool CKestrovaApp::InitInstance(const QStringList& arguments) {
  const QString report = ReportArgument(arguments);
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

void CKestrovaApp::OnAppAbout() {
  AboutBox box(frame_.get());
  box.exec();
}

}  // namespace kestrova

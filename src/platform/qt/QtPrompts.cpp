#include "platform/qt/QtPrompts.h"

#include <QMessageBox>

#include "platform/TextEncoding.h"

namespace kestrova {
namespace {

QMessageBox::Icon IconOf(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Stop:
      return QMessageBox::Critical;
    case PromptIcon::Warning:
      return QMessageBox::Warning;
    case PromptIcon::Information:
      return QMessageBox::Information;
    case PromptIcon::Question:
      return QMessageBox::Question;
    case PromptIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case PromptButtons::Ok:
      break;
  }
  return QMessageBox::Ok;
}

}  // namespace

PromptAnswer QtPrompts::Show(const Prompt& prompt) {
  const std::string caption = prompt.caption.empty() ? std::string(kApplicationTitle) : prompt.caption;
  QMessageBox box(IconOf(prompt.icon), QString::fromStdString(Cp1252ToUtf8(caption)),
                  QString::fromStdString(Cp1252ToUtf8(prompt.text)), ButtonsOf(prompt.buttons), parent_);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return PromptAnswer::Yes;
    case QMessageBox::No:
      return PromptAnswer::No;
    case QMessageBox::Cancel:
      return PromptAnswer::Cancel;
    default:
      break;
  }
  // A box closed by its window's close button answers as Escape would.
  return prompt.buttons == PromptButtons::Ok      ? PromptAnswer::Ok
         : prompt.buttons == PromptButtons::YesNo ? PromptAnswer::No
                                                  : PromptAnswer::Cancel;
}

}  // namespace kestrova

#include "DialogTestSupport.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

constexpr int kPollMs = 10;
constexpr int kPolls = 500;

void Poll(std::function<bool(QWidget*)> accepts, std::function<void(QWidget*)> action, int left) {
  QTimer::singleShot(kPollMs, [accepts, action, left] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && accepts(modal)) {
      action(modal);
    } else if (left > 0) {
      Poll(accepts, action, left - 1);
    } else {
      ADD_FAILURE() << "the expected modal dialog never appeared";
    }
  });
}

}  // namespace

void OnNextModal(std::function<bool(QWidget*)> accepts, std::function<void(QWidget*)> action) {
  Poll(std::move(accepts), std::move(action), kPolls);
}

QPushButton* Button(QWidget* parent, const QString& name) {
  auto* button = parent->findChild<QPushButton*>(name);
  EXPECT_NE(button, nullptr) << name.toStdString();
  return button;
}

}  // namespace kestrova::test

#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

namespace kestrova::test {

// Acts on the next modal dialog of type T once exec() has shown it: the
// test's way into a dialog whose exec() runs inside the code under test.
// Gives up (failing the test) when none appears in time.
void OnNextModal(std::function<bool(QWidget*)> accepts, std::function<void(QWidget*)> action);

template <class T>
void OnNextModalOf(std::function<void(T*)> action) {
  OnNextModal([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
              [action](QWidget* w) { action(qobject_cast<T*>(w)); });
}

// A child push button by object name; fails the test when there is none.
QPushButton* Button(QWidget* parent, const QString& name);

}  // namespace kestrova::test

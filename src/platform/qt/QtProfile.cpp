#include "platform/qt/QtProfile.h"

#include "platform/Prompts.h"

namespace kestrova {
namespace {

QString KeyOf(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

}  // namespace

QtProfile::QtProfile()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tovrane"),
                QString::fromLatin1(kApplicationTitle)) {}

int QtProfile::GetProfileInt(const std::string& section, const std::string& key, int defaultValue) {
  const QVariant value = settings_.value(KeyOf(section, key));
  if (!value.isValid()) return defaultValue;
  bool ok = false;
  const int number = value.toInt(&ok);
  return ok ? number : defaultValue;
}

void QtProfile::WriteProfileInt(const std::string& section, const std::string& key, int value) {
  settings_.setValue(KeyOf(section, key), value);
  settings_.sync();
}

std::string QtProfile::GetProfileString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) {
  const QVariant value = settings_.value(KeyOf(section, key));
  if (!value.isValid()) return defaultValue;
  return value.toString().toStdString();
}

void QtProfile::WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
  settings_.setValue(KeyOf(section, key), QString::fromStdString(value));
  settings_.sync();
}

}  // namespace kestrova

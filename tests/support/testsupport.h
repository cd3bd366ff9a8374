#pragma once
// Helpers shared by every test program.
#include "platform/prompt.h"

#include <QString>
#include <QTemporaryDir>

namespace wl::test {

// Path below tests/data.
QString dataPath(const QString& relative);
QByteArray readDataFile(const QString& relative);

// Turns the automatic update check off in the current settings root, so that
// no test that builds the main window starts a check, whatever address a
// build carries; tests of the check write their own options. Every test
// settings root starts so.
void TurnAutomaticUpdateCheckOff();

// Points the settings store at a fresh temporary folder for its lifetime.
class TempSettingsRoot {
public:
  TempSettingsRoot();
  ~TempSettingsRoot();
  QString path() const { return dir_.path(); }

private:
  QTemporaryDir dir_;
  QString previous_;
};

// Installs a ScriptedPrompter for its lifetime.
class ScriptedPrompts : public ScriptedPrompter {
public:
  ScriptedPrompts() : scope_(this) {}

private:
  ScopedPrompter scope_;
};

}  // namespace wl::test

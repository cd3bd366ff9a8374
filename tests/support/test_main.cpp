// Test programs run with an application object (offscreen platform) and the
// settings store pointed away from the user's own configuration.
#include "platform/settings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QTemporaryDir settingsRoot;
  wl::SettingsStore::setConfigRoot(settingsRoot.path());
  wl::test::TurnAutomaticUpdateCheckOff();
  return RUN_ALL_TESTS();
}

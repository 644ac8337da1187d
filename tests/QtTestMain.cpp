// Widget tests run headless on the offscreen platform with the program's fonts installed.
#include <gtest/gtest.h>

#include <QApplication>

#include "uikit/Skin.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tellumar::InstallFonts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

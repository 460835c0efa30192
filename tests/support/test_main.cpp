// Test entry point: a Qt application on the offscreen platform, so window tests run
// without a display, then GoogleTest.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include "platform/curl_init.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  yomi::GlobalCurlInit();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// Test entry point for tests without windows: a Qt core application (event loop, sockets).
#include <gtest/gtest.h>
#include <QCoreApplication>
#include "platform/curl_init.h"

int main(int argc, char** argv) {
  yomi::GlobalCurlInit();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

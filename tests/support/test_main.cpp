// Test entry point: a Qt application on the offscreen platform, so window tests run
// without a display, then GoogleTest.
//
// The offscreen platform's own screen is 800×600, smaller than the main window; the tests
// get a desktop of two screens instead (1920×1080, and 1280×1024 to its right), so that
// placements on either screen and off both can be told apart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/curl_init.h"

namespace {

const char* const kScreens = R"({
  "screens": [
    {"name": "Main", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "Side", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]
})";

}  // namespace

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::string screensFile;
  if (!platform || std::strcmp(platform, "offscreen") == 0) {
    screensFile = QDir::tempPath().toStdString() + "/yomitsugi-test-screens-" + std::to_string(::getpid()) + ".json";
    std::ofstream(screensFile) << kScreens;
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screensFile).c_str(), 1);
  }
  yomi::GlobalCurlInit();
  int rc = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  if (!screensFile.empty()) std::remove(screensFile.c_str());
  return rc;
}

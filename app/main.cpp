/*
 * Starts curl before the Qt application, names the application, installs the Qt services, and runs
 * AppMain.
 */
#include <QApplication>

#include "app/app.h"
#include "platform/curl_init.h"
#include "platform/gui_services.h"

int main(int argc, char** argv) {
  yomi::GlobalCurlInit();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Yomitsugi");
  QApplication::setApplicationVersion("2.1.0");
  yomi::InstallQtServices();
  return yomi::AppMain();
}

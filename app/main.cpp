#include <QApplication>
#include <QMainWindow>
#include "platform/curl_init.h"

int main(int argc, char** argv) {
  yomi::GlobalCurlInit();
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle("Yomitsugi");
  w.resize(600, 700);
  w.show();
  return app.exec();
}

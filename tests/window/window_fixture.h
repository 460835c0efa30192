// A main window in a throw-away program folder, with every site host routed to a closed
// loopback port so that nothing leaves the machine, and scripted UI services.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>

#include "app/settings_pref.h"
#include "support/closed_port.h"
#include "support/fake_services.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/timer.h"
#include "ui/window1.h"

namespace yomi::test {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    yomi::SetProgramFolderForTest(dir_.path().toStdString());
    for (const char* h : {yomi::hosts::kNarouGeneral, yomi::hosts::kNarouAdult, yomi::hosts::kNarouApi,
                          yomi::hosts::kNarouLogin, yomi::hosts::kNarouDomain, yomi::hosts::kKakuyomu,
                          yomi::hosts::kPdfService, yomi::hosts::kMaker})
      yomi::netroute::Route(h, dead_.Port());
  }
  void TearDown() override {
    delete Window1::Existing();
    yomi::netroute::ClearRoutes();
    yomi::SetProgramFolderForTest("");
    yomi::SetTimerScaleForTest(1.0);
  }

  // The record a first start makes, with login values and a login cookie stored so that
  // the opening steps send no login.
  prefa& FreshRecord(bool withLogin = true) {
    prefa& p = NewPref();
    yomi::MP_PrefRead(p);
    if (withLogin) {
      p.UserID = "reader@example.com";
      p.Password = "pw";
      p.NarouCookie = "userl=abc";
    }
    return p;
  }

  Window1* Open() { return Window1::Instance(); }

  std::string Folder() const { return dir_.path().toStdString(); }
  std::string PrefFile() const { return yomi::PrefFilePath(); }
  bool PrefFileExists() const { return yomi::PathExists(PrefFile()); }
  std::string ReadPrefFile() const {
    std::ifstream in(PrefFile(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Line n (1-based) of the settings file.
  std::string PrefLine(int n) const {
    std::string all = ReadPrefFile();
    size_t pos = 0;
    for (int i = 1; i < n; ++i) {
      pos = all.find("\r\n", pos);
      if (pos == std::string::npos) return {};
      pos += 2;
    }
    size_t end = all.find("\r\n", pos);
    return all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  }

  QTemporaryDir dir_;
  ClosedPort dead_;  // where every site host goes
  FakeServices fake_;
};

// Rectangle of a widget in the coordinates of the window's content area.
inline QRect InWindow(Window1* w, QWidget* c) {
  return QRect(c->mapTo(w->centralWidget(), QPoint(0, 0)), c->size());
}

}  // namespace yomi::test

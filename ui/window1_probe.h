// Tests' view of the window's private and protected state.
#pragma once
#include "ui/window1.h"

// Each static accessor takes a window by reference and returns a reference to one of its members,
// so a test can read a value or overwrite it before driving a handler; the reference is valid only
// while that window exists.
struct Window1Probe {
  static bool& p_DownloadStartCheck(Window1& w) { return w.p_DownloadStartCheck; }
  static double& p_SpeedTicks(Window1& w) { return w.p_SpeedTicks; }
  static double& p_AllSpeedResumeSize(Window1& w) { return w.p_AllSpeedResumeSize; }
  // Both vector accessors return the window's own containers, so pushing to or clearing them
  // changes what the window itself sees.
  static std::vector<std::string>& p_FormSoce(Window1& w) { return w.p_FormSoce; }
  static std::vector<std::string>& p_hankaku(Window1& w) { return w.p_hankaku; }
  static std::string& p_DownloadHost(Window1& w) { return w.p_DownloadHost; }
  static bool& p_DownloadCompleteCheck(Window1& w) { return w.p_DownloadCompleteCheck; }
  static std::string& p_WriterName(Window1& w) { return w.p_WriterName; }
  static std::string& p_NovelTitle(Window1& w) { return w.p_NovelTitle; }
  static bool& p_DownloadPageCheck(Window1& w) { return w.p_DownloadPageCheck; }
  static bool& p_PDF_DownloadCheck(Window1& w) { return w.p_PDF_DownloadCheck; }
  static std::string& p_Hankakumoji(Window1& w) { return w.p_Hankakumoji; }
  static std::string& p_Kaigyo(Window1& w) { return w.p_Kaigyo; }
  static bool& p_SingleDownloadCheck(Window1& w) { return w.p_SingleDownloadCheck; }
  static std::string& p_NovelInfo(Window1& w) { return w.p_NovelInfo; }
};

// A main window in a throw-away program folder talking to the fake site, with helpers that
// publish a Narou work (API record, work page, text-download form and episode bodies) and
// drive the window through the lookup and the download the way a user does.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings_pref.h"
#include "support/fake_services.h"
#include "fakesite/fake_site.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/timer.h"
#include "ui/window1.h"
#include "ui/window1_probe.h"
#include "support/wait.h"

namespace yomi::test {

struct Episode {
  std::string no;
  std::string subtitle;
};

struct NarouWork {
  std::string ncode = "n1234ab";   // as the API and the address use it (lower case)
  std::string id = "1234567";      // the text-download id
  std::string title = "星降る谷の図書館";
  std::string writer = "月野しおり";
  std::string story = "谷の奥にある図書館。\nそこには星の本が眠っている。";
  std::vector<Episode> episodes;
  std::string ActionPath() const { return "/txtdownload/dlstart/ncode/" + id + "/"; }
};

inline std::vector<Episode> NumberedEpisodes(int n) {
  std::vector<Episode> v;
  for (int i = 1; i <= n; ++i) v.push_back({std::to_string(i), "第" + std::to_string(i) + "話"});
  return v;
}

// Body served for episode `no`: distinct bytes, with CR LF inside, not valid for any
// re-encoding, so that the test sees the file stored exactly as served.
inline std::string EpisodeBody(const std::string& no) {
  return "第" + no + "話の本文\r\nline two \x01\xff " + no + "\r\n";
}

inline std::string ReadFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

inline bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

class DownloadE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    yomi::SetProgramFolderForTest(dir_.path().toStdString());
    yomi::SetTimerScaleForTest(0);
    site_ = std::make_unique<yomi::fakesite::FakeSite>();
    prefa& p = NewPref();
    yomi::MP_PrefRead(p);
    p.UserID = "reader@example.com";
    p.Password = "pw";
    p.NarouCookie = "userl=abc";
    p.DLFolder = DlFolder();
    w_ = Window1::Instance();
    ASSERT_TRUE(w_->OpeningStepsDone());
    // The file-name menu fills its rows when it is opened.
    if (w_->PopupMenu4->RowCount() == 0) w_->PopupMenu4_Open();
    w_->PopupMenu4->SetSelectedRowIndex(0);
    w_->CheckBox1->setChecked(false);
    w_->RadioButton4->setChecked(true);
    w_->RadioButton1->setChecked(true);
  }
  void TearDown() override {
    delete Window1::Existing();
    site_.reset();
    yomi::SetProgramFolderForTest("");
    yomi::SetTimerScaleForTest(1.0);
  }

  std::string DlFolder() const { return dir_.path().toStdString() + "/dl"; }
  std::string WorkFolder(const NarouWork& w) const { return DlFolder() + "/" + w.writer + "/" + w.title; }

  // Publishes the work on the fake site. `episode` answers one episode request (default:
  // EpisodeBody of its number, status 200).
  void Publish(const NarouWork& work,
               std::function<yomi::fakesite::Reply(const std::string& no)> episode = nullptr) {
    nlohmann::json rec = {{"ncode", Upper(work.ncode)}, {"title", work.title}, {"writer", work.writer},
                          {"story", work.story}, {"general_all_no", work.episodes.size()}};
    site_->AddApiWork(rec, false);
    const std::string g = yomi::hosts::kNarouGeneral;
    const std::string workPage = "<html><body><a href=\"https://ncode.syosetu.com/txtdownload/top/ncode/" +
                                 work.id + "/\">TXT</a></body></html>";
    site_->Serve(g, "/" + work.ncode + "/", {200, workPage});
    site_->Serve(g, "/" + Upper(work.ncode) + "/", {200, workPage});
    std::string form = "<html><body><form action=\"https://ncode.syosetu.com" + work.ActionPath() +
                       "\" method=\"get\">\n<select name=\"no\">\n";
    for (const auto& e : work.episodes)
      form += "<option value=\"" + e.no + "\">" + e.subtitle + "</option>\n";
    form += "</select>\n<select name=\"hankaku\">\n<option value=\"0\">変換しない</option>\n"
            "<option value=\"1\">全角に変換</option>\n</select>\n"
            "<select name=\"code\">\n<option value=\"utf-8\">UTF-8</option>\n"
            "<option value=\"sjis\">Shift_JIS</option>\n</select>\n"
            "<select name=\"kaigyo\">\n<option value=\"crlf\">CR+LF</option>\n"
            "<option value=\"lf\">LF</option>\n</select>\n</form></body></html>";
    site_->Serve(g, "/txtdownload/top/ncode/" + work.id + "/", {200, form});
    if (!episode)
      episode = [](const std::string& no) {
        return yomi::fakesite::Reply{200, EpisodeBody(no), "text/plain; charset=UTF-8", {}};
      };
    site_->Handle(g, work.ActionPath(), [episode](const yomi::fakesite::Request& r) {
      return episode(r.Param("no"));
    });
  }

  // Types the address and presses "リスト取得"; true once the episode list is loaded.
  bool Lookup(const std::string& address, size_t rows) {
    // What the last lookup left must not be taken for this one's answer.
    w_->Listbox1->RemoveAllRows();
    w_->PushButton1->setEnabled(false);
    w_->TextField2->SetText(address);
    w_->PushButton2->click();
    return WaitFor([&] {
             return (w_->PushButton1->isEnabled() && w_->Listbox1->RowCount() == static_cast<int>(rows)) ||
                    Status().rfind("エラー", 0) == 0;
           }) &&
           Status().rfind("エラー", 0) != 0;
  }

  // Presses "クリア" once the queue check has enabled it again.
  void Clear() {
    ASSERT_TRUE(WaitFor([&] { return w_->PushButton4->isEnabled(); }));
    w_->PushButton4->click();
  }
  // Presses "ダウンロード" and waits for the status line to settle on `end`.
  bool Download(const std::string& end = "ダウンロード終了") {
    w_->PushButton1->click();
    return WaitStatus(end);
  }
  bool WaitStatus(const std::string& text) {
    return WaitFor([&] { return Status() == text; });
  }
  std::string Status() const { return w_->Label7->text().toStdString(); }

  std::vector<std::string> Marks() const {
    std::vector<std::string> m;
    for (int i = 0; i < w_->Listbox1->RowCount(); ++i) m.push_back(w_->Listbox1->CellTextAt(i, 0));
    return m;
  }
  std::vector<yomi::fakesite::Request> EpisodeRequests(const NarouWork& work) const {
    return site_->RequestsTo(yomi::hosts::kNarouGeneral, work.ActionPath());
  }
  std::vector<std::string> RequestedNumbers(const NarouWork& work) const {
    std::vector<std::string> v;
    for (const auto& r : EpisodeRequests(work)) v.push_back(r.Param("no"));
    return v;
  }
  static std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
  }

  QTemporaryDir dir_;
  FakeServices fake_;
  std::unique_ptr<yomi::fakesite::FakeSite> site_;
  Window1* w_ = nullptr;
};

}  // namespace yomi::test

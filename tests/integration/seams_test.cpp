// Roads that cross the program's parts, each through a freshly opened main window (its
// opening steps, the login and the notice check included) against the fake site and a
// stand-in for the maker's notice page.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTreeWidgetItem>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/settings_pref.h"
#include "app/window2.h"
#include "fakesite/fake_site.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/timer.h"
#include "support/fake_services.h"
#include "support/raw_server.h"
#include "ui/window1.h"

namespace fs = std::filesystem;
using yomi::fakesite::FakeSite;
using yomi::fakesite::Reply;
using yomi::test::RawConnection;
using yomi::test::RawServer;
using yomi::test::Idle;

namespace {

constexpr const char* kGeneral = "ncode.syosetu.com";
constexpr const char* kApi = "api.syosetu.com";

class Seams : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/yomi_seams_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    yomi::SetProgramFolderForTest(dir_);
    prefa& p = NewPref();
    yomi::MP_PrefRead(p);
    p.UserID = "reader";
    p.Password = "secret";
    p.NarouCookie = "userl=abc";

    site_ = std::make_unique<FakeSite>();
    site_->AddApiWork(FakeSite::ApiRecord("api_record_n1234ab.json"), false);
    site_->ServeFixture(kGeneral, "/N1234AB/", "sites/narou_work_n1234ab.html");
    site_->ServeFixture(kGeneral, "/txtdownload/top/ncode/1234567/", "sites/narou_txtdownload_1234567.html");
    site_->Handle(yomi::hosts::kNarouLogin, "/login/login/", [](const yomi::fakesite::Request&) {
      Reply r;
      r.headers.push_back({"Set-Cookie", "userl=fresh; path=/; secure"});
      return r;
    });
  }
  void TearDown() override {
    if (Window1* w = Window1::Existing()) {
      for (Window2* info : w->findChildren<Window2*>()) info->close();
      if (Window2* info = Window2::Existing()) info->close();
      QCoreApplication::processEvents();
      delete w;
    }
    site_.reset();
    maker_.reset();
    yomi::SetProgramFolderForTest("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Opens the main window with the maker's notice page answering `notice`, and waits until
  // that answer has been read.
  Window1* Open(const std::string& notice) {
    maker_ = std::make_unique<RawServer>(RawServer::Tls);
    maker_->OnConnection([notice](RawConnection& c) {
      c.ReadRequest();
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(notice.size()) + "\r\n\r\n" + notice);
      c.WaitForPeerClose();
    });
    yomi::netroute::Route(yomi::hosts::kMaker, maker_->Port());
    w_ = Window1::Instance();
    int ends = 0;
    QObject::connect(w_->InfoDownloadSocket4, &yomi::InfoDownloadSocket::Soce, [&ends](const std::string&) { ++ends; });
    QObject::connect(w_->InfoDownloadSocket4, &yomi::InfoDownloadSocket::Error, [&ends] { ++ends; });
    EXPECT_TRUE(FakeSite::WaitUntil([&] { return ends > 0; }));
    QObject::disconnect(w_->InfoDownloadSocket4, nullptr, nullptr, nullptr);
    return w_;
  }
  void PointAt(yomi::ColorListBox* list, int row) {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    const QPoint g = list->viewport()->mapToGlobal(r.center());
    fake_.mouseX = g.x();
    fake_.mouseY = g.y();
  }

  std::string dir_;
  yomi::test::FakeServices fake_;
  std::unique_ptr<FakeSite> site_;
  std::unique_ptr<RawServer> maker_;
  Window1* w_ = nullptr;
};

// The login road of "リスト取得": a stored cookie that is not a login cookie is dropped and
// the login is posted; the queue keeps its first work until a press finds a usable cookie,
// and the cookie the login answer set goes with the work's pages.
TEST_F(Seams, PressWithoutLoginCookieLogsInFirstAndLooksUpOnTheNextPress) {
  Pref().NarouCookie = "userl=abc";
  Open("1210");
  ASSERT_TRUE(site_->RequestsTo(yomi::hosts::kNarouLogin).empty());  // usable at start

  Pref().NarouCookie = "session=1";
  w_->Listbox2->AddRow({"t", "w", "N1234AB", "3", "1", "info", "https://ncode.syosetu.com/n1234ab/", ""});
  w_->TextField2->SetText("");
  w_->PushButton2->click();
  EXPECT_EQ(Pref().NarouCookie, "");
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return Pref().NarouCookie == "userl=fresh"; }));
  Idle(150);
  EXPECT_EQ(w_->Listbox2->RowCount(), 1);
  EXPECT_EQ(w_->TextField2->Text(), "");
  EXPECT_TRUE(site_->RequestsTo(kApi).empty());
  ASSERT_EQ(site_->RequestsTo(yomi::hosts::kNarouLogin).size(), 1u);
  EXPECT_EQ(site_->RequestsTo(yomi::hosts::kNarouLogin)[0].body, "narouid=reader&pass=secret&skip=1");

  w_->PushButton2->click();
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Listbox1->RowCount() == 3; }));
  EXPECT_EQ(w_->Listbox2->RowCount(), 0);
  EXPECT_EQ(site_->RequestsTo(yomi::hosts::kNarouLogin).size(), 1u);
  const auto pages = site_->RequestsTo(kGeneral);
  ASSERT_FALSE(pages.empty());
  for (const auto& r : pages) EXPECT_EQ(r.Header("Cookie"), "userl=fresh; over18=yes");
}

// A batch without a usable cookie only resets the download tab and posts the login.
TEST_F(Seams, BatchWithoutLoginCookieResetsTheTabAndTakesNoWork) {
  Open("1210");
  Pref().NarouCookie = "";
  w_->Listbox2->AddRow({"t", "w", "N1234AB", "3", "1", "info", "https://ncode.syosetu.com/n1234ab/", ""});
  w_->TextField2->SetText("n1234ab");
  w_->TextField3->SetText("title");
  w_->Listbox1->AddRow({"", "1", "sub"});
  w_->PushButton10_Action();
  EXPECT_FALSE(w_->p_AutoDownloadCheck);
  EXPECT_EQ(w_->TextField2->Text(), "");
  EXPECT_EQ(w_->TextField3->Text(), "");
  EXPECT_EQ(w_->Listbox1->RowCount(), 0);
  EXPECT_EQ(w_->Listbox2->RowCount(), 1);
  EXPECT_EQ(w_->PushButton10->text().toStdString(), "一括ダウンロード");
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return Pref().NarouCookie == "userl=fresh"; }));
  Idle(150);
  EXPECT_TRUE(site_->RequestsTo(kApi).empty());
}

// A notice that stops the service and lowers the queue limit: the five buttons and Return in
// their fields do nothing, while copying rows into the queue (under the new limit), the work
// information and the folder list go on working.
TEST_F(Seams, StoppedServiceFromTheNoticeBlocksOnlyTheFiveActions) {
  fake_.questionAnswers = {yomi::QuestionResult::Action};
  Open("0xxx2\n停止中です");
  ASSERT_EQ(w_->p_Condition, 0);
  ASSERT_EQ(w_->p_SaidaiSu, 2);
  ASSERT_EQ(fake_.questions.size(), 1u);
  site_->ClearLog();

  w_->TextField2->SetText("n1234ab");
  w_->PushButton2->click();
  EXPECT_TRUE(w_->TextField2_KeyDown("\r"));
  w_->Listbox1->AddRow({"", "1", "sub"});
  w_->PushButton1_Action();
  w_->Listbox2->AddRow({"t", "w", "N1234AB", "3", "1", "info", "https://ncode.syosetu.com/n1234ab/", ""});
  w_->PushButton10_Action();
  w_->TextField7->SetText("n1234ab");
  w_->PushButton9->click();
  EXPECT_TRUE(w_->TextField7_KeyDown("\r"));
  w_->TextField6->SetText("n1234ab");
  w_->PushButton12->click();
  EXPECT_TRUE(w_->TextField6_KeyDown("\r"));
  Idle(300);
  EXPECT_EQ(site_->RequestCount(), 0u);
  EXPECT_FALSE(w_->p_AutoDownloadCheck);
  EXPECT_FALSE(w_->p_ListTorokuCheck);
  EXPECT_EQ(w_->Listbox2->RowCount(), 1);
  EXPECT_EQ(w_->TextField7->Text(), "n1234ab");

  // A downloaded work and a search result reach the queue up to the notice's limit.
  w_->Listbox4->AddRow({"題名", "作者", "N1234AB", ""});
  w_->Listbox4->topLevelItem(0)->setSelected(true);
  fake_.messages.clear();
  w_->PushButton17->click();
  EXPECT_EQ(w_->Listbox2->RowCount(), 2);
  w_->Listbox3->AddRow({"r", "w", "N2222BB", "1", "1", "info", "https://ncode.syosetu.com/N2222BB/", "{}", ""});
  w_->Listbox3->topLevelItem(0)->setSelected(true);
  w_->PushButton13->click();
  EXPECT_EQ(w_->Listbox2->RowCount(), 2);
  ASSERT_FALSE(fake_.messages.empty());
  EXPECT_EQ(fake_.messages.back(), "最大登録数 2 に達しています");
  w_->Listbox2->RemoveRowAt(1);
  w_->PushButton13->click();
  ASSERT_EQ(w_->Listbox2->RowCount(), 2);
  EXPECT_EQ(w_->Listbox2->CellTextAt(1, 2), "N2222BB");

  // Work information of a downloaded work still asks the API.
  PointAt(w_->Listbox4, 0);
  w_->Listbox4_DoubleClick();
  ASSERT_TRUE(FakeSite::WaitUntil([] { return Window2::Existing() != nullptr; }));
  EXPECT_EQ(Window2::Existing()->SakuhinURL, "https://ncode.syosetu.com/N1234AB/");

  // The folder list is read.
  const fs::path work = fs::path(Pref().DLFolder) / "作者" / "題名";
  ASSERT_TRUE(fs::create_directories(work));
  { std::ofstream(work / "N1234AB-00001.txt") << "x"; }
  w_->PushButton18->click();
  ASSERT_EQ(w_->Listbox4->RowCount(), 1);
  EXPECT_EQ(w_->Listbox4->CellTextAt(0, 2), "N1234AB");
}

// The hidden command typed into the address field reaches the queue and the downloaded-works
// list: no limit, and every row is registered when none is selected.
TEST_F(Seams, HiddenCommandLiftsTheLimitAcrossTheLists) {
  Open("12001");
  ASSERT_EQ(w_->p_SaidaiSu, 1);
  w_->Listbox4->AddRow({"a", "x", "N1111AA", ""});
  w_->Listbox4->AddRow({"b", "y", "N2222BB", ""});
  w_->Listbox4->AddRow({"c", "z", "N3333CC", ""});
  fake_.messages.clear();
  w_->PushButton17->click();
  EXPECT_EQ(w_->Listbox2->RowCount(), 0);

  w_->TextField2->SetText("/cmd qmv");
  w_->PushButton2->click();
  ASSERT_TRUE(w_->p_WanpakuCheck);
  EXPECT_EQ(w_->TextField2->Text(), "");
  EXPECT_EQ(w_->PushButton17->text().toStdString(), "登録");

  w_->PushButton17->click();
  ASSERT_EQ(w_->Listbox2->RowCount(), 3);
  EXPECT_EQ(w_->Listbox2->CellTextAt(2, 6), "N3333CC");
  w_->Listbox3->AddRow({"r", "w", "N4444DD", "1", "1", "info", "https://ncode.syosetu.com/N4444DD/", "{}", ""});
  w_->Listbox3->topLevelItem(0)->setSelected(true);
  w_->PushButton13->click();
  EXPECT_EQ(w_->Listbox2->RowCount(), 4);
  EXPECT_EQ(fake_.messages.back(), "登録完了");
  EXPECT_EQ(site_->RequestCount(), 0u);
}

// A character-menu choice made in the settings tab reaches the next text-download form only
// through the settings write of a tab switch.
TEST_F(Seams, MenuChoiceReachesTheNextFormAfterTheSettingsWrite) {
  Open("1210");
  auto lookUp = [&] {
    w_->MP_AllStop();
    site_->ClearLog();
    w_->TextField2->SetText("n1234ab");
    w_->PushButton2->click();
    return FakeSite::WaitUntil([&] { return w_->Listbox1->RowCount() == 3; });
  };
  ASSERT_TRUE(lookUp());
  ASSERT_EQ(w_->PopupMenu2->RowCount(), 3);
  EXPECT_EQ(w_->PopupMenu2->SelectedRowIndex(), 0);

  w_->PopupMenu2->SetSelectedRowIndex(2);
  ASSERT_TRUE(lookUp());
  EXPECT_EQ(w_->PopupMenu2->SelectedRowIndex(), 0);  // no write yet: the stored choice holds

  w_->PopupMenu2->SetSelectedRowIndex(2);
  w_->TabPanel1->SetValue(1);
  EXPECT_EQ(Pref().Moji_Code, 2);
  prefa file;
  ASSERT_EQ(yomi::MP_PrefRead(file), yomi::PrefReadStatus::FromFile);
  EXPECT_EQ(file.Moji_Code, 2);
  ASSERT_TRUE(lookUp());
  EXPECT_EQ(w_->PopupMenu2->SelectedRowIndex(), 2);
}

// What the download writes is what the folder scan reads back, and the search then marks the
// work as downloaded.
TEST_F(Seams, DownloadedWorkIsFoundByTheScanAndMarkedInTheSearch) {
  site_->ServeEpisodes(kGeneral, "/txtdownload/dlstart/ncode/1234567/",
                       [](const std::string& no) { return "本文 " + no; });
  Open("1210");
  yomi::SetTimerScaleForTest(0.01);
  w_->TextField2->SetText("n1234ab");
  w_->PushButton2->click();
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Listbox1->RowCount() == 3; }));
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->PushButton1->isEnabled(); }));
  w_->PushButton1->click();
  const bool done =
      FakeSite::WaitUntil([&] { return w_->Label7->text().toStdString() == "ダウンロード終了"; });
  yomi::SetTimerScaleForTest(1);
  ASSERT_TRUE(done) << w_->Label7->text().toStdString();

  w_->PushButton18->click();
  ASSERT_EQ(w_->Listbox4->RowCount(), 1);
  EXPECT_EQ(w_->Listbox4->CellTextAt(0, 0), "星降る谷の図書館");
  EXPECT_EQ(w_->Listbox4->CellTextAt(0, 1), "月野しおり");
  EXPECT_EQ(w_->Listbox4->CellTextAt(0, 2), "N1234AB");

  w_->TextField6->SetText("n1234ab");
  w_->PushButton12->click();
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Listbox3->RowCount() == 1; }));
  EXPECT_EQ(w_->Listbox3->CellTextAt(0, 8), "1");
}

}  // namespace

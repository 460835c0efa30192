// The novel-site roads through the real main window (offscreen) against the fake site:
// lookups by N-code and by address, the adult retry and the miss, the page requests and the
// 500 ms step to the text-download page, the form into the episode list and menus, the
// hidden mode's Kakuyomu work, the search with its filters, queue registration and the
// information windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTreeWidgetItem>
#include <algorithm>
#include <filesystem>

#include "app/settings_pref.h"
#include "app/window2.h"
#include "fakesite/fake_site.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "platform/str.h"
#include "support/fake_services.h"
#include "support/raw_server.h"
#include "support/test_ca.h"
#include "support/wait.h"
#include "ui/window1.h"
#include "ui/window1_probe.h"

namespace fs = std::filesystem;
using yomi::fakesite::FakeSite;
using yomi::fakesite::Fault;
using yomi::fakesite::Reply;
using yomi::fakesite::Request;

namespace {

constexpr const char* kGeneral = "ncode.syosetu.com";
constexpr const char* kAdult = "novel18.syosetu.com";
constexpr const char* kApi = "api.syosetu.com";

class SitesWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/yomi_sites_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    yomi::SetProgramFolderForTest(dir_);
    NewPref();
    Pref().UserID = "reader";
    Pref().Password = "secret";
    Pref().NarouCookie = "userl=abc";
  }
  static void TearDownTestSuite() {
    yomi::SetProgramFolderForTest("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void SetUp() override {
    site_ = std::make_unique<FakeSite>();
    w_ = Window1::Instance();
    w_->show();
    Pref().NarouCookie = "userl=abc";
    // Back to rest whatever the previous test left.
    w_->MP_AllStop();
    w_->p_WanpakuCheck = false;
    w_->p_Condition = 1;
    w_->p_SaidaiSu = 5;
    w_->p_DownloadTabWork.p_ncode.clear();
    w_->p_DownloadPageURL.clear();
    w_->Listbox2->RemoveAllRows();
    w_->Listbox3->RemoveAllRows();
    w_->Listbox4->RemoveAllRows();
    w_->TextField7->SetText("");
    w_->PushButton12->setEnabled(true);
    w_->CheckBox2->setChecked(false);
    w_->CheckBox3->setChecked(true);
    w_->CheckBox4->setChecked(false);
    w_->CheckBox5->setChecked(false);
    w_->CheckBox6->setChecked(false);
    w_->TextField6->SetText("");
    w_->TextField8->SetText("");
    w_->SakuhinInfoConnection->AdultCheck = false;
    w_->SakuhinInfoConnection->RetryCount = 0;
    if (Window2* info = Window2::Existing()) info->close();
    QCoreApplication::processEvents();
    site_->ClearLog();

    site_->AddApiWork(FakeSite::ApiRecord("api_record_n1234ab.json"), false);
    site_->AddApiWork(FakeSite::ApiRecord("api_record_n5678cd.json"), true);
    site_->ServeFixture(kGeneral, "/N1234AB/", "sites/narou_work_n1234ab.html");
    site_->ServeFixture(kGeneral, "/txtdownload/top/ncode/1234567/",
                        "sites/narou_txtdownload_1234567.html");
    site_->ServeFixture(kAdult, "/N5678CD/", "sites/narou18_work_n5678cd.html");
    site_->ServeFixture(kAdult, "/txtdownload/top/ncode/7654321/",
                        "sites/narou18_txtdownload_7654321.html");
  }
  void TearDown() override {
    w_->Info1URLConnection->Disconnect();
    w_->Info2URLConnection->Disconnect();
    w_->KensakuConnection->Disconnect();
    w_->SakuhinInfoConnection->Disconnect();
    w_->DownloadPageTimer1->SetMode(yomi::Timer::Off);
    w_->SakuhinInfoRetryTimer->SetMode(yomi::Timer::Off);
    site_.reset();
  }

  // Types into the address field and presses "リスト取得" (the login cookie is usable).
  void Lookup(const std::string& text) {
    w_->TextField2->SetText(text);
    w_->PushButton2->click();
  }
  bool WaitForEpisodes(int rows) {
    return FakeSite::WaitUntil([&] { return w_->Listbox1->RowCount() >= rows; });
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const auto& r : site_->Requests())
      if (r.host != yomi::hosts::kMaker) out.push_back(r.host + r.target);
    return out;
  }
  // Points the scripted mouse at row `row` of `list`.
  void PointAt(yomi::ColorListBox* list, int row) {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    const QPoint g = list->viewport()->mapToGlobal(r.center());
    fake_.mouseX = g.x();
    fake_.mouseY = g.y();
  }

  static std::string dir_;
  yomi::test::FakeServices fake_;
  std::unique_ptr<FakeSite> site_;
  Window1* w_ = nullptr;
};
std::string SitesWindow::dir_;

}  // namespace

// ---------------------------------------------------------------- lookup roads

TEST_F(SitesWindow, NcodeGeneralHitLoadsWorkAndForm) {
  Pref().Moji_Hankaku = 2;
  Pref().Moji_Code = 7;  // more than the form offers
  Pref().Moji_Kaigyou = 1;
  Lookup("n1234ab");
  ASSERT_TRUE(WaitForEpisodes(3));

  EXPECT_EQ(w_->TextField2->Text(), "https://ncode.syosetu.com/n1234ab/");
  EXPECT_EQ(w_->p_DownloadTabWork.p_ncode, "n1234ab");
  EXPECT_FALSE(w_->p_DownloadTabWork.p_Novel18check);
  // Title, author and synopsis come from the record, not the page.
  EXPECT_EQ(w_->TextField3->Text(), "星降る谷の図書館");
  EXPECT_EQ(w_->TextField4->Text(), "月野しおり");
  EXPECT_EQ(w_->p_arasuji, "谷の奥にある図書館。\nそこには&lt;星&gt;の本が眠っている。&amp;");
  EXPECT_EQ(w_->p_DownloadPageURL, "https://ncode.syosetu.com/txtdownload/top/ncode/1234567/");
  EXPECT_EQ(Window1Probe::p_DownloadHost(*w_),
            "https://ncode.syosetu.com/txtdownload/dlstart/ncode/1234567/");

  ASSERT_EQ(w_->Listbox1->RowCount(), 3);
  EXPECT_EQ(w_->Listbox1->CellTextAt(0, 0), "");
  EXPECT_EQ(w_->Listbox1->CellTextAt(0, 1), "1");
  EXPECT_EQ(w_->Listbox1->CellTextAt(2, 2), "第三話　星 &amp; 月");
  EXPECT_EQ(w_->PopupMenu1->RowCount(), 3);
  EXPECT_EQ(w_->PopupMenu1->SelectedRowIndex(), 2);
  EXPECT_EQ(w_->PopupMenu2->SelectedRowIndex(), 0);  // stored row out of range
  EXPECT_EQ(w_->PopupMenu3->SelectedRowText(), "LF");
  EXPECT_EQ(Window1Probe::p_hankaku(*w_), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(w_->p_code, (std::vector<std::string>{"sjis", "utf-8", "euc"}));
  EXPECT_TRUE(w_->PushButton1->isEnabled());

  const auto log = site_->Requests();
  std::vector<Request> site;
  for (const auto& r : log)
    if (r.host != yomi::hosts::kMaker) site.push_back(r);
  ASSERT_EQ(site.size(), 3u);
  EXPECT_EQ(site[0].host + site[0].target, "api.syosetu.com/novelapi/api/?out=json&ncode=n1234ab");
  EXPECT_EQ(site[0].Header("User-Agent"),
            "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko / ja-JP");
  EXPECT_FALSE(site[0].HasHeader("Cookie"));
  EXPECT_EQ(site[1].host + site[1].target, "ncode.syosetu.com/N1234AB/");
  EXPECT_EQ(site[1].Header("Cookie"), "userl=abc; over18=yes");
  EXPECT_EQ(site[2].host + site[2].target, "ncode.syosetu.com/txtdownload/top/ncode/1234567/");
  EXPECT_EQ(site[2].Header("Cookie"), "userl=abc; over18=yes");
  // The text-download page follows the work page after the 500 ms step, which the program
  // counts from the work page's answer: never sooner after that page's request.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(site[2].at - site[1].at).count(),
            500);
}

TEST_F(SitesWindow, AdultWorkByNcodeRetriesOnTheAdultApi) {
  Pref().NarouCookie = "";  // only the adult-content cookie goes with the pages
  w_->TextField2->SetText("n5678cd");
  w_->MP_GetAPI_DATA(w_->TextField2->Text());
  ASSERT_TRUE(WaitForEpisodes(2));
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "api.syosetu.com/novelapi/api/?out=json&ncode=n5678cd",
                           "api.syosetu.com/novel18api/api/?out=json&ncode=n5678cd",
                           "novel18.syosetu.com/N5678CD/",
                           "novel18.syosetu.com/txtdownload/top/ncode/7654321/"}));
  EXPECT_EQ(site_->RequestsTo(kAdult)[0].Header("Cookie"), "over18=yes");
  EXPECT_EQ(w_->TextField2->Text(), "https://novel18.syosetu.com/n5678cd/");
  EXPECT_TRUE(w_->p_DownloadTabWork.p_Novel18check);
  EXPECT_EQ(w_->p_DownloadTabWork.p_Retry, 0);
  EXPECT_EQ(w_->TextField3->Text(), "夜更けの茶会");

  // The current-work view: full text with the adult genre label and the kept synopsis.
  w_->PushButton6->click();
  Window2* info = Window2::Existing();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->SakuhinURL, "https://novel18.syosetu.com/n5678cd/");
  const std::string text = info->Text();
  EXPECT_EQ(text.rfind("【サイト】小説家になろう", 0), 0u) << text;
  EXPECT_NE(text.find("【ジャンル】ムーンライトノベルズ（女性向け）"), std::string::npos) << text;
  EXPECT_NE(text.find("【ポイント】0pt"), std::string::npos) << text;
}

TEST_F(SitesWindow, PressDuringTheAdultRetryStartsTheRetriesAfresh) {
  // The first press's adult retry is still under way when the second press drops it: its
  // answer is held for a minute (until the site stops), so it cannot come before the second
  // press however slow the machine. The second press's answers come at once.
  site_->SetDelay(kApi, "/novel18api/api/", std::chrono::minutes(1));
  Lookup("n5678cd");
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return site_->RequestsTo(kApi, "/novel18api/").size() == 1; }));
  site_->SetDelay(kApi, "/novel18api/api/", std::chrono::milliseconds(0));
  Lookup("n5678cd");
  ASSERT_TRUE(WaitForEpisodes(2));
  EXPECT_EQ(site_->RequestsTo(kApi, "/novel18api/").size(), 2u);
  EXPECT_TRUE(site_->RequestsTo(kGeneral).empty());
  EXPECT_EQ(w_->TextField3->Text(), "夜更けの茶会");
  EXPECT_EQ(w_->p_DownloadTabWork.p_Retry, 0);
}

TEST_F(SitesWindow, UnknownNcodeFallsBackToTheGeneralPageWithoutRecord) {
  site_->ServeFixture(kGeneral, "/n9999zz/", "sites/narou_work_n1234ab.html");
  // The general API answers something that is not JSON: a miss like any other.
  site_->SetFault(kApi, "/novelapi/api/", Fault::NotJson);
  w_->TextField2->SetText("n9999zz");
  w_->MP_GetAPI_DATA("n9999zz");
  ASSERT_TRUE(WaitForEpisodes(3));
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "api.syosetu.com/novelapi/api/?out=json&ncode=n9999zz",
                           "api.syosetu.com/novel18api/api/?out=json&ncode=n9999zz",
                           "ncode.syosetu.com/n9999zz/",
                           "ncode.syosetu.com/txtdownload/top/ncode/1234567/"}));
  EXPECT_EQ(w_->TextField2->Text(), "https://ncode.syosetu.com/n9999zz/");
  // Read from the page, entity references decoded.
  EXPECT_EQ(w_->TextField3->Text(), "星降る谷の図書館 & 司書");
  EXPECT_EQ(w_->TextField4->Text(), "月野 しおり");
  EXPECT_EQ(w_->p_arasuji, "谷の奥にある図書館。\r\nそこには<星>の本が眠っている。");
  // Without a record the view shows the synopsis alone.
  w_->PushButton6->click();
  ASSERT_NE(Window2::Existing(), nullptr);
  // (the text area shows CR LF as one line break)
  EXPECT_EQ(Window2::Existing()->Text(), yomi::ReplaceAllB(w_->p_arasuji, "\r\n", "\n"));
}

TEST_F(SitesWindow, AddressesGoStraightToTheirApi) {
  struct Case {
    std::string text;
    std::vector<std::string> targets;
    int rows;
    std::string field;  // "" when the field keeps the text as typed
  } cases[] = {
      {"https://ncode.syosetu.com/n1234ab/2/",
       {"api.syosetu.com/novelapi/api/?out=json&ncode=n1234ab", "ncode.syosetu.com/N1234AB/",
        "ncode.syosetu.com/txtdownload/top/ncode/1234567/"},
       3, ""},
      {"https://novel18.syosetu.com/n5678cd/",
       {"api.syosetu.com/novel18api/api/?out=json&ncode=n5678cd", "novel18.syosetu.com/N5678CD/",
        "novel18.syosetu.com/txtdownload/top/ncode/7654321/"},
       2, ""},
      // a pasted address with a blank after it
      {"https://ncode.syosetu.com/n1234ab/ ",
       {"api.syosetu.com/novelapi/api/?out=json&ncode=n1234ab", "ncode.syosetu.com/N1234AB/",
        "ncode.syosetu.com/txtdownload/top/ncode/1234567/"},
       3, "https://ncode.syosetu.com/n1234ab/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    w_->Listbox1->RemoveAllRows();
    site_->ClearLog();
    Lookup(c.text);
    ASSERT_TRUE(WaitForEpisodes(c.rows));
    EXPECT_EQ(Targets(), c.targets);
    EXPECT_EQ(w_->TextField2->Text(), c.field.empty() ? c.text : c.field);  // not rewritten
  }
}

TEST_F(SitesWindow, AdultAddressMissLoadsTheTypedPage) {
  site_->ServeFixture(kAdult, "/n0000aa/", "sites/narou18_work_n5678cd.html");
  Lookup("https://novel18.syosetu.com/n0000aa/");
  ASSERT_TRUE(WaitForEpisodes(2));
  EXPECT_EQ(Targets(), (std::vector<std::string>{
                           "api.syosetu.com/novel18api/api/?out=json&ncode=n0000aa",
                           "novel18.syosetu.com/n0000aa/",
                           "novel18.syosetu.com/txtdownload/top/ncode/7654321/"}));
  EXPECT_EQ(w_->TextField4->Text(), "宵待 つばめ\n");  // a bare name keeps its line break
}

TEST_F(SitesWindow, ErrorPageResetsTheTab) {
  site_->SetFault(kGeneral, "/N1234AB/", Fault::NotFound);
  Lookup("n1234ab");
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Label7->text() == "エラー 404"; }));
  EXPECT_EQ(w_->TextField2->Text(), "");
  EXPECT_EQ(w_->Listbox1->RowCount(), 0);
  // Longer than the 500 ms step: no text-download page follows the error.
  yomi::test::Idle(700);
  EXPECT_EQ(site_->RequestsTo(kGeneral, "/txtdownload").size(), 0u);
}

TEST_F(SitesWindow, FormWithoutActionLeavesTheListEmpty) {
  site_->Serve(kGeneral, "/txtdownload/top/ncode/1234567/",
               {200, "<select name=\"no\"><option value=\"1\">a</option></select>", "text/html", {}});
  Lookup("n1234ab");
  // Once the page's request has gone out and its connection is free again, the answer has
  // been handled.
  ASSERT_TRUE(FakeSite::WaitUntil([&] {
    return site_->RequestsTo(kGeneral, "/txtdownload/").size() == 1 && !w_->Info1URLConnection->Busy();
  }));
  EXPECT_EQ(w_->Listbox1->RowCount(), 0);
  EXPECT_FALSE(w_->PushButton1->isEnabled());
}

// A work page in the site's newer design lists its episodes in "p-eplist" rows and has no
// link to the text-download form. The program cannot read such a work: the lookup asks for a
// text-download page with an empty id, which the site answers 404, and ends there. The list
// an earlier lookup left is gone with it, so "ダウンロード" cannot start on stale rows.
TEST_F(SitesWindow, WorkPageWithoutTextDownloadLinkEndsInAnErrorAndWritesNothing) {
  const std::string dl = dir_ + "/dl_no_txt_link";
  fs::create_directories(dl);
  Pref().DLFolder = dl;
  site_->ServeEpisodes(kGeneral, "/txtdownload/dlstart/ncode/1234567/",
                       [](const std::string& no) { return "本文 " + no; });
  Lookup("n1234ab");
  ASSERT_TRUE(WaitForEpisodes(3));
  ASSERT_TRUE(w_->PushButton1->isEnabled());

  site_->ServeFixture(kGeneral, "/N1234AB/", "sites/narou_work_eplist_n1234ab.html");
  site_->ClearLog();
  Lookup("n1234ab");
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Label7->text() == "エラー 404"; }))
      << w_->Label7->text().toStdString();
  EXPECT_EQ(Targets(), (std::vector<std::string>{"api.syosetu.com/novelapi/api/?out=json&ncode=n1234ab",
                                                 "ncode.syosetu.com/N1234AB/",
                                                 "ncode.syosetu.com/txtdownload/top/ncode//"}));
  EXPECT_EQ(w_->Listbox1->RowCount(), 0);
  EXPECT_FALSE(w_->PushButton1->isEnabled());
  EXPECT_EQ(w_->TextField3->Text(), "");
  EXPECT_EQ(w_->TextField4->Text(), "");
  w_->PushButton1->click();  // disabled: nothing starts

  // Longer than the 500 ms step: nothing follows the error, and nothing was written.
  yomi::test::Idle(700);
  EXPECT_EQ(Targets().size(), 3u);
  EXPECT_EQ(w_->Label7->text(), "エラー 404");
  EXPECT_TRUE(fs::is_empty(dl));
}

TEST_F(SitesWindow, PressRules) {
  // The service guard: nothing at all.
  w_->p_Condition = 0;
  Lookup("/cmd qmv");
  EXPECT_FALSE(w_->p_WanpakuCheck);
  EXPECT_TRUE(fake_.messages.empty());
  w_->p_Condition = 1;
  // A text that begins neither with "N" nor "http" does nothing.
  Lookup(" https://ncode.syosetu.com/n1234ab/");
  yomi::test::Idle(200);
  EXPECT_TRUE(Targets().empty());
  // An empty field takes the first queued work.
  w_->Listbox2->AddRow({"t", "w", "N1234AB", "3", "1", "info", "https://ncode.syosetu.com/n1234ab/"});
  Lookup("");
  ASSERT_TRUE(WaitForEpisodes(3));
  EXPECT_EQ(w_->Listbox2->RowCount(), 0);
  EXPECT_EQ(w_->TextField2->Text(), "https://ncode.syosetu.com/n1234ab/");
  // Return in the field presses the button and is consumed.
  EXPECT_TRUE(w_->TextField2_KeyDown("\r"));
  EXPECT_FALSE(w_->TextField2_KeyDown("a"));
}

TEST_F(SitesWindow, HiddenModeKakuyomuWork) {
  const std::string url = "https://kakuyomu.jp/works/1177354054000000001";
  site_->ServeFixture(yomi::hosts::kKakuyomu, "/works/1177354054000000001",
                      "sites/kakuyomu_work_1177354054000000001.html");
  // Outside the hidden mode a Kakuyomu address sends nothing.
  Lookup(url);
  yomi::test::Idle(200);
  EXPECT_TRUE(Targets().empty());

  Lookup("/CMD QMV and more");
  EXPECT_TRUE(w_->p_WanpakuCheck);
  EXPECT_EQ(fake_.messages, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(w_->TextField2->Text(), "");
  EXPECT_EQ(w_->PushButton17->text(), "登録");

  // Without a usable login cookie the press posts the login and still asks for the page.
  Pref().NarouCookie = "";
  Lookup(url);
  ASSERT_TRUE(WaitForEpisodes(3));
  const auto kakuyomu = site_->RequestsTo(yomi::hosts::kKakuyomu);
  ASSERT_EQ(kakuyomu.size(), 1u);
  EXPECT_EQ(kakuyomu[0].target, "/works/1177354054000000001");
  EXPECT_FALSE(kakuyomu[0].HasHeader("Cookie"));
  EXPECT_TRUE(FakeSite::WaitUntil([&] { return !site_->RequestsTo(yomi::hosts::kNarouLogin).empty(); }));
  EXPECT_EQ(site_->RequestsTo(yomi::hosts::kNarouLogin)[0].method, "POST");
  EXPECT_TRUE(site_->RequestsTo(kApi).empty());
  EXPECT_TRUE(w_->p_DownloadTabWork.p_KakuyomuCheck);
  EXPECT_EQ(w_->p_DownloadTabWork.p_ncode, "1177354054000000001");
  EXPECT_EQ(Window1Probe::p_DownloadHost(*w_), "カクヨミホストダミー");
  EXPECT_EQ(w_->TextField3->Text(), "風の回廊 & 鐘");
  EXPECT_EQ(w_->Listbox1->CellTextAt(1, 1), "2");
  EXPECT_EQ(w_->Listbox1->CellTextAt(1, 2), "第2話 回廊");
  EXPECT_EQ(w_->Listbox1->CellTextAt(1, 3),
            "https://kakuyomu.jp/works/1177354054000000001/episodes/1177354054000000012");
  EXPECT_EQ(Window1Probe::p_NovelInfo(*w_).rfind("【サイト】カクヨム\r\n", 0), 0u);
  EXPECT_TRUE(w_->PushButton1->isEnabled());
  w_->PushButton6->click();
  ASSERT_NE(Window2::Existing(), nullptr);
  EXPECT_EQ(Window2::Existing()->Text().rfind("【サイト】カクヨム", 0), 0u);

  // Registered into the queue from its page, with the address as typed.
  w_->TextField7->SetText(url);
  w_->PushButton9->click();
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Listbox2->RowCount() == 1; }));
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 0), "風の回廊 &amp; 鐘");
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 2), "");
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 3), "3話");
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 5).rfind("【サイト】カクヨム\r\n", 0), 0u);
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 6), url);
  EXPECT_EQ(w_->TextField7->Text(), "");
  EXPECT_FALSE(w_->p_ListTorokuCheck);
  EXPECT_EQ(w_->Listbox1->RowCount(), 3);  // the download tab is untouched
}

// ---------------------------------------------------------------- search

TEST_F(SitesWindow, SearchWithEveryFilterAndMarks) {
  nlohmann::json other = FakeSite::ApiRecord("api_record_n1234ab.json");
  other["ncode"] = "N2222BB";
  other["title"] = "星の別作品";
  site_->AddApiWork(other, false);
  w_->Listbox4->AddRow({"t", "w", "n1234ab", ""});     // downloaded, other letter case
  w_->Listbox4->AddRow({"t", "w", "N2222BBX", ""});    // only contains the N-code

  w_->TextField6->SetText("星");
  w_->TextField8->SetText("魔 王");
  for (QCheckBox* box : {w_->CheckBox3, w_->CheckBox4, w_->CheckBox5, w_->CheckBox6}) box->setChecked(true);
  w_->PushButton12->click();
  EXPECT_FALSE(w_->PushButton12->isEnabled());
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->PushButton12->isEnabled(); }));

  const auto reqs = site_->RequestsTo(kApi);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target,
            "/novelapi/api/?gzip=5&out=json&order=hyoka&of=t-n-w-s-bg-g-k-gf-gl-nt-e-ga-l-gp-nu"
            "&word=%E6%98%9F&title=1&ex=1&wname=1&keyword=1&notword=%E9%AD%94%20%E7%8E%8B");
  ASSERT_EQ(w_->Listbox3->RowCount(), 2);
  EXPECT_EQ(w_->Listbox3->CellTextAt(0, 2), "N1234AB");
  EXPECT_EQ(w_->Listbox3->CellTextAt(0, 8), "1");
  EXPECT_EQ(w_->Listbox3->CellTextAt(1, 8), "");
  EXPECT_EQ(w_->Listbox3->CellTextAt(0, 6), "https://ncode.syosetu.com/N1234AB/");
  EXPECT_EQ(w_->Listbox3->CellTextAt(0, 5).rfind("【最終更新日】", 0), 0u);
  EXPECT_EQ(w_->Listbox3->topLevelItem(0)->textAlignment(3) & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);

  // The marked row is drawn green, the other one as usual.
  QImage img(200, 20, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter g(&img);
    EXPECT_TRUE(w_->Listbox3_CellTextPaint(g, 0, 0, 2, 14));
    EXPECT_FALSE(w_->Listbox3_CellTextPaint(g, 1, 0, 2, 14));
  }
  bool green = false;
  for (int x = 0; x < img.width() && !green; ++x)
    for (int y = 0; y < img.height() && !green; ++y) green = img.pixelColor(x, y) == QColor(10, 160, 0);
  EXPECT_TRUE(green);

  // Selecting a result shows its text; "クリア" empties the area but keeps the filters.
  PointAt(w_->Listbox3, 1);
  w_->Listbox3->SetSelectedRowIndex(1);
  EXPECT_EQ(w_->TextArea2->toPlainText().toStdString(),
            yomi::ReplaceAllB(w_->Listbox3->CellTextAt(1, 5), "\r\n", "\n"));
  w_->PushButton22->click();
  EXPECT_EQ(fake_.openedUrls.back(), "https://ncode.syosetu.com/N2222BB/");
  w_->PushButton14->click();
  EXPECT_EQ(w_->Listbox3->RowCount(), 0);
  EXPECT_TRUE(w_->TextArea2->toPlainText().isEmpty());
  EXPECT_EQ(w_->TextField6->Text(), "");
  EXPECT_EQ(w_->TextField8->Text(), "魔 王");
  EXPECT_TRUE(w_->CheckBox6->isChecked());
  w_->CheckBox2->setChecked(true);
  w_->PushButton22->click();
  EXPECT_EQ(fake_.openedUrls.back(), "https://noc.syosetu.com/");
}

TEST_F(SitesWindow, AdultSearchAndBrokenAnswers) {
  w_->CheckBox2->setChecked(true);
  w_->TextField6->SetText("茶会");
  EXPECT_TRUE(w_->TextField6_KeyDown("\r"));
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->PushButton12->isEnabled(); }));
  EXPECT_EQ(site_->RequestsTo(kApi)[0].target,
            "/novel18api/api/?gzip=5&out=json&order=hyoka&of=t-n-w-s-ng-k-gf-gl-nt-e-ga-l-gp-nu"
            "&word=%E8%8C%B6%E4%BC%9A&title=1");
  ASSERT_EQ(w_->Listbox3->RowCount(), 1);
  EXPECT_EQ(w_->Listbox3->CellTextAt(0, 6), "https://novel18.syosetu.com/N5678CD/");
  EXPECT_NE(w_->Listbox3->CellTextAt(0, 5).find("ムーンライトノベルズ"), std::string::npos);

  for (Fault f : {Fault::BadGzip, Fault::TruncatedGzip, Fault::NotJson, Fault::HugeGzip,
                  Fault::ServerError}) {
    site_->SetFault(kApi, "/novel18api/api/", f);
    w_->PushButton12->click();
    ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->PushButton12->isEnabled(); }));
    EXPECT_EQ(w_->Listbox3->RowCount(), 0);
  }
  // No answer at all (nobody listens): "検索" comes back too.
  yomi::netroute::Route(kApi, 1);
  w_->PushButton12->click();
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->PushButton12->isEnabled(); }));
  // Guards: an empty word and a stopped service send nothing.
  site_->ClearLog();
  w_->TextField6->SetText("");
  w_->PushButton12->click();
  w_->TextField6->SetText("x");
  w_->p_Condition = 2;
  w_->PushButton12->click();
  EXPECT_TRUE(w_->PushButton12->isEnabled());
  EXPECT_TRUE(site_->RequestsTo(kApi).empty());
}

// An answer that trickles in steadily still ends the search at its time-out: "検索" comes
// back while the server is still sending (the limit of 1 s stands in for the 60 s). Every
// other ending lies a minute away: the search's other limits and the end of the trickle.
TEST_F(SitesWindow, ASearchAnswerTricklingPastItsTimeOutEndsTheSearch) {
  yomi::test::TrustTestCa trust;
  yomi::test::RawServer server(yomi::test::RawServer::Tls);
  server.OnConnection([](yomi::test::RawConnection& c) {
    if (c.ReadRequest().empty()) return;
    c.Send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n");
    // A byte every 50 ms for a minute, until the client lets go.
    for (int i = 0; i < 1200 && !c.Stopping() && c.Send("x"); ++i) c.Pause(50);
  });
  yomi::netroute::Route(kApi, server.Port());
  w_->KensakuConnection->SetLimitsForTest({.whole = std::chrono::milliseconds(1000)});
  w_->TextField6->SetText("茶会");
  QElapsedTimer t;
  t.start();
  w_->PushButton12->click();
  EXPECT_FALSE(w_->PushButton12->isEnabled());
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->PushButton12->isEnabled(); }));
  const qint64 ms = t.elapsed();
  // A time-out ended it, not the server; the clock tells which of the limits.
  EXPECT_EQ(w_->KensakuConnection->LastError(), "Timeout was reached");
  EXPECT_GE(ms, 1000);          // never before its limit
  EXPECT_LT(ms, 1000 + 15000);  // and not a minute later
  EXPECT_EQ(w_->Listbox3->RowCount(), 0);
  w_->KensakuConnection->SetLimitsForTest({});
}

// ---------------------------------------------------------------- queue registration

TEST_F(SitesWindow, RegistrationIntoTheQueueUpToTheLimit) {
  // A registration lookup becomes a queue row; no page is fetched.
  w_->TextField7->SetText("n1234ab");
  w_->PushButton9->click();
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Listbox2->RowCount() == 1; }));
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 2), "N1234AB");
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 5).rfind("【サイト】小説家になろう", 0), 0u);
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 6), "https://ncode.syosetu.com/N1234AB/");
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 7), "");
  EXPECT_EQ(w_->TextField7->Text(), "");
  EXPECT_FALSE(w_->p_ListTorokuCheck);
  EXPECT_EQ(w_->TextField2->Text(), "");
  yomi::test::Idle(300);
  EXPECT_TRUE(site_->RequestsTo(kGeneral).empty());

  // A registration that finds nothing anywhere adds nothing and clears the flag.
  w_->TextField7->SetText("n0000zz");
  w_->PushButton9->click();
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return !w_->p_ListTorokuCheck; }));
  EXPECT_EQ(w_->Listbox2->RowCount(), 1);
  EXPECT_EQ(site_->RequestsTo(kApi).size(), 3u);  // n1234ab; n0000zz general and adult

  // Search results by double-click and by the button, up to the limit of 3.
  w_->p_SaidaiSu = 3;
  w_->TextField6->SetText("星");
  w_->PushButton12->click();
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Listbox3->RowCount() == 1; }));
  PointAt(w_->Listbox3, 0);
  w_->Listbox3_DoubleClick();
  ASSERT_EQ(w_->Listbox2->RowCount(), 2);
  EXPECT_EQ(w_->Listbox2->CellTextAt(1, 5).rfind("【最終更新日】", 0), 0u);
  EXPECT_EQ(w_->Listbox2->CellTextAt(1, 7).rfind("[{\"allcount\":1},", 0), 0u);
  w_->PushButton13->click();  // nothing selected: nothing
  EXPECT_EQ(w_->Listbox2->RowCount(), 2);
  w_->Listbox3->SetSelectedRowIndex(0);
  w_->PushButton13->click();
  EXPECT_EQ(w_->Listbox2->RowCount(), 3);
  w_->Listbox3_DoubleClick();
  EXPECT_EQ(w_->Listbox2->RowCount(), 3);
  EXPECT_EQ(fake_.messages.back(), "最大登録数 3 に達しています");

  // Alt opens the work page; Ctrl a new information window.
  fake_.modifiers.alt = true;
  w_->Listbox3_DoubleClick();
  EXPECT_EQ(fake_.openedUrls.back(), "https://ncode.syosetu.com/N1234AB/");
  fake_.modifiers.alt = false;
  fake_.modifiers.control = true;
  const size_t before = QApplication::topLevelWidgets().size();
  w_->Listbox3_DoubleClick();
  fake_.modifiers.control = false;
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before + 1);
  EXPECT_EQ(w_->Listbox2->RowCount(), 3);
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* info = qobject_cast<Window2*>(t)) info->close();
}

TEST_F(SitesWindow, RegistrationWithoutAnswerLeavesTheNextLookupToTheDownloadTab) {
  // The API refuses the connection: the registration ends without a row and without its flag.
  yomi::netroute::Route(kApi, 1);
  w_->TextField7->SetText("n5678cd");
  w_->PushButton9->click();
  ASSERT_TRUE(w_->p_ListTorokuCheck);
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return !w_->p_ListTorokuCheck; }));
  yomi::netroute::Route(kApi, site_->port());
  Lookup("n1234ab");
  ASSERT_TRUE(WaitForEpisodes(3));
  EXPECT_EQ(w_->Listbox2->RowCount(), 0);
  EXPECT_EQ(w_->TextField3->Text(), "星降る谷の図書館");

  // A registration still waiting when the download tab looks a work up is dropped by that
  // lookup; the work then loads into the download tab instead of becoming a queue row.
  w_->Listbox1->RemoveAllRows();
  site_->SetDelay(kApi, "/novelapi/api/", std::chrono::milliseconds(300));
  w_->TextField7->SetText("n5678cd");
  w_->PushButton9->click();
  ASSERT_TRUE(w_->p_ListTorokuCheck);
  Lookup("n1234ab");
  EXPECT_FALSE(w_->p_ListTorokuCheck);
  ASSERT_TRUE(WaitForEpisodes(3));
  yomi::test::Idle(500);
  EXPECT_EQ(w_->Listbox2->RowCount(), 0);
  EXPECT_EQ(w_->TextField7->Text(), "n5678cd");
  EXPECT_EQ(w_->TextField2->Text(), "https://ncode.syosetu.com/n1234ab/");
}

// ---------------------------------------------------------------- information window

TEST_F(SitesWindow, WorkInformationRequest) {
  // Known only to the adult API: general miss, then the adult request 100 ms later.
  w_->MP_SakuhinInfo("n5678cd");
  ASSERT_TRUE(FakeSite::WaitUntil([] { return Window2::Existing() != nullptr; }));
  auto reqs = site_->RequestsTo(kApi);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target,
            "/novelapi/api/?gzip=5&out=json&order=hyoka&of=t-n-w-s-bg-g-k-gf-gl-nt-e-ga-l-gp-nu"
            "&word=n5678cd");
  EXPECT_EQ(reqs[1].path, "/novel18api/api/");
  EXPECT_EQ(Window2::Existing()->SakuhinURL, "https://novel18.syosetu.com/N5678CD/");
  const std::string text = Window2::Existing()->Text();
  EXPECT_EQ(text.rfind("【最終更新日】2024-03-03 03:03:03", 0), 0u) << text;
  EXPECT_NE(text.find("ムーンライトノベルズ（女性向け）"), std::string::npos);
  Window2::Existing()->close();
  QCoreApplication::processEvents();

  // A word search that also finds other works shows the work asked for.
  nlohmann::json mention = FakeSite::ApiRecord("api_record_n1234ab.json");
  mention["ncode"] = "N3333CC";
  mention["title"] = "後書きで N1234AB に触れる作品";
  site_->AddApiWork(mention, false);
  site_->ClearLog();
  w_->SakuhinInfoConnection->AdultCheck = false;
  w_->SakuhinInfoConnection->RetryCount = 0;
  w_->MP_SakuhinInfo("N1234AB");
  ASSERT_TRUE(FakeSite::WaitUntil([] { return Window2::Existing() != nullptr; }));
  EXPECT_EQ(Window2::Existing()->SakuhinURL, "https://ncode.syosetu.com/N1234AB/");
  EXPECT_NE(Window2::Existing()->Text().find("ハイファンタジー"), std::string::npos);
  Window2::Existing()->close();
  QCoreApplication::processEvents();

  // Unknown everywhere: three requests, then silence.
  site_->ClearLog();
  w_->SakuhinInfoConnection->AdultCheck = false;
  w_->SakuhinInfoConnection->RetryCount = 0;
  w_->MP_SakuhinInfo("n0000zz");
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->SakuhinInfoConnection->RetryCount == 3; }));
  yomi::test::Idle(300);
  EXPECT_EQ(site_->RequestsTo(kApi).size(), 3u);
  EXPECT_EQ(Window2::Existing(), nullptr);
  // An empty N-code sends nothing.
  w_->MP_SakuhinInfo("");
  yomi::test::Idle(100);
  EXPECT_EQ(site_->RequestsTo(kApi).size(), 3u);
}

TEST_F(SitesWindow, CurrentWorkViewBeforeAnyLookup) {
  w_->TextField2->SetText("");
  w_->PushButton6->click();
  ASSERT_NE(Window2::Existing(), nullptr);
  EXPECT_EQ(Window2::Existing()->Text(), "");
  EXPECT_EQ(Window2::Existing()->SakuhinURL, "");
}

// ---------------------------------------------------------------- batch

TEST_F(SitesWindow, BatchSkipsWorksThatCannotLoadAndDownloadsTheRest) {
  yomi::SetTimerScaleForTest(0.01);
  const std::string dl = dir_ + "/dl";
  fs::create_directories(dl);
  Pref().DLFolder = dl;
  site_->ServeEpisodes(kGeneral, "/txtdownload/dlstart/ncode/1234567/",
                       [](const std::string& no) { return "本文 " + no; });
  // 1: a work page answered 404; 2: an address no lookup is sent for (a Kakuyomu work
  // outside the hidden mode); 3: a good work.
  site_->SetFault(kGeneral, "/n0404aa/", Fault::NotFound);
  w_->Listbox2->AddRow({"", "", "", "", "", "", "https://ncode.syosetu.com/n0404aa/"});
  w_->Listbox2->AddRow({"", "", "", "", "", "", "https://kakuyomu.jp/works/123"});
  w_->Listbox2->AddRow({"", "", "", "", "", "", "n1234ab"});
  w_->PushButton10_Action();
  const bool done = FakeSite::WaitUntil(
      [&] { return site_->RequestsTo(kGeneral, "/txtdownload/dlstart/").size() >= 3; });
  yomi::SetTimerScaleForTest(1);
  ASSERT_TRUE(done) << w_->Label7->text().toStdString();
  const auto episodes = site_->RequestsTo(kGeneral, "/txtdownload/dlstart/");
  EXPECT_EQ(episodes[0].Param("no"), "1");
  EXPECT_EQ(episodes[2].Param("no"), "3");
  EXPECT_EQ(site_->RequestsTo(kGeneral, "/n0404aa/").size(), 1u);
  EXPECT_TRUE(FakeSite::WaitUntil([&] { return w_->Label7->text() == "一括ダウンロード完了"; }))
      << w_->Label7->text().toStdString();
}

TEST_F(SitesWindow, RegistrationDuringABatchLookupDoesNotStallTheBatch) {
  // The batch's lookup is still on its way when a work is registered: the registration takes
  // the lookup connection, and the batch's lookup goes out again once it has ended.
  yomi::SetTimerScaleForTest(0.01);
  const std::string dl = dir_ + "/dl_during_registration";  // no episode files yet
  fs::create_directories(dl);
  Pref().DLFolder = dl;
  site_->ServeEpisodes(kGeneral, "/txtdownload/dlstart/ncode/1234567/",
                       [](const std::string& no) { return "本文 " + no; });
  site_->SetDelay(kApi, "/novelapi/api/", std::chrono::milliseconds(300));
  w_->TextField2->SetText("");  // the batch takes its work from the queue
  w_->Listbox2->AddRow({"", "", "", "", "", "", "n1234ab"});
  w_->PushButton10_Action();
  w_->TextField7->SetText("n5678cd");
  w_->PushButton9->click();
  // The batch's lookup waits for the registration, so the registered row is the only one.
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return !w_->p_ListTorokuCheck; }));
  ASSERT_EQ(w_->Listbox2->RowCount(), 1) << w_->Info2URLConnection->LastError();
  EXPECT_EQ(w_->Listbox2->CellTextAt(0, 2), "N5678CD");
  const bool done = FakeSite::WaitUntil(
      [&] { return site_->RequestsTo(kGeneral, "/txtdownload/dlstart/").size() >= 3; });
  ASSERT_TRUE(done) << w_->Label7->text().toStdString();
  // The registered work waits in the queue as the batch's next work: its page follows the
  // last episode of the work that was downloading.
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return !site_->RequestsTo(kAdult, "/N5678CD/").empty(); }))
      << w_->Label7->text().toStdString();
  const auto episodes = site_->RequestsTo(kGeneral, "/txtdownload/dlstart/");
  EXPECT_EQ(episodes.size(), 3u);
  EXPECT_LT(episodes.back().seq, site_->RequestsTo(kAdult, "/N5678CD/").front().seq);
  w_->PushButton10_Action();  // cancel the rest of the batch
  yomi::SetTimerScaleForTest(1);
}

// A work is registered in the half second between the download tab's work page and its
// text-download page. The registration's lookup (general miss, adult retry, adult hit) must
// leave the loading work alone: its text-download address, address, N-code and site.
TEST_F(SitesWindow, RegistrationWhileTheWorkPagesLoadKeepsTheWork) {
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "download tab");
    // The pause before the text-download page becomes two minutes, far beyond anything the
    // whole registration takes on a slow machine; once the registration is in, the rest of
    // the pause is cut short.
    yomi::SetTimerScaleForTest(240);
    const std::string dl = dir_ + (batch ? "/dl_race_batch" : "/dl_race");
    fs::create_directories(dl);
    Pref().DLFolder = dl;
    site_->ServeEpisodes(kGeneral, "/txtdownload/dlstart/ncode/1234567/",
                         [](const std::string& no) { return "本文 " + no; });
    w_->Listbox1->RemoveAllRows();
    w_->Listbox2->RemoveAllRows();
    if (batch) {
      w_->TextField2->SetText("");
      w_->Listbox2->AddRow({"", "", "", "", "", "", "n1234ab"});
      w_->PushButton10_Action();
    } else {
      Lookup("n1234ab");
    }
    ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->DownloadPageTimer1->Running(); }));
    const std::string pageUrl = w_->p_DownloadPageURL;
    ASSERT_FALSE(pageUrl.empty());

    // The registration's own steps (the adult retry) go at once.
    yomi::SetTimerScaleForTest(0.01);
    w_->TextField7->SetText("n5678cd");
    w_->PushButton9->click();
    ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Listbox2->RowCount() == 1 && !w_->p_ListTorokuCheck; }));
    ASSERT_TRUE(w_->DownloadPageTimer1->Running()) << "the registration ended after the pause";
    EXPECT_EQ(w_->Listbox2->CellTextAt(0, 2), "N5678CD");
    EXPECT_EQ(w_->Listbox2->CellTextAt(0, 6), "https://novel18.syosetu.com/N5678CD/");
    EXPECT_EQ(w_->p_DownloadPageURL, pageUrl);
    EXPECT_EQ(w_->p_DownloadTabWork.p_ncode, "n1234ab");
    EXPECT_EQ(w_->p_DownloadTabWork.p_MainURL, "https://ncode.syosetu.com/n1234ab/");
    EXPECT_FALSE(w_->p_DownloadTabWork.p_Novel18check);
    EXPECT_EQ(w_->TextField2->Text(), "https://ncode.syosetu.com/n1234ab/");

    // Cut the rest of the pause short: armed again, the timer counts at the short scale.
    w_->DownloadPageTimer1->SetMode(yomi::Timer::Single);
    ASSERT_TRUE(WaitForEpisodes(3));
    EXPECT_EQ(w_->TextField3->Text(), "星降る谷の図書館");
    if (batch) {
      ASSERT_TRUE(FakeSite::WaitUntil(
          [&] { return site_->RequestsTo(kGeneral, "/txtdownload/dlstart/").size() >= 3; }))
          << w_->Label7->text().toStdString();
      ASSERT_TRUE(FakeSite::WaitUntil([&] { return w_->Listbox1->CellTextAt(2, 0) == "✓"; }));
      // The episodes carry the N-code of the work that was downloading.
      std::vector<std::string> names;
      for (const auto& e : fs::recursive_directory_iterator(dl))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"N1234AB-00001.txt", "N1234AB-00002.txt", "N1234AB-00003.txt"}));
      w_->PushButton10_Action();  // cancel before the registered work follows
    }
    w_->MP_AllStop();
    yomi::SetTimerScaleForTest(1);
    site_->ClearLog();
  }
}

TEST_F(SitesWindow, SiteCookiesFollowRedirectsOnlyWithinTheSite) {
  site_->Serve(kGeneral, "/r/adult/", {302, "", "text/html", {{"Location", "https://novel18.syosetu.com/x/"}}});
  site_->Serve(kGeneral, "/r/away/", {302, "", "text/html", {{"Location", "https://kakuyomu.jp/x/"}}});
  site_->Serve(kAdult, "/x/", {200, "adult", "text/html", {}});
  site_->Serve(yomi::hosts::kKakuyomu, "/x/", {200, "away", "text/html", {}});
  w_->MP_import("https://ncode.syosetu.com/r/adult/");
  ASSERT_TRUE(FakeSite::WaitUntil([&] { return site_->RequestsTo(kAdult, "/x/").size() == 1; }));
  EXPECT_EQ(site_->RequestsTo(kAdult, "/x/")[0].Header("Cookie"), "userl=abc; over18=yes");
  w_->MP_import("https://ncode.syosetu.com/r/away/");
  ASSERT_TRUE(FakeSite::WaitUntil(
      [&] { return site_->RequestsTo(yomi::hosts::kKakuyomu, "/x/").size() == 1; }));
  EXPECT_FALSE(site_->RequestsTo(yomi::hosts::kKakuyomu, "/x/")[0].HasHeader("Cookie"));
  EXPECT_EQ(site_->RequestsTo(kGeneral, "/r/away/")[0].Header("Cookie"), "userl=abc; over18=yes");
}

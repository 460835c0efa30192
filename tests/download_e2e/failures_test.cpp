#include "e2e_fixture.h"
#include "download/output_file.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <memory>

namespace yomi::test {
namespace {

using yomi::fakesite::Reply;

struct FailCase {
  const char* what;
  std::function<Reply(const std::string& no)> answer;  // for episode 5
  const char* status;                                   // expected status line ("" = any "エラー ")
};

TEST_F(DownloadE2E, BadAnswerMidwayKeepsEarlierFilesAndStops) {
  const FailCase cases[] = {
      {"404", [](const std::string&) { return Reply{404, "<html>Not Found</html>", "text/html", {}}; },
       "エラー 404"},
      {"500", [](const std::string&) { return Reply{500, "oops", "text/html", {}}; }, "エラー 500"},
      {"empty body", [](const std::string&) { return Reply{200, "", "text/plain", {}}; }, "エラー 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    QDir(QString::fromStdString(DlFolder())).removeRecursively();
    site_->ClearLog();
    NarouWork work;
    work.episodes = NumberedEpisodes(8);
    auto answer = c.answer;
    Publish(work, [answer](const std::string& no) {
      if (no == "5") return answer(no);
      return Reply{200, EpisodeBody(no), "text/plain", {}};
    });
    ASSERT_TRUE(Lookup("n1234ab", 8));
    w_->PushButton1->click();
    ASSERT_TRUE(WaitStatus(c.status));
    Settle(200);
    // Nothing after the failed episode was requested; the row stays unmarked.
    EXPECT_EQ(RequestedNumbers(work), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "✓", "✓", "✓", "", "", "", ""}));
    const std::string folder = WorkFolder(work);
    for (int i = 1; i <= 4; ++i)
      EXPECT_EQ(ReadFile(folder + "/N1234AB-0000" + std::to_string(i) + ".txt"), EpisodeBody(std::to_string(i)));
    EXPECT_FALSE(Exists(folder + "/N1234AB-00005.txt"));
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(), 4);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
    EXPECT_FALSE(Window1Probe::p_DownloadStartCheck(*w_));
    EXPECT_FALSE(w_->NextTimer->Running());
    EXPECT_FALSE(w_->DownloadTimer1->Running());

    // The differential mode then picks up exactly where the failure left off.
    site_->ClearLog();
    Publish(work);
    w_->PushButton1->click();
    ASSERT_TRUE(WaitStatus("ダウンロード終了"));
    EXPECT_EQ(RequestedNumbers(work), (std::vector<std::string>{"5", "6", "7", "8"}));
    EXPECT_EQ(ReadFile(folder + "/N1234AB-00005.txt"), EpisodeBody("5"));
  }
}

// An answer larger than a file may hold fails as a broken transfer: no file, no mark, the
// error in the status line. Small limits stand in for the 32 MiB of an episode and the 1 GiB
// of the PDF edition.
TEST_F(DownloadE2E, AnAnswerPastTheFileLimitIsNoEpisodeAndNoPdf) {
  struct LimitsBack {
    ~LimitsBack() { yomi::dl::SetFileLimitsForTest(0, 0); }
  } back;
  yomi::dl::SetFileLimitsForTest(1000, 3000);
  NarouWork work;
  work.episodes = NumberedEpisodes(3);
  Publish(work, [](const std::string& no) {
    // Episode 1 holds exactly the episode limit; episode 2 one byte more.
    if (no == "1") return Reply{200, std::string(1000, 'a'), "text/plain", {}};
    if (no == "2") return Reply{200, std::string(1001, 'b'), "text/plain", {}};
    return Reply{200, EpisodeBody(no), "text/plain", {}};
  });
  site_->Serve(yomi::hosts::kPdfService, "/" + work.ncode + "/main.pdf",
               {200, "%PDF-" + std::string(3001, 'p'), "application/pdf", {}});
  ASSERT_TRUE(Lookup("n1234ab", 3));
  w_->PushButton1->click();
  ASSERT_TRUE(WaitStatus("エラー response body larger than 1000 bytes"));
  Settle(200);
  const std::string folder = WorkFolder(work);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "", ""}));
  EXPECT_EQ(RequestedNumbers(work), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(ReadFile(folder + "/N1234AB-00001.txt"), std::string(1000, 'a'));
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
  EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");

  // The PDF edition has a limit of its own, far above an episode's.
  w_->RadioButton5->setChecked(true);
  w_->PushButton1->click();
  ASSERT_TRUE(WaitStatus("エラー response body larger than 3000 bytes"));
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(), 1);
  EXPECT_FALSE(Window1Probe::p_PDF_DownloadCheck(*w_));
  site_->Serve(yomi::hosts::kPdfService, "/" + work.ncode + "/main.pdf",
               {200, "%PDF-" + std::string(2995, 'p'), "application/pdf", {}});
  ASSERT_TRUE(Download());
  EXPECT_EQ(QFileInfo(QString::fromStdString(folder + "/N1234AB-" + work.title + ".pdf")).size(), 3000);
}

TEST_F(DownloadE2E, AnErrorAnswerReplacesNoExistingFile) {
  NarouWork work;
  work.episodes = NumberedEpisodes(2);
  Publish(work, [](const std::string& no) {
    if (no == "2") return Reply{503, "busy", "text/html", {}};
    return Reply{200, EpisodeBody(no), "text/plain", {}};
  });
  const std::string folder = WorkFolder(work);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  {
    QFile f(QString::fromStdString(folder + "/N1234AB-00002.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier copy");
  }
  w_->RadioButton3->setChecked(true);
  ASSERT_TRUE(Lookup("n1234ab", 2));
  w_->PushButton1->click();
  ASSERT_TRUE(WaitStatus("エラー 503"));
  EXPECT_EQ(ReadFile(folder + "/N1234AB-00002.txt"), "earlier copy");
}

TEST_F(DownloadE2E, TimeOutAndUnreachableHostStopWithTheEnginesMessage) {
  NarouWork work;
  work.episodes = NumberedEpisodes(3);
  Publish(work);
  site_->SetDelay(yomi::hosts::kNarouGeneral, work.ActionPath(), std::chrono::milliseconds(2500));
  Pref().TimeOut = 1;
  ASSERT_TRUE(Lookup("n1234ab", 3));
  w_->PushButton1->click();
  ASSERT_TRUE(yomi::fakesite::FakeSite::WaitUntil([&] { return Status().rfind("エラー ", 0) == 0; }, 10000));
  EXPECT_GT(Status().size(), std::string("エラー ").size());
  EXPECT_EQ(Marks(), (std::vector<std::string>{"", "", ""}));
  EXPECT_FALSE(Exists(WorkFolder(work) + "/N1234AB-00001.txt"));
  EXPECT_EQ(QDir(QString::fromStdString(WorkFolder(work))).entryList(QDir::Files | QDir::Hidden).size(), 0);
  EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
}

TEST_F(DownloadE2E, LoginCookieNeverLeavesTheSite) {
  // A form whose action points elsewhere, and an episode redirect off the site.
  NarouWork work;
  work.episodes = NumberedEpisodes(2);
  Publish(work, [](const std::string& no) {
    if (no == "2")
      return Reply{302, "", "text/html", {{"Location", "https://kakuyomu.jp/elsewhere?no=2"}}};
    return Reply{200, EpisodeBody(no), "text/plain", {}};
  });
  site_->Serve(yomi::hosts::kKakuyomu, "/elsewhere", {200, EpisodeBody("2"), "text/plain", {}});
  ASSERT_TRUE(Lookup("n1234ab", 2));
  ASSERT_TRUE(Download());
  auto onSite = EpisodeRequests(work);
  ASSERT_EQ(onSite.size(), 2u);
  for (const auto& r : onSite) EXPECT_EQ(r.Header("Cookie"), "userl=abc");
  auto off = site_->RequestsTo(yomi::hosts::kKakuyomu, "/elsewhere");
  ASSERT_EQ(off.size(), 1u);
  EXPECT_FALSE(off[0].HasHeader("Cookie"));
  EXPECT_EQ(ReadFile(WorkFolder(work) + "/N1234AB-00002.txt"), EpisodeBody("2"));
}

TEST_F(DownloadE2E, CancelWhileAnEpisodeIsUnderWay) {
  NarouWork work;
  work.episodes = NumberedEpisodes(6);
  Window1* w = w_;
  auto pressed = std::make_shared<std::atomic<bool>>(false);
  // While episode 3 is being answered, the user presses "キャンセル"; the press is handled as
  // soon as the synchronous request returns.
  Publish(work, [w, pressed](const std::string& no) {
    if (no == "3" && !pressed->exchange(true))
      QMetaObject::invokeMethod(w, [w] { w->PushButton1->click(); }, Qt::QueuedConnection);
    return Reply{200, EpisodeBody(no), "text/plain", {}};
  });
  ASSERT_TRUE(Lookup("n1234ab", 6));
  w_->PushButton1->click();
  ASSERT_TRUE(WaitStatus("ダウンロード中断"));
  Settle(200);
  EXPECT_EQ(RequestedNumbers(work), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
  EXPECT_FALSE(w_->ProgressBar1->isVisible());
  EXPECT_FALSE(w_->NextTimer->Running());
  EXPECT_FALSE(w_->DownloadTimer1->Running());
  // Episode 3 had arrived whole and is kept; its mark was never set.
  EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "✓", "", "", "", ""}));
  EXPECT_EQ(ReadFile(WorkFolder(work) + "/N1234AB-00003.txt"), EpisodeBody("3"));

  // Cancelled during the pause before a request: no further request follows.
  site_->ClearLog();
  yomi::SetTimerScaleForTest(0.2);
  w_->RadioButton3->setChecked(true);
  w_->PushButton1->click();
  ASSERT_TRUE(yomi::fakesite::FakeSite::WaitUntil([&] { return w_->DownloadTimer1->Running(); }, 5000));
  w_->PushButton1->click();
  EXPECT_EQ(Status(), "ダウンロード中断");
  Settle(400);
  EXPECT_EQ(RequestedNumbers(work), (std::vector<std::string>{"3"}));
  EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "✓", "✓", "", "", ""}));
}

}  // namespace
}  // namespace yomi::test

#include "support/raw_server.h"

namespace yomi::test {
namespace {

TEST_F(DownloadE2E, ConnectionBrokenMidBodyKeepsNoShortFile) {
  NarouWork work;
  work.episodes = NumberedEpisodes(3);
  Publish(work);
  RawServer raw(RawServer::Plain);
  raw.OnConnection([](RawConnection& c) {
    for (;;) {
      const std::string req = c.ReadRequest();
      if (req.empty()) return;
      if (req.find("no=2&") != std::string::npos) {
        // A length is announced, a piece of the body sent, and the connection dropped.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort");
        c.Close();
        return;
      }
      const std::string body = EpisodeBody("1");
      c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
  });
  ASSERT_TRUE(Lookup("n1234ab", 3));
  // This form's address is plain http on another host.
  Window1Probe::p_DownloadHost(*w_) = "http://127.0.0.1:" + std::to_string(raw.Port()) + "/dl/";
  w_->PushButton1->click();
  ASSERT_TRUE(yomi::fakesite::FakeSite::WaitUntil([&] { return Status().rfind("エラー ", 0) == 0; }, 10000));
  Settle(100);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "", ""}));
  EXPECT_EQ(ReadFile(WorkFolder(work) + "/N1234AB-00001.txt"), EpisodeBody("1"));
  EXPECT_FALSE(Exists(WorkFolder(work) + "/N1234AB-00002.txt"));
  EXPECT_EQ(QDir(QString::fromStdString(WorkFolder(work))).entryList(QDir::Files | QDir::Hidden).size(), 1);
  // The login cookie does not travel over plain http, nor to another host.
  const auto reqs = raw.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) EXPECT_EQ(r.find("userl="), std::string::npos);
}

}  // namespace
}  // namespace yomi::test

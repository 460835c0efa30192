#include "e2e_fixture.h"
#include "download/output_file.h"

#include <QDir>
#include <QElapsedTimer>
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
    Idle(200);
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
  Idle(200);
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
  // The answer would come a minute later (or when the site stops), long after the 1 s limit.
  site_->SetDelay(yomi::hosts::kNarouGeneral, work.ActionPath(), std::chrono::milliseconds(60000));
  Pref().TimeOut = 1;
  ASSERT_TRUE(Lookup("n1234ab", 3));
  w_->PushButton1->click();
  ASSERT_TRUE(WaitFor([&] { return Status().rfind("エラー ", 0) == 0; }));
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
  Idle(200);
  EXPECT_EQ(RequestedNumbers(work), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
  EXPECT_FALSE(w_->ProgressBar1->isVisible());
  EXPECT_FALSE(w_->NextTimer->Running());
  EXPECT_FALSE(w_->DownloadTimer1->Running());
  // Episode 3 had arrived whole and is kept; its mark was never set.
  EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "✓", "", "", "", ""}));
  EXPECT_EQ(ReadFile(WorkFolder(work) + "/N1234AB-00003.txt"), EpisodeBody("3"));

  // Cancelled during the pause before a request: no further request follows. The press comes
  // as soon as the step after episode 3 has armed the 200 ms pause, so that it falls inside
  // the pause however slowly the machine runs.
  site_->ClearLog();
  yomi::SetTimerScaleForTest(0.2);
  w_->RadioButton3->setChecked(true);
  bool pressedInPause = false;
  const auto inPause = QObject::connect(w_->NextTimer, &yomi::Timer::Action, w_, [&] {
    if (pressedInPause || !w_->DownloadTimer1->Running()) return;
    pressedInPause = true;
    w_->PushButton1->click();
  });
  w_->PushButton1->click();
  const bool wasPressed = WaitFor([&] { return pressedInPause; });
  QObject::disconnect(inPause);
  ASSERT_TRUE(wasPressed);
  EXPECT_EQ(Status(), "ダウンロード中断");
  EXPECT_FALSE(w_->DownloadTimer1->Running());
  Idle(400);  // twice the pause: a request let through would have come by now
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
  ASSERT_TRUE(WaitFor([&] { return Status().rfind("エラー ", 0) == 0; }));
  Idle(100);
  EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "", ""}));
  EXPECT_EQ(ReadFile(WorkFolder(work) + "/N1234AB-00001.txt"), EpisodeBody("1"));
  EXPECT_FALSE(Exists(WorkFolder(work) + "/N1234AB-00002.txt"));
  EXPECT_EQ(QDir(QString::fromStdString(WorkFolder(work))).entryList(QDir::Files | QDir::Hidden).size(), 1);
  // The login cookie does not travel over plain http, nor to another host.
  const auto reqs = raw.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) EXPECT_EQ(r.find("userl="), std::string::npos);
}

// A server that holds the window with a slow answer holds it no longer than the limit meant
// for it: an episode's answer must be complete within the time-out setting, the PDF's within
// ten times it, and no wait for the next byte may be longer than the time-out. A request past
// a limit fails as a broken transfer: no file and no temporary file left, no mark, the error
// in the status line. Each row has one short limit at most. Every other limit, whatever else
// could end the request (the server's pause, the end of a trickle) and every limit the window
// could give by mistake (the PDF edition's to an episode, an episode's to the PDF edition, the
// 60 s of no setting) either ends it before its limit or lies 20 s or more beyond the bound
// below, so that only the limit in question can end the request within the bound.
TEST_F(DownloadE2E, AServerTricklingOrSilentHoldsTheWindowNoLongerThanItsLimit) {
  using std::chrono::milliseconds;
  using Answer = std::function<void(RawConnection&, const std::string& type, const std::string& body)>;
  constexpr milliseconds kFar(60000);
  auto head = [](const std::string& type, size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  const Answer fast = [head](RawConnection& c, const std::string& type, const std::string& body) {
    c.Send(head(type, body.size()) + body);
  };
  // The whole body in 25 steady pieces 200 ms apart: 5 s in all.
  const Answer trickle = [head](RawConnection& c, const std::string& type, const std::string& body) {
    c.Send(head(type, body.size()));
    c.SendInPieces(body, (body.size() + 24) / 25, 200);
  };
  // One byte every 200 ms of a far longer body, for a minute or until the client leaves.
  const Answer endlessTrickle = [head](RawConnection& c, const std::string& type, const std::string&) {
    if (!c.Send(head(type, 100000))) return;
    for (int i = 0; i < 300 && !c.Stopping() && c.Send("x"); ++i) c.Pause(200);
  };
  const Answer silent = [](RawConnection& c, const std::string&, const std::string&) { c.Pause(60000); };
  struct Row {
    const char* what;
    bool pdf;
    int timeOut;                         // the time-out setting, in seconds
    yomi::HttpConnection::Limits limits;  // put in place of the program's own; 0 keeps its own
    Answer answer;
    milliseconds endsAt;                 // the short limit that ends it; 0: it completes
  };
  const Row rows[] = {
      {"episode, steady and fast", false, 30, {}, fast, milliseconds(0)},
      // Only the whole-answer limit the window gives an episode (the 4 s time-out) is near.
      // Given the PDF edition's tenfold limit by mistake, the request would end at 40 s,
      // 21 s beyond the bound.
      {"episode, trickling past its whole limit", false, 4, {.connect = kFar, .nextByte = kFar}, endlessTrickle,
       milliseconds(4000)},
      // Only the wait for the next byte (the 1 s time-out) is near.
      {"episode, silent", false, 1, {.connect = kFar, .whole = kFar}, silent, milliseconds(1000)},
      {"PDF, steady and fast", true, 30, {}, fast, milliseconds(0)},
      // Longer than the 3 s time-out, far within the 30 s the PDF edition gets: given an
      // episode's limit by mistake, it would end at 3 s, before the trickle's 5 s are over.
      {"PDF, a trickle longer than the time-out completes within its ten times longer limit", true, 3,
       {.connect = kFar, .nextByte = kFar}, trickle, milliseconds(0)},
      // Only the window's own tenfold whole-answer limit (10 s for the 1 s time-out) is near:
      // an episode's limit would end it at 1 s, before its limit; none, at the trickle's end a
      // minute away.
      {"PDF, trickling past its whole limit", true, 1, {.connect = kFar, .nextByte = kFar}, endlessTrickle,
       milliseconds(10000)},
      // Only the wait for the next byte (the 1 s time-out) is near.
      {"PDF, silent", true, 1, {.connect = kFar, .whole = kFar}, silent, milliseconds(1000)},
  };
  const std::string episode = EpisodeBody("1");
  const std::string pdf = "%PDF-" + std::string(2000, 'p');
  NarouWork work;
  work.episodes = NumberedEpisodes(1);
  Publish(work);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Clear();
    QDir(QString::fromStdString(DlFolder())).removeRecursively();
    const std::string body = row.pdf ? pdf : episode;
    const std::string type = row.pdf ? "application/pdf" : "text/plain";
    RawServer raw(row.pdf ? RawServer::Tls : RawServer::Plain);
    raw.OnConnection([&](RawConnection& c) {
      if (!c.ReadRequest().empty()) row.answer(c, type, body);
      c.Close();
    });
    ASSERT_TRUE(Lookup("n1234ab", 1));
    Window1Probe::p_DownloadHost(*w_) = "http://127.0.0.1:" + std::to_string(raw.Port()) + "/dl/";
    yomi::netroute::Route(yomi::hosts::kPdfService, raw.Port());
    w_->RadioButton5->setChecked(row.pdf);
    w_->RadioButton4->setChecked(!row.pdf);
    Pref().TimeOut = row.timeOut;
    w_->DownloadMain->SetLimitsForTest(row.limits);
    // The request runs on this thread, inside the press.
    QElapsedTimer t;
    t.start();
    w_->PushButton1->click();
    const bool ended = WaitFor([&] { return Status() == "ダウンロード終了" || Status().rfind("エラー", 0) == 0; });
    const qint64 elapsed = t.elapsed();
    w_->DownloadMain->SetLimitsForTest({});
    yomi::netroute::Route(yomi::hosts::kPdfService, site_->port());
    ASSERT_TRUE(ended) << Status();
    const std::string folder = WorkFolder(work);
    const std::string file = row.pdf ? folder + "/N1234AB-" + work.title + ".pdf" : folder + "/N1234AB-00001.txt";
    if (row.endsAt.count() == 0) {
      ASSERT_EQ(Status(), "ダウンロード終了");
      EXPECT_EQ(ReadFile(file), body);
    } else {
      ASSERT_EQ(Status(), "エラー Timeout was reached");
      EXPECT_GE(elapsed, row.endsAt.count());          // never before the limit
      EXPECT_LT(elapsed, row.endsAt.count() + 15000);  // long before anything else could end it
      Idle(100);
      EXPECT_FALSE(Exists(file));
      EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(), 0);
      if (!row.pdf) EXPECT_EQ(Marks(), (std::vector<std::string>{""}));
      EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
    }
  }
}

// The window cannot take a close while an episode request holds it; the close is kept and
// takes effect once the request has ended (here at its 1 s limit, the trickle going on for a
// minute).
TEST_F(DownloadE2E, AClosePressedDuringAnEpisodeRequestTakesEffectWhenItEnds) {
  Pref().TimeOut = 1;
  NarouWork work;
  work.episodes = NumberedEpisodes(1);
  Publish(work);
  ASSERT_TRUE(Lookup("n1234ab", 1));
  Window1* w = w_;
  RawServer raw(RawServer::Plain);
  raw.OnConnection([w](RawConnection& c) {
    if (c.ReadRequest().empty()) return;
    QMetaObject::invokeMethod(w, [w] { w->close(); }, Qt::QueuedConnection);  // the user closes it
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
    for (int i = 0; i < 300 && !c.Stopping() && c.Send("x"); ++i) c.Pause(200);
  });
  Window1Probe::p_DownloadHost(*w_) = "http://127.0.0.1:" + std::to_string(raw.Port()) + "/dl/";
  ASSERT_TRUE(QFile::remove(QString::fromStdString(yomi::PrefFilePath())) || !Exists(yomi::PrefFilePath()));
  w_->PushButton1->click();
  // The click returns once the request has ended; the close has not been taken yet.
  EXPECT_EQ(Status(), "エラー Timeout was reached");
  EXPECT_TRUE(w_->isVisible());
  ASSERT_TRUE(WaitFor([&] { return !w_->isVisible(); }));
  EXPECT_TRUE(Exists(yomi::PrefFilePath()));  // the closing steps ran
}

}  // namespace
}  // namespace yomi::test

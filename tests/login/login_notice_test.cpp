// The main window's site login and maker's notice check against loopback TLS servers that
// stand in for the login host and the maker's host.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "app/settings_pref.h"
#include "platform/hosts.h"
#include "platform/paths.h"
#include "support/closed_port.h"
#include "support/fake_services.h"
#include "support/raw_server.h"
#include "support/test_ca.h"
#include "ui/window1.h"

namespace yomi::test {
namespace {

const char* kMayUpdate = "最新版をダウンロードできます";
const char* kMustUpdate = "最新版をダウンロードしてください。現在のバージョンでは動作しません。";
const char* kProductPage = "https://yomitsugi.example/yomitsugi.html";

// Builds a raw HTTP/1.1 response whose Content-Length is the body's byte count; each header in
// `extra` must end in CRLF. For example, Answer("200 OK", "1300") gives "HTTP/1.1 200
// OK\r\nContent-Length: 4\r\n\r\n1300".
std::string Answer(const std::string& status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

class LoginNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Points the program folder at a fresh temporary directory, so preferences read and written
    // here do not outlast the test.
    SetProgramFolderForTest(dir_.path().toStdString());
    // Sends every known host to a closed port first, so any request a test does not serve fails
    // locally instead of reaching a network; tests then reroute only the host they serve.
    for (const char* h : {hosts::kNarouGeneral, hosts::kNarouAdult, hosts::kNarouApi, hosts::kNarouLogin,
                          hosts::kNarouDomain, hosts::kKakuyomu, hosts::kPdfService, hosts::kMaker})
      netroute::Route(h, dead_.Port());
    prefa& p = NewPref();
    MP_PrefRead(p);
    p.UserID = "reader@example.com";
    // The '&' checks form encoding: the login request must carry it as %26.
    p.Password = "p&w";
    p.NarouCookie = "userl=stored";
  }
  void TearDown() override {
    // Deleting the window before clearing routes lets any socket it still owns close while the
    // routes are still in place; TearDown also runs after a failed ASSERT.
    delete Window1::Existing();
    netroute::ClearRoutes();
    SetProgramFolderForTest("");
  }

  // Opens the window with the maker's host answering `script`; with `waitForTheEnd`, returns
  // once the notice exchange has ended (a Soce or a failure).
  Window1* OpenWithNotice(RawServer& maker, bool waitForTheEnd = true) {
    // The maker's route must be set before Instance(), since creating the window is what starts
    // the notice request.
    netroute::Route(hosts::kMaker, maker.Port());
    Window1* w = Window1::Instance();
    QObject::connect(w->InfoDownloadSocket4, &InfoDownloadSocket::Soce, [this](const std::string&) { ++noticeEnds_; });
    QObject::connect(w->InfoDownloadSocket4, &InfoDownloadSocket::Error, [this] { ++noticeEnds_; });
    // EXPECT rather than ASSERT, so a timeout still returns the window for the caller's own
    // checks.
    if (waitForTheEnd) EXPECT_TRUE(WaitFor([this] { return noticeEnds_ > 0; }));
    return w;
  }

  // Holds the program folder for the whole test; it must outlive the window that TearDown deletes.
  QTemporaryDir dir_;
  ClosedPort dead_;  // where every host goes that a test does not serve
  // Records dialogs, messages and opened URLs instead of showing them, and gives canned answers to
  // questions.
  FakeServices services_;
  TrustTestCa trust_;
  // Counts both Soce and Error from the notice socket; cases reset it to 0 before each window.
  int noticeEnds_ = 0;
};

// ---------------------------------------------------------------------------------------
// Notice check

TEST_F(LoginNoticeTest, NoticeAnswersSetConditionLimitAndDialogs) {
  struct Case {
    std::string name, body;
    int64_t option;
    int64_t condition, limit;
    // The first character picks the condition, the next three are compared with version 210 and a
    // fifth sets the limit. With no fifth character the limit stays 5. For example, "12113" gives
    // 211 > 210, condition 1, limit 3, and "2209" gives 209 < 210, so condition stays 1 with no
    // dialog.
    std::string message, explanation;  // message "" = no dialog
  };
  const std::vector<Case> cases = {
      {"newer, option on", "12113\nline two", 1, 1, 3, "最新バージョンを確認しました", kMayUpdate},
      {"newer, option off", "12113\nline two", 0, 1, 3, "", ""},
      {"same version", "1210", 1, 1, 5, "", ""},
      {"required, option off", "22150", 0, 2, 5, "最新バージョンを確認しました", kMustUpdate},
      {"required but older", "2209", 1, 1, 5, "", ""},
      {"stopped", "0xxx4\n停止中です\r\nthird", 1, 0, 4, "現在サービスを停止しています", "停止中です\r"},
      {"stopped, one line", "0", 1, 0, 5, "現在サービスを停止しています", ""},
      {"limit only", "12009", 1, 1, 9, "", ""},
      {"not a notice", "<html>", 1, 1, 5, "", ""},
  };
  // Every dialog comes over the main window, which is on screen by then.
  std::vector<bool> windowShownAtQuestion;
  // Runs once per dialog, so only the four cases with a message push an entry.
  services_.onQuestion = [&](const QuestionBox&) {
    windowShownAtQuestion.push_back(Window1::Existing() && Window1::Existing()->isVisible());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pref().UpdateCheck = c.option;
    services_.questions.clear();
    services_.openedUrls.clear();
    services_.questionAnswers = {QuestionResult::Action};
    noticeEnds_ = 0;
    RawServer maker(RawServer::Tls);
    // The server reads the one request, replies, then waits for the client to close, matching the
    // request's "Connection: Close".
    maker.OnConnection([&](RawConnection& conn) {
      conn.ReadRequest();
      conn.Send(Answer("200 OK", c.body));
      conn.WaitForPeerClose();
    });
    Window1* w = OpenWithNotice(maker);
    ASSERT_EQ(noticeEnds_, 1);
    EXPECT_EQ(w->p_Condition, c.condition);
    EXPECT_EQ(w->p_SaidaiSu, c.limit);
    if (c.message.empty()) {
      EXPECT_TRUE(services_.questions.empty());
    } else {
      ASSERT_EQ(services_.questions.size(), 1u);
      EXPECT_EQ(services_.questions[0].message, c.message);
      EXPECT_EQ(services_.questions[0].explanation, c.explanation);
      EXPECT_EQ(services_.questions[0].icon, QuestionIcon::Caution);
      EXPECT_EQ(services_.questions[0].title, "");
      // Condition 0 is the stopped notice, which offers only OK and opens nothing; conditions 1
      // and 2 offer a download.
      const bool newVersion = c.condition != 0;
      EXPECT_EQ(services_.questions[0].actionCaption, newVersion ? "最新版を入手" : "OK");
      EXPECT_EQ(services_.questions[0].cancelCaption, newVersion ? "今はしない" : "");
      EXPECT_EQ(services_.openedUrls, newVersion ? std::vector<std::string>{kProductPage}
                                                 : std::vector<std::string>{});
    }
    const auto requests = maker.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The request must match byte for byte, including header order and the "210" version in the
    // User-Agent.
    EXPECT_EQ(requests[0],
              "GET /yomitsugi/update.html HTTP/1.1\r\nConnection: Close\r\nHost: yomitsugi.example\r\n"
              "User-Agent: Yomitsugi 210\r\nAccept-Language: ja,en-us\r\n\r\n");
    // Deleting the window makes the next case create a new one, which starts a fresh notice
    // request.
    delete Window1::Existing();
  }
  // Four cases carry a message, so four dialogs must each have seen the window visible.
  EXPECT_EQ(windowShownAtQuestion, std::vector<bool>(4, true));
}

TEST_F(LoginNoticeTest, NewVersionDialogDeclinedOpensNothing) {
  Pref().UpdateCheck = 1;
  // "1300" is newer than 210, so a dialog appears. Cancel must leave openedUrls empty.
  services_.questionAnswers = {QuestionResult::Cancel};
  RawServer maker(RawServer::Tls);
  maker.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    c.Send(Answer("200 OK", "1300"));
    c.WaitForPeerClose();
  });
  OpenWithNotice(maker);
  ASSERT_EQ(services_.questions.size(), 1u);
  EXPECT_TRUE(services_.openedUrls.empty());
}

TEST_F(LoginNoticeTest, ErrorPageOrRedirectedNoticeReadOnlyTheFinal200Body) {
  {
    RawServer maker(RawServer::Tls);
    maker.OnConnection([](RawConnection& c) {
      c.ReadRequest();
      // A body of "0999" would mean stopped if read. The 404 must be ignored, so the condition
      // keeps its default 1.
      c.Send(Answer("404 Not Found", "0999"));
      c.WaitForPeerClose();
    });
    Window1* w = OpenWithNotice(maker);
    EXPECT_EQ(noticeEnds_, 1);
    EXPECT_EQ(w->p_Condition, 1);
    EXPECT_TRUE(services_.questions.empty());
    delete Window1::Existing();
  }
  {
    noticeEnds_ = 0;
    RawServer maker(RawServer::Tls);
    maker.OnConnection([](RawConnection& c) {
      c.ReadRequest();
      // Index() numbers connections from 0: the first gets a redirect whose body would stop the
      // service, the second the real notice. Only the final 200 body "12007" counts, giving limit
      // 7.
      if (c.Index() == 0) c.Send(Answer("302 Found", "0999", "Location: /yomitsugi/update2.html\r\n"));
      else c.Send(Answer("200 OK", "12007"));
      c.WaitForPeerClose();
    });
    Window1* w = OpenWithNotice(maker);
    EXPECT_EQ(w->p_Condition, 1);
    EXPECT_EQ(w->p_SaidaiSu, 7);
    EXPECT_TRUE(services_.questions.empty());
  }
}

TEST_F(LoginNoticeTest, SilentOrUnreachableMakerChangesNothing) {
  RawServer maker(RawServer::Tls);
  maker.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    // The connection stays open with no answer, so the notice exchange never ends.
    c.WaitForPeerClose();  // silent far longer than the test looks
  });
  Window1* w = OpenWithNotice(maker, false);
  // Once the request is there (after a TLS handshake), nothing comes of it.
  ASSERT_TRUE(WaitFor([&] { return maker.Requests().size() == 1; }));
  // Waits half a second after the request arrives so that a late Soce, Error or retry would show
  // up.
  Idle(500);
  EXPECT_EQ(noticeEnds_, 0);
  EXPECT_EQ(w->p_Condition, 1);
  // Condition 1 and limit 5 are the values the window starts with, before any notice.
  EXPECT_EQ(w->p_SaidaiSu, 5);
  EXPECT_TRUE(services_.questions.empty());
  EXPECT_EQ(maker.Requests().size(), 1u);
}

TEST_F(LoginNoticeTest, NoticeFromAServerWithAnUntrustedCertificateIsIgnored) {
  RawServer maker(RawServer::TlsUntrusted);
  // The handshake fails against the untrusted certificate, so ReadRequest gets nothing and
  // Requests() stays empty.
  maker.OnConnection([](RawConnection& c) { c.ReadRequest(); });
  Window1* w = OpenWithNotice(maker);
  EXPECT_GE(noticeEnds_, 1);  // the error notification and the empty page source
  EXPECT_EQ(w->p_Condition, 1);
  EXPECT_TRUE(services_.questions.empty());
  EXPECT_TRUE(maker.Requests().empty());
}

// ---------------------------------------------------------------------------------------
// Site login

class LoginTest : public LoginNoticeTest {
 protected:
  // Leaves the maker routed to the closed port, so the notice check fails quietly and only login
  // traffic matters. Soce on InfoDownloadSocket3 marks the end of a login exchange.
  Window1* OpenQuietly() {
    Window1* w = Window1::Instance();
    QObject::connect(w->InfoDownloadSocket3, &InfoDownloadSocket::Soce, [this](const std::string&) { ++loginSoces_; });
    return w;
  }
  int loginSoces_ = 0;
};

TEST_F(LoginTest, UsableCookieNeedsNoLogin) {
  Window1* w = OpenQuietly();
  // The cookie name is matched without regard to case. A usable cookie makes MP_Login return true
  // at once and left as it was.
  for (std::string cookie : {"userl=abc", "USERL=abc", "Userl=x"}) {
    Pref().NarouCookie = cookie;
    EXPECT_TRUE(w->MP_Login());
    EXPECT_EQ(Pref().NarouCookie, cookie);
  }
  // p_ConnectTime still 0 shows no login connection was started.
  EXPECT_EQ(w->InfoDownloadSocket3->p_ConnectTime, 0);
}

TEST_F(LoginTest, MissingLoginValuesShowTheSettingsTab) {
  Window1* w = OpenQuietly();
  for (auto [id, pw] : std::vector<std::pair<std::string, std::string>>{{"me", ""}, {"", "pw"}}) {
    services_.messages.clear();
    // Starting on tab 0 makes the switch to tab 2 observable.
    w->TabPanel1->SetValue(0);
    Pref().UserID = id;
    Pref().Password = pw;
    Pref().NarouCookie = "other=1";
    EXPECT_FALSE(w->MP_Login());
    // An unusable cookie is cleared even when login cannot be attempted.
    EXPECT_EQ(Pref().NarouCookie, "");
    EXPECT_EQ(w->TabPanel1->Value(), 2);
    EXPECT_EQ(services_.messages, std::vector<std::string>{"設定で「小説家になろう」のログイン設定を入力してください"});
  }
  EXPECT_EQ(w->InfoDownloadSocket3->p_ConnectTime, 0);
}

TEST_F(LoginTest, LoginRoadStoresTheLoginCookie) {
  RawServer login(RawServer::Tls);
  login.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    if (c.Index() == 0) {
      // Two cookies come on the redirect; the login one uses a lowercase header name and carries
      // attributes, which must be cut at the first ';'.
      c.Send("HTTP/1.1 302 Found\r\nSet-Cookie: ses=1; path=/\r\n"
             "set-cookie: userl=NEWCOOKIE; expires=Fri, 31 Dec 2027 00:00:00 GMT; path=/; domain=.syosetu.com; secure\r\n"
             "Location: https://ssl.syosetu.com/user/top/\r\nContent-Length: 0\r\n\r\n");
    } else {
      // The chunked body holds a Set-Cookie line that must not be read as a header, so the stored
      // cookie stays NEWCOOKIE.
      c.SendInPieces("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "1e\r\nSet-Cookie: userl=FROM-BODY;\r\n\r\n0\r\n\r\n", 9, 10);
    }
    c.WaitForPeerClose();
  });
  Window1* w = OpenQuietly();
  netroute::Route(hosts::kNarouLogin, login.Port());
  Pref().NarouCookie = "userl";  // present but not usable
  // MP_Login returns false while the login request is still in flight and clears the unusable
  // cookie at once; the new cookie is stored only when Soce arrives.
  EXPECT_FALSE(w->MP_Login());
  EXPECT_EQ(Pref().NarouCookie, "");
  ASSERT_TRUE(WaitFor([this] { return loginSoces_ > 0; }));
  EXPECT_EQ(Pref().NarouCookie, "userl=NEWCOOKIE");
  EXPECT_TRUE(w->MP_Login());

  const auto requests = login.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Content-Length 46 is 8 for "narouid=", 20 for the encoded address, 6 for "&pass=", 5 for
  // "p%26w" and 7 for "&skip=1".
  EXPECT_EQ(requests[0],
            "POST /login/login/ HTTP/1.1\r\nConnection: Close\r\nHost: ssl.syosetu.com\r\n"
            "User-Agent: Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko / ja-JP\r\n"
            "Accept-Language: ja,en-us\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 46\r\n\r\nnarouid=reader%40example.com&pass=p%26w&skip=1");
  // The follow-up request after the redirect sends every cookie from the 302, each followed by ";
  // ".
  EXPECT_NE(requests[1].find("\r\nCookie: ses=1; userl=NEWCOOKIE; \r\n"), std::string::npos);
}

TEST_F(LoginTest, FailedLoginLeavesNoCookie) {
  RawServer login(RawServer::Tls);
  login.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    // "Set-Cookie" appears only in the 500 response's body, so nothing is stored even though the
    // exchange still ends in Soce.
    c.Send(Answer("500 Internal Server Error", "Set-Cookie: userl=NO"));
    c.WaitForPeerClose();
  });
  Window1* w = OpenQuietly();
  netroute::Route(hosts::kNarouLogin, login.Port());
  Pref().NarouCookie = "";
  EXPECT_FALSE(w->MP_Login());
  ASSERT_TRUE(WaitFor([this] { return loginSoces_ > 0; }));
  EXPECT_EQ(Pref().NarouCookie, "");
}

TEST_F(LoginTest, SetCookieTakesTheLoginCookieFromTheHeaders) {
  Window1* w = OpenQuietly();
  struct Case {
    std::string source, cookie;
  };
  // By these cases, a userl cookie wins over an earlier other one; with none, the first Set-Cookie
  // is taken, with its spaces and attributes trimmed. Only headers before the first blank line
  // count, and the header name must match exactly apart from case.
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nSet-Cookie: userl=a; path=/\r\n\r\nbody", "userl=a"},
      {"HTTP/1.1 302 Found\r\nSet-Cookie: other=1\r\nSET-COOKIE: userl=b\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", "userl=b"},
      {"HTTP/1.1 200 OK\r\nset-cookie:   first=1 ;x\r\nSet-Cookie: second=2\r\n\r\n", "first=1"},
      {"HTTP/1.1 200 OK\r\nX-Set-Cookie: userl=no\r\n\r\nSet-Cookie: userl=no\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // "old" is set before each case, so an empty expected cookie shows that MP_SetCookie overwrote
    // it rather than leaving it.
    Pref().NarouCookie = "old";
    w->MP_SetCookie(c.source);
    EXPECT_EQ(Pref().NarouCookie, c.cookie) << c.source;
  }
}

}  // namespace
}  // namespace yomi::test

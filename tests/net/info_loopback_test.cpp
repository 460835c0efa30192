// The page-fetch socket over real loopback connections: TLS with a test CA (verification
// stays on), plain TCP, servers that split, pause, close early or present a certificate
// nobody trusts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <string>
#include <vector>

#include "net/info_download_socket.h"
#include "platform/hosts.h"
#include "support/closed_port.h"
#include "support/raw_server.h"
#include "support/test_ca.h"

namespace yomi::test {
namespace {

struct Recorder {
  std::vector<std::string> events;
  std::vector<std::string> soces;
  std::vector<int64_t> codes;
  std::vector<std::string> gets;

  explicit Recorder(InfoDownloadSocket& s) {
    QObject::connect(&s, &InfoDownloadSocket::Error, [this] { events.push_back("Error"); });
    QObject::connect(&s, &InfoDownloadSocket::Soce, [this](const std::string& src) {
      events.push_back("Soce");
      soces.push_back(src);
    });
    QObject::connect(&s, &InfoDownloadSocket::DownloadError,
                     [this](qint64 code, const std::string&, const std::string&, const std::string&, const std::string&) {
                       events.push_back("DownloadError");
                       codes.push_back(code);
                     });
    QObject::connect(&s, &InfoDownloadSocket::Get, [this](const std::string& r) { gets.push_back(r); });
  }
};

void StartLikeOwner(InfoDownloadSocket& s, const std::string& url, const std::string& form = "") {
  s.MP_Initialize();
  s.TimeOut = 10000;
  s.UserAgent = "Test agent";
  s.HTTP11Check = true;
  s.p_ContentsCheck = true;
  s.FormSendText = form;
  s.MP_DownloadStart(url, "", "", 0, "");
}

class InfoLoopback : public ::testing::Test {
 protected:
  void TearDown() override { netroute::ClearRoutes(); }
  TrustTestCa trust_;
};

TEST_F(InfoLoopback, LoginRoadEndsWithTheCookieInTheSource) {
  RawServer server(RawServer::Tls);
  server.OnConnection([](RawConnection& c) {
    if (c.ReadRequest().empty()) return;
    if (c.Index() == 0) {
      c.Send("HTTP/1.1 302 Found\r\nSet-Cookie: userl=ABC123; path=/; domain=.syosetu.com; secure\r\n"
             "Location: /mypage/\r\nContent-Length: 0\r\n\r\n");
      c.WaitForPeerClose();
    } else {
      c.SendInPieces("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nmypage\r\n0\r\n\r\n", 7, 15);
      c.WaitForPeerClose();
    }
  });
  netroute::Route(hosts::kNarouLogin, server.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  StartLikeOwner(s, "https://ssl.syosetu.com/login/login/", "narouid=me&pass=pw&skip=1");
  ASSERT_TRUE(WaitFor([&] { return !rec.soces.empty(); }));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"Soce"}));
  EXPECT_NE(rec.soces[0].find("Set-Cookie: userl=ABC123;"), std::string::npos);
  EXPECT_EQ(rec.soces[0].substr(rec.soces[0].size() - 6), "mypage");
  EXPECT_EQ(s.FinalStatus(), 200);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            "POST /login/login/ HTTP/1.1\r\nConnection: Close\r\nHost: ssl.syosetu.com\r\nUser-Agent: Test agent\r\n"
            "Accept-Language: ja,en-us\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 25\r\n\r\nnarouid=me&pass=pw&skip=1");
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /mypage/ HTTP/1.1");
  EXPECT_NE(requests[1].find("\r\nCookie: userl=ABC123; \r\n"), std::string::npos);
}

TEST_F(InfoLoopback, PlainHttpAnswerInPiecesWithLength) {
  RawServer server(RawServer::Plain);
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world";
  server.OnConnection([&](RawConnection& c) {
    c.ReadRequest();
    c.SendInPieces(answer, 5, 10);
    c.WaitForPeerClose();
  });
  netroute::Route("plain.test", server.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  StartLikeOwner(s, "http://plain.test/x");
  ASSERT_TRUE(WaitFor([&] { return !rec.soces.empty(); }));
  EXPECT_EQ(rec.soces[0], answer);
  EXPECT_TRUE(rec.codes.empty());
}

TEST_F(InfoLoopback, ServerClosingBeforeAByteRaisesOnlyError) {
  RawServer server(RawServer::Plain);
  server.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    c.Close();
  });
  netroute::Route("plain.test", server.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  StartLikeOwner(s, "http://plain.test/x");
  ASSERT_TRUE(WaitFor([&] { return !rec.events.empty(); }));
  Idle(150);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"Error"}));
}

TEST_F(InfoLoopback, ClosedPortIsFailure17) {
  ClosedPort closed;
  netroute::Route("closed.test", closed.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  StartLikeOwner(s, "https://closed.test/x");
  ASSERT_TRUE(WaitFor([&] { return !rec.codes.empty(); }));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"Error", "Soce", "DownloadError"}));
  EXPECT_EQ(rec.soces[0], "");
  EXPECT_EQ(rec.codes[0], 17);
}

TEST_F(InfoLoopback, UnknownCertificateIsFailure17) {
  RawServer server(RawServer::TlsUntrusted);
  server.OnConnection([](RawConnection& c) { c.ReadRequest(); });
  netroute::Route(hosts::kNarouLogin, server.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  StartLikeOwner(s, "https://ssl.syosetu.com/login/login/", "narouid=me&pass=pw&skip=1");
  ASSERT_TRUE(WaitFor([&] { return !rec.codes.empty(); }));
  EXPECT_EQ(rec.codes[0], 17);
  EXPECT_EQ(rec.soces, (std::vector<std::string>{""}));
  EXPECT_TRUE(server.Requests().empty());  // the form never left the program
}

TEST_F(InfoLoopback, CertificateForAnotherNameIsRefused) {
  RawServer server(RawServer::Tls);  // its certificate does not name other.test
  server.OnConnection([](RawConnection& c) { c.ReadRequest(); });
  netroute::Route("other.test", server.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  StartLikeOwner(s, "https://other.test/x");
  ASSERT_TRUE(WaitFor([&] { return !rec.codes.empty(); }));
  EXPECT_EQ(rec.codes[0], 17);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(InfoLoopback, ResetDuringAFetchSilencesIt) {
  // The server answers only once the test has reset the socket, however slowly either runs.
  std::atomic<bool> reset{false}, answered{false};
  RawServer server(RawServer::Plain);
  server.OnConnection([&](RawConnection& c) {
    c.ReadRequest();
    while (!reset && !c.Stopping()) c.Pause(10);
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    answered = true;
    c.WaitForPeerClose();
  });
  netroute::Route("plain.test", server.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  StartLikeOwner(s, "http://plain.test/x");
  ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
  s.MP_Initialize();
  reset = true;
  ASSERT_TRUE(WaitFor([&] { return answered.load(); }));
  Idle(400);
  EXPECT_TRUE(rec.events.empty());
}

}  // namespace
}  // namespace yomi::test

namespace yomi::test {
namespace {

// A proxy that opens the tunnel and plays the origin inside it too: one answer, "inside".
void AnswerInsideTheTunnel(RawConnection& c) {
  c.Send("HTTP/1.1 200 Connection established\r\n\r\n");
  if (!c.StartTls()) return;
  c.ReadRequest();
  c.Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ninside");
  c.WaitForPeerClose();
}

TEST_F(InfoLoopback, HttpsThroughAProxyUsesAVerifiedTunnel) {
  RawServer proxy(RawServer::Plain);
  std::string connectLine;
  proxy.OnConnection([&](RawConnection& c) {
    const std::string hello = c.ReadRequest();
    connectLine = hello.substr(0, hello.find("\r\n"));
    if (c.Index() == 1) {
      c.Send("HTTP/1.1 403 Forbidden\r\n\r\n");
      c.WaitForPeerClose();
      return;
    }
    AnswerInsideTheTunnel(c);
  });
  netroute::Route("proxy.test", proxy.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  auto start = [&] {
    s.MP_Initialize();
    s.HTTP11Check = true;
    s.p_ContentsCheck = true;
    s.MP_DownloadStart("https://ssl.syosetu.com/login/", "", "proxy.test", 3128, "");
  };
  start();
  ASSERT_TRUE(WaitFor([&] { return !rec.soces.empty(); }));
  EXPECT_EQ(connectLine, "CONNECT ssl.syosetu.com:443 HTTP/1.1");
  EXPECT_TRUE(rec.codes.empty());
  EXPECT_EQ(rec.soces[0].substr(rec.soces[0].size() - 6), "inside");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /login/ HTTP/1.1");

  // A proxy that refuses the tunnel ends the fetch like an unreachable host.
  rec.soces.clear();
  start();
  ASSERT_TRUE(WaitFor([&] { return !rec.codes.empty(); }));
  EXPECT_EQ(rec.codes[0], 17);
}

}  // namespace
}  // namespace yomi::test

namespace yomi::test {
namespace {

TEST_F(InfoLoopback, OwnerRunningAnEventLoopInsideSoceSeesNoSecondNotification) {
  std::atomic<bool> closed{false};
  RawServer server(RawServer::Plain);
  server.OnConnection([&](RawConnection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    c.Close();
    closed = true;
  });
  netroute::Route("plain.test", server.Port());
  InfoDownloadSocket s;
  std::vector<std::string> events;
  QObject::connect(&s, &InfoDownloadSocket::Error, [&] { events.push_back("Error"); });
  QObject::connect(&s, &InfoDownloadSocket::Soce, [&](const std::string&) {
    events.push_back("Soce");
    // A modal box spins its own event loop while the peer's close arrives: the close is
    // on its way before the box goes.
    WaitFor([&] { return closed.load(); });
    Idle(200);
    events.push_back("Soce done");
  });
  StartLikeOwner(s, "http://plain.test/x");
  ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; }));
  Idle(100);
  EXPECT_EQ(events, (std::vector<std::string>{"Soce", "Soce done"}));
  EXPECT_TRUE(s.p_SoceEventCheck());
}

}  // namespace
}  // namespace yomi::test

namespace yomi::test {
namespace {

// An IPv6 literal: the connection goes to the address inside the brackets, while the Host
// header and the cookie jar keep them.
TEST_F(InfoLoopback, BracketedIpv6HostConnectsAndGetsItsCookieBack) {
  if (!RawServer::HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    RawServer server(tls ? RawServer::Tls : RawServer::Plain, RawServer::Ipv6);
    server.OnConnection([](RawConnection& c) {
      if (c.ReadRequest().empty()) return;
      if (c.Index() == 0) {
        c.Send("HTTP/1.1 302 Found\r\nSet-Cookie: k=v6; path=/\r\nLocation: /next\r\n"
               "Content-Length: 0\r\n\r\n");
      } else {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nover");
      }
      c.WaitForPeerClose();
    });
    InfoDownloadSocket s;
    Recorder rec(s);
    const std::string authority = "[::1]:" + std::to_string(server.Port());
    StartLikeOwner(s, std::string(tls ? "https://" : "http://") + authority + "/first");
    ASSERT_TRUE(WaitFor([&] { return !rec.soces.empty() || !rec.codes.empty(); }));
    EXPECT_TRUE(rec.codes.empty());
    ASSERT_EQ(rec.soces.size(), 1u);
    EXPECT_EQ(rec.soces[0].substr(rec.soces[0].size() - 4), "over");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& r : requests)
      EXPECT_NE(r.find("\r\nHost: " + authority + "\r\n"), std::string::npos) << r;
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), "GET /next HTTP/1.1");
    EXPECT_NE(requests[1].find("\r\nCookie: k=v6; \r\n"), std::string::npos) << requests[1];
  }
}

// Through a proxy the CONNECT line names an IPv6 literal in brackets, and TLS inside the
// tunnel is checked against the address itself.
TEST_F(InfoLoopback, TunnelToABracketedIpv6HostNamesItInBrackets) {
  RawServer proxy(RawServer::Plain);
  proxy.OnConnection([](RawConnection& c) {
    // The proxy plays the origin too, so no IPv6 loopback is needed.
    if (!c.ReadRequest().empty()) AnswerInsideTheTunnel(c);
  });
  netroute::Route("proxy.test", proxy.Port());
  InfoDownloadSocket s;
  Recorder rec(s);
  s.MP_Initialize();
  s.HTTP11Check = true;
  s.p_ContentsCheck = true;
  s.MP_DownloadStart("https://[::1]:8443/p", "", "proxy.test", 3128, "");
  ASSERT_TRUE(WaitFor([&] { return !rec.soces.empty() || !rec.codes.empty(); }));
  EXPECT_TRUE(rec.codes.empty());
  ASSERT_EQ(rec.soces.size(), 1u);
  EXPECT_EQ(rec.soces[0].substr(rec.soces[0].size() - 6), "inside");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "CONNECT [::1]:8443 HTTP/1.1\r\nHost: [::1]:8443\r\n\r\n");
  EXPECT_NE(requests[1].find("\r\nHost: [::1]:8443\r\n"), std::string::npos) << requests[1];
}

}  // namespace
}  // namespace yomi::test

// The socket on a real connection: loopback servers, plain and TLS with a test CA.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "platform/hosts.h"
#include "support/closed_port.h"
#include "support/raw_server.h"
#include "support/test_ca.h"
#include "tests/net/download_test_util.h"

using namespace dltest;
using yomi::test::RawConnection;
using yomi::test::RawServer;

namespace {

struct Live {
  std::unique_ptr<DownloadSocket> sock = std::make_unique<DownloadSocket>();
  Recorder rec;
  QTemporaryDir dir;
  Live() {
    // Initialisation comes before the field settings and before the recorder attaches, so the
    // recorder sees every event of the transfer started later.
    sock->MP_Initialize();
    // The socket gives up only where a test sets a time-out of its own: a slow machine
    // must not end the other transfers.
    sock->TimeOut = 2.0 * yomi::test::kEventuallyMs;
    rec.Attach(*sock);
  }
  // Gives the full path of a file the transfer should have saved into the temporary folder, e.g.
  // Path("f.bin") is the folder path followed by "/f.bin".
  std::string Path(const std::string& n) const { return dir.path().toStdString() + "/" + n; }
  void Start(const std::string& url) {
    // Starts a direct transfer: empty proxy host, proxy port 0 and an empty referrer, saving into
    // the temporary folder.
    sock->MP_DownloadStart(url, dir.path().toStdString(), "", 0, "");
  }
  // Waits up to ms milliseconds for the recorder to report the transfer ended; false means it
  // never ended in that time, which the tests stop on through ASSERT_TRUE.
  bool Settle(int ms = yomi::test::kEventuallyMs) { return WaitFor([this] { return rec.Ended(); }, ms); }
};

std::string Url(bool tls, int port, const std::string& path) {
  return std::string(tls ? "https" : "http") + "://localhost:" + std::to_string(port) + path;
}

}  // namespace

TEST(DownloadLive, LengthChunkedAndUnsizedBodies) {
  // Held for the whole test so both TLS rounds run while the test CA is trusted.
  yomi::test::TrustTestCa trust;
  const std::string body = Pattern(300000, 21);
  for (bool tls : {false, true}) {
    for (int kind = 0; kind < 3; ++kind) {
      RawServer server(tls ? RawServer::Tls : RawServer::Plain);
      server.OnConnection([&](RawConnection& c) {
        c.ReadRequest();
        if (kind == 0) {
          // The body goes out in 50000-byte pieces, so the client must gather it over several
          // reads.
          c.SendInPieces(Ok200(body), 50000, 5);
        } else if (kind == 1) {
          // The 30001-byte pieces do not line up with the 7000-byte chunks, so the pieces split
          // the chunk framing at changing places.
          c.SendInPieces("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(body, 7000),
                         30001, 5);
          // The server keeps the connection open until the client hangs up, so here the end of the
          // body has to be found from the chunked framing itself.
          c.WaitForPeerClose();
        } else {
          // With no length and no chunking, only the server closing after the last piece tells the
          // client the body is complete.
          c.Send("HTTP/1.0 200 OK\r\n\r\n");
          c.SendInPieces(body, 65000, 5);
        }
        c.Close();
      });
      Live l;
      l.Start(Url(tls, server.Port(), "/f.bin"));
      ASSERT_TRUE(l.Settle()) << tls << kind;
      // Every framing must give the same event sequence, with one Error event after
      // DownloadComplete.
      EXPECT_EQ(l.rec.Summary(), "Connected,I_DownloadStart,DownloadComplete,Error") << tls << kind;
      EXPECT_TRUE(ReadFile(l.Path("f.bin")) == body) << tls << kind;
      // One request per round: no retry and no second connection.
      ASSERT_EQ(server.Requests().size(), 1u);
      // The Host line must name the port as well as the host.
      EXPECT_NE(server.Requests()[0].find("Host: localhost:" + std::to_string(server.Port())),
                std::string::npos);
    }
  }
}

// A named site host and a name the test certificate does not cover are both routed to the same
// loopback TLS server; only the first transfer may succeed, so the certificate is checked against
// the name asked for, not the address reached.
TEST(DownloadLive, RoutedHostIsVerifiedByItsName) {
  yomi::test::TrustTestCa trust;
  RawServer server(RawServer::Tls);
  server.OnConnection([&](RawConnection& c) {
    c.ReadRequest();
    c.Send(Ok200("ok"));
    c.Close();
  });
  yomi::netroute::Route(yomi::hosts::kKakuyomu, server.Port());
  yomi::netroute::Route("unnamed.example", server.Port());
  Live good;
  good.Start(std::string("https://") + yomi::hosts::kKakuyomu + "/works/1");
  ASSERT_TRUE(good.Settle());
  // The file is saved under the last path part of the address, "1".
  EXPECT_EQ(ReadFile(good.Path("1")), "ok");
  // A certificate that does not name the host fails like an unreachable host.
  Live bad;
  bad.Start("https://unnamed.example/x");
  ASSERT_TRUE(bad.Settle());
  EXPECT_EQ(bad.rec.errorCodes, std::vector<int64_t>{kDlSocketError});
  // Routes are removed so the tests after this one reach hosts without them.
  yomi::netroute::ClearRoutes();
}

// No TrustTestCa here, and the server uses a certificate of its untrusted kind; the handshake
// fails before any request is sent, giving the same single error as a refused connection.
TEST(DownloadLive, UntrustedCertificateFails) {
  RawServer server(RawServer::TlsUntrusted);
  server.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    c.Close();
  });
  Live l;
  l.Start(Url(true, server.Port(), "/x"));
  ASSERT_TRUE(l.Settle());
  EXPECT_EQ(l.rec.Summary(), "DownloadError 17");
  // The server never received a request line, so nothing crossed the failed handshake.
  EXPECT_TRUE(server.Requests().empty());
}

// The server answers by what each request carries: /start gets a redirect setting a cookie, a
// request without the expected Basic Authorization line gets a 401, one with it but without a
// range gets the whole file, and one with a range gets a 206 for the rest.
TEST(DownloadLive, AuthenticationRetryRedirectAndResume) {
  const std::string full = Pattern(20000, 5);
  RawServer server;
  server.OnConnection([&](RawConnection& c) {
    std::string req = c.ReadRequest();
    if (req.find("GET /start") == 0) {
      c.Send("HTTP/1.1 302 Found\r\nSet-Cookie: s=1; path=/\r\nLocation: /files/data.bin\r\n\r\n");
    } else if (req.find("Authorization: Basic aWQ6cHc=") == std::string::npos) {
      c.Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n");
    } else if (req.find("Range: bytes=") == std::string::npos) {
      c.Send(Ok200(full));
      // After the full answer the server holds the connection until the client closes it.
      c.WaitForPeerClose();
    } else {
      c.Send("HTTP/1.1 206 Partial Content\r\nContent-Length: 15000\r\n"
             "Content-Range: bytes 5000-19999/20000\r\n\r\n");
      c.SendInPieces(full.substr(5000), 4000, 5);
    }
    c.Close();
  });
  Live l;
  // The first 5000 bytes already exist, so the transfer can resume; the 206 answer then supplies
  // bytes 5000 to 19999, 15000 bytes in all.
  WriteFile(l.Path("data.bin"), full.substr(0, 5000));
  l.sock->AuthorizationID = "id";
  l.sock->AuthorizationPass = "pw";
  l.sock->AuthorizationOption = 0;
  l.Start("http://localhost:" + std::to_string(server.Port()) + "/start");
  ASSERT_TRUE(l.Settle());
  // Four connections but one I_DownloadStart: only the final transfer is reported as started.
  EXPECT_EQ(l.rec.Summary(),
            "Connected,Connected,Connected,Connected,I_DownloadStart,DownloadComplete,Error");
  EXPECT_EQ(l.rec.startResume, 5000);
  EXPECT_TRUE(ReadFile(l.Path("data.bin")) == full);
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  // The redirect's cookie goes back on the second request as the jar stores it, path attribute
  // included, with a trailing "; ".
  EXPECT_NE(reqs[1].find("Cookie: s=1; path=/; \r\n"), std::string::npos);
  // The fourth request asks for the open-ended range from the existing 5000 bytes.
  EXPECT_NE(reqs[3].find("Range: bytes=5000-\r\n"), std::string::npos);
}

TEST(DownloadLive, SilentServerTimesOut) {
  // The socket's time-out is the one short limit: the server stays silent until the client
  // leaves, a minute at most.
  RawServer server;
  server.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    // The header promises 10 bytes but only 3 arrive; then the server stays silent, so only the
    // socket's time-out can end the transfer.
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    c.WaitForPeerClose();
    c.Close();
  });
  // TimeOut is in milliseconds here, as it is compared with a millisecond clock below.
  const int timeOut = 1000;
  Live l;
  l.sock->TimeOut = timeOut;
  QElapsedTimer clock;
  clock.start();
  l.Start(Url(false, server.Port(), "/slow"));
  // Allows the time-out plus a 15000 ms margin before the wait counts as failed.
  ASSERT_TRUE(l.Settle(timeOut + 15000));
  // Counted from the last bytes, which came after the start.
  EXPECT_GE(clock.elapsed(), timeOut);
  // No DownloadComplete: the time-out ends the transfer with an error after the start event.
  EXPECT_EQ(l.rec.Summary(), "Connected,I_DownloadStart,DownloadError 11");
  EXPECT_EQ(ReadFile(l.Path("slow")), "");  // the bytes were still in the buffer
}

// No Connected event either: the failed connect is reported as a single DownloadError.
TEST(DownloadLive, RefusedConnection) {
  yomi::test::ClosedPort refusing;
  Live l;
  l.Start("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x");
  ASSERT_TRUE(l.Settle());
  EXPECT_EQ(l.rec.Summary(), "DownloadError 17");
}

// Through a proxy, a plain request goes to the proxy with the full address in its request line, so
// the origin name is never looked up by the client.
TEST(DownloadLive, PlainRequestThroughAProxy) {
  RawServer proxy;
  proxy.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    c.Send(Ok200("via proxy"));
    c.Close();
  });
  Live l;
  l.sock->MP_DownloadStart("http://origin.invalid:8080/d/f.txt", l.dir.path().toStdString(),
                           "localhost", proxy.Port(), "");
  ASSERT_TRUE(l.Settle());
  EXPECT_EQ(ReadFile(l.Path("f.txt")), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // 49 is the length of the expected request line with its CRLF, so the whole line is compared.
  EXPECT_EQ(proxy.Requests()[0].substr(0, 49), "GET http://origin.invalid:8080/d/f.txt HTTP/1.0\r\n");
}

// The proxy opens its own connection to the TLS origin and relays bytes blindly, so the TLS
// session runs from the client to the origin through the tunnel.
TEST(DownloadLive, HttpsThroughAProxyUsesAVerifiedTunnel) {
  yomi::test::TrustTestCa trust;
  RawServer origin(RawServer::Tls);
  origin.OnConnection([](RawConnection& c) {
    c.ReadRequest();
    c.Send(Ok200("secret page"));
    c.Close();
  });
  std::string connectLine;
  RawServer proxy;
  proxy.OnConnection([&](RawConnection& c) {
    std::string req = c.ReadRequest();
    // Keeps only the first line of what the client sent to the proxy, the CONNECT line.
    connectLine = req.substr(0, req.find("\r\n"));
    int up = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(origin.Port()));
    // If the origin cannot be reached the handler returns without answering the client.
    if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(up);
      return;
    }
    c.Send("HTTP/1.1 200 Connection established\r\n\r\n");
    // Relay both ways until the origin closes, looking at each side in turn for a few
    // milliseconds: a look that finds nothing only hands the turn to the other side.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(yomi::test::kEventuallyMs);
    // One buffer carries origin-to-client data in blocks of at most 65536 bytes.
    char buf[65536];
    // The relay ends on a stop request, at the deadline, on a failed send to the origin, or when
    // the origin closes.
    while (!c.Stopping() && std::chrono::steady_clock::now() < end) {
      std::string in = c.ReadSome(sizeof buf, 5);
      // MSG_NOSIGNAL turns a send to a closed origin into an error result instead of a SIGPIPE
      // that would end the test process.
      if (!in.empty() && ::send(up, in.data(), in.size(), MSG_NOSIGNAL) < 0) break;
      pollfd p{up, POLLIN, 0};
      if (::poll(&p, 1, 5) > 0) {
        ssize_t n = ::recv(up, buf, sizeof buf, 0);
        // Zero means the origin closed and a negative value an error; both end the relay.
        if (n <= 0) break;
        c.Send(std::string_view(buf, static_cast<size_t>(n)));
      }
    }
    ::close(up);
    c.Close();
  });
  Live l;
  l.sock->MP_DownloadStart("https://localhost:" + std::to_string(origin.Port()) + "/page",
                           l.dir.path().toStdString(), "localhost", proxy.Port(), "");
  ASSERT_TRUE(l.Settle());
  EXPECT_EQ(ReadFile(l.Path("page")), "secret page");
  EXPECT_EQ(connectLine.substr(0, 8), "CONNECT ");
  EXPECT_NE(connectLine.find("localhost:" + std::to_string(origin.Port())), std::string::npos);
  // The proxy saw only the tunnel; the request went inside it.
  ASSERT_EQ(origin.Requests().size(), 1u);
  const std::string line = "GET https://localhost:" + std::to_string(origin.Port()) + "/page HTTP/1.0\r\n";
  // Inside the tunnel the request line still carries the full https address.
  EXPECT_EQ(origin.Requests()[0].substr(0, line.size()), line);
}

// An IPv6 literal: the connection goes to the address inside the brackets, while the Host
// line and the cookie jar keep them.
TEST(DownloadLive, BracketedIpv6HostConnectsAndGetsItsCookieBack) {
  // The test needs a server on the IPv6 loopback, so it is skipped where there is none.
  if (!RawServer::HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
  yomi::test::TrustTestCa trust;
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    RawServer server(tls ? RawServer::Tls : RawServer::Plain, RawServer::Ipv6);
    server.OnConnection([](RawConnection& c) {
      const std::string req = c.ReadRequest();
      if (req.find("GET /start") == 0) {
        c.Send("HTTP/1.1 302 Found\r\nSet-Cookie: k=v6; path=/\r\nLocation: /files/f.bin\r\n\r\n");
      } else {
        c.Send(Ok200("over six"));
      }
      c.Close();
    });
    // The authority keeps the brackets, as it must appear in the Host line.
    const std::string authority = "[::1]:" + std::to_string(server.Port());
    Live l;
    l.Start(std::string(tls ? "https://" : "http://") + authority + "/start");
    ASSERT_TRUE(l.Settle());
    EXPECT_EQ(ReadFile(l.Path("f.bin")), "over six");
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    for (const std::string& r : reqs)
      EXPECT_NE(r.find("\r\nHost: " + authority + "\r\n"), std::string::npos) << r;
    EXPECT_EQ(reqs[1].substr(0, reqs[1].find("\r\n")), "GET /files/f.bin HTTP/1.0");
    // The redirect's cookie comes back to the same bracketed host.
    EXPECT_NE(reqs[1].find("\r\nCookie: k=v6; path=/; \r\n"), std::string::npos) << reqs[1];
  }
}

// Through a proxy the CONNECT line names an IPv6 literal in brackets, and TLS inside the
// tunnel is checked against the address itself.
TEST(DownloadLive, TunnelToABracketedIpv6HostNamesItInBrackets) {
  yomi::test::TrustTestCa trust;
  std::string connect;
  RawServer proxy;
  proxy.OnConnection([&](RawConnection& c) {
    const std::string hello = c.ReadRequest();
    // Only the connection with Index 1 is refused; the first transfer below succeeds, so the 403
    // is met by the second transfer.
    if (c.Index() == 1) {
      c.Send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      c.WaitForPeerClose();
      return;
    }
    connect = hello;
    c.Send("HTTP/1.1 200 Connection established\r\n\r\n");
    // The proxy plays the origin too, so no IPv6 loopback is needed.
    if (!c.StartTls()) return;
    // This request is read inside the TLS session the proxy started itself.
    c.ReadRequest();
    c.Send(Ok200("tunnelled"));
    c.Close();
  });
  Live l;
  l.sock->MP_DownloadStart("https://[::1]:8443/page", l.dir.path().toStdString(), "localhost",
                           proxy.Port(), "");
  ASSERT_TRUE(l.Settle());
  EXPECT_EQ(ReadFile(l.Path("page")), "tunnelled");
  // The whole CONNECT request is compared: brackets kept in the target and in its Host line.
  EXPECT_EQ(connect, "CONNECT [::1]:8443 HTTP/1.1\r\nHost: [::1]:8443\r\n\r\n");
  const auto reqs = proxy.Requests();
  // The proxy's list holds the CONNECT request and the request read inside the tunnel.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_NE(reqs[1].find("\r\nHost: [::1]:8443\r\n"), std::string::npos) << reqs[1];

  // A proxy that refuses the tunnel ends the transfer like an unreachable host.
  Live refused;
  refused.sock->MP_DownloadStart("https://[::1]:8443/page", refused.dir.path().toStdString(),
                                 "localhost", proxy.Port(), "");
  ASSERT_TRUE(refused.Settle());
  EXPECT_EQ(refused.rec.Summary(), "DownloadError 17");
}

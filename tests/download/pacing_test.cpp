/*
 * Checks the pauses between episode rows and between queued works, the query of an episode
 * request, the PDF address, and which addresses may carry the site's login cookies.
 */
#include <gtest/gtest.h>

#include "sites/site_endpoints.h"
#include "download/pacing.h"

namespace yomi::dl {
namespace {

TEST(Pacing, PauseAfterEachRow) {
  // 25 rows: 1000 ms (10 ms hidden) except 5000 ms after rows 8, 10 and 20.
  for (int i = 0; i < 25; ++i) {
    const bool longPause = i == 8 || i == 10 || i == 20;
    // With the second flag off, the pause is 1000 ms, or 10 ms when hidden. Rows 8, 10 and 20 get
    // 5000 ms, hidden or not, and so does row 100; with the second flag on, every pause is 10 ms.
    EXPECT_EQ(PauseAfterMs(i, false, false), longPause ? 5000 : 1000) << i;
    EXPECT_EQ(PauseAfterMs(i, false, true), longPause ? 5000 : 10) << i;
  }
  EXPECT_EQ(PauseAfterMs(18, false, false), 1000);
  EXPECT_EQ(PauseAfterMs(28, false, true), 10);
  EXPECT_EQ(PauseAfterMs(100, false, false), 5000);
  for (int i : {0, 8, 10, 13})
    for (bool hidden : {false, true}) EXPECT_EQ(PauseAfterMs(i, true, hidden), 10) << i;
}

TEST(Pacing, WaitBetweenWorks) {
  // With both flags off the wait is 60 s for each work counted, so 3 gives 180; either flag makes
  // it 10 s.
  EXPECT_EQ(BatchWaitSeconds(1, false, false), 60);
  EXPECT_EQ(BatchWaitSeconds(3, false, false), 180);
  EXPECT_EQ(BatchWaitSeconds(3, true, false), 10);
  EXPECT_EQ(BatchWaitSeconds(3, false, true), 10);
}

TEST(EpisodeRequest, Address) {
  EXPECT_EQ(EpisodeRequestUrl("https://ncode.syosetu.com/txtdownload/dlstart/ncode/1/", "12", "0",
                              "utf-8", "crlf"),
            "https://ncode.syosetu.com/txtdownload/dlstart/ncode/1/?no=12&hankaku=0&code=utf-8&kaigyo=crlf");
  // Values are form-encoded: a blank becomes +, & and = are percent-escaped, and an empty value
  // keeps its key.
  EXPECT_EQ(EpisodeRequestUrl("https://h/x/", "1 2", "a&b", "", "="),
            "https://h/x/?no=1+2&hankaku=a%26b&code=&kaigyo=%3D");
  EXPECT_EQ(PdfUrl("n1234ab"), "https://pdfnovels.net/n1234ab/main.pdf");
}

TEST(EpisodeRequest, LoginCookieOnlyToTheSite) {
  const std::pair<const char*, bool> cases[] = {
      {"https://ncode.syosetu.com/txtdownload/", true},
      {"https://syosetu.com/", true},
      {"https://NOVEL18.SYOSETU.COM/x", true},
      {"https://ncode.syosetu.com:8443/x", true},
      {"http://ncode.syosetu.com/txtdownload/", false},
      {"https://syosetu.com.evil.example/", false},
      {"https://evilsyosetu.com/", false},
      {"https://pdfnovels.net/n1/main.pdf", false},
      {"https://kakuyomu.jp/works/1/episodes/2", false},
      {"https://evil.example/?h=ncode.syosetu.com", false},
      {"https://ncode.syosetu.com@evil.example/", false},
      {"カクヨミホストダミー", false},
      {"", false},
  };
  // Only https addresses whose host is the site's own domain or a name under it qualify, in any
  // letter case and on any port. Lookalike hosts, the domain inside a query or before an @, and
  // text that is no address do not.
  for (auto [url, ok] : cases) EXPECT_EQ(yomi::sites::MayCarrySiteCookies(url), ok) << url;
}

}  // namespace
}  // namespace yomi::dl

// Table tests of the address field's press rules, the classification of a lookup text and
// the site-cookie rule.
#include <gtest/gtest.h>

#include "sites/lookup_rules.h"
#include "sites/site_endpoints.h"

using namespace yomi::sites;

TEST(PressRules, Table) {
  // Only "/cmd qmv" in any case, and as a prefix, is the hidden command; other "/cmd " texts,
  // empty text, N-codes and http addresses are lookups, and a leading blank, other words or "/cmd"
  // without its blank are ignored.
  struct Case { const char* text; PressKind kind; } cases[] = {
      {"/cmd qmv", PressKind::HiddenCommand},
      {"/CMD QMV", PressKind::HiddenCommand},
      {"/cmd qmvextra", PressKind::HiddenCommand},
      {"/cmd abc", PressKind::Lookup},   // another code skips the prefix test
      {"/cmd ", PressKind::Lookup},
      {"", PressKind::Lookup},
      {"n1234ab", PressKind::Lookup},
      {"N1234AB", PressKind::Lookup},
      {"https://ncode.syosetu.com/n1234ab/", PressKind::Lookup},
      {"HTTP://x", PressKind::Lookup},
      {" https://ncode.syosetu.com/n1234ab/", PressKind::Ignore},
      {"abc", PressKind::Ignore},
      {"/cmdqmv", PressKind::Ignore},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyPress(c.text), c.kind) << c.text;
}

TEST(LookupClassification, Table) {
  const std::string gApi = "https://api.syosetu.com/novelapi/api/?out=json&ncode=";
  const std::string aApi = "https://api.syosetu.com/novel18api/api/?out=json&ncode=";
  struct Case {
    const char* text;
    bool hidden;
    WorkClass kind;
    std::string id, mainUrl, requestUrl;
    // adult and kakuyomu flag the site, and show says whether the field is rewritten with the
    // plan's address.
    bool adult, kakuyomu, show;
  } cases[] = {
      {"n1234ab", false, WorkClass::BareNcode, "n1234ab", "https://ncode.syosetu.com/n1234ab/",
       gApi + "n1234ab", false, false, true},
      {"N1234A", false, WorkClass::BareNcode, "N1234A", "https://ncode.syosetu.com/N1234A/",
       gApi + "N1234A", false, false, true},
      // 6 or 7 bytes beginning with "n" are N-codes whatever follows (encoded in the query)
      {"n&x=1/", false, WorkClass::BareNcode, "n&x=1/", "https://ncode.syosetu.com/n&x=1//",
       gApi + "n%26x%3D1%2F", false, false, true},
      {"n12345ab", false, WorkClass::None, "", "", "", false, false, false},
      {"https://ncode.syosetu.com/n1234ab/", false, WorkClass::General, "n1234ab",
       "https://ncode.syosetu.com/n1234ab/", gApi + "n1234ab", false, false, false},
      {"https://ncode.syosetu.com/n1234ab/5/", false, WorkClass::General, "n1234ab",
       "https://ncode.syosetu.com/n1234ab/5/", gApi + "n1234ab", false, false, false},
      // plain http on the general host is looked up as the https work address
      {"http://ncode.syosetu.com/n1234ab/", false, WorkClass::General, "n1234ab",
       "https://ncode.syosetu.com/n1234ab/", gApi + "n1234ab", false, false, true},
      {"http://novel18.syosetu.com/n5678cd/", false, WorkClass::Adult, "n5678cd",
       "https://novel18.syosetu.com/n5678cd/", aApi + "n5678cd", true, false, true},
      // a plain-http address without a work is neither rewritten nor looked up
      {"http://ncode.syosetu.com/", false, WorkClass::General, "", "http://ncode.syosetu.com/", "",
       false, false, false},
      {"http://novel18.syosetu.com/", false, WorkClass::Adult, "", "http://novel18.syosetu.com/",
       "", true, false, false},
      {"https://novel18.syosetu.com/n5678cd/", false, WorkClass::Adult, "n5678cd",
       "https://novel18.syosetu.com/n5678cd/", aApi + "n5678cd", true, false, false},
      // blanks pasted around an address are dropped, and the field shows it without them
      {"https://ncode.syosetu.com/n1234ab/ ", false, WorkClass::General, "n1234ab",
       "https://ncode.syosetu.com/n1234ab/", gApi + "n1234ab", false, false, true},
      {"\thttps://novel18.syosetu.com/n5678cd/\r\n", false, WorkClass::Adult, "n5678cd",
       "https://novel18.syosetu.com/n5678cd/", aApi + "n5678cd", true, false, true},
      {"https://kakuyomu.jp/works/1177 ", true, WorkClass::Kakuyomu, "1177",
       "https://kakuyomu.jp/works/1177", "https://kakuyomu.jp/works/1177", false, true, true},
      // a 7-byte N-code with a blank is 8 bytes and names nothing
      {"n1234ab ", false, WorkClass::None, "", "", "", false, false, false},
      {"https://ncode.syosetu.com/", false, WorkClass::General, "", "https://ncode.syosetu.com/",
       "", false, false, false},
      // the host is what counts, not a substring of the text
      {"https://evil.example/.syosetu.com/n1/", false, WorkClass::None, "", "", "", false, false,
       false},
      {"https://ncode.syosetu.com.evil.example/n1234ab/", false, WorkClass::None, "", "", "",
       false, false, false},
      {"https://kakuyomu.jp/works/1177/episodes/9", false, WorkClass::Kakuyomu, "", "", "", false,
       false, false},
      {"https://kakuyomu.jp/works/1177/episodes/9", true, WorkClass::Kakuyomu, "1177",
       "https://kakuyomu.jp/works/1177/episodes/9", "https://kakuyomu.jp/works/1177/episodes/9",
       false, true, true},
      {"https://kakuyomu.jp/works/1177", true, WorkClass::Kakuyomu, "1177",
       "https://kakuyomu.jp/works/1177", "https://kakuyomu.jp/works/1177", false, true, true},
      {"https://kakuyomu.jp/users/x", true, WorkClass::None, "", "", "", false, false, false},
  };
  for (const auto& c : cases) {
    const LookupPlan p = ClassifyLookup(c.text, c.hidden);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.id, c.id);
    // Unclassified texts and Kakuyomu addresses outside hidden mode carry no expected address, so
    // their mainUrl is not compared.
    if (c.kind != WorkClass::None && !(c.kind == WorkClass::Kakuyomu && !c.hidden))
      EXPECT_EQ(p.mainUrl, c.mainUrl);
    EXPECT_EQ(p.requestUrl, c.requestUrl);
    EXPECT_EQ(p.adult, c.adult);
    EXPECT_EQ(p.kakuyomu, c.kakuyomu);
    EXPECT_EQ(p.showInField, c.show);
  }
}

TEST(SiteCookies, OnlyHttpsToTheSiteDomain) {
  // The stored cookies get over18=yes appended only for https to syosetu.com or one of its
  // subdomains; plain http, other hosts, look-alike suffixes and a host hidden behind user info
  // give an empty header.
  struct Case { const char* url; const char* stored; const char* header; } cases[] = {
      {"https://ncode.syosetu.com/n1234ab/", "", "over18=yes"},
      {"https://ncode.syosetu.com/n1234ab/", "userl=abc", "userl=abc; over18=yes"},
      {"https://novel18.syosetu.com/txtdownload/top/ncode/1/", "userl=abc", "userl=abc; over18=yes"},
      {"https://syosetu.com/", "userl=abc", "userl=abc; over18=yes"},
      {"http://ncode.syosetu.com/n1234ab/", "userl=abc", ""},
      {"https://evil.example/ncode.syosetu.com/", "userl=abc", ""},
      {"https://notsyosetu.com/", "userl=abc", ""},
      {"https://syosetu.com.evil.example/", "userl=abc", ""},
      {"https://ncode.syosetu.com@evil.example/", "userl=abc", ""},
      {"https://kakuyomu.jp/works/1", "userl=abc", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SiteCookieHeader(c.url, c.stored), c.header) << c.url;
}

TEST(TxtDownloadAddress, Recognised) {
  // The address is compared regardless of letter case, but must be on a site host, not just
  // contain the path.
  EXPECT_TRUE(IsTxtDownloadAddress("https://ncode.syosetu.com/txtdownload/top/ncode/123/"));
  EXPECT_TRUE(IsTxtDownloadAddress("HTTPS://NCODE.SYOSETU.COM/TXTDOWNLOAD/TOP/NCODE/123/"));
  EXPECT_TRUE(IsTxtDownloadAddress("https://novel18.syosetu.com/txtdownload/top/ncode/1/"));
  EXPECT_FALSE(IsTxtDownloadAddress("https://ncode.syosetu.com/n1234ab/"));
  EXPECT_FALSE(IsTxtDownloadAddress("https://evil.example/txtdownload/top/ncode/1/"));
}

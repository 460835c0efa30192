/*
 * Tests Kakuyomu downloads end to end: the fake site serves a stored work page and three episode
 * pages, and each saved file is compared with the expected text after conversion to the chosen
 * encoding and line ending. KakuyomuE2E builds on DownloadE2E. It fills the three option menus
 * itself, selects the first row of each, and checks RadioButton3 before any test runs. Further
 * checks cover full-width conversion, an episode failing with a server error while earlier files
 * are kept, and the PDF choice ending without any request.
 */
#include "e2e_fixture.h"

#include <iconv.h>

#include <QDir>

namespace yomi::test {
namespace {

// Converts UTF-8 to the named encoding, or returns "UTF-8" input unchanged; failures register as
// test failures, not aborts.
std::string Iconv(const std::string& to, const std::string& utf8) {
  if (to == "UTF-8") return utf8;
  iconv_t cd = iconv_open(to.c_str(), "UTF-8");
  EXPECT_NE(cd, (iconv_t)-1);
  // Four bytes per input byte plus 16 covers widening encodings such as UTF-16LE (two bytes for
  // each ASCII byte) and ISO-2022-JP escape sequences.
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), oLeft = out.size();
  char* o = out.data();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &oLeft), (size_t)-1);
  // The flush with no input writes any closing shift sequence, such as ISO-2022-JP's return to
  // ASCII; without it the JIS expectation would end in the wrong state.
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  iconv_close(cd);
  // Keeps only the bytes actually written.
  out.resize(out.size() - oLeft);
  return out;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // Moving past the inserted text means a replacement is never scanned again: "\r\n" to "\r" turns
  // "a\r\n\r\n" into "a\r\r".
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

const char* kWork = "/works/1177354054000000001";

std::string EpisodePage(int n) {
  return "<html><head><title>t</title><script>var x = 1;</script></head><body>"
         "<p class=\"widget-episodeTitle js-vertical-composition-item\">第" + std::to_string(n) +
         "話 風&amp;鐘</p><div class=\"widget-episodeBody js-episode-body\">\n"
         "<p id=\"p1\">一行目 ABC 123「」</p>\n<p id=\"p2\"><br /></p>\n<p id=\"p3\">三行目&amp;</p>\n"
         "</div></body></html>";
}
// What the page above gives before the user's character choices.
std::string EpisodeText(int n) {
  // The title's space is gone and &amp; is decoded; the <br /> paragraph becomes an empty line,
  // and paragraphs are separated by a blank line with CR LF endings.
  return "第" + std::to_string(n) + "話風&鐘\r\n\r\n一行目 ABC 123「」\r\n\r\n三行目&\r\n";
}

class KakuyomuE2E : public DownloadE2E {
 protected:
  void SetUp() override {
    DownloadE2E::SetUp();
    site_->ServeFixture(yomi::hosts::kKakuyomu, kWork, "sites/kakuyomu_work_1177354054000000001.html");
    for (int i = 1; i <= 3; ++i)
      site_->Serve(yomi::hosts::kKakuyomu, std::string(kWork) + "/episodes/117735405400000001" + std::to_string(i),
                   {200, EpisodePage(i)});
    w_->p_WanpakuCheck = true;
    // Each menu starts at its first row: no character change, UTF-8, CR+LF.
    auto fill = [](yomi::PopupMenu* m, std::vector<std::string> rows) {
      m->RemoveAllRows();
      m->AddRows(rows);
      m->SetSelectedRowIndex(0);
    };
    fill(w_->PopupMenu1, {"そのままにする", "数字のみ全角に変更", "アルファベットのみ全角に変更",
                          "数字とアルファベットを全角に変更"});
    fill(w_->PopupMenu2, {"UTF-8", "Unicode(UTF-16LE)", "SHIFT_JIS", "EUC-JP", "JIS"});
    fill(w_->PopupMenu3, {"CR+LF", "CR", "LF"});
    w_->RadioButton3->setChecked(true);
  }
  bool LookupWork() { return Lookup(std::string("https://kakuyomu.jp") + kWork, 3); }
  std::string Folder() const { return DlFolder() + "/風見 灯/風の回廊 & 鐘"; }
  // Names the file from the code the lookup stored in the window, in upper case.
  std::string File(int n) const { return Folder() + "/" + Upper(w_->p_DownloadTabWork.p_ncode) + "-0000" + std::to_string(n) + ".txt"; }
  // Text that matches no row leaves the selection as it was.
  static void Select(yomi::PopupMenu* m, const std::string& text) {
    for (int i = 0; i < m->RowCount(); ++i)
      if (m->RowTextAt(i) == text) m->SetSelectedRowIndex(i);
  }
};

TEST_F(KakuyomuE2E, EpisodesConvertedToEachEncodingAndLineEnding) {
  // iconvName is the iconv encoding the saved bytes must match, so SHIFT_JIS is compared against
  // CP932.
  struct Case { const char* code; const char* iconvName; const char* kaigyo; } cases[] = {
      {"UTF-8", "UTF-8", "CR+LF"},          {"SHIFT_JIS", "CP932", "CR+LF"},
      {"EUC-JP", "EUC-JP-MS", "LF"},        {"JIS", "ISO-2022-JP", "CR"},
      {"Unicode(UTF-16LE)", "UTF-16LE", "CR+LF"}, {"Unicode(UTF-16LE)", "UTF-16LE", "LF"},
      {"Unicode(UTF-16LE)", "UTF-16LE", "CR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.kaigyo);
    Clear();
    site_->ClearLog();
    ASSERT_TRUE(LookupWork());
    Select(w_->PopupMenu2, c.code);
    Select(w_->PopupMenu3, c.kaigyo);
    ASSERT_TRUE(Download());
    for (int n = 1; n <= 3; ++n) {
      std::string text = EpisodeText(n);
      if (std::string(c.kaigyo) == "CR") text = Replace(text, "\r\n", "\r");
      // Dropping every CR works because this text has CR only inside CR LF pairs.
      if (std::string(c.kaigyo) == "LF") text = Replace(text, "\r", "");
      EXPECT_EQ(ReadFile(File(n)), Iconv(c.iconvName, text)) << n;
    }
    EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "✓", "✓"}));
    auto reqs = site_->RequestsTo(yomi::hosts::kKakuyomu, std::string(kWork) + "/episodes/");
    ASSERT_EQ(reqs.size(), 3u);
    for (const auto& r : reqs) EXPECT_FALSE(r.HasHeader("Cookie"));
    // The episode pages, requested on the window's thread, share one kept connection.
    EXPECT_EQ(reqs[1].clientPort, reqs[0].clientPort);
    EXPECT_EQ(reqs[2].clientPort, reqs[0].clientPort);
  }
}

TEST_F(KakuyomuE2E, HalfWidthChoiceAndFailures) {
  ASSERT_TRUE(LookupWork());
  Select(w_->PopupMenu1, "数字とアルファベットを全角に変更");
  ASSERT_TRUE(Download());
  EXPECT_EQ(ReadFile(File(1)), "第１話風&鐘\r\n\r\n一行目 ＡＢＣ １２３「」\r\n\r\n三行目&\r\n");

  // An error page is never written as an episode, and the old file stays.
  site_->SetFault(yomi::hosts::kKakuyomu, std::string(kWork) + "/episodes/1177354054000000012",
                  yomi::fakesite::Fault::ServerError);
  Clear();
  ASSERT_TRUE(LookupWork());
  w_->PushButton1->click();
  ASSERT_TRUE(WaitStatus("エラー 500"));
  EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "", ""}));
  // Episode 2's file from the first download is still there, with the full-width text.
  EXPECT_EQ(ReadFile(File(2)), "第２話風&鐘\r\n\r\n一行目 ＡＢＣ １２３「」\r\n\r\n三行目&\r\n");

  // A Kakuyomu work has no PDF edition: the choice ends the work without a request.
  site_->ClearLog();
  Clear();
  ASSERT_TRUE(LookupWork());
  w_->RadioButton5->setChecked(true);
  w_->PushButton1->click();
  // Leaves time for any PDF request to reach the site.
  Idle(100);
  EXPECT_TRUE(site_->RequestsTo(yomi::hosts::kPdfService).empty());
  EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
  EXPECT_FALSE(Window1Probe::p_DownloadStartCheck(*w_));
}

}  // namespace
}  // namespace yomi::test

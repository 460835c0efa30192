#include "sites/site_endpoints.h"
#include "e2e_fixture.h"

#include <QDir>
#include <algorithm>
#include <memory>
#include <set>

#include "download/pacing.h"

namespace yomi::test {
namespace {

std::string Num5(int i) {
  char b[8];
  snprintf(b, sizeof b, "%05d", i);
  return b;
}

TEST_F(DownloadE2E, TwelveEpisodesStoredAsServedInOrder) {
  NarouWork work;
  work.episodes = NumberedEpisodes(12);
  Publish(work);
  ASSERT_TRUE(Lookup("n1234ab", 12));
  w_->PopupMenu1->SetSelectedRowIndex(1);
  w_->PopupMenu2->SetSelectedRowIndex(1);
  w_->PopupMenu3->SetSelectedRowIndex(0);
  ASSERT_TRUE(Download());

  const std::string folder = WorkFolder(work);
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ(ReadFile(folder + "/N1234AB-" + Num5(i) + ".txt"), EpisodeBody(std::to_string(i))) << i;
  EXPECT_EQ(Marks(), std::vector<std::string>(12, "✓"));
  EXPECT_EQ(RequestedNumbers(work),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
  // The episodes of the work share one kept connection.
  std::set<int> connections;
  for (const auto& r : EpisodeRequests(work)) connections.insert(r.clientPort);
  EXPECT_EQ(connections.size(), 1u);
  for (const auto& r : EpisodeRequests(work)) {
    EXPECT_EQ(r.Param("hankaku"), "1");
    EXPECT_EQ(r.Param("code"), "sjis");
    EXPECT_EQ(r.Param("kaigyo"), "crlf");
    EXPECT_EQ(r.Header("Cookie"), "userl=abc");
    EXPECT_EQ(r.Header("User-Agent"), yomi::sites::kUserAgent);
  }
  EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
  EXPECT_FALSE(w_->ProgressBar1->isVisible());
  EXPECT_FALSE(Window1Probe::p_DownloadStartCheck(*w_));
  // Nothing but the episode files: no temporary file is left behind.
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(), 12);

  // Pressed again with every row marked: the work ends at once, without a request.
  site_->ClearLog();
  w_->Label7->setText("");
  ASSERT_TRUE(Download());
  EXPECT_TRUE(EpisodeRequests(work).empty());
  EXPECT_FALSE(Window1Probe::p_SingleDownloadCheck(*w_));
  EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
}

TEST_F(DownloadE2E, EpisodeRequestHeadersInTheirOrder) {
  NarouWork work;
  work.episodes = NumberedEpisodes(2);
  Window1* w = w_;
  auto seen = std::make_shared<std::vector<std::vector<std::string>>>();
  // The window waits inside the synchronous request while the episode is answered, so the
  // headers it set for this request can be read here.
  Publish(work, [w, seen](const std::string& no) {
    std::vector<std::string> names;
    for (const auto& [name, value] : w->DownloadMain->RequestHeaders()) names.push_back(name);
    seen->push_back(names);
    return yomi::fakesite::Reply{200, EpisodeBody(no), "text/plain", {}};
  });
  ASSERT_TRUE(Lookup("n1234ab", 2));
  ASSERT_TRUE(Download());
  ASSERT_EQ(seen->size(), 2u);
  for (const auto& names : *seen)
    EXPECT_EQ(names, (std::vector<std::string>{"User-Agent", "Referer", "Cookie"}));
  for (const auto& r : EpisodeRequests(work)) {
    EXPECT_EQ(r.Header("User-Agent"), yomi::sites::kUserAgent);
    EXPECT_EQ(r.Header("Referer"), "");
    EXPECT_EQ(r.Header("Cookie"), "userl=abc");
  }

  // Without a stored login cookie only the first two are set.
  seen->clear();
  site_->ClearLog();
  Clear();
  ASSERT_TRUE(Lookup("n1234ab", 2));
  Pref().NarouCookie = "";
  w_->RadioButton3->setChecked(true);
  ASSERT_TRUE(Download());
  ASSERT_EQ(seen->size(), 2u);
  for (const auto& names : *seen) EXPECT_EQ(names, (std::vector<std::string>{"User-Agent", "Referer"}));
  for (const auto& r : EpisodeRequests(work)) EXPECT_FALSE(r.HasHeader("Cookie"));
}

TEST_F(DownloadE2E, PausesBetweenRequests) {
  const double scale = 0.1;
  yomi::SetTimerScaleForTest(scale);
  NarouWork work;
  work.episodes = NumberedEpisodes(12);
  Publish(work);
  ASSERT_TRUE(Lookup("n1234ab", 12));
  // The pause the window chose after each row, taken as the step that marks the row arms it.
  std::vector<int64_t> pauses;
  const auto armed = QObject::connect(w_->NextTimer, &yomi::Timer::Action, w_, [&] {
    if (w_->DownloadTimer1->Running()) pauses.push_back(w_->DownloadTimer1->Period());
  });
  const bool done = Download();
  QObject::disconnect(armed);
  ASSERT_TRUE(done);
  auto reqs = EpisodeRequests(work);
  ASSERT_EQ(reqs.size(), 12u);
  std::vector<double> gaps;
  for (size_t i = 1; i < reqs.size(); ++i)
    gaps.push_back(std::chrono::duration<double, std::milli>(reqs[i].at - reqs[i - 1].at).count());
  // Gap k follows the row with index k: 5000 ms after index 8 and 10, 1000 ms otherwise, each
  // after the 10 ms step that marks the row; never shorter.
  for (size_t k = 0; k < gaps.size(); ++k) {
    const double want = ((k == 8 || k == 10 ? 5000 : 1000) + 10) * scale;
    EXPECT_GE(gaps[k], want) << "after row " << k;
  }
  // The ordinary pauses are the short ones. How long a gap took on a busy machine cannot
  // tell, so the window's own choice is looked at: what it armed is what it waits, at least.
  std::vector<int64_t> want;
  for (int k = 0; k < 11; ++k) want.push_back(k == 8 || k == 10 ? 5000 : 1000);
  EXPECT_EQ(pauses, want);
}

TEST_F(DownloadE2E, DifferentialModeFetchesOnlyNewEpisodes) {
  NarouWork work;
  work.episodes = NumberedEpisodes(10);
  Publish(work);
  ASSERT_TRUE(Lookup("n1234ab", 10));
  ASSERT_TRUE(Download());
  ASSERT_EQ(EpisodeRequests(work).size(), 10u);

  // Two more episodes appear; the work is looked up again and downloaded in the same mode.
  site_->ClearLog();
  Clear();
  work.episodes = NumberedEpisodes(12);
  Publish(work);
  ASSERT_TRUE(Lookup("n1234ab", 12));
  ASSERT_TRUE(Download());
  EXPECT_EQ(RequestedNumbers(work), (std::vector<std::string>{"11", "12"}));
  EXPECT_EQ(Marks(), std::vector<std::string>(12, "✓"));
  EXPECT_EQ(ReadFile(WorkFolder(work) + "/N1234AB-00012.txt"), EpisodeBody("12"));
}

TEST_F(DownloadE2E, OverwriteAndFromSelectionModes) {
  NarouWork work;
  work.episodes = NumberedEpisodes(12);
  Publish(work);
  const std::string folder = WorkFolder(work);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  {
    QFile f(QString::fromStdString(folder + "/N1234AB-00003.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  // "新規(上書)ダウンロード": every episode is requested and the old file replaced.
  w_->RadioButton3->setChecked(true);
  ASSERT_TRUE(Lookup("n1234ab", 12));
  ASSERT_TRUE(Download());
  EXPECT_EQ(EpisodeRequests(work).size(), 12u);
  EXPECT_EQ(ReadFile(folder + "/N1234AB-00003.txt"), EpisodeBody("3"));

  // "選択部分以降をダウンロード" with row 4 selected: rows 0-3 are marked, 5..12 requested.
  site_->ClearLog();
  Clear();
  w_->RadioButton2->setChecked(true);
  ASSERT_TRUE(Lookup("n1234ab", 12));
  w_->Listbox1->SetSelectedRowIndex(4);
  ASSERT_TRUE(Download());
  EXPECT_EQ(RequestedNumbers(work),
            (std::vector<std::string>{"5", "6", "7", "8", "9", "10", "11", "12"}));
  EXPECT_EQ(Marks(), std::vector<std::string>(12, "✓"));
}

TEST_F(DownloadE2E, DifferentialModeSkipsExistingFiles) {
  NarouWork work;
  work.episodes = NumberedEpisodes(5);
  Publish(work);
  const std::string folder = WorkFolder(work);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  for (int i : {1, 2, 4}) {
    QFile f(QString::fromStdString(folder + "/N1234AB-" + Num5(i) + ".txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
  }
  ASSERT_TRUE(Lookup("n1234ab", 5));
  ASSERT_TRUE(Download());
  EXPECT_EQ(RequestedNumbers(work), (std::vector<std::string>{"3", "5"}));
  EXPECT_EQ(ReadFile(folder + "/N1234AB-00001.txt"), "kept");
  EXPECT_EQ(Marks(), std::vector<std::string>(5, "✓"));
}

TEST_F(DownloadE2E, FileNameRows) {
  NarouWork work;
  work.episodes = {{"1", "序章"}, {"2", "A/B?"}, {"3", ""}};
  Publish(work);
  Pref().CustomFileName = "$[ncode]_$[number]_$[subtitle]";
  struct Row { int row; std::vector<std::string> names; } rows[] = {
      {0, {"N1234AB-00001.txt", "N1234AB-00002.txt", "N1234AB-00003.txt"}},
      {1, {"N1234AB-00001 序章.txt", "N1234AB-00002 A／B？.txt", "N1234AB-00003.txt"}},
      {2, {"序章 N1234AB-00001.txt", "A／B？ N1234AB-00002.txt", "N1234AB-00003.txt"}},
      {3, {"序章.txt", "A／B？.txt", "N1234AB-00003.txt"}},
      {4, {"n1234ab_00001_序章.txt", "n1234ab_00002_A／B？.txt", "n1234ab_00003_.txt"}},
  };
  for (const auto& r : rows) {
    site_->ClearLog();
    Clear();
    QDir(QString::fromStdString(DlFolder())).removeRecursively();
    w_->PopupMenu4->SetSelectedRowIndex(r.row);
    ASSERT_TRUE(Lookup("n1234ab", 3)) << r.row;
    ASSERT_TRUE(Download()) << r.row;
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(ReadFile(WorkFolder(work) + "/" + r.names[i]), EpisodeBody(std::to_string(i + 1)))
          << "row " << r.row << " " << r.names[i];
  }
}

TEST_F(DownloadE2E, TemplateWithUserPatternAndBrokenPattern) {
  NarouWork work;
  work.episodes = NumberedEpisodes(3);
  Publish(work);
  Pref().CustomFileName = "$[title]-$[number]";
  Pref().Seikihyogen = 1;
  Pref().SeikihyogenTextKensaku = "^(.+)-0+(¥d+)$";
  Pref().SeikihyogenTextOkikae = "$2_\\1";
  w_->PopupMenu4->SetSelectedRowIndex(4);
  ASSERT_TRUE(Lookup("n1234ab", 3));
  ASSERT_TRUE(Download());
  EXPECT_EQ(ReadFile(WorkFolder(work) + "/2_" + work.title + ".txt"), EpisodeBody("2"));

  // A malformed pattern: the names stay unreplaced and the engine's message shows once.
  QDir(QString::fromStdString(DlFolder())).removeRecursively();
  Clear();
  Pref().SeikihyogenTextKensaku = "([";
  fake_.messages.clear();
  ASSERT_TRUE(Lookup("n1234ab", 3));
  ASSERT_TRUE(Download());
  EXPECT_EQ(ReadFile(WorkFolder(work) + "/" + work.title + "-00003.txt"), EpisodeBody("3"));
  ASSERT_EQ(fake_.messages.size(), 1u);
  EXPECT_FALSE(fake_.messages[0].empty());
}

TEST_F(DownloadE2E, HostileTitlesStayInsideTheDownloadFolder) {
  const std::string longTitle(300, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"..", ".."}, {longTitle, "著者"}, {"/", "/"}, {"ti\x01tle\x1f", "au\nthor"}, {".", "../.."},
  };
  int k = 0;
  for (const auto& [title, writer] : cases) {
    NarouWork work;
    work.ncode = "n900" + std::to_string(k) + "aa";
    work.id = "99" + std::to_string(k);
    work.title = title;
    work.writer = writer;
    work.episodes = NumberedEpisodes(2);
    Publish(work);
    Pref().CustomFileName = "$[title]$[writer]$[number]";
    w_->PopupMenu4->SetSelectedRowIndex(k % 2 == 0 ? 4 : 3);
    w_->CheckBox1->setChecked(true);
    Clear();
    ASSERT_TRUE(Lookup(work.ncode, 2)) << k;
    ASSERT_TRUE(Download()) << k;
    ++k;
  }
  // Every file written lies below the download folder, and nothing was written beside it.
  const QString root = QString::fromStdString(DlFolder());
  int files = 0;
  std::function<void(const QString&)> walk = [&](const QString& d) {
    for (const QFileInfo& fi : QDir(d).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
      EXPECT_FALSE(fi.isSymLink());
      EXPECT_LE(fi.fileName().toUtf8().size(), 255);
      EXPECT_TRUE(fi.absoluteFilePath().startsWith(root + "/"));
      if (fi.isDir()) walk(fi.absoluteFilePath());
      else ++files;
    }
  };
  walk(root);
  EXPECT_EQ(files, 5 * 3);  // two episodes and a synopsis per work
  for (const QString& e : QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    EXPECT_TRUE(e == "dl" || e == "pref" || e == "Yomitsugi Downloads") << e.toStdString();
    if (e == "Yomitsugi Downloads")
      EXPECT_TRUE(QDir(dir_.path() + "/" + e).isEmpty());
  }
}

}  // namespace
}  // namespace yomi::test

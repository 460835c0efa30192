#include "e2e_fixture.h"

#include <QDir>
#include <algorithm>
#include <optional>

namespace yomi::test {
namespace {

using yomi::fakesite::Reply;

NarouWork Work(int k, int episodes) {
  NarouWork w;
  w.ncode = "n" + std::to_string(1000 + k) + "ab";
  w.id = std::to_string(7000 + k);
  w.title = "作品" + std::to_string(k);
  w.writer = "作者" + std::to_string(k);
  w.episodes = NumberedEpisodes(episodes);
  return w;
}

class BatchE2E : public DownloadE2E {
 protected:
  void SetUp() override {
    DownloadE2E::SetUp();
    if (HasFatalFailure()) return;
    // Each step of the window's timers is looked at as soon as the window has taken it: a
    // state that lasts only until the next timer (a countdown second is 10 ms at the scale
    // used here) could otherwise pass between two looks of a busy test.
    for (yomi::Timer* t : {w_->NextTimer, w_->DownloadTimer1, w_->AutoNextTimer, w_->CountDownTimer})
      QObject::connect(t, &yomi::Timer::Action, w_, [this] { Step(); });
  }
  void TearDown() override {
    onStep_ = nullptr;
    DownloadE2E::TearDown();
  }

  void Queue(const NarouWork& w) {
    w_->Listbox2->AddRow({w.title, w.writer, Upper(w.ncode), "", "", "", w.ncode, ""});
  }
  // Presses "一括ダウンロード" once the queue check has enabled it.
  void StartBatch() {
    ASSERT_TRUE(WaitFor([&] { return w_->PushButton10->isEnabled(); }));
    w_->PushButton10->click();
  }
  // Pumps events until pred holds, noting every distinct status text on the way.
  bool Watch(const std::function<bool()>& pred) {
    return WaitFor([&] {
      Note(Status());
      return pred();
    });
  }
  // The window as one of its timer steps left it.
  struct Snapshot {
    int queue;
    bool waiting;            // the wait before the next work runs
    int64_t waitPeriod;
    int64_t countDown;
    bool countingDown;
  };
  // The first step after which `pred` held; nullptr when none did.
  const Snapshot* FirstStep(const std::function<bool(const Snapshot&)>& pred) const {
    for (const Snapshot& s : steps_)
      if (pred(s)) return &s;
    return nullptr;
  }
  // The seconds of a countdown text, -1 for any other text.
  static int Seconds(const std::string& status) {
    const std::string head = "次のダウンロードまであと ";
    if (status.rfind(head, 0) != 0) return -1;
    return std::atoi(status.c_str() + head.size());
  }
  bool Saw(const std::string& s) const { return std::find(seen_.begin(), seen_.end(), s) != seen_.end(); }

  std::vector<std::string> seen_;
  std::vector<Snapshot> steps_;
  std::function<void()> onStep_;  // runs after each step is noted

 private:
  void Note(const std::string& s) {
    if (seen_.empty() || seen_.back() != s) seen_.push_back(s);
  }
  void Step() {
    Note(Status());
    steps_.push_back({w_->Listbox2->RowCount(), w_->AutoNextTimer->Running(),
                      w_->AutoNextTimer->Period(), w_->p_CountDownCount, w_->CountDownTimer->Running()});
    if (onStep_) onStep_();
  }
};

TEST_F(BatchE2E, ThreeQueuedWorksWithCountdown) {
  const double scale = 0.01;
  yomi::SetTimerScaleForTest(scale);
  const NarouWork works[] = {Work(1, 2), Work(2, 3), Work(3, 1)};
  for (const auto& w : works) {
    Publish(w);
    Queue(w);
  }
  StartBatch();
  EXPECT_EQ(w_->PushButton10->text().toStdString(), "キャンセル");
  EXPECT_EQ(w_->Listbox2->RowCount(), 2);  // the first work was taken from the queue
  ASSERT_TRUE(Watch([&] { return Status() == "一括ダウンロード完了"; }));

  // After the first work: 2 works left, so 120 s, counted down in the status line.
  const Snapshot* firstWait = FirstStep([](const Snapshot& s) { return s.waiting; });
  ASSERT_NE(firstWait, nullptr);
  EXPECT_EQ(firstWait->queue, 2);
  EXPECT_EQ(firstWait->countDown, 120);
  EXPECT_EQ(firstWait->waitPeriod, 120000);
  EXPECT_TRUE(firstWait->countingDown);
  // The countdown starts below 120 and goes down one second at a time.
  const auto firstCount = std::find_if(seen_.begin(), seen_.end(), [](const std::string& s) { return Seconds(s) >= 0; });
  ASSERT_NE(firstCount, seen_.end());
  const int first = Seconds(*firstCount);
  EXPECT_GE(first, 100);
  EXPECT_LE(first, 119);
  ASSERT_NE(firstCount + 1, seen_.end());
  EXPECT_EQ(*(firstCount + 1), "次のダウンロードまであと " + std::to_string(first - 1) + " 秒");
  std::vector<std::string> skips;  // texts that do not follow the one before by one second
  for (size_t i = 1; i < seen_.size(); ++i)
    if (Seconds(seen_[i - 1]) >= 0 && Seconds(seen_[i]) >= 0 && Seconds(seen_[i]) != Seconds(seen_[i - 1]) - 1)
      skips.push_back(seen_[i - 1] + " -> " + seen_[i]);
  EXPECT_TRUE(skips.empty()) << testing::PrintToString(skips);

  // The second work is taken when the wait is over; after it, 60 s.
  const Snapshot* secondWait = FirstStep([](const Snapshot& s) { return s.waiting && s.queue == 1; });
  ASSERT_NE(secondWait, nullptr);
  EXPECT_EQ(secondWait->waitPeriod, 60000);

  for (const auto& w : works) {
    EXPECT_EQ(EpisodeRequests(w).size(), w.episodes.size()) << w.ncode;
    for (const auto& e : w.episodes)
      EXPECT_EQ(ReadFile(WorkFolder(w) + "/" + Upper(w.ncode) + "-0000" + e.no + ".txt"), EpisodeBody(e.no));
  }
  EXPECT_TRUE(Saw("一括ダウンロード中"));
  EXPECT_TRUE(Saw("ダウンロード終了"));
  EXPECT_EQ(w_->PushButton10->text().toStdString(), "一括ダウンロード");
  EXPECT_FALSE(w_->p_AutoDownloadCheck);
  EXPECT_TRUE(w_->TextField2->Text().empty());
  EXPECT_EQ(w_->Listbox1->RowCount(), 0);
  // Works follow each other: every request of a work comes after the previous work's last,
  // and the wait between them in full.
  auto a = EpisodeRequests(works[0]), b = EpisodeRequests(works[1]), c = EpisodeRequests(works[2]);
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  using Ms = std::chrono::duration<double, std::milli>;
  EXPECT_GE(Ms(b.front().at - a.back().at).count(), 120000 * scale);
  EXPECT_GE(Ms(c.front().at - b.back().at).count(), 60000 * scale);
}

TEST_F(BatchE2E, CancelDuringTheCountdownKeepsTheQueue) {
  yomi::SetTimerScaleForTest(0.01);
  const NarouWork works[] = {Work(1, 1), Work(2, 1)};
  for (const auto& w : works) {
    Publish(w);
    Queue(w);
  }
  // Cancelled at the first second counted down, well inside the wait.
  bool cancelled = false;
  onStep_ = [&] {
    if (cancelled || Seconds(Status()) < 0) return;
    cancelled = true;
    w_->PushButton10->click();
  };
  StartBatch();
  ASSERT_TRUE(Watch([&] { return cancelled; }));
  onStep_ = nullptr;
  EXPECT_EQ(Status(), "一括ダウンロードキャンセル");
  EXPECT_EQ(w_->PushButton10->text().toStdString(), "一括ダウンロード");
  EXPECT_FALSE(w_->CountDownTimer->Running());
  EXPECT_FALSE(w_->AutoNextTimer->Running());
  Idle(1000);  // longer than the 60 s wait at this scale
  EXPECT_EQ(Status(), "一括ダウンロードキャンセル");
  EXPECT_EQ(w_->Listbox2->RowCount(), 1);
  EXPECT_TRUE(EpisodeRequests(works[1]).empty());
}

TEST_F(BatchE2E, AFailedWorkIsSkippedForTheNext) {
  yomi::SetTimerScaleForTest(0.01);
  const NarouWork bad = Work(1, 3), good = Work(2, 2);
  Publish(bad, [](const std::string& no) {
    if (no == "2") return Reply{404, "gone", "text/html", {}};
    return Reply{200, EpisodeBody(no), "text/plain", {}};
  });
  Publish(good);
  Queue(bad);
  Queue(good);
  StartBatch();
  ASSERT_TRUE(Watch([&] { return Status() == "一括ダウンロード完了"; }));
  EXPECT_TRUE(Saw("エラー 404"));
  EXPECT_EQ(RequestedNumbers(bad), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(Exists(WorkFolder(bad) + "/N1001AB-00002.txt"));
  EXPECT_EQ(ReadFile(WorkFolder(good) + "/N1002AB-00002.txt"), EpisodeBody("2"));
}

TEST_F(BatchE2E, PdfEditionAloneAndInABatch) {
  yomi::SetTimerScaleForTest(0.01);
  static const char kPdf[] = "%PDF-1.4\n\x00\x01\xff binary";
  const std::string pdf(kPdf, sizeof kPdf - 1);
  const NarouWork works[] = {Work(1, 2), Work(2, 2)};
  for (const auto& w : works) {
    Publish(w);
    site_->Serve(yomi::hosts::kPdfService, "/" + w.ncode + "/main.pdf", {200, pdf + w.ncode, "application/pdf", {}});
  }
  w_->RadioButton5->setChecked(true);
  w_->CheckBox1->setChecked(true);

  // One work: the synopsis file and the PDF edition, named by the title.
  ASSERT_TRUE(Lookup(works[0].ncode, 2));
  ASSERT_TRUE(Download());
  const std::string folder = WorkFolder(works[0]);
  EXPECT_EQ(ReadFile(folder + "/N1001AB-作品1.pdf"), pdf + works[0].ncode);
  EXPECT_TRUE(Exists(folder + "/#あらすじ_" + w_->p_DownloadTabWork.p_ncode + ".txt"));
  EXPECT_TRUE(EpisodeRequests(works[0]).empty());
  auto pdfReqs = site_->RequestsTo(yomi::hosts::kPdfService);
  ASSERT_EQ(pdfReqs.size(), 1u);
  EXPECT_FALSE(pdfReqs[0].HasHeader("Cookie"));
  EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
  EXPECT_FALSE(Window1Probe::p_PDF_DownloadCheck(*w_));

  // In a batch the wait after a PDF work is 10 s whatever the queue holds. The batch is
  // cancelled as soon as that wait starts.
  Clear();
  Queue(works[1]);
  Queue(works[0]);
  std::optional<Snapshot> wait;
  onStep_ = [&] {
    if (wait || !w_->AutoNextTimer->Running()) return;
    wait = steps_.back();
    w_->PushButton10->click();
  };
  StartBatch();
  ASSERT_TRUE(Watch([&] { return wait.has_value(); }));
  onStep_ = nullptr;
  EXPECT_EQ(wait->queue, 1);
  EXPECT_EQ(wait->countDown, 10);
  EXPECT_EQ(wait->waitPeriod, 10000);
  EXPECT_EQ(Status(), "一括ダウンロードキャンセル");
  EXPECT_EQ(ReadFile(WorkFolder(works[1]) + "/N1002AB-作品2.pdf"), pdf + works[1].ncode);

  // A failed PDF does not leave the next text download in the PDF road.
  site_->SetFault(yomi::hosts::kPdfService, "/" + works[0].ncode + "/main.pdf", yomi::fakesite::Fault::NotFound);
  QFile::remove(QString::fromStdString(folder + "/N1001AB-作品1.pdf"));
  Clear();
  ASSERT_TRUE(Lookup(works[0].ncode, 2));
  w_->PushButton1->click();
  ASSERT_TRUE(WaitStatus("エラー 404"));
  w_->RadioButton4->setChecked(true);
  ASSERT_TRUE(Download());
  EXPECT_EQ(Marks(), (std::vector<std::string>{"✓", "✓"}));
  EXPECT_EQ(ReadFile(folder + "/N1001AB-00002.txt"), EpisodeBody("2"));
}

}  // namespace
}  // namespace yomi::test

#include "e2e_fixture.h"

#include <QDir>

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
  void Queue(const NarouWork& w) {
    w_->Listbox2->AddRow({w.title, w.writer, Upper(w.ncode), "", "", "", w.ncode, ""});
  }
  // Presses "一括ダウンロード" once the queue check has enabled it.
  void StartBatch() {
    ASSERT_TRUE(yomi::fakesite::FakeSite::WaitUntil([&] { return w_->PushButton10->isEnabled(); }, 20000));
    w_->PushButton10->click();
  }
  // Pumps events until pred holds, recording every distinct status text on the way.
  bool Watch(const std::function<bool()>& pred, int timeoutMs) {
    return yomi::fakesite::FakeSite::WaitUntil(
        [&] {
          const std::string s = Status();
          if (seen_.empty() || seen_.back() != s) seen_.push_back(s);
          return pred();
        },
        timeoutMs);
  }
  // The seconds of a countdown text, -1 for any other text.
  static int Seconds(const std::string& status) {
    const std::string head = "次のダウンロードまであと ";
    if (status.rfind(head, 0) != 0) return -1;
    return std::atoi(status.c_str() + head.size());
  }
  bool Saw(const std::string& s) const { return std::find(seen_.begin(), seen_.end(), s) != seen_.end(); }
  std::vector<std::string> seen_;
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

  // After the first work: 2 works left, so 120 s, counted down in the status line.
  ASSERT_TRUE(Watch([&] { return w_->AutoNextTimer->Running(); }, 30000));
  EXPECT_EQ(w_->p_CountDownCount, 120);
  EXPECT_EQ(w_->AutoNextTimer->Period(), 120000);
  EXPECT_TRUE(w_->CountDownTimer->Running());
  // The countdown starts below 120 and goes down one second at a time.
  ASSERT_TRUE(Watch([&] { return Status().rfind("次のダウンロードまであと ", 0) == 0; }, 20000));
  const int first = Seconds(Status());
  EXPECT_GE(first, 100);
  EXPECT_LE(first, 119);
  ASSERT_TRUE(Watch([&] { return Seconds(Status()) >= 0 && Seconds(Status()) < first - 5; }, 20000));
  EXPECT_TRUE(Saw("次のダウンロードまであと " + std::to_string(first - 1) + " 秒") ||
              Saw("次のダウンロードまであと " + std::to_string(first - 2) + " 秒"));

  // The second work is taken when the wait is over; after it, 60 s.
  ASSERT_TRUE(Watch([&] { return w_->Listbox2->RowCount() == 1 && w_->AutoNextTimer->Running(); }, 60000));
  EXPECT_EQ(w_->AutoNextTimer->Period(), 60000);
  ASSERT_TRUE(Watch([&] { return Status() == "一括ダウンロード完了"; }, 60000));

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
  // Works follow each other: every request of a work comes after the previous work's last.
  auto a = EpisodeRequests(works[0]), b = EpisodeRequests(works[1]), c = EpisodeRequests(works[2]);
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  using Ms = std::chrono::duration<double, std::milli>;
  EXPECT_GE(Ms(b.front().at - a.back().at).count(), 120000 * scale * 0.8);
  EXPECT_GE(Ms(c.front().at - b.back().at).count(), 60000 * scale * 0.8);
}

TEST_F(BatchE2E, CancelDuringTheCountdownKeepsTheQueue) {
  yomi::SetTimerScaleForTest(0.01);
  const NarouWork works[] = {Work(1, 1), Work(2, 1)};
  for (const auto& w : works) {
    Publish(w);
    Queue(w);
  }
  StartBatch();
  ASSERT_TRUE(Watch([&] { return Status().rfind("次のダウンロードまであと ", 0) == 0; }, 30000));
  w_->PushButton10->click();
  EXPECT_EQ(Status(), "一括ダウンロードキャンセル");
  EXPECT_EQ(w_->PushButton10->text().toStdString(), "一括ダウンロード");
  EXPECT_FALSE(w_->CountDownTimer->Running());
  EXPECT_FALSE(w_->AutoNextTimer->Running());
  Settle(1000);  // longer than the 60 s wait at this scale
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
  ASSERT_TRUE(Watch([&] { return Status() == "一括ダウンロード完了"; }, 60000));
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

  // In a batch the wait after a PDF work is 10 s whatever the queue holds.
  Clear();
  Queue(works[1]);
  Queue(works[0]);
  StartBatch();
  ASSERT_TRUE(Watch([&] { return w_->AutoNextTimer->Running(); }, 30000));
  EXPECT_EQ(w_->p_CountDownCount, 10);
  EXPECT_EQ(w_->AutoNextTimer->Period(), 10000);
  w_->PushButton10->click();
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

/*
 * Drives the download window's handlers directly, without the fake site where possible, to pin
 * down the state each one leaves. The list check timer's action is run against tables of queue,
 * episode, flag and text-field states and compared for button enablement and the queue counter.
 * The countdown, marking, clear, stopped-service, open-folder and PDF-menu tests each set flags or
 * timers by hand, call one handler and read back the widgets. Flags set through Window1Probe or
 * public fields are put back at the end of the tests that change them.
 */
#include "e2e_fixture.h"

#include <QDir>

namespace yomi::test {
namespace {

TEST_F(DownloadE2E, QueueCheckSetsCounterAndButtons) {
  // Same means the button keeps whatever enabled state it had before the check ran.
  enum S { Off, On, Same };
  struct Case {
    int queue, episodes;
    bool single, batch;
    std::string field;
    S batchButton, clear, download;
  } cases[] = {
      {3, 0, true, false, "", Off, Off, Same},
      {3, 0, false, false, "", On, On, Same},
      {3, 0, false, true, "", On, Off, Same},
      {0, 0, false, true, "", On, Off, Off},    // a running batch can always be cancelled
      {0, 0, false, true, "n1", On, Off, Off},
      {0, 2, true, false, "", Off, Off, Same},
      {0, 2, false, false, "", On, On, Same},
      {0, 0, false, false, "", Off, On, Off},
  };
  // Each case rebuilds both lists and the flags, then runs the check twice, from all buttons
  // disabled and from all enabled, so Same can be told apart from On or Off.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "queue " << c.queue << " episodes " << c.episodes << " single "
                                    << c.single << " batch " << c.batch);
    w_->Listbox2->RemoveAllRows();
    for (int i = 0; i < c.queue; ++i) w_->Listbox2->AddRow({"t", "w", "N1", "", "", "", "n1", ""});
    w_->Listbox1->RemoveAllRows();
    for (int i = 0; i < c.episodes; ++i) w_->Listbox1->AddRow({"", "1", "s"});
    Window1Probe::p_SingleDownloadCheck(*w_) = c.single;
    w_->p_AutoDownloadCheck = c.batch;
    w_->TextField2->SetText(c.field);
    for (bool start : {false, true}) {
      w_->PushButton10->setEnabled(start);
      w_->PushButton4->setEnabled(start);
      w_->PushButton1->setEnabled(start);
      w_->DownloadListCheckTimer_Action();
      // With start false, Same expects disabled and with start true enabled; On and Off ignore
      // start.
      auto want = [&](S s) { return s == Same ? start : s == On; };
      EXPECT_EQ(w_->PushButton10->isEnabled(), want(c.batchButton)) << start;
      EXPECT_EQ(w_->PushButton4->isEnabled(), want(c.clear)) << start;
      EXPECT_EQ(w_->PushButton1->isEnabled(), want(c.download)) << start;
    }
    // The counter shows the queue length whatever the flags: 3 rows give "3項目".
    EXPECT_EQ(w_->Label18->text().toStdString(), std::to_string(c.queue) + "項目");
  }
  Window1Probe::p_SingleDownloadCheck(*w_) = false;
  w_->p_AutoDownloadCheck = false;
}

TEST_F(DownloadE2E, CountdownTextsAndItsEnd) {
  // Counting down from 2 shows 1, then 0.
  w_->p_CountDownCount = 2;
  w_->CountDownTimer->SetPeriod(100000);
  w_->CountDownTimer->SetMode(yomi::Timer::Multiple);
  w_->CountDownTimer_Action();
  EXPECT_EQ(Status(), "次のダウンロードまであと 1 秒");
  w_->CountDownTimer_Action();
  EXPECT_EQ(Status(), "次のダウンロードまであと 0 秒");
  // A third tick at 0 keeps showing 0, stops the timer and resets the counter to 10.
  w_->CountDownTimer_Action();
  EXPECT_EQ(Status(), "次のダウンロードまであと 0 秒");
  EXPECT_FALSE(w_->CountDownTimer->Running());
  EXPECT_EQ(w_->p_CountDownCount, 10);
}

TEST_F(DownloadE2E, MarkingPicksThePauseOrEndsTheWork) {
  // Rows of a list, the pause armed after each mark, in normal and hidden mode.
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    w_->p_WanpakuCheck = hidden;
    w_->Listbox1->RemoveAllRows();
    for (int i = 0; i < 25; ++i) w_->Listbox1->AddRow({"", std::to_string(i + 1), "s"});
    w_->ProgressBar1->setMaximum(25);
    Window1Probe::p_DownloadCompleteCheck(*w_) = false;
    // Marks rows 0 to 23; the 25th row is left for the call that ends the work.
    for (int i = 0; i < 24; ++i) {
      w_->MP_NextDownload(i == 13);
      ASSERT_TRUE(w_->DownloadTimer1->Running()) << i;
      // The argument true wins over everything with a 10 ms pause (row 13). Rows 8, 10 and 20 get
      // 5000 ms. Any other row gets 10 ms in hidden mode and 1000 ms otherwise.
      const int64_t want = i == 13 ? 10 : (i == 8 || i == 10 || i == 20) ? 5000 : hidden ? 10 : 1000;
      EXPECT_EQ(w_->DownloadTimer1->Period(), want) << i;
      // Each mark advances the bar by one, so after row i it shows i + 1.
      EXPECT_EQ(w_->ProgressBar1->value(), i + 1);
      // Turning the timer off stands for its firing, so the next mark finds it stopped and arms it
      // anew.
      w_->DownloadTimer1->SetMode(yomi::Timer::Off);  // as if it had fired
    }
    // Marking the last row arms no pause; the work ends and the row gets its check mark.
    w_->MP_NextDownload(false);
    EXPECT_FALSE(w_->DownloadTimer1->Running());
    EXPECT_EQ(Status(), "ダウンロード終了");
    EXPECT_EQ(w_->Listbox1->CellTextAt(24, 0), "✓");
  }
  w_->p_WanpakuCheck = false;

  // An empty list ends the work at once with an indeterminate, hidden bar.
  w_->Listbox1->RemoveAllRows();
  Window1Probe::p_DownloadCompleteCheck(*w_) = false;
  w_->DownloadTimer1->SetMode(yomi::Timer::Off);
  w_->ProgressBar1->setMaximum(5);
  w_->ProgressBar1->setVisible(true);
  w_->Label7->setText("");
  // With no rows the call ends the work at once: the bar is made indeterminate (maximum 0) and
  // hidden.
  w_->MP_NextDownload(false);
  EXPECT_TRUE(Window1Probe::p_DownloadCompleteCheck(*w_));
  EXPECT_EQ(w_->ProgressBar1->maximum(), 0);
  EXPECT_EQ(w_->ProgressBar1->value(), 0);
  EXPECT_FALSE(w_->ProgressBar1->isVisible());
  EXPECT_FALSE(w_->DownloadTimer1->Running());
  EXPECT_EQ(Status(), "ダウンロード終了");
}

TEST_F(DownloadE2E, ClearKeepsQueueAndWorkIdentity) {
  NarouWork work;
  work.episodes = NumberedEpisodes(3);
  Publish(work);
  ASSERT_TRUE(Lookup("n1234ab", 3));
  // A queued row added before clearing, to show Clear leaves the queue alone.
  w_->Listbox2->AddRow({"t", "w", "N1", "", "", "", "n1", ""});
  const std::string ncode = w_->p_DownloadTabWork.p_ncode;
  // Clear empties the episode list and fields but must keep the encoding menu's rows.
  const int menuRows = w_->PopupMenu2->RowCount();
  Clear();
  EXPECT_EQ(w_->Listbox1->RowCount(), 0);
  EXPECT_TRUE(w_->TextField2->Text().empty());
  EXPECT_TRUE(w_->TextField3->Text().empty());
  EXPECT_TRUE(w_->TextField4->Text().empty());
  EXPECT_FALSE(w_->PushButton1->isEnabled());
  EXPECT_EQ(w_->Listbox2->RowCount(), 1);
  EXPECT_EQ(w_->p_DownloadTabWork.p_ncode, ncode);
  EXPECT_EQ(w_->PopupMenu2->RowCount(), menuRows);
  EXPECT_EQ(Status(), "");
}

TEST_F(DownloadE2E, StoppedServiceIgnoresPresses) {
  NarouWork work;
  work.episodes = NumberedEpisodes(2);
  Publish(work);
  ASSERT_TRUE(Lookup("n1234ab", 2));
  w_->Listbox2->AddRow({"t", "w", "N1", "", "", "", "n1234ab", ""});
  // Conditions 0 and 2 both make the single and batch buttons do nothing: no flag is set and no
  // episode is requested.
  for (int64_t condition : {0, 2}) {
    w_->p_Condition = condition;
    w_->PushButton1_Action();
    w_->PushButton10_Action();
    Idle(50);
    EXPECT_FALSE(Window1Probe::p_SingleDownloadCheck(*w_));
    EXPECT_FALSE(w_->p_AutoDownloadCheck);
    EXPECT_TRUE(EpisodeRequests(work).empty());
  }
  w_->p_Condition = 1;
}

TEST_F(DownloadE2E, OpenDownloadFolderAndPdfMenuSwitch) {
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(DlFolder())));
  w_->PushButton3->click();
  EXPECT_EQ(fake_.openedFolders, std::vector<std::string>{DlFolder()});
  // With the folder preference empty a second click opens nothing, so the recorded list keeps one
  // entry.
  Pref().DLFolder = "";
  w_->PushButton3->click();
  EXPECT_EQ(fake_.openedFolders.size(), 1u);

  // False disables the format menus and mode radio buttons and true enables them again.
  w_->MP_PDF_Menu_Check(false);
  for (QWidget* c : std::initializer_list<QWidget*>{w_->PopupMenu1, w_->PopupMenu2, w_->PopupMenu3,
                                                    w_->RadioButton1, w_->RadioButton2, w_->RadioButton3})
    EXPECT_FALSE(c->isEnabled());
  w_->MP_PDF_Menu_Check(true);
  for (QWidget* c : std::initializer_list<QWidget*>{w_->PopupMenu1, w_->PopupMenu2, w_->PopupMenu3,
                                                    w_->RadioButton1, w_->RadioButton2, w_->RadioButton3})
    EXPECT_TRUE(c->isEnabled());
}

}  // namespace
}  // namespace yomi::test

/*
 * Checks how a download writes the work's synopsis file next to its episodes, and how it stops
 * when the folder it needs cannot be used. ToCp932 builds the exact bytes expected after Shift_JIS
 * and CR+LF conversion. The first namespace block covers conversion, rewriting and the empty
 * synopsis. The second covers a folder path that is a file and a symbolic link standing where the
 * work folder goes. In both of those cases the tests expect the same single message, no episode
 * request and the download state cleared.
 */
#include "e2e_fixture.h"

#include <iconv.h>

#include <QDir>

namespace yomi::test {
namespace {

// Converts UTF-8 to CP932 with iconv for comparison with the written file. Each CP932 character
// takes at most two bytes and never more than its UTF-8 form, so twice the input size plus 8 holds
// the output; for example "谷" goes from 3 bytes to 2.
std::string ToCp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), oLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  // oLeft is the unused tail of the buffer, so this keeps only the bytes iconv wrote.
  out.resize(out.size() - oLeft);
  return out;
}

TEST_F(DownloadE2E, SynopsisFileConvertedAndWrittenAnew) {
  NarouWork work;
  work.episodes = NumberedEpisodes(2);
  work.story = "谷の奥123。\nそこには星。\n";
  Publish(work);
  w_->CheckBox1->setChecked(true);
  ASSERT_TRUE(Lookup("n1234ab", 2));
  w_->PopupMenu2->SetSelectedRowIndex(1);  // "Shift_JIS"
  w_->PopupMenu3->SetSelectedRowIndex(0);  // "CR+LF"
  // The synopsis text held before the download, compared afterwards to show conversion works on a
  // copy.
  const std::string kept = w_->p_arasuji;
  ASSERT_TRUE(Download());
  // The synopsis file name is built from the work's ncode as the window holds it after the lookup.
  const std::string file = WorkFolder(work) + "/#あらすじ_" + w_->p_DownloadTabWork.p_ncode + ".txt";
  const std::string want = ToCp932("谷の奥123。\r\nそこには星。\r\n");
  EXPECT_EQ(ReadFile(file), want);
  // The synopsis held for the work is not replaced by its converted bytes.
  EXPECT_EQ(w_->p_arasuji, kept);

  // Started again: the same bytes, written anew rather than appended.
  ASSERT_TRUE(Lookup("n1234ab", 2));
  // The encoding row is chosen again after the second lookup, before downloading.
  w_->PopupMenu2->SetSelectedRowIndex(1);
  ASSERT_TRUE(Download());
  EXPECT_EQ(ReadFile(file), want);
}

TEST_F(DownloadE2E, EmptySynopsisWritesNoFile) {
  NarouWork work;
  work.episodes = NumberedEpisodes(1);
  work.story = "";
  Publish(work);
  w_->CheckBox1->setChecked(true);
  ASSERT_TRUE(Lookup("n1234ab", 1));
  ASSERT_TRUE(Download());
  // An empty story leaves only the episode file, with no synopsis file beside it.
  EXPECT_EQ(QDir(QString::fromStdString(WorkFolder(work))).entryList(QDir::Files | QDir::Hidden),
            QStringList{"N1234AB-00001.txt"});
}

TEST_F(DownloadE2E, NoUsableFolderShowsTheRequestErrorAndStops) {
  NarouWork work;
  work.episodes = NumberedEpisodes(2);
  Publish(work);
  // The download folder's path names a file.
  ASSERT_TRUE(QDir().mkpath(dir_.path()));
  {
    QFile f(dir_.path() + "/notafolder");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Every path below this folder would have to pass through a regular file, so no work folder can
  // be made.
  Pref().DLFolder = dir_.path().toStdString() + "/notafolder";
  // Run with the synopsis switched off and on, so both write paths must stop the same way.
  for (bool synopsis : {false, true}) {
    SCOPED_TRACE(synopsis);
    fake_.messages.clear();
    w_->CheckBox1->setChecked(synopsis);
    Clear();
    ASSERT_TRUE(Lookup("n1234ab", 2));
    w_->PushButton1->click();
    // The click starts the work through the event loop; Idle lets it run before the checks.
    Idle(100);
    EXPECT_EQ(fake_.messages, std::vector<std::string>{"MP_Post>"});
    EXPECT_TRUE(EpisodeRequests(work).empty());
    EXPECT_EQ(w_->PushButton1->text().toStdString(), "ダウンロード");
    EXPECT_FALSE(Window1Probe::p_DownloadStartCheck(*w_));
  }
}

}  // namespace
}  // namespace yomi::test

namespace yomi::test {
namespace {

TEST_F(DownloadE2E, PlantedLinkInPlaceOfTheWorkFolderIsNotFollowed) {
  NarouWork work;
  work.episodes = NumberedEpisodes(1);
  Publish(work);
  const QString outside = dir_.path() + "/outside";
  ASSERT_TRUE(QDir().mkpath(outside));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(DlFolder())));
  // A symbolic link named after the writer takes the place of the work folder and points outside
  // the download folder.
  ASSERT_TRUE(QFile::link(outside, QString::fromStdString(DlFolder() + "/" + work.writer)));
  ASSERT_TRUE(Lookup("n1234ab", 1));
  w_->PushButton1->click();
  Idle(100);
  EXPECT_EQ(fake_.messages, std::vector<std::string>{"MP_Post>"});
  // Nothing lands in the linked folder, and no episode is requested.
  EXPECT_TRUE(QDir(outside).isEmpty());
  EXPECT_TRUE(EpisodeRequests(work).empty());
}

}  // namespace
}  // namespace yomi::test

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "download/output_file.h"

namespace yomi::dl {
namespace {

std::string Read(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

TEST(OutputFile, FoldersStayInside) {
  QTemporaryDir tmp;
  const std::string base = tmp.path().toStdString() + "/dl";
  ASSERT_TRUE(EnsureFolder(base));
  std::string author;
  ASSERT_TRUE(EnsureChildFolder(base, "作者", &author));
  EXPECT_EQ(author, base + "/作者");
  EXPECT_TRUE(EnsureChildFolder(base, "作者", nullptr));  // existing folder used as found
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(EnsureChildFolder(base, bad, nullptr)) << bad;

  // A link planted in place of a work folder is not followed.
  const std::string outside = tmp.path().toStdString() + "/outside";
  ASSERT_TRUE(EnsureFolder(outside));
  ASSERT_EQ(::symlink(outside.c_str(), (base + "/link").c_str()), 0);
  EXPECT_FALSE(EnsureChildFolder(base, "link", nullptr));
  // A plain file of that name is no folder either.
  ASSERT_TRUE(WriteWholeFile(base, "file", "x"));
  EXPECT_FALSE(EnsureChildFolder(base, "file", nullptr));
}

TEST(OutputFile, WholeFileReplacement) {
  QTemporaryDir tmp;
  const std::string dir = tmp.path().toStdString();
  ASSERT_TRUE(WriteWholeFile(dir, "a.txt", "first"));
  ASSERT_TRUE(WriteWholeFile(dir, "a.txt", "second"));
  EXPECT_EQ(Read(dir + "/a.txt"), "second");
  EXPECT_TRUE(ChildExists(dir, "a.txt"));
  EXPECT_FALSE(ChildExists(dir, "b.txt"));

  // Writing over a planted link replaces the link, never the file it points to.
  const std::string victim = dir + "/victim";
  ASSERT_TRUE(WriteWholeFile(dir, "victim", "keep"));
  ASSERT_EQ(::symlink(victim.c_str(), (dir + "/ep.txt").c_str()), 0);
  ASSERT_TRUE(WriteWholeFile(dir, "ep.txt", "new"));
  EXPECT_EQ(Read(victim), "keep");
  EXPECT_EQ(Read(dir + "/ep.txt"), "new");
  struct stat st {};
  ASSERT_EQ(::lstat((dir + "/ep.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // The temporary file of a download only becomes the episode when committed.
  std::string temp = CreateTempFile(dir, "b.txt");
  ASSERT_FALSE(temp.empty());
  EXPECT_FALSE(ChildExists(dir, "b.txt"));
  ASSERT_TRUE(CommitTempFile(temp, dir, "b.txt"));
  EXPECT_TRUE(ChildExists(dir, "b.txt"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(temp)));
  std::string t2 = CreateTempFile(dir, "x");
  EXPECT_FALSE(CommitTempFile(t2, dir, "../x"));
  RemoveFile(t2);
  EXPECT_FALSE(WriteWholeFile(dir, "..", "x"));
  EXPECT_EQ(QDir(QString::fromStdString(dir))
                .entryList(QStringList{".yomitsugi-part-*"}, QDir::Hidden | QDir::Files)
                .size(),
            0);
}

// The time-out setting bounds connecting and each wait for a byte; the whole answer gets that
// long for an episode and ten times it for the PDF edition.
TEST(OutputFile, TimeLimitsFromTheTimeOutSetting) {
  using std::chrono::seconds;
  struct Case {
    bool pdf;
    int timeout;
    seconds each, whole;
  };
  const Case cases[] = {
      {false, 30, seconds(30), seconds(30)},  {true, 30, seconds(30), seconds(300)},
      {false, 0, seconds(60), seconds(60)},   {true, 0, seconds(60), seconds(600)},
      {false, -5, seconds(60), seconds(60)},  {true, 3600, seconds(3600), seconds(36000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.timeout) + (c.pdf ? " pdf" : " episode"));
    const HttpConnection::Limits l = TimeLimits(c.pdf, c.timeout);
    EXPECT_EQ(l.connect, c.each);
    EXPECT_EQ(l.nextByte, c.each);
    EXPECT_EQ(l.whole, c.whole);
  }
}

}  // namespace
}  // namespace yomi::dl

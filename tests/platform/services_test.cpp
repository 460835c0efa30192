/*
 * Tests the system services layer. OpenUrlInBrowser passes only http and https URLs with a host on
 * to the services, with the scheme in any case. OpenFolderInFileManager passes only folders that
 * exist. A FakeServices object records these calls and answers questions from its script while it
 * lives; once it is gone, the default answers Cancel and opens nothing. The program-folder
 * override and a few path helpers are checked as well.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_services.h"
#include "platform/paths.h"
#include "platform/services.h"

using namespace yomi;

TEST(Services, OnlyWebUrlsAndExistingFoldersLeaveTheProgram) {
  test::FakeServices fake;
  EXPECT_TRUE(OpenUrlInBrowser("https://ncode.syosetu.com/n1234ab/"));
  EXPECT_TRUE(OpenUrlInBrowser("HTTP://example.com"));
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/tmp", "ncode.syosetu.com/n1", "", "https://"})
    EXPECT_FALSE(OpenUrlInBrowser(bad)) << bad;
  // Only the two accepted URLs reached the fake; each rejected one returned false without calling
  // it.
  EXPECT_EQ(fake.openedUrls.size(), 2u);

  auto dir = std::filesystem::temp_directory_path();
  EXPECT_TRUE(OpenFolderInFileManager(dir.string()));
  EXPECT_FALSE(OpenFolderInFileManager((dir / "no-such-folder-yomitsugi").string()));
  EXPECT_FALSE(OpenFolderInFileManager(""));
  // Only the existing temporary folder was passed on.
  EXPECT_EQ(fake.openedFolders.size(), 1u);
}

TEST(Services, FakeIsScopedAndScripted) {
  {
    test::FakeServices fake;
    fake.questionAnswers.push_back(QuestionResult::Alternate);
    EXPECT_EQ(Services().Question({}), QuestionResult::Alternate);
    // Once the scripted answers run out, Question answers Cancel.
    EXPECT_EQ(Services().Question({}), QuestionResult::Cancel);
    Services().MsgBox("x");
    EXPECT_EQ(fake.messages, std::vector<std::string>{"x"});
  }
  // Back to the silent default: nothing blocks, nothing opens.
  EXPECT_EQ(Services().Question({}), QuestionResult::Cancel);
  EXPECT_FALSE(Services().OpenUrl("https://example.com"));
}

TEST(Paths, ProgramFolderAndLockedTest) {
  EXPECT_FALSE(ProgramFolder().empty());
  SetProgramFolderForTest("/tmp/yomi-x");
  EXPECT_EQ(ProgramFolder(), "/tmp/yomi-x");
  // An empty folder ends the override and gives back the real program folder.
  SetProgramFolderForTest("");
  EXPECT_NE(ProgramFolder(), "/tmp/yomi-x");
  EXPECT_EQ(JoinPath("a/", "b"), "a/b");
  EXPECT_FALSE(FolderLocked("/no/such/folder"));
  // The checks accept an offset from 0 to 14 hours only, so they hold where the zone is at or east
  // of UTC.
  auto tz = TimeZoneOffsetSeconds();
  EXPECT_GE(tz, 0);
  EXPECT_LE(tz, 14 * 3600);
}

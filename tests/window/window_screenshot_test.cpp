// Writes a picture of each page of the main window into the build folder, for a person to
// look at; checks only that the pictures are made.
#include <QDir>
#include <QPixmap>

#include "window_fixture.h"

namespace yomi::test {
namespace {

TEST_F(WindowTest, ScreenshotOfEveryPage) {
  prefa& p = FreshRecord();
  p.Moji_Code = 0;
  Window1* w = Open();
  w->Listbox1->AddRow({"✓", "1", "プロローグ"});
  w->Listbox1->AddRow({"", "2", "第一話　はじまり"});
  w->Listbox1->AddRow({"", "3", "第二話"});
  w->Listbox4->AddRow({"作品", "作者", "n0001aa", ""});
  w->Listbox4->AddRow({"別の作品", "別の作者", "n0002bb", ""});
  const QString out = QString::fromUtf8(YOMI_TEST_BUILD_DIR) + "/screenshots";
  ASSERT_TRUE(QDir().mkpath(out));
  for (int page = 0; page < 4; ++page) {
    w->TabPanel1->SetValue(page);
    const QPixmap shot = w->grab();
    EXPECT_GE(shot.width(), 600);
    EXPECT_TRUE(shot.save(out + QString("/window1_page%1.png").arg(page)));
  }
}

}  // namespace
}  // namespace yomi::test

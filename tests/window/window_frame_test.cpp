// The main window's members, their initial states, the state properties, resizing, radio
// groups, Return handling and the tab panel's refusal to leave an incomplete login page.
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <functional>

#include "ui/window1_probe.h"
#include "window_fixture.h"

namespace yomi::test {
namespace {

using Check = std::function<bool(QObject*)>;
// Builds a predicate that checks an object's class with qobject_cast, so objects of T or of any
// QObject subclass of T pass.
template <class T>
Check Is() {
  return [](QObject* o) { return qobject_cast<T*>(o) != nullptr; };
}

// Checks each member by object name and by class.
TEST_F(WindowTest, EveryMemberExistsUnderItsNameWithItsClass) {
  FreshRecord();
  Window1* w = Open();
  const std::vector<std::pair<const char*, Check>> members = {
      {"TabPanel1", Is<yomi::TabPanel>()}, {"PushButton6", Is<QPushButton>()}, {"Label7", Is<QLabel>()},
      {"PushButton4", Is<QPushButton>()}, {"PushButton3", Is<QPushButton>()}, {"Label6", Is<QLabel>()},
      {"TextField4", Is<yomi::TextField>()}, {"Label5", Is<QLabel>()}, {"TextField3", Is<yomi::TextField>()},
      {"Label4", Is<QLabel>()}, {"PushButton2", Is<QPushButton>()}, {"TextField2", Is<yomi::TextField>()},
      {"Listbox1", Is<yomi::ColorListBox>()}, {"ProgressBar1", Is<QProgressBar>()},
      {"PushButton1", Is<QPushButton>()}, {"GroupBox3", Is<QGroupBox>()}, {"Label9", Is<QLabel>()},
      {"TextField5", Is<yomi::TextField>()}, {"TextField1", Is<yomi::TextField>()}, {"Label1", Is<QLabel>()},
      {"GroupBox4", Is<QGroupBox>()}, {"CheckBox1", Is<QCheckBox>()}, {"RadioButton5", Is<QRadioButton>()},
      {"RadioButton4", Is<QRadioButton>()}, {"GroupBox1", Is<QGroupBox>()}, {"PopupMenu3", Is<yomi::PopupMenu>()},
      {"PopupMenu2", Is<yomi::PopupMenu>()}, {"Label3", Is<QLabel>()}, {"PopupMenu1", Is<yomi::PopupMenu>()},
      {"Label2", Is<QLabel>()}, {"GroupBox5", Is<QGroupBox>()}, {"PopupMenu4", Is<yomi::PopupMenu>()},
      {"Label8", Is<QLabel>()}, {"RadioButton3", Is<QRadioButton>()}, {"RadioButton2", Is<QRadioButton>()},
      {"RadioButton1", Is<QRadioButton>()}, {"Label10", Is<QLabel>()}, {"PushButton8", Is<QPushButton>()},
      {"Label11", Is<QLabel>()}, {"TextField9", Is<yomi::TextField>()}, {"Label15", Is<QLabel>()},
      {"CheckBox7", Is<QCheckBox>()}, {"TextField10", Is<yomi::TextField>()}, {"Label16", Is<QLabel>()},
      {"TextField11", Is<yomi::TextField>()}, {"Label17", Is<QLabel>()}, {"PushButton16", Is<QPushButton>()},
      {"Listbox2", Is<yomi::ColorListBox>()}, {"PushButton9", Is<QPushButton>()},
      {"PushButton10", Is<QPushButton>()}, {"PushButton11", Is<QPushButton>()},
      {"Listbox3", Is<yomi::ColorListBox>()}, {"Label12", Is<QLabel>()}, {"Label13", Is<QLabel>()},
      {"TextField6", Is<yomi::TextField>()}, {"PushButton12", Is<QPushButton>()},
      {"TextArea2", Is<QPlainTextEdit>()}, {"PushButton13", Is<QPushButton>()},
      {"TextField7", Is<yomi::TextField>()}, {"CheckBox2", Is<QCheckBox>()}, {"CheckBox3", Is<QCheckBox>()},
      {"CheckBox4", Is<QCheckBox>()}, {"CheckBox5", Is<QCheckBox>()}, {"TextField8", Is<yomi::TextField>()},
      {"Label14", Is<QLabel>()}, {"PushButton14", Is<QPushButton>()}, {"CheckBox6", Is<QCheckBox>()},
      {"Label18", Is<QLabel>()}, {"PushButton15", Is<QPushButton>()}, {"Listbox4", Is<yomi::ColorListBox>()},
      {"PushButton17", Is<QPushButton>()}, {"GroupBox6", Is<QGroupBox>()}, {"CheckBox8", Is<QCheckBox>()},
      {"Label19", Is<QLabel>()}, {"Label20", Is<QLabel>()}, {"PushButton18", Is<QPushButton>()},
      {"PushButton19", Is<QPushButton>()}, {"PushButton20", Is<QPushButton>()},
      {"PushButton21", Is<QPushButton>()}, {"PushButton22", Is<QPushButton>()},
      {"PushButton23", Is<QPushButton>()}, {"TextField12", Is<yomi::TextField>()},
      {"PushButton24", Is<QPushButton>()}, {"RadioButton6", Is<QRadioButton>()},
      {"RadioButton7", Is<QRadioButton>()}, {"RadioButton8", Is<QRadioButton>()},
      {"DownloadSocket1", Is<DownloadSocket>()}, {"InfoDownloadSocket1", Is<yomi::InfoDownloadSocket>()},
      {"DownloadTimer1", Is<yomi::Timer>()}, {"DownloadPageTimer1", Is<yomi::Timer>()},
      {"InfoDownloadSocket2", Is<yomi::InfoDownloadSocket>()}, {"RetryTimer", Is<yomi::Timer>()},
      {"NextTimer", Is<yomi::Timer>()}, {"InfoDownloadSocket3", Is<yomi::InfoDownloadSocket>()},
      {"KensakuConnection", Is<yomi::HttpConnection>()}, {"DownloadMain", Is<DownloadURL>()},
      {"DownloadListCheckTimer", Is<yomi::Timer>()}, {"AutoNextTimer", Is<yomi::Timer>()},
      {"CountDownTimer", Is<yomi::Timer>()}, {"Info2URLConnection", Is<yomi::HttpConnection>()},
      {"Info1URLConnection", Is<yomi::HttpConnection>()}, {"InfoDownloadSocket4", Is<yomi::InfoDownloadSocket>()},
      {"SakuhinInfoConnection", Is<SakuhinInfoURLConnection>()}, {"SakuhinInfoRetryTimer", Is<yomi::Timer>()},
  };
  // Guards against the table above losing or gaining entries unnoticed.
  ASSERT_EQ(members.size(), 104u);
  for (const auto& [name, isKind] : members) {
    SCOPED_TRACE(name);
    // findChildren searches all descendants by object name. Exactly one match means no name is
    // reused anywhere under the window.
    const QList<QObject*> found = w->findChildren<QObject*>(QString::fromLatin1(name));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(isKind(found.front()));
  }
  // The accessors hand out the registered objects themselves.
  EXPECT_EQ(w->findChild<QObject*>("Listbox2"), w->Listbox2);
  EXPECT_EQ(w->findChild<QObject*>("SakuhinInfoRetryTimer"), w->SakuhinInfoRetryTimer);
  EXPECT_EQ(w->findChild<QObject*>("DownloadMain"), w->DownloadMain);
}

TEST_F(WindowTest, OneWindowPerRunAndItsWindowSettings) {
  FreshRecord();
  Window1* w = Open();
  // Instance hands back the existing window instead of making a second one, and Existing reports
  // it without creating one.
  EXPECT_EQ(Window1::Instance(), w);
  EXPECT_EQ(Window1::Existing(), w);
  // By the time Open returns, the opening steps have already run.
  EXPECT_TRUE(w->OpeningStepsDone());
  EXPECT_EQ(w->windowTitle(), "Yomitsugi");
  EXPECT_EQ(w->Width(), 600);
  EXPECT_EQ(w->Height(), 700);
  // Close and minimize buttons, but no maximize button.
  EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w->isVisible());
  w->SetWidth(300);
  w->SetHeight(100);
  EXPECT_EQ(w->Width(), 600);   // never below 600 x 590
  EXPECT_EQ(w->Height(), 590);
  delete w;
  // Deleting the window clears Existing, so the next Instance call builds a new window.
  EXPECT_EQ(Window1::Existing(), nullptr);
}

TEST_F(WindowTest, StatePropertiesStartEmpty) {
  FreshRecord();
  Window1* w = Open();
  // Only p_Condition (1) and p_SaidaiSu (5) start non-empty. Private state is read through
  // Window1Probe.
  EXPECT_EQ(w->p_Condition, 1);
  EXPECT_EQ(w->p_SaidaiSu, 5);
  EXPECT_EQ(w->p_DownloadFolder, "");
  EXPECT_FALSE(Window1Probe::p_DownloadStartCheck(*w));
  EXPECT_EQ(Window1Probe::p_SpeedTicks(*w), 0);
  EXPECT_EQ(Window1Probe::p_AllSpeedResumeSize(*w), 0);
  EXPECT_TRUE(Window1Probe::p_FormSoce(*w).empty());
  EXPECT_TRUE(Window1Probe::p_hankaku(*w).empty());
  EXPECT_TRUE(w->p_code.empty());
  EXPECT_EQ(Window1Probe::p_DownloadHost(*w), "");
  EXPECT_TRUE(w->p_kaigyou.empty());
  EXPECT_FALSE(Window1Probe::p_DownloadCompleteCheck(*w));
  EXPECT_EQ(w->p_DownloadPageURL, "");
  EXPECT_EQ(Window1Probe::p_WriterName(*w), "");
  EXPECT_EQ(Window1Probe::p_NovelTitle(*w), "");
  EXPECT_TRUE(w->p_NovelData.empty());
  EXPECT_EQ(w->p_DownloadTabWork.p_ncode, "");
  EXPECT_FALSE(Window1Probe::p_DownloadPageCheck(*w));
  EXPECT_EQ(w->p_DownloadTabWork.p_MainURL, "");
  EXPECT_EQ(w->p_arasuji, "");
  EXPECT_FALSE(Window1Probe::p_PDF_DownloadCheck(*w));
  EXPECT_EQ(w->p_TextCode, "");
  EXPECT_EQ(Window1Probe::p_Hankakumoji(*w), "");
  EXPECT_EQ(Window1Probe::p_Kaigyo(*w), "");
  EXPECT_FALSE(w->p_DownloadTabWork.p_Novel18check);
  EXPECT_EQ(w->p_DownloadTabWork.p_Retry, 0);
  EXPECT_FALSE(w->p_ListTorokuCheck);
  EXPECT_FALSE(w->p_AutoDownloadCheck);
  EXPECT_EQ(w->p_CountDownCount, 0);
  EXPECT_EQ(w->p_KeikaJikan, 0);
  EXPECT_FALSE(Window1Probe::p_SingleDownloadCheck(*w));
  EXPECT_TRUE(w->p_DownloadBrowserNcode.empty());
  EXPECT_FALSE(w->p_WanpakuCheck);
  EXPECT_TRUE(w->p_ListKioku.empty());
  EXPECT_FALSE(w->p_DownloadTabWork.p_KakuyomuCheck);
  EXPECT_EQ(Window1Probe::p_NovelInfo(*w), "");
}

TEST_F(WindowTest, DownloadTabRightAfterCreation) {
  FreshRecord();
  Window1* w = Open();
  // The window opens on page 0 of four pages.
  EXPECT_EQ(w->TabPanel1->Value(), 0);
  EXPECT_EQ(w->TabPanel1->PageCount(), 4);
  EXPECT_EQ(w->TabPanel1->TabBar()->tabText(1), QString::fromUtf8("検索 ＆ 登録"));
  EXPECT_EQ(w->TextField2->text(), "");
  EXPECT_EQ(w->TextField2->placeholderText(), QString::fromUtf8("URL もしくは Nコードを入力"));
  EXPECT_TRUE(w->TextField3->isReadOnly());
  EXPECT_TRUE(w->TextField4->isReadOnly());
  // The label is padded with two ideographic spaces.
  EXPECT_EQ(w->Label6->text(), QString::fromUtf8("作\u3000\u3000者 :"));
  EXPECT_EQ(w->Listbox1->RowCount(), 0);
  // Four columns, of which column 3 is hidden. Columns 0 and 1 have fixed widths of 30 and 50,
  // which the column share test relies on.
  EXPECT_EQ(w->Listbox1->ColumnCount(), 4);
  EXPECT_EQ(w->Listbox1->HeadingAt(0), " ");
  EXPECT_EQ(w->Listbox1->HeadingAt(1), "No.");
  EXPECT_EQ(w->Listbox1->HeadingAt(2), "部分タイトル");
  EXPECT_TRUE(w->Listbox1->isColumnHidden(3));
  EXPECT_EQ(w->Listbox1->columnWidth(0), 30);
  EXPECT_EQ(w->Listbox1->columnWidth(1), 50);
  EXPECT_EQ(w->Listbox1->selectionMode(), QAbstractItemView::SingleSelection);
  // The progress bar starts hidden and the start button disabled.
  EXPECT_FALSE(w->ProgressBar1->isVisible());
  EXPECT_FALSE(w->PushButton1->isEnabled());
  EXPECT_FALSE(w->PushButton10->isEnabled());
  // PushButton10 is the default button even while disabled. The Return test relies on this.
  EXPECT_TRUE(w->PushButton10->isDefault());
  EXPECT_TRUE(w->PushButton2->isEnabled());
  EXPECT_EQ(w->Label7->text(), "");
  // Plain text format, so label text is never taken as rich text.
  EXPECT_EQ(w->Label7->textFormat(), Qt::PlainText);
}

TEST_F(WindowTest, SearchAndWorksTabsRightAfterCreation) {
  FreshRecord();
  Window1* w = Open();
  EXPECT_EQ(w->Listbox2->ColumnCount(), 8);
  EXPECT_EQ(w->Listbox3->ColumnCount(), 9);
  for (yomi::ColorListBox* l : {w->Listbox2, w->Listbox3}) {
    EXPECT_EQ(l->RowCount(), 0);
    EXPECT_EQ(l->HeadingAt(0), "タイトル");
    EXPECT_EQ(l->HeadingAt(6), "URL");
    EXPECT_EQ(l->HeadingAt(7), "");
    // Only columns 0 to 4 are visible in both lists. Listbox2's hidden columns are 5 to 7,
    // Listbox3's are 5 to 8.
    for (int c = 5; c < l->ColumnCount(); ++c) EXPECT_TRUE(l->isColumnHidden(c)) << c;
    for (int c = 0; c < 5; ++c) EXPECT_FALSE(l->isColumnHidden(c)) << c;
  }
  // Listbox2 allows several selected rows and reordering by drag. Listbox3 allows a single row and
  // no dragging.
  EXPECT_EQ(w->Listbox2->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(w->Listbox2->dragDropMode(), QAbstractItemView::InternalMove);
  EXPECT_EQ(w->Listbox3->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(w->Listbox3->dragDropMode(), QAbstractItemView::NoDragDrop);
  EXPECT_TRUE(w->CheckBox3->isChecked());
  for (QCheckBox* c : {w->CheckBox2, w->CheckBox4, w->CheckBox5, w->CheckBox6}) EXPECT_FALSE(c->isChecked());
  for (QPushButton* b : {w->PushButton9, w->PushButton11, w->PushButton12, w->PushButton13, w->PushButton14,
                         w->PushButton22, w->PushButton17, w->PushButton18, w->PushButton19, w->PushButton20,
                         w->PushButton21, w->PushButton23, w->PushButton24})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_EQ(w->Label18->text(), QString::fromUtf8("項目"));
  EXPECT_EQ(w->TextField6->placeholderText(), QString::fromUtf8("検索ワード入力欄"));
  EXPECT_EQ(w->TextField8->placeholderText(), QString::fromUtf8("除外ワード入力欄"));

  EXPECT_EQ(w->Listbox4->ColumnCount(), 4);
  EXPECT_EQ(w->Listbox4->HeadingAt(3), " ");
  EXPECT_TRUE(w->Listbox4->isColumnHidden(3));
  EXPECT_EQ(w->Listbox4->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(w->RadioButton6->isChecked());
  EXPECT_FALSE(w->RadioButton7->isChecked());
  EXPECT_FALSE(w->RadioButton8->isChecked());
  EXPECT_EQ(w->Label20->text(), QString::fromUtf8("項目"));
  // Hidden columns keep their data.
  w->Listbox4->AddRow({"title", "author", "n1234ab", "/some/folder"});
  EXPECT_EQ(w->Listbox4->CellTextAt(0, 3), "/some/folder");
}

TEST_F(WindowTest, SettingsTabFixedParts) {
  FreshRecord();
  Window1* w = Open();
  EXPECT_EQ(w->TextField1->placeholderText(), QString::fromUtf8("必須"));
  EXPECT_EQ(w->TextField5->placeholderText(), QString::fromUtf8("必須"));
  // The second login field masks its text, and the first does not.
  EXPECT_EQ(w->TextField5->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w->TextField1->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(w->CheckBox8->text(), "");
  EXPECT_TRUE(w->Label19->wordWrap());
  EXPECT_EQ(w->PopupMenu4->RowCount(), 5);
  EXPECT_EQ(w->PopupMenu4->RowTextAt(0), "そのままのファイル名");
  EXPECT_EQ(w->PopupMenu4->RowTextAt(4), "カスタムファイル名");
  // Each placeholder and its meaning are separated by an ideographic space, and the lines by CRLF.
  // The field and the button show the same tip.
  const QString tip = QString::fromUtf8(
      "$[title]\u3000タイトル\r\n$[writer]\u3000作者\r\n$[ncode]\u3000Nコード\r\n$[date]\u3000日時\r\n"
      "$[time]\u3000時間\r\n$[number]\u3000部分数\r\n$[subtitle]\u3000サブタイトル");
  EXPECT_EQ(w->TextField9->toolTip(), tip);
  EXPECT_EQ(w->PushButton16->toolTip(), tip);
  EXPECT_EQ(w->GroupBox3->title(), QString::fromUtf8("「小説家になろう」ログイン設定"));
  EXPECT_EQ(w->Label11->font().pointSize(), 10);
}

TEST_F(WindowTest, NonVisualMembersAtCreation) {
  FreshRecord();
  Window1* w = Open();
  // DownloadListCheckTimer has RunMode 2 with a 1000 ms period. Each timer in the table below has
  // RunMode 0 with its own period.
  EXPECT_EQ(w->DownloadListCheckTimer->RunMode(), 2);
  EXPECT_EQ(w->DownloadListCheckTimer->Period(), 1000);
  const std::vector<std::pair<yomi::Timer*, int64_t>> off = {
      {w->DownloadTimer1, 500}, {w->DownloadPageTimer1, 500}, {w->RetryTimer, 1000}, {w->NextTimer, 10},
      {w->AutoNextTimer, 10000}, {w->CountDownTimer, 1000}, {w->SakuhinInfoRetryTimer, 100}};
  for (const auto& [t, period] : off) {
    SCOPED_TRACE(t->objectName().toStdString());
    EXPECT_EQ(t->RunMode(), 0);
    EXPECT_EQ(t->Period(), period);
  }
  // Distinct objects, so a copy-paste slip in the wiring would be caught.
  EXPECT_NE(w->DownloadTimer1, w->DownloadPageTimer1);
  EXPECT_NE(w->RetryTimer, w->CountDownTimer);
  EXPECT_EQ(w->DownloadSocket1->TimeOut, 0);
  EXPECT_EQ(w->DownloadSocket1->SSLConnectionType, 3);
  EXPECT_FALSE(w->DownloadSocket1->SSLEnabled);
  for (yomi::InfoDownloadSocket* s : {w->InfoDownloadSocket1, w->InfoDownloadSocket2, w->InfoDownloadSocket3}) {
    EXPECT_EQ(s->UserAgent, "");
    EXPECT_FALSE(s->HTTP11Check);
    EXPECT_EQ(s->TimeOut, 0);
  }
  EXPECT_EQ(w->DownloadMain->DownloadFileName, "");
  EXPECT_EQ(w->DownloadMain->FilenameType, 0);
  EXPECT_EQ(w->SakuhinInfoConnection->Ncode, "");
  EXPECT_FALSE(w->SakuhinInfoConnection->AdultCheck);
  EXPECT_EQ(w->SakuhinInfoConnection->RetryCount, 0);

  // Sets a file name, a file and a header, then checks that MP_Initialize resets all three.
  w->DownloadMain->DownloadFileName = "x.txt";
  w->DownloadMain->DownloadFile = "/tmp/x.txt";
  w->DownloadMain->RequestHeader("Cookie", "a=b");
  w->DownloadMain->MP_Initialize();
  EXPECT_EQ(w->DownloadMain->DownloadFileName, "");
  EXPECT_EQ(w->DownloadMain->DownloadFile, "");
  EXPECT_TRUE(w->DownloadMain->RequestHeaders().empty());
}

// (widget, moves right, moves down, grows wider, grows taller) for a 100 x 100 bigger window.
struct Anchor {
  QWidget* widget;
  bool right, down, wider, taller;
};

// Shows the page first, so its widgets are laid out, then records their rectangles. It grows the
// window by 100 x 100 and checks each change is exactly 100 or 0. The window must be 600 x 700 on
// entry. Shrinking back must restore every rectangle exactly, so anchoring must not drift.
void ExpectAnchors(Window1* w, const std::vector<Anchor>& anchors, int page) {
  w->TabPanel1->SetValue(page);
  std::vector<QRect> before;
  for (const Anchor& a : anchors) before.push_back(InWindow(w, a.widget));
  // From the default 600 x 700 to 700 x 800: 100 px more each way.
  w->SetWidth(700);
  w->SetHeight(800);
  for (size_t i = 0; i < anchors.size(); ++i) {
    const Anchor& a = anchors[i];
    SCOPED_TRACE(a.widget->objectName().toStdString());
    const QRect now = InWindow(w, a.widget);
    EXPECT_EQ(now.x() - before[i].x(), a.right ? 100 : 0);
    EXPECT_EQ(now.y() - before[i].y(), a.down ? 100 : 0);
    EXPECT_EQ(now.width() - before[i].width(), a.wider ? 100 : 0);
    EXPECT_EQ(now.height() - before[i].height(), a.taller ? 100 : 0);
  }
  w->SetWidth(600);
  w->SetHeight(700);
  // After the round trip, every widget is back at its recorded rectangle.
  for (size_t i = 0; i < anchors.size(); ++i) EXPECT_EQ(InWindow(w, anchors[i].widget), before[i]);
}

TEST_F(WindowTest, DesignPositionsAreWindowCoordinates) {
  FreshRecord();
  Window1* w = Open();
  // The tab panel starts 2 px left of the content area and is 603 px wide, so it overhangs both
  // side edges.
  EXPECT_EQ(InWindow(w, w->TabPanel1), QRect(-2, 0, 603, 702));
  EXPECT_EQ(InWindow(w, w->TextField2), QRect(91, 38, 380, 22));
  EXPECT_EQ(InWindow(w, w->Listbox1), QRect(18, 136, 563, 484));
  // Page 2 must be current for its widgets to have their laid-out places.
  w->TabPanel1->SetValue(2);
  // InWindow maps through the group box to the central widget, so design positions inside a group
  // box are still window coordinates.
  EXPECT_EQ(InWindow(w, w->TextField1), QRect(193, 68, 222, 22));  // inside a group box
  EXPECT_EQ(InWindow(w, w->Label11), QRect(157, 582, 401, 59));
  EXPECT_EQ(InWindow(w, w->PushButton15), QRect(498, 668, 80, 20));
}

TEST_F(WindowTest, ResizingMovesAndStretchesAnchoredControls) {
  FreshRecord();
  Window1* w = Open();
  // On page 0, the address and info fields stretch sideways, the list stretches both ways, the top
  // buttons follow the right edge, the bottom buttons the bottom-right corner, and the progress
  // bar and status label the bottom edge.
  ExpectAnchors(w,
                {{w->TabPanel1, false, false, true, true},
                 {w->TextField2, false, false, true, false},
                 {w->TextField3, false, false, true, false},
                 {w->TextField4, false, false, true, false},
                 {w->Listbox1, false, false, true, true},
                 {w->PushButton2, true, false, false, false},
                 {w->PushButton6, true, false, false, false},
                 {w->PushButton4, true, false, false, false},
                 {w->PushButton1, true, true, false, false},
                 {w->PushButton10, true, true, false, false},
                 {w->PushButton3, true, true, false, false},
                 {w->ProgressBar1, false, true, true, false},
                 {w->Label7, false, true, false, false},
                 {w->Label4, false, false, false, false}},
                0);
  // On page 1, the lists only widen while the text area takes the extra height. The right-hand
  // controls move right, and PushButton22 follows only the bottom edge.
  ExpectAnchors(w,
                {{w->TextField7, false, false, true, false},
                 {w->Listbox2, false, false, true, false},
                 {w->TextField6, false, false, true, false},
                 {w->Listbox3, false, false, true, false},
                 {w->TextArea2, false, false, true, true},
                 {w->Label18, true, false, false, false},
                 {w->PushButton11, true, false, false, false},
                 {w->PushButton9, true, false, false, false},
                 {w->PushButton12, true, false, false, false},
                 {w->CheckBox3, true, false, false, false},
                 {w->CheckBox6, true, false, false, false},
                 {w->Label14, true, false, false, false},
                 {w->TextField8, true, false, false, false},
                 {w->PushButton14, true, false, false, false},
                 {w->PushButton13, true, true, false, false},
                 {w->PushButton22, false, true, false, false},
                 {w->Label12, false, false, false, false},
                 {w->CheckBox2, false, false, false, false}},
                1);
  // On page 2, nothing moves or grows, group boxes and their contents included.
  ExpectAnchors(w,
                {{w->GroupBox3, false, false, false, false},
                 {w->GroupBox5, false, false, false, false},
                 {w->TextField1, false, false, false, false},
                 {w->RadioButton4, false, false, false, false},
                 {w->PopupMenu1, false, false, false, false},
                 {w->TextField9, false, false, false, false},
                 {w->PushButton15, false, false, false, false}},
                2);
  // Page 3 follows the same pattern as page 0: field and list stretch, buttons follow the right or
  // bottom-right edge, and Label20 moves down.
  ExpectAnchors(w,
                {{w->TextField12, false, false, true, false},
                 {w->Listbox4, false, false, true, true},
                 {w->PushButton20, true, false, false, false},
                 {w->PushButton21, true, false, false, false},
                 {w->PushButton24, true, false, false, false},
                 {w->PushButton23, true, true, false, false},
                 {w->PushButton17, true, true, false, false},
                 {w->Label20, false, true, false, false},
                 {w->PushButton18, false, false, false, false},
                 {w->RadioButton6, false, false, false, false}},
                3);
}

// The keyboard order of one page: the focusable controls met along the focus chain,
// starting at `first`.
std::vector<std::string> FocusOrder(QWidget* page, QWidget* first) {
  // The focus chain is one ring across the whole window. The loop stops on coming back to first,
  // and isAncestorOf drops widgets on other pages.
  std::vector<std::string> names;
  QWidget* w = first;
  do {
    // Keeps named widgets that take Tab focus, leaving out Qt's internal children, whose names
    // begin with "qt_".
    if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() &&
        !w->objectName().startsWith("qt_"))
      names.push_back(w->objectName().toStdString());
    w = w->nextInFocusChain();
  } while (w != first);
  return names;
}

TEST_F(WindowTest, KeyboardOrderFollowsEachPagesKeysAndGroupBoxes) {
  FreshRecord();
  Window1* w = Open();
  // A group box's controls come in the group box's own turn; "正規表現" comes before the
  // template field, and the folder button before the replacement fields.
  EXPECT_EQ(FocusOrder(w->TabPanel1->Page(2), w->TextField1),
            (std::vector<std::string>{"TextField1", "TextField5", "CheckBox8", "RadioButton4", "RadioButton5",
                                      "CheckBox1", "PopupMenu1", "PopupMenu2", "PopupMenu3", "RadioButton1",
                                      "RadioButton2", "RadioButton3", "PopupMenu4", "CheckBox7", "TextField9",
                                      "PushButton8", "TextField10", "TextField11", "PushButton16",
                                      "PushButton15"}));
  // On page 0, the read-only info fields still sit in the keyboard order, between the address
  // button and the right-hand buttons.
  EXPECT_EQ(FocusOrder(w->TabPanel1->Page(0), w->TextField2),
            (std::vector<std::string>{"TextField2", "PushButton2", "TextField3", "TextField4", "PushButton6",
                                      "PushButton4", "PushButton3", "Listbox1", "PushButton1", "PushButton10"}));
}

TEST_F(WindowTest, ListColumnsFollowTheirShares) {
  FreshRecord();
  Window1* w = Open();
  // Page 3 is made current so the list's viewport has its real width.
  w->TabPanel1->SetValue(3);
  const int total = w->Listbox4->viewport()->width();
  // Shares are integer parts of the viewport width. A 540 px viewport, for example, gives 324 and
  // 108.
  EXPECT_EQ(w->Listbox4->columnWidth(0), total * 60 / 100);
  EXPECT_EQ(w->Listbox4->columnWidth(1), total * 20 / 100);
  w->TabPanel1->SetValue(0);
  const int list1 = w->Listbox1->viewport()->width();
  // The fixed 30 and 50 px columns leave viewport width minus 80 for column 2.
  EXPECT_EQ(w->Listbox1->columnWidth(2), list1 - 80);  // the star column takes the rest
}

TEST_F(WindowTest, RadioGroupsExcludeOnlyWithinTheirParent) {
  FreshRecord();
  Window1* w = Open();
  // Checking RadioButton2 unchecks its siblings but leaves RadioButton4, which has another parent,
  // and stores download type 1 in the settings.
  w->RadioButton2->setChecked(true);
  EXPECT_FALSE(w->RadioButton1->isChecked());
  EXPECT_FALSE(w->RadioButton3->isChecked());
  EXPECT_TRUE(w->RadioButton4->isChecked());  // the file type is another group
  EXPECT_EQ(Pref().DLtype, 1);

  // The first click comes while page 2 is hidden. Only the state after the second click, with page
  // 2 shown, is checked.
  QTest::mouseClick(w->RadioButton5, Qt::LeftButton);
  w->TabPanel1->SetValue(2);
  QTest::mouseClick(w->RadioButton5, Qt::LeftButton);
  EXPECT_TRUE(w->RadioButton5->isChecked());
  EXPECT_FALSE(w->RadioButton4->isChecked());
  EXPECT_TRUE(w->RadioButton2->isChecked());  // download mode kept, only disabled
  // File type 1 disables the download mode buttons and the three popup menus.
  for (QWidget* c : std::initializer_list<QWidget*>{w->RadioButton1, w->RadioButton2, w->RadioButton3,
                                                    w->PopupMenu1, w->PopupMenu2, w->PopupMenu3})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  EXPECT_EQ(Pref().FileType, 1);
  // Going back to file type 0 enables them again and stores 0.
  w->RadioButton4->setChecked(true);
  EXPECT_TRUE(w->RadioButton1->isEnabled());
  EXPECT_TRUE(w->PopupMenu3->isEnabled());
  EXPECT_EQ(Pref().FileType, 0);

  // RadioButton6 to 8 form their own group. Checking RadioButton8 leaves RadioButton2 checked.
  w->RadioButton8->setChecked(true);
  EXPECT_FALSE(w->RadioButton6->isChecked());
  EXPECT_FALSE(w->RadioButton7->isChecked());
  EXPECT_TRUE(w->RadioButton2->isChecked());
}

TEST_F(WindowTest, ReturnPressesTheDefaultButtonUnlessAFieldTakesIt) {
  FreshRecord();
  Window1* w = Open();
  // Only the routing of the key is looked at here: the batch itself does not start.
  QObject::disconnect(w->PushButton10, &QPushButton::clicked, w, nullptr);
  // The spy still counts clicks after the window's own handlers are disconnected.
  QSignalSpy pressed(w->PushButton10, &QPushButton::clicked);
  w->TabPanel1->SetValue(1);
  // Disabled or on a hidden page: nothing.
  QTest::keyClick(w->TextField8, Qt::Key_Return);
  EXPECT_EQ(pressed.count(), 0);
  w->TabPanel1->SetValue(0);
  w->PushButton10->setEnabled(true);
  // Return and keypad Enter each press the enabled default button once.
  QTest::keyClick(w->TextField3, Qt::Key_Return);
  EXPECT_EQ(pressed.count(), 1);
  QTest::keyClick(w->TextField3, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(pressed.count(), 2);

  // A field whose KeyDown claims Return keeps it from the window.
  std::vector<std::string> keys;
  // The hook claims Return ("\r") and keypad Enter ("\x03") by returning true, and lets every
  // other key through.
  w->TextField3->onKeyDown = [&](const std::string& k) {
    keys.push_back(k);
    return k == "\r" || k == "\x03";
  };
  QTest::keyClick(w->TextField3, Qt::Key_Return);
  QTest::keyClick(w->TextField3, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(w->TextField3, Qt::Key_A);
  // Claimed keys never reach the window, so the count stays at 2, while all three keys still reach
  // the hook.
  EXPECT_EQ(pressed.count(), 2);
  EXPECT_EQ(keys, (std::vector<std::string>{"\r", "\x03", "a"}));

  // The address field acts on Return itself and so does not press the default button.
  QTest::keyClick(w->TextField2, Qt::Key_Return);
  EXPECT_EQ(pressed.count(), 2);
}

TEST_F(WindowTest, TabPanelRefusesToLeaveTheLoginPageWhileALoginFieldIsEmpty) {
  FreshRecord();
  Window1* w = Open();
  QTabBar* bar = w->TabPanel1->TabBar();
  // Elsewhere a press is never refused, even with empty fields.
  w->TextField1->clear();
  w->TextField5->clear();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(w->TabPanel1->Value(), 1);
  EXPECT_TRUE(fake_.messages.empty());

  w->TabPanel1->SetValue(2);
  // Only the first login field is filled, so leaving page 2 is refused with one message.
  w->TextField1->setText("id");
  fake_.messages.clear();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(w->TabPanel1->Value(), 2);
  ASSERT_EQ(fake_.messages.size(), 1u);
  EXPECT_EQ(fake_.messages[0], "ログイン設定が入力されていません");

  // The page's bare area counts as the panel; a control on it does not.
  QWidget* page = w->TabPanel1->Page(2);
  // The point must hit no child, so that the press goes to the page itself.
  ASSERT_EQ(page->childAt(QPoint(592, 300)), nullptr);
  QTest::mousePress(page, Qt::LeftButton, {}, QPoint(592, 300));
  QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(592, 300));
  // A press on the bare page is refused like a tab press and adds a second message. A press on the
  // label adds none.
  EXPECT_EQ(fake_.messages.size(), 2u);
  QTest::mouseClick(w->Label10, Qt::LeftButton);
  EXPECT_EQ(fake_.messages.size(), 2u);
  // Neither the wheel nor the keyboard moves the tabs past the check.
  QWheelEvent wheel(QPointF(bar->tabRect(2).center()), QPointF(bar->mapToGlobal(bar->tabRect(2).center())),
                    QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &wheel);
  EXPECT_EQ(w->TabPanel1->Value(), 2);
  // The tab bar takes no focus, so the keyboard cannot switch tabs either.
  EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
  // Trims the list back to one message, whatever the wheel added, so the count after the next
  // switch starts from one.
  fake_.messages.resize(1);

  // A text of blanks counts as filled; the switch then saves the settings.
  w->TextField5->setText(" ");
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(w->TabPanel1->Value(), 0);
  EXPECT_EQ(fake_.messages.size(), 1u);
  EXPECT_EQ(Pref().UserID, "id");
  EXPECT_EQ(Pref().Password, " ");
  ASSERT_TRUE(PrefFileExists());
}

// A single-selection list, so a Ctrl-click replaces the selection instead of adding to it.
TEST_F(WindowTest, EpisodeListClicksSelectOneRow) {
  FreshRecord();
  Window1* w = Open();
  for (int i = 0; i < 3; ++i) w->Listbox1->AddRow({"", std::to_string(i + 1), "ep"});
  const QRect r0 = w->Listbox1->visualItemRect(w->Listbox1->topLevelItem(0));
  const QRect r2 = w->Listbox1->visualItemRect(w->Listbox1->topLevelItem(2));
  QTest::mouseClick(w->Listbox1->viewport(), Qt::LeftButton, {}, r0.center());
  EXPECT_EQ(w->Listbox1->SelectedRows(), std::vector<int>{0});
  // Row 2 alone is selected after the Ctrl-click, and row 0 is dropped.
  QTest::mouseClick(w->Listbox1->viewport(), Qt::LeftButton, Qt::ControlModifier, r2.center());
  EXPECT_EQ(w->Listbox1->SelectedRows(), std::vector<int>{2});
}

}  // namespace
}  // namespace yomi::test

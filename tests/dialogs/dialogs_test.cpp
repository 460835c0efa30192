// The login-settings dialog, the information window and the About box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "app/aboutwindow.h"
#include "app/prefwindow.h"
#include "app/settings_pref.h"
#include "app/window2.h"
#include "fakesite/fake_site.h"
#include "platform/gui_services.h"
#include "platform/hosts.h"
#include "support/fake_services.h"
#include "support/wait.h"
#include "platform/paths.h"
#include "ui/window1.h"

namespace fs = std::filesystem;

namespace {

void DeletePosted() {
  // Destroys widgets whose deleteLater is pending. Tests call it after closing a window and before
  // checking that Existing() returns nullptr.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Each test runs in a fresh temporary program folder, so settings-file checks see only what that
// test wrote.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/yomi_dialogs_XXXXXX";
    // mkdtemp fills in the XXXXXX in place and returns null on failure. The ASSERT stops SetUp
    // before an unfilled path is used.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    yomi::SetProgramFolderForTest(dir_);
    NewPref();
    // The main window lives for the rest of the run once made, as in the program.
    Window1::Instance();
  }
  void TearDown() override {
    // Closes every dialog kind the tests open, including Window2 children of the main window. It
    // then flushes their deletion before the folder is reset and removed.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<PrefWindow*>(w) || qobject_cast<AboutWindow*>(w)) w->close();
    for (QWidget* w : Window1::Instance()->findChildren<Window2*>()) w->close();
    DeletePosted();
    yomi::SetProgramFolderForTest("");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in TearDown.
    fs::remove_all(dir_, ec);
  }
  // The record as the settings file holds it now.
  prefa FileRecord() {
    prefa p;
    // Fails the test when the record was not read from the file, for example when nothing has been
    // written yet.
    EXPECT_EQ(yomi::MP_PrefRead(p), yomi::PrefReadStatus::FromFile);
    return p;
  }
  bool FileWritten() const { return fs::exists(dir_ + "/pref/Yomitsugi.pref"); }

  // Collects the messages shown and the addresses opened instead of the desktop doing so. Tests
  // clear or inspect these lists.
  yomi::test::FakeServices fake_;
  std::string dir_;
};

// ---------------------------------------------------------------- login settings

TEST_F(Dialogs, LoginDialogOpensWithTheStoredValues) {
  Pref().UserID = "me@example.jp";
  Pref().Password = "secret";
  PrefWindow* d = PrefWindow::Instance();
  d->ShowWindow();
  EXPECT_EQ(d->windowTitle().toStdString(), "環境設定");
  EXPECT_EQ(d->size(), QSize(600, 200));
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(d->TextField1->text().toStdString(), "me@example.jp");
  EXPECT_EQ(d->TextField2->text().toStdString(), "secret");
  EXPECT_EQ(d->TextField2->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d->PushButton1->text(), "OK");
  EXPECT_EQ(d->PushButton2->text(), "Cancel");
  EXPECT_LT(d->PushButton1->x(), d->PushButton2->x());
  EXPECT_TRUE(d->PushButton1->isDefault());
  EXPECT_EQ(d->GroupBox3->title().toStdString(), "「小説家になろう」ログイン設定");

  // No length limit on either field.
  const QString longText(40000, QChar('x'));
  // A QLineEdit by default limits text to 32767 characters. Keeping all 40000 characters, and
  // 40001 after one typed key, shows that no limit is set.
  for (QLineEdit* f : {d->TextField1, d->TextField2}) {
    f->setText(longText);
    EXPECT_EQ(f->text().size(), 40000) << f->objectName().toStdString();
    QTest::keyClick(f, Qt::Key_Y);
    EXPECT_EQ(f->text().size(), 40001) << f->objectName().toStdString();
  }

  // Asked for again while open: the same dialog, with what the user typed.
  d->TextField1->setText("typed");
  // While the dialog exists, Instance() hands back the same object and leaves the typed text
  // alone.
  EXPECT_EQ(PrefWindow::Instance(), d);
  EXPECT_EQ(d->TextField1->text().toStdString(), "typed");
}

TEST_F(Dialogs, LoginDialogRefusesAnEmptyField) {
  Pref().UserID = "old";
  Pref().Password = "oldpw";
  struct Case { const char* id; const char* pw; };
  // Each case leaves at least one field empty. Each one must show exactly the one message, keep
  // the dialog open and change neither the record nor the file.
  for (Case c : {Case{"", "pw"}, Case{"id", ""}, Case{"", ""}}) {
    fake_.messages.clear();
    PrefWindow* d = PrefWindow::Instance();
    d->ShowWindow();
    d->TextField1->setText(QString::fromUtf8(c.id));
    d->TextField2->setText(QString::fromUtf8(c.pw));
    QTest::mouseClick(d->PushButton1, Qt::LeftButton);
    // ASSERT stops the case when the message differs, so later checks don't run against a dialog
    // in an unexpected state.
    ASSERT_EQ(fake_.messages, std::vector<std::string>{"ログイン設定が入力されていません"});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->TextField1->text().toStdString(), c.id);
    EXPECT_EQ(Pref().UserID, "old");
    EXPECT_EQ(Pref().Password, "oldpw");
    EXPECT_FALSE(FileWritten());
  }
}

TEST_F(Dialogs, LoginDialogOkStoresShowsWritesAndCloses) {
  PrefWindow* d = PrefWindow::Instance();
  d->ShowWindow();
  d->TextField1->setText("  ");  // blanks count as filled and are kept as typed
  d->TextField2->setText(QString::fromUtf8("パス word"));
  // Calls the handler directly instead of clicking, so the test doesn't depend on the button's
  // geometry.
  d->PushButton1_Action();
  // Other messages may appear; only the empty-field message must not.
  EXPECT_TRUE(fake_.messages.empty() ||
              fake_.messages.back() != "ログイン設定が入力されていません");
  EXPECT_EQ(Pref().UserID, "  ");
  EXPECT_EQ(Pref().Password, "パス word");
  // Besides the record and the file, OK also copies both values into the main window's fields.
  EXPECT_EQ(Window1::Instance()->TextField1->Text(), "  ");
  EXPECT_EQ(Window1::Instance()->TextField5->Text(), "パス word");
  prefa file = FileRecord();
  EXPECT_EQ(file.UserID, "  ");
  EXPECT_EQ(file.Password, "パス word");
  // No cookie was stored, so the file holds an empty cookie at the moment of the check. The
  // login's answer cannot have arrived yet.
  EXPECT_EQ(file.NarouCookie, "");
  EXPECT_FALSE(d->isVisible());
  DeletePosted();
  // The dialog deletes itself on close, so no instance remains once deletions are flushed.
  EXPECT_EQ(PrefWindow::Existing(), nullptr);
}

TEST_F(Dialogs, LoginDialogKeepsAStoredCookie) {
  // Login values and a cookie stored before: no login is started, whatever the cookie.
  for (const char* cookie : {"userl=abc123", "other=1"}) {
    Pref().UserID = "old";
    Pref().Password = "oldpw";
    Pref().NarouCookie = cookie;
    PrefWindow* d = PrefWindow::Instance();
    d->TextField1->setText("new");
    d->TextField2->setText("newpw");
    // Runs without ShowWindow: the OK handler doesn't need the dialog to be visible.
    d->PushButton1_Action();
    DeletePosted();
    prefa file = FileRecord();
    EXPECT_EQ(file.UserID, "new");
    EXPECT_EQ(file.Password, "newpw");
    EXPECT_EQ(file.NarouCookie, cookie);
    EXPECT_EQ(Pref().NarouCookie, cookie);
  }
}

// Whether OK starts the site login depends on what was stored before the press.
TEST_F(Dialogs, LoginDialogStartsTheLoginWhenNothingUsableWasStored) {
  using yomi::fakesite::FakeSite;
  using yomi::fakesite::Reply;
  // loginSent says whether a login POST is expected. cookieInFile is the cookie the file must hold
  // straight after OK.
  struct Case {
    const char* name;
    const char* id;
    const char* password;
    const char* cookie;
    bool loginSent;
    const char* cookieInFile;
  };
  // Taken together, a login starts unless a cookie beginning with "userl=" is stored, or some
  // cookie is stored with any login value. When it starts, the stored cookie, even a foreign one,
  // is cleared from the file.
  const Case cases[] = {
      {"nothing stored", "", "", "", true, ""},
      {"foreign cookie, no login values", "", "", "other=1", true, ""},
      {"login cookie, no login values", "", "", "userl=keep", false, "userl=keep"},
      {"login values, no cookie", "me", "pw", "", true, ""},
      {"login value and a foreign cookie", "me", "", "other=1", false, "other=1"},
  };
  FakeSite site;
  // The fake login answers every POST with a login cookie, so the later wait can see it arrive in
  // the record.
  site.Handle(yomi::hosts::kNarouLogin, "/login/login/", [](const yomi::fakesite::Request&) {
    Reply r;
    r.headers.push_back({"Set-Cookie", "userl=fromlogin; path=/; secure"});
    return r;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.ClearLog();
    Pref().UserID = c.id;
    Pref().Password = c.password;
    Pref().NarouCookie = c.cookie;
    PrefWindow* d = PrefWindow::Instance();
    d->TextField1->setText(QString::fromUtf8("me@example.jp"));
    d->TextField2->setText(QString::fromUtf8("p&ss"));
    d->PushButton1_Action();
    DeletePosted();
    EXPECT_EQ(PrefWindow::Existing(), nullptr);
    // The file is written before the login's answer can arrive.
    EXPECT_EQ(FileRecord().NarouCookie, c.cookieInFile);
    if (c.loginSent) {
      // The login runs asynchronously after the dialog is gone, so the test waits for the request.
      ASSERT_TRUE(site.WaitForRequests(1));
      auto logins = site.RequestsTo(yomi::hosts::kNarouLogin, "/login/login/");
      ASSERT_EQ(logins.size(), 1u);
      EXPECT_EQ(logins[0].method, "POST");
      // The body is form-encoded: "@" becomes %40 and "&" becomes %26, and skip=1 is appended.
      EXPECT_EQ(logins[0].body, "narouid=me%40example.jp&pass=p%26ss&skip=1");
      // The answer's cookie reaches the record later.
      EXPECT_TRUE(FakeSite::WaitUntil([] { return Pref().NarouCookie == "userl=fromlogin"; }));
    } else {
      // Gives a stray login 300 ms to arrive before the test asserts that no request was made.
      yomi::test::Idle(300);
      EXPECT_EQ(site.RequestCount(), 0u);
      EXPECT_EQ(Pref().NarouCookie, c.cookie);
    }
  }
}

TEST_F(Dialogs, LoginDialogCancelStoresNothing) {
  Pref().UserID = "kept";
  Pref().Password = "keptpw";
  PrefWindow* d = PrefWindow::Instance();
  d->ShowWindow();
  d->TextField1->setText("edited");
  d->TextField2->setText("editedpw");
  // Cancel hides and deletes the dialog without touching the record or writing the file.
  QTest::mouseClick(d->PushButton2, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
  DeletePosted();
  EXPECT_EQ(PrefWindow::Existing(), nullptr);
  EXPECT_EQ(Pref().UserID, "kept");
  EXPECT_EQ(Pref().Password, "keptpw");
  EXPECT_FALSE(FileWritten());

  // The next dialog shows the stored values again; Esc acts as Cancel.
  PrefWindow* again = PrefWindow::Instance();
  again->ShowWindow();
  EXPECT_EQ(again->TextField1->text().toStdString(), "kept");
  again->TextField1->setText("other");
  // Escape is sent to the dialog itself, not to a field. The edited "other" must not be stored.
  QTest::keyClick(again, Qt::Key_Escape);
  DeletePosted();
  EXPECT_EQ(PrefWindow::Existing(), nullptr);
  EXPECT_EQ(Pref().UserID, "kept");
}

// ---------------------------------------------------------------- information window

TEST_F(Dialogs, InformationWindowShowsTextsAsPlainText) {
  // Instance() shows the window; a second call returns the same window.
  Window2* w = Window2::Instance();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Window2::Instance(), w);
  EXPECT_EQ(w->windowTitle().toStdString(), "情報");
  EXPECT_EQ(w->size(), QSize(600, 438));
  EXPECT_TRUE(w->TextArea1->isReadOnly());
  EXPECT_EQ(w->PushButton1->text().toStdString(), "閉じる");
  EXPECT_EQ(w->PushButton2->text().toStdString(), "サイトへ");

  // Mixes \r\n with a lone \r and includes markup. SetText turns each line break into \n and keeps
  // the tags as literal text: five blocks, one of them empty.
  const std::string info = "【サイト】小説家になろう\r\n【タイトル】<b>題名</b> &amp;\r\n\r\n【あらすじ】\rあらすじ";
  w->SetText(info);
  EXPECT_EQ(w->Text(), "【サイト】小説家になろう\n【タイトル】<b>題名</b> &amp;\n\n【あらすじ】\nあらすじ");
  EXPECT_EQ(w->TextArea1->document()->blockCount(), 5);

  // A second use replaces the text and address of the shared window.
  w->SakuhinURL = "https://ncode.syosetu.com/n1234ab/";
  Window2::Instance()->SetText("second");
  EXPECT_EQ(w->Text(), "second");
}

TEST_F(Dialogs, InformationWindowButtons) {
  Window2* w = Window2::Instance();
  // An empty address opens nothing and leaves the window open.
  w->PushButton2_Action();  // no address: nothing happens
  EXPECT_TRUE(fake_.openedUrls.empty());
  EXPECT_TRUE(w->isVisible());

  // A scheme other than http or https is refused.
  w->SakuhinURL = "javascript:alert(1)";  // not an http or https address
  w->PushButton2_Action();
  EXPECT_TRUE(fake_.openedUrls.empty());

  w->SakuhinURL = "https://ncode.syosetu.com/n1234ab/";
  QTest::mouseClick(w->PushButton2, Qt::LeftButton);
  EXPECT_EQ(fake_.openedUrls, std::vector<std::string>{"https://ncode.syosetu.com/n1234ab/"});
  EXPECT_TRUE(w->isVisible());

  // Close clears the address, hides the window and lets it be deleted. The next Instance() is a
  // fresh, empty window.
  QTest::mouseClick(w->PushButton1, Qt::LeftButton);
  EXPECT_EQ(w->SakuhinURL, "");
  EXPECT_FALSE(w->isVisible());
  DeletePosted();
  EXPECT_EQ(Window2::Existing(), nullptr);
  Window2* fresh = Window2::Instance();
  EXPECT_EQ(fresh->SakuhinURL, "");
  EXPECT_EQ(fresh->Text(), "");
}

TEST_F(Dialogs, SeparateInformationWindowsAreIndependent) {
  Window2* shared = Window2::Instance();
  // Windows made with new are independent of the shared instance. Closing one leaves the others
  // and their texts in place.
  auto* a = new Window2();
  auto* b = new Window2();
  a->SakuhinURL = "https://a.example/";
  a->SetText("A");
  b->SetText("B");
  EXPECT_NE(a, shared);
  EXPECT_EQ(Window2::Instance(), shared);
  a->PushButton1_Action();
  DeletePosted();
  EXPECT_TRUE(b->isVisible());
  EXPECT_TRUE(shared->isVisible());
  EXPECT_EQ(b->Text(), "B");
  b->close();
}

TEST_F(Dialogs, InformationWindowFollowsItsSize) {
  Window2* w = Window2::Instance();
  w->resize(800, 500);
  // Margins follow the size: 20 at the sides, 14 at the top, and buttons 34 from the bottom. At
  // 800×500 that gives a text area of 760×440 and the right button at x = 800 − 20 − 80 = 700.
  EXPECT_EQ(w->TextArea1->geometry(), QRect(20, 14, 760, 440));
  EXPECT_EQ(w->PushButton1->geometry(), QRect(700, 466, 80, 20));
  EXPECT_EQ(w->PushButton2->geometry(), QRect(20, 466, 80, 20));
  w->resize(600, 438);
  // At 600×438: width 600 − 40 = 560, height 438 − 60 = 378, and buttons at y = 438 − 34 = 404.
  EXPECT_EQ(w->TextArea1->geometry(), QRect(20, 14, 560, 378));
  EXPECT_EQ(w->PushButton1->geometry(), QRect(500, 404, 80, 20));
}

// ---------------------------------------------------------------- About box

TEST_F(Dialogs, AboutBoxOpens) {
  AboutWindow* a = AboutWindow::Instance();
  EXPECT_TRUE(a->isVisible());
  EXPECT_EQ(AboutWindow::Instance(), a);
  EXPECT_TRUE(a->windowTitle().isEmpty());
  EXPECT_EQ(a->size(), QSize(350, 165));
  EXPECT_FALSE(YomitsugiTitle().isNull());
  EXPECT_EQ(a->StaticText1->text().toStdString(), "Ver. 2.1.0 ");
  // right() + 1 gives the label's right edge. The version label ends at 315 and the other labels
  // at 317.
  EXPECT_EQ(a->StaticText1->geometry().right() + 1, 315);
  for (QLabel* l : {a->StaticText2, a->StaticText4, a->StaticText21}) {
    EXPECT_EQ(l->geometry().right() + 1, 317);
    EXPECT_FALSE(l->text().isEmpty());
  }
  for (QLabel* l : {a->StaticText1, a->StaticText2, a->StaticText4, a->StaticText21}) {
    EXPECT_TRUE(l->alignment() & Qt::AlignRight);
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    // Each label must be findable by its object name.
    EXPECT_EQ(a->findChild<QLabel*>(l->objectName()), l);
  }
  EXPECT_EQ(a->StaticText21->text().count('\n'), 2);
  // Font sizes in points, the platform's default unit.
  const std::pair<QLabel*, int> sizes[] = {
      {a->StaticText1, 12}, {a->StaticText2, 9}, {a->StaticText4, 9}, {a->StaticText21, 9}};
  for (const auto& [label, points] : sizes) {
    EXPECT_EQ(label->font().pointSize(), points) << label->objectName().toStdString();
    // A pixelSize of -1 shows that the font was set in points, not pixels.
    EXPECT_EQ(label->font().pixelSize(), -1) << label->objectName().toStdString();
  }
  QImage shot = a->grab().toImage();
  EXPECT_FALSE(shot.isNull());

  // A click anywhere, here near the bottom-left corner, closes the box.
  QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 150));
  EXPECT_FALSE(a->isVisible());
  DeletePosted();
  EXPECT_EQ(AboutWindow::Existing(), nullptr);
}

TEST_F(Dialogs, AboutBoxContextItem) {
  AboutWindow* a = AboutWindow::Instance();
  QMenu menu;
  // The menu gets exactly one item. An unrelated action returns false and changes nothing.
  EXPECT_TRUE(a->Event_ConstructContextualMenu(&menu, 10, 10));
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions()[0]->text(), "Kirefune");

  QAction other("Other");
  EXPECT_FALSE(a->Event_ContextualMenuAction(&other));
  EXPECT_TRUE(fake_.openedUrls.empty());
  EXPECT_TRUE(a->isVisible());

  // The box's own item opens the maker's page and closes the box, yet still returns false.
  EXPECT_FALSE(a->Event_ContextualMenuAction(menu.actions()[0]));
  EXPECT_EQ(fake_.openedUrls, std::vector<std::string>{MakerHomePageUrl()});
  EXPECT_EQ(MakerHomePageUrl().rfind("https://", 0), 0u);
  EXPECT_FALSE(a->isVisible());
}

// Once the box that is about to open is up: `look` at it, then press its first button.
void OnTheOpenBox(const std::function<void(QMessageBox*)>& look) {
  // Question and MsgBox block in the box's own event loop. A zero-delay timer runs once that loop
  // starts, inspects every visible box and clicks its first button to end it.
  QTimer::singleShot(0, [look] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      look(box);
      box->buttons().first()->click();
    }
  });
}

// The desktop's own question box: the icon asked for, and network text shown as it is.
TEST_F(Dialogs, QuestionBoxShowsItsIconAndPlainTexts) {
  // Uses the real desktop services, not the fake, so that a real QMessageBox is shown.
  yomi::QtUiServices real;
  yomi::QuestionBox q;
  q.icon = yomi::QuestionIcon::Caution;
  q.message = "<b>message</b>";
  q.explanation = "<i>explanation</i>";
  q.actionCaption = "OK";
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList richLabels;
  bool seen = false;
  OnTheOpenBox([&](QMessageBox* box) {
    seen = true;
    icon = box->icon();
    for (QLabel* l : box->findChildren<QLabel*>())
      if (!l->text().isEmpty() && l->textFormat() != Qt::PlainText) richLabels << l->text();
  });
  EXPECT_EQ(real.Question(q), yomi::QuestionResult::Action);
  EXPECT_TRUE(seen);
  // The Caution icon is shown as the Warning icon.
  EXPECT_EQ(icon, QMessageBox::Warning);
  // Every non-empty label must be plain text, so the tags in the message and explanation appear
  // literally.
  EXPECT_TRUE(richLabels.isEmpty()) << richLabels.join(", ").toStdString();
}

// A box raised before the window manager has activated any window (the first start's
// prompt) still belongs to the main window on screen, so it comes up over it.
TEST_F(Dialogs, MessageBoxBelongsToTheMainWindowOnScreen) {
  yomi::QtUiServices real;
  Window1* main = Window1::Instance();
  ASSERT_TRUE(main->isVisible());
  // Clearing the active window recreates the first-start case, where no window has been activated
  // yet.
  QApplication::setActiveWindow(nullptr);
  QWidget* parent = nullptr;
  bool seen = false;
  OnTheOpenBox([&](QMessageBox* box) {
    seen = true;
    parent = box->parentWidget();
  });
  real.MsgBox("設定で「小説家になろう」のログイン設定を入力してください");
  EXPECT_TRUE(seen);
  EXPECT_EQ(parent, main);
}

}  // namespace

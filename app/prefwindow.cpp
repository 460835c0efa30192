/*
 * Runs the login-settings dialog, which has fields for an ID and a password. Instance creates at
 * most one dialog but does not show it; ShowWindow does that. The constructor places the controls
 * and then fills both fields from the settings record. OK refuses empty fields. Otherwise it
 * stores both values, copies them into the main window's fields, logs in when no credentials were
 * stored before, writes the settings file and closes. Cancel only closes.
 */
#include "app/prefwindow.h"

#include <QPointer>
#include <limits>

#include "app/app.h"
#include "app/settings_pref.h"
#include "platform/services.h"
#include "ui/window1.h"

namespace {
// Clears itself when the dialog deletes itself on close, so the next Instance call builds a new
// dialog that reads the current settings.
QPointer<PrefWindow> g_open;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

PrefWindow* PrefWindow::Instance() {
  if (!g_open) g_open = new PrefWindow();
  return g_open;
}

PrefWindow* PrefWindow::Existing() { return g_open; }

PrefWindow::PrefWindow() : QDialog(nullptr) {
  setAttribute(Qt::WA_DeleteOnClose);
  Layout();
  CreateControls();
  // Needs the controls that CreateControls made, because it writes into the fields.
  Event_Open();
}

PrefWindow::~PrefWindow() = default;

void PrefWindow::ShowWindow() {
  show();
  raise();
  activateWindow();
}

void PrefWindow::Layout() {
  // A document window shown modeless: the main window stays usable.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setModal(false);
  setWindowTitle(Q("環境設定"));
  setFixedSize(600, 200);
}

void PrefWindow::CreateControls() { _CreateControls0(); }

void PrefWindow::_CreateControls0() {
  PushButton1 = new QPushButton(Q("OK"), this);
  PushButton1->setObjectName("PushButton1");
  PushButton1->setGeometry(408, 160, 80, 20);
  PushButton1->setDefault(true);  // Enter presses it
  PushButton1->setAutoDefault(true);

  PushButton2 = new QPushButton(Q("Cancel"), this);
  PushButton2->setObjectName("PushButton2");
  PushButton2->setGeometry(500, 160, 80, 20);
  PushButton2->setAutoDefault(false);

  GroupBox3 = new QGroupBox(Q("「小説家になろう」ログイン設定"), this);
  GroupBox3->setObjectName("GroupBox3");
  // The group's origin, taken away from each child's window position. For example, Label1's 60,53
  // becomes 20,33 inside the group.
  const QPoint g(40, 20);
  GroupBox3->setGeometry(g.x(), g.y(), 520, 111);

  // The group's children are placed in window coordinates minus the group's origin.
  Label1 = new QLabel(Q("IDまたはメールアドレス："), GroupBox3);
  Label1->setObjectName("Label1");
  Label1->setGeometry(60 - g.x(), 53 - g.y(), 143, 20);
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label1->setTextFormat(Qt::PlainText);

  TextField1 = new QLineEdit(GroupBox3);
  TextField1->setObjectName("TextField1");
  TextField1->setGeometry(215 - g.x(), 52 - g.y(), 288, 22);

  TextField2 = new QLineEdit(GroupBox3);
  TextField2->setObjectName("TextField2");
  TextField2->setGeometry(215 - g.x(), 88 - g.y(), 288, 22);
  TextField2->setEchoMode(QLineEdit::Password);
  // A login ID or password of any length: Qt's line edit would cut at 32,767 characters.
  TextField1->setMaxLength(std::numeric_limits<int>::max());
  TextField2->setMaxLength(std::numeric_limits<int>::max());

  Label2 = new QLabel(Q("パスワード："), GroupBox3);
  Label2->setObjectName("Label2");
  Label2->setGeometry(60 - g.x(), 89 - g.y(), 143, 20);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label2->setTextFormat(Qt::PlainText);

  // Tab moves from OK to Cancel, then to the ID field, then to the password field.
  setTabOrder(PushButton1, PushButton2);
  setTabOrder(PushButton2, TextField1);
  setTabOrder(TextField1, TextField2);

  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
}

void PrefWindow::Event_Open() {
  PushButton1->move(408, 160);
  PushButton2->move(500, 160);
  TextField1->setText(QString::fromStdString(Pref().UserID));
  TextField2->setText(QString::fromStdString(Pref().Password));
}

void PrefWindow::PushButton1_Action() {
  const std::string id = TextField1->text().toStdString();
  const std::string password = TextField2->text().toStdString();
  if (id.empty() || password.empty()) {
    yomi::Services().MsgBox("ログイン設定が入力されていません");
    return;
  }
  prefa& pref = Pref();
  // Credentials count as stored only when an ID or a password was already present and a cookie
  // exists. For example, with an empty cookie, storedBefore is false, so a login follows.
  const bool storedBefore = (!pref.UserID.empty() || !pref.Password.empty()) && !pref.NarouCookie.empty();
  pref.UserID = id;
  pref.Password = password;

  Window1* w = Window1::Instance();
  w->TextField1->SetText(id);
  w->TextField5->SetText(password);
  // A login runs only when nothing usable was stored before. Otherwise the new values wait for the
  // next login.
  if (!storedBefore) w->MP_Login();

  // The dialog closes whatever the write does; a failed write keeps the old file.
  App::MP_PrefWrite();
  close();
}

// Esc and the window's close button end the dialog the same way (the dialog's rejection).
void PrefWindow::PushButton2_Action() { close(); }

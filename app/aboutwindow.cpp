/*
 * Shows the program's About box: the title picture, with grey right-aligned labels built from a
 * fixed table, on a white window. Instance keeps at most one box open through a guarded pointer,
 * which clears itself when a closed box deletes itself. The constructor creates the labels before
 * Layout loads the picture and sets the window's flags and size. A left or middle press closes the
 * box. A right press goes on to the context menu, whose single item opens the maker's home page
 * and then closes the box.
 */
#include "app/aboutwindow.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/hosts.h"
#include "platform/services.h"
#include "platform/str.h"

namespace {

// Becomes null once the box is destroyed, which happens on close, so the next Instance call builds
// a new box.
QPointer<AboutWindow> g_open;

// Used both as the menu item's caption and as the text that Event_ContextualMenuAction compares
// the chosen item against.
constexpr const char* kContextItem = "Kirefune";

// One label. The geometry is in window pixels, and a multiline label wraps its words and aligns to
// the top.
struct LabelSpec {
  const char* name;
  int left, top, width, height;
  bool multiline;
  const char* family;
  int size;
  bool bold, italic;
  const char* text;
};

// Right edges: the version label at 315, the others at 317.
const LabelSpec kLabels[] = {
    {"StaticText1", 243, 47, 72, 15, false, "Helvetica", 12, true, true, "Ver. 2.1.0 "},
    {"StaticText2", 155, 64, 162, 12, false, "Osaka", 9, false, true, "Copyright © 2026 Kirefune"},
    {"StaticText4", 199, 76, 118, 11, false, "Osaka", 9, false, true, "All Rights Reserved."},
    {"StaticText21", 195, 107, 122, 38, true, "Osaka", 9, false, false,
     "「小説家になろう」は\r\n株式会社ヒナプロジェクトの\r\n登録商標です"},
};

}  // namespace

QPixmap YomitsugiTitle() {
  static QPixmap picture;
  // A load is tried only while the picture is null, so a failed load is tried again on the next
  // call.
  if (picture.isNull()) picture.load(QStringLiteral(":/YomitsugiTitle.png"), "PNG");
  return picture;
}

std::string MakerHomePageUrl() { return std::string("https://") + yomi::hosts::kMaker + "/"; }

// Only a newly made box is shown here; an open one is returned as it is.
AboutWindow* AboutWindow::Instance() {
  if (!g_open) {
    g_open = new AboutWindow();
    g_open->ShowWindow();
  }
  return g_open;
}

// Never creates a box, and returns nullptr when none is open.
AboutWindow* AboutWindow::Existing() { return g_open; }

AboutWindow::AboutWindow() : QDialog(nullptr) {
  // With this attribute, close() destroys the dialog, which clears g_open.
  setAttribute(Qt::WA_DeleteOnClose);
  CreateControls();
  Layout();
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::ShowWindow() {
  show();
  raise();
  activateWindow();
}

void AboutWindow::Layout() {
  // If the picture failed to load, the backdrop stays null and paintEvent draws only the white
  // background.
  backdrop_ = YomitsugiTitle();
  // Modal for the user, but shown without a nested event loop.
  setWindowModality(Qt::ApplicationModal);
  // Called from the constructor, before the first show, because Qt hides a visible widget whose
  // flags change.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  setWindowTitle(QString());
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
  resize(350, 165);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  // Without auto-fill, the white window colour set in the palette would not be painted.
  setAutoFillBackground(true);
}

void AboutWindow::CreateControls() { _CreateControls0(); }

void AboutWindow::_CreateControls0() {
  for (const LabelSpec& s : kLabels) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(s.name));
    // Looks the new label up again by name among the direct children; the names in kLabels differ,
    // so this finds the label just made.
    QLabel* found = findChild<QLabel*>(QString::fromLatin1(s.name), Qt::FindDirectChildrenOnly);
    QString text = QString::fromUtf8(s.text);
    // Each CR LF becomes a single line break in the plain-text label.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    found->setTextFormat(Qt::PlainText);
    found->setText(text);
    found->setGeometry(s.left, s.top, s.width, s.height);
    found->setWordWrap(s.multiline);
    // The labels align right so their text ends at the right edge, for example 155 + 162 = 317 for
    // StaticText2.
    found->setAlignment(Qt::AlignRight | (s.multiline ? Qt::AlignTop : Qt::AlignVCenter));
    found->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont f;
    // The named families where installed, a CJK-capable face otherwise.
    f.setFamilies({QString::fromLatin1(s.family), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("sans-serif")});
    f.setPointSize(s.size);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    found->setFont(f);
    QPalette pal = found->palette();
    pal.setColor(QPalette::WindowText, QColor(102, 102, 102));
    found->setPalette(pal);
    // Presses go through to the box, which closes on them.
    found->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  StaticText1 = findChild<QLabel*>("StaticText1");
  StaticText2 = findChild<QLabel*>("StaticText2");
  StaticText4 = findChild<QLabel*>("StaticText4");
  StaticText21 = findChild<QLabel*>("StaticText21");
}

void AboutWindow::paintEvent(QPaintEvent* e) {
  // The base paint comes first and the picture is drawn over it; the child labels paint
  // afterwards, on top.
  QDialog::paintEvent(e);
  if (backdrop_.isNull()) return;
  QPainter p(this);
  p.drawPixmap(0, 0, backdrop_);
}

bool AboutWindow::Event_MouseDown(int64_t, int64_t) {
  close();
  return false;
}

bool AboutWindow::Event_ConstructContextualMenu(QMenu* menu, int64_t, int64_t) {
  menu->addAction(QString::fromLatin1(kContextItem));
  // Returning true lets contextMenuEvent go on and show the menu.
  return true;
}

bool AboutWindow::Event_ContextualMenuAction(QAction* item) {
  // Only an item whose text matches kContextItem does anything; a null item is ignored.
  if (item && yomi::EqualsCI(item->text().toStdString(), kContextItem)) {
    yomi::OpenUrlInBrowser(MakerHomePageUrl());
    close();
  }
  return false;
}

// Any press closes the box, except the one that asks for the context menu: here that press
// arrives before the menu request, and closing on it would leave the menu unreachable.
void AboutWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    QDialog::mousePressEvent(e);
    return;
  }
  // Left and middle presses close the box; the position is cut to whole pixels and is not used.
  Event_MouseDown(static_cast<int64_t>(e->position().x()), static_cast<int64_t>(e->position().y()));
}

void AboutWindow::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  if (!Event_ConstructContextualMenu(&menu, e->pos().x(), e->pos().y())) return;
  // menu.exec runs a nested event loop, and if the box is destroyed during it this pointer turns
  // null, so the action is skipped.
  QPointer<AboutWindow> self(this);
  QAction* chosen = menu.exec(e->globalPos());
  if (chosen && self) Event_ContextualMenuAction(chosen);
}

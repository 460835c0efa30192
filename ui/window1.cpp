/*
 * Builds and runs the application's one main window. Instance creates it once; Construct sets up
 * the content area and menu bar, creates every control with a rectangle in the coordinates of a
 * 600×700 content area, and records each through Place. ApplyPlacements then derives every
 * control's real geometry from those records, both at start and on each resize, and ApplyTabOrder
 * chains the keyboard order separately on each tab page. Each control's signals and hooks go to
 * the Window1 handler of the same name. Menu items are found by object name in the shared menu
 * bar, and Return that no control takes presses the batch download button.
 */
#include "ui/window1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <functional>
#include <map>
#include <unordered_map>

#include "app/menubar.h"

namespace {

// Coordinates given to Place are in a content area of this size; ApplyPlacements shifts and
// stretches controls by how far the real content area differs from it.
constexpr int kDesignWidth = 600;
constexpr int kDesignHeight = 700;
// The content area never gets smaller than this: Layout sets it as the minimum size, and ClampSize
// uses it as the lower bound in SetWidth and SetHeight.
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 590;
// Upper bound for every size, and the ± bound for positions set through SetTop and SetLeft.
constexpr int kMaxSize = 32000;

// A QPointer turns null by itself when the window is destroyed, so Instance and Existing never
// return a dangling pointer, and a later Instance builds a new window.
QPointer<Window1> g_window;

// The template tokens of the custom file name, one per line.
const char* const kTemplateTooltip =
    "$[title]\u3000タイトル\r\n"
    "$[writer]\u3000作者\r\n"
    "$[ncode]\u3000Nコード\r\n"
    "$[date]\u3000日時\r\n"
    "$[time]\u3000時間\r\n"
    "$[number]\u3000部分数\r\n"
    "$[subtitle]\u3000サブタイトル";

}  // namespace

// ------------------------------------------------------------------ instance

Window1* Window1::Instance() {
  if (g_window) return g_window;
  auto* w = new Window1();
  // Set before Construct, so a call to Instance or Existing made while Construct runs returns this
  // half-built window rather than creating a second one.
  g_window = w;
  try {
    w->Construct();
  } catch (...) {
    // A failed construction leaves no window behind: the half-built one is deleted and the pointer
    // cleared before the exception goes on to the caller.
    delete w;
    g_window = nullptr;
    throw;
  }
  // Checked again because g_window is a QPointer: if the window was destroyed while Construct ran,
  // Instance returns null.
  if (g_window) g_window->show();
  return g_window;
}

// Unlike Instance, this never creates the window; it is null when none exists.
Window1* Window1::Existing() { return g_window; }

Window1::Window1() : QMainWindow(nullptr) {
  // With delete-on-close off, closing only hides the window, so g_window and every control survive
  // a close.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

Window1::~Window1() {
  // The menu bar outlives the window: it is the application's one menu bar.
  if (QMenuBar* bar = menuBar(); bar && bar == MenuBar1::Instance(false)) {
    // QMainWindow deletes the menu bar it holds as a child. Taking the shared bar back from the
    // window keeps it alive after the window is gone.
    bar->setParent(nullptr);
  }
}

void Window1::Construct() {
  // Order matters. Layout creates content_, the parent of every control. The controls must exist
  // before ApplyPlacements can size them and before ApplyTabOrder can chain them. The Open events
  // come last, so their handlers find every control in place.
  Layout();
  CreateControls();
  ApplyPlacements();
  ApplyTabOrder();
  // The window is on screen from its creation on, so a box that its opening steps raise (the
  // login prompt, the notice dialogs) appears over it rather than alone.
  show();
  // The members' own Open events.
  emit PopupMenu4->Open();
  emit Listbox3->Open();
  Event_Open();
  // Set only after Event_Open returns, so it is still false for everything the Open events
  // trigger; if Construct throws, it is never set.
  openingDone_ = true;
}

// ------------------------------------------------------------------ layout

void Window1::Layout() {
  // The shared menu bar is installed before the sizes below, because SetWidth and SetHeight add
  // its height to the window's height.
  setMenuBar(MenuBar1::Instance());
  content_ = new QWidget(this);
  content_->setObjectName("Window1Content");
  setCentralWidget(content_);
  content_->setMinimumSize(kMinWidth, kMinHeight);
  content_->setMaximumSize(kMaxSize, kMaxSize);
  setWindowTitle("Yomitsugi");
  // These flags leave out a maximize button; the window can still be resized by its frame, within
  // the content area's minimum and maximum.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // No control is placed yet, so the ApplyPlacements call inside SetWidth and SetHeight returns at
  // once; only the window and content sizes are set.
  SetWidth(kDesignWidth);
  SetHeight(kDesignHeight);
}

// Top and Left read the window's geometry, which excludes the frame, so they match what SetTop and
// SetLeft move.
int64_t Window1::Top() const { return geometry().top(); }
int64_t Window1::Left() const { return geometry().left(); }
// Width and Height report the content area below the menu bar, the same area that the design
// coordinates describe; before Layout creates content_, they fall back to the whole window.
int64_t Window1::Width() const { return content_ ? content_->width() : width(); }
int64_t Window1::Height() const { return content_ ? content_->height() : height(); }

static int MenuBarHeight(const QMainWindow* w) {
  const QMenuBar* bar = w->menuBar();
  // Zero when there is no bar or the bar is hidden for this window.
  if (!bar || !bar->isVisibleTo(w)) return 0;
  // Before the window is first shown, the bar is not yet visible and may have no laid-out height,
  // so the height of its size hint is used.
  return bar->isVisible() ? bar->height() : bar->sizeHint().height();
}

// Clamps a requested size into [lo, 32000]: for example, ClampSize(100, 600) gives 600 and
// ClampSize(50000, 590) gives 32000.
static int ClampSize(int64_t v, int lo) {
  return static_cast<int>(std::clamp<int64_t>(v, lo, kMaxSize));
}

// Top and left are those of the window's area inside its frame, as Top() and Left() read them.
void Window1::SetTop(int64_t v) {
  QRect g = geometry();
  // Positions may be negative but stay within ±32000; the window keeps its size.
  g.moveTop(static_cast<int>(std::clamp<int64_t>(v, -kMaxSize, kMaxSize)));
  setGeometry(g);
}
void Window1::SetLeft(int64_t v) {
  QRect g = geometry();
  g.moveLeft(static_cast<int>(std::clamp<int64_t>(v, -kMaxSize, kMaxSize)));
  setGeometry(g);
}
void Window1::SetWidth(int64_t v) {
  // The window's height is rebuilt from the current content height plus the menu bar, so that only
  // the width changes. For example, SetWidth(800) with a 700-high content area and a 22-pixel bar
  // resizes the window to 800×722.
  resize(ClampSize(v, kMinWidth), ClampSize(Height(), kMinHeight) + MenuBarHeight(this));
  // content_ is also sized directly, so Width reads the new value at once instead of waiting for
  // the main window to lay out its central widget.
  if (content_) content_->resize(ClampSize(v, kMinWidth), content_->height());
  // Controls move at once rather than waiting for resizeEvent.
  ApplyPlacements();
}
void Window1::SetHeight(int64_t v) {
  const int w = content_ ? content_->width() : width();
  // SetHeight(400) is raised to the minimum: the content area becomes 590 high and the window 590
  // plus the menu bar's height.
  resize(w, ClampSize(v, kMinHeight) + MenuBarHeight(this));
  if (content_) content_->resize(w, ClampSize(v, kMinHeight));
  ApplyPlacements();
}

void Window1::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (content_) {
    const int mb = MenuBarHeight(this);
    // The content area takes the window's height minus the menu bar, never less than zero, before
    // the controls are placed from it.
    content_->resize(width(), std::max(0, height() - mb));
  }
  ApplyPlacements();
}

void Window1::Place(QWidget* w, const char* name, QWidget* ref, int left, int top, int width,
                    int height, const char* locks, int tabIndex) {
  // Records a control's design rectangle, lock letters and tab key; no geometry is set here.
  w->setObjectName(name);
  const std::string l = locks ? locks : "";
  // Each of L, T, R and B found anywhere in locks turns on that side's lock, and a null locks
  // string locks nothing. ref names an already placed control whose growth and top-left the design
  // rectangle is measured against.
  placements_.push_back({w, ref, QRect(left, top, width, height), l.find('L') != std::string::npos,
                         l.find('T') != std::string::npos, l.find('R') != std::string::npos,
                         l.find('B') != std::string::npos, tabIndex});
}

void Window1::ApplyPlacements() {
  // Does nothing before Layout has run or before any control is placed.
  if (!content_ || placements_.empty()) return;
  const int dw = content_->width() - kDesignWidth;
  const int dh = content_->height() - kDesignHeight;
  // Holds, for each control placed so far, its design rectangle and its current rectangle, both in
  // design (window) coordinates.
  std::unordered_map<QWidget*, std::pair<QRect, QRect>> now;  // widget -> (design, current)
  // Placements run in creation order, so a control's ref must have been placed earlier to be in
  // `now`; otherwise the control grows with the whole content area and is offset from (0,0).
  for (const Placement& p : placements_) {
    QSize grow(dw, dh);
    QPoint origin(0, 0);
    if (p.ref) {
      auto it = now.find(p.ref);
      if (it != now.end()) {
        // A control inside a ref grows by as much as the ref grew, and it is positioned relative
        // to the ref's current top-left. This is because design rectangles are in window
        // coordinates, while the control's parent is the ref itself or a page covering it.
        grow = it->second.second.size() - it->second.first.size();
        origin = it->second.second.topLeft();
      }
    }
    QRect r = p.design;
    // Lock rules: right alone moves the control right by the growth, left and right together
    // stretch it, and left alone or no horizontal lock leave it fixed. The vertical axis works the
    // same way with top and bottom.
    int x = r.left() + ((!p.lockLeft && p.lockRight) ? grow.width() : 0);
    int y = r.top() + ((!p.lockTop && p.lockBottom) ? grow.height() : 0);
    int w = r.width() + ((p.lockLeft && p.lockRight) ? grow.width() : 0);
    int h = r.height() + ((p.lockTop && p.lockBottom) ? grow.height() : 0);
    QRect current(x, y, w, h);
    now[p.widget] = {p.design, current};
    // With the content area at 700×800, the panel (-2,0,603,702, LTRB) becomes 703×802 at (-2,0).
    // PushButton6 (391,102, TR) then gets a growth of 100×100, moves to x 491, and is set at
    // (493,102) on its page. Sizes that would go below zero are set as 0.
    p.widget->setGeometry(x - origin.x(), y - origin.y(), std::max(0, w), std::max(0, h));
  }
}

void Window1::ApplyTabOrder() {
  // Keyboard order: the controls of one parent by their key, and a group box's controls in
  // the group box's own turn among its siblings.
  std::map<QWidget*, std::vector<const Placement*>> byParent;
  // Only placements with a tab key of 0 or more take part, grouped by the widget that is actually
  // their parent, not by their ref.
  for (const Placement& p : placements_)
    if (p.tabIndex >= 0) byParent[p.widget->parentWidget()].push_back(&p);
  // A stable sort, so controls with equal keys keep their creation order.
  for (auto& [parent, list] : byParent)
    std::stable_sort(list.begin(), list.end(),
                     [](const Placement* a, const Placement* b) { return a->tabIndex < b->tabIndex; });
  std::vector<QWidget*> chain;
  // Depth first: each control joins the chain in key order if it takes Tab focus, and its own
  // children follow at once. A control without Tab focus is left out, but its children are still
  // walked; that is how a group box's fields get the group box's turn.
  std::function<void(QWidget*)> walk = [&](QWidget* parent) {
    auto it = byParent.find(parent);
    if (it == byParent.end()) return;
    for (const Placement* p : it->second) {
      if (p->widget->focusPolicy() & Qt::TabFocus) chain.push_back(p->widget);
      walk(p->widget);
    }
  };
  // Each page builds its own chain from scratch, and nothing links one page's last control to the
  // next page's first. Controls parented directly to content_, such as TabPanel1 itself, belong to
  // no page and are never chained.
  for (int page = 0; page < TabPanel1->PageCount(); ++page) {
    chain.clear();
    // On the settings page, GroupBox3 (key 0) comes first, so its fields TextField1 and TextField5
    // (keys 1 and 3; the labels take no focus) come before anything in GroupBox6 (key 1).
    walk(TabPanel1->Page(page));
    // setTabOrder is called pair by pair along the chain; a chain of one control or none sets
    // nothing.
    for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  }
}

// ------------------------------------------------------------------ control factories

QLabel* Window1::MakeLabel(const char* name, QWidget* parent, QWidget* ref, const char* text,
                           int left, int top, int width, int height, const char* locks,
                           int tabIndex) {
  auto* l = new QLabel(parent);
  // Plain text with no text interaction: markup is not interpreted and the label takes no focus,
  // so ApplyTabOrder leaves it out.
  l->setTextFormat(Qt::PlainText);
  l->setText(QString::fromUtf8(text));
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  Place(l, name, ref, left, top, width, height, locks, tabIndex);
  return l;
}

QPushButton* Window1::MakeButton(const char* name, QWidget* parent, QWidget* ref,
                                 const char* caption, int left, int top, int width, int height,
                                 const char* locks, int tabIndex) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  // Without auto-default, a focused button ignores Return. The key then goes up to
  // Window1::keyPressEvent, which presses PushButton10 instead.
  b->setAutoDefault(false);
  Place(b, name, ref, left, top, width, height, locks, tabIndex);
  return b;
}

yomi::TextField* Window1::MakeField(const char* name, QWidget* parent, QWidget* ref,
                                    const char* hint, int left, int top, int width, int height,
                                    const char* locks, int tabIndex) {
  auto* f = new yomi::TextField(parent);
  // A null or empty hint sets no placeholder.
  if (hint && *hint) f->setPlaceholderText(QString::fromUtf8(hint));
  Place(f, name, ref, left, top, width, height, locks, tabIndex);
  return f;
}

QCheckBox* Window1::MakeCheckBox(const char* name, QWidget* parent, QWidget* ref,
                                 const char* caption, bool checked, int left, int top, int width,
                                 int height, const char* locks, int tabIndex) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setChecked(checked);
  Place(c, name, ref, left, top, width, height, locks, tabIndex);
  return c;
}

QRadioButton* Window1::MakeRadio(const char* name, QWidget* parent, QWidget* ref,
                                 const char* caption, bool selected, int left, int top, int width,
                                 int height, const char* locks, int tabIndex) {
  auto* r = new QRadioButton(QString::fromUtf8(caption), parent);
  r->setChecked(selected);
  Place(r, name, ref, left, top, width, height, locks, tabIndex);
  return r;
}

yomi::ColorListBox* Window1::MakeList(const char* name, QWidget* parent, int left, int top,
                                      int width, int height, const char* locks, int tabIndex,
                                      int columns, const char* widths,
                                      const std::vector<std::string>& headings, bool multiple,
                                      bool reorder, bool resizable) {
  auto* l = new yomi::ColorListBox(parent);
  // Every list is measured against TabPanel1, whatever page it sits on.
  Place(l, name, TabPanel1, left, top, width, height, locks, tabIndex);
  // The column count goes first, since the headings and widths that follow are given per column.
  l->SetColumnCount(columns);
  l->SetHeadings(headings);
  l->SetColumnWidths(widths);
  l->SetMultipleSelection(multiple);
  l->SetRowReordering(reorder);
  l->SetResizableColumns(resizable);
  return l;
}

yomi::Timer* Window1::MakeTimer(const char* name, int64_t mode, int64_t period) {
  auto* t = new yomi::Timer(this);
  t->setObjectName(name);
  t->SetPeriod(period);
  t->SetMode(mode);
  return t;
}

yomi::InfoDownloadSocket* Window1::MakeInfoSocket(const char* name) {
  auto* s = new yomi::InfoDownloadSocket(this);
  s->setObjectName(name);
  // Every setting is reset to false, zero or empty, the same for all four info sockets; the caller
  // connects Soce.
  s->ConnectionCheck = false;
  s->TimeOut = 0;
  s->DirectorySaveCheck = false;
  s->DownloadRestriction = 0;
  s->UserAgent = "";
  s->AuthorizationID = "";
  s->AuthorizationPass = "";
  s->RedirectKinsi = 0;
  s->AuthorizationOption = 0;
  s->CustomHeaderCheck = false;
  s->HTTP11Check = false;
  s->HTTP11ZeroResume = false;
  s->FormSendText = "";
  s->p_ContentsCheck = false;
  s->p_ActiveCheck = false;
  s->kakuchoshi = "";
  s->SaveFileName = "";
  s->KakuchoshiCheck = false;
  s->ResumeCheck = false;
  s->ResumeFileSize = 0;
  s->HeaderCheck = false;
  s->SSLcheck = false;
  s->p_ConnectTime = 0;
  s->KakuchoshiHogo = false;
  s->ChunkBuffer = "";
  return s;
}

// ------------------------------------------------------------------ members

void Window1::CreateControls() {
  // _CreateControls0 runs first because it creates TabPanel1, whose pages the later parts use.
  // Across all parts, a control placed with a group box as its ref must come after that group box.
  _CreateControls0();
  _CreateControls1();
  _CreateControls2();
  _CreateControls3();
}

void Window1::_CreateControls0() {
  // The tab panel: 2 pixels past the left edge, 1 past the right and 2 past the bottom.
  TabPanel1 = new yomi::TabPanel(
      {QString::fromUtf8("ダウンロード"), QString::fromUtf8("検索 ＆ 登録"), QString::fromUtf8("設定"),
       QString::fromUtf8("DLフォルダ一覧")},
      content_);
  // The panel has key 32, but its parent is content_, which no page walk visits, so the key puts
  // it in no chain.
  Place(TabPanel1, "TabPanel1", nullptr, -2, 0, 603, 702, "LTRB", 32);
  // The page is selected before Change is connected, so TabPanel1_Change does not run during
  // construction.
  TabPanel1->SetValue(0);
  connect(TabPanel1, &yomi::TabPanel::Change, this, &Window1::TabPanel1_Change);
  TabPanel1->onMouseDown = [this](int64_t x, int64_t y) { return TabPanel1_MouseDown(x, y); };

  // Each page covers the whole panel, so positions measured from the panel's top-left also hold on
  // a page.
  QWidget* dl = TabPanel1->Page(0);
  QWidget* settings = TabPanel1->Page(2);

  // From here on, each control's rectangle is in the 600×700 design coordinates with TabPanel1 as
  // ref. With the panel at x -2, a design x of 391 lands at 393 on the page.
  PushButton6 = MakeButton("PushButton6", dl, TabPanel1, "情報", 391, 102, 80, 20, "TR", 7);
  connect(PushButton6, &QPushButton::clicked, this, [this] { PushButton6_Action(); });
  // LB: keeps its left edge and moves down as the window grows taller; it is never widened.
  Label7 = MakeLabel("Label7", dl, TabPanel1, "", 18, 661, 277, 22, "LB", 12);
  PushButton4 = MakeButton("PushButton4", dl, TabPanel1, "クリア", 483, 102, 98, 20, "TR", 8);
  connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Action(); });
  PushButton3 = MakeButton("PushButton3", dl, TabPanel1, "DLフォルダを開く", 315, 662, 127, 20, "RB", 9);
  connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
  Label6 = MakeLabel("Label6", dl, TabPanel1, "作\u3000\u3000者 :", 18, 102, 72, 20, "LT", 5);
  // The title and author fields are read-only; the user cannot type into them.
  TextField4 = MakeField("TextField4", dl, TabPanel1, "", 91, 102, 288, 22, "LTR", 6);
  TextField4->setReadOnly(true);
  Label5 = MakeLabel("Label5", dl, TabPanel1, "タイトル :", 18, 70, 72, 20, "LT", 3);
  TextField3 = MakeField("TextField3", dl, TabPanel1, "", 91, 70, 490, 22, "LTR", 4);
  TextField3->setReadOnly(true);
  Label4 = MakeLabel("Label4", dl, TabPanel1, "アドレス :", 18, 38, 72, 20, "LT", 0);
  PushButton2 = MakeButton("PushButton2", dl, TabPanel1, "リスト取得", 483, 38, 98, 20, "TR", 2);
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
  // When its key hook returns true, the key reaches neither the field nor the window, so Return
  // handled there does not press the batch button.
  TextField2 = MakeField("TextField2", dl, TabPanel1, "URL もしくは Nコードを入力", 91, 38, 380, 22, "LTR", 1);
  TextField2->onKeyDown = [this](const std::string& k) { return TextField2_KeyDown(k); };
  // Four columns under three headings: 30 and 50 pixels wide, the third takes what is left, and
  // the fourth, at 0, is hidden but keeps its data.
  Listbox1 = MakeList("Listbox1", dl, 18, 136, 563, 484, "LTRB", 10, 4, "30,50,*,0",
                      {" ", "No.", "部分タイトル"}, false, false, false);
  connect(Listbox1, &yomi::ColorListBox::Change, this, [this] { Listbox1_Change(); });
  connect(Listbox1, &yomi::ColorListBox::CellAction, this,
          [this](int64_t r, int64_t c) { Listbox1_CellAction(r, c); });
  Listbox1->onCellClick = [this](int64_t r, int64_t c, int64_t x, int64_t y) {
    return Listbox1_CellClick(r, c, x, y);
  };
  Listbox1->onMouseDown = [this](int64_t x, int64_t y) { return Listbox1_MouseDown(x, y); };
  ProgressBar1 = new QProgressBar(dl);
  Place(ProgressBar1, "ProgressBar1", TabPanel1, 18, 630, 424, 20, "LRB", 11);
  // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage; the bar
  // starts hidden.
  ProgressBar1->setRange(0, 0);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setVisible(false);
  PushButton1 = MakeButton("PushButton1", dl, TabPanel1, "ダウンロード", 454, 630, 127, 20, "RB", 13);
  // The single download button starts disabled.
  PushButton1->setEnabled(false);
  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

  // Settings page: login group.
  GroupBox3 = new QGroupBox(QString::fromUtf8("「小説家になろう」ログイン設定"), settings);
  // GroupBox3 is placed with TabPanel1 as ref before its children, which use it as theirs. It
  // keeps its design size (LT), so they do not grow: Label9's design (38,103) lands at (20,65)
  // inside it.
  Place(GroupBox3, "GroupBox3", TabPanel1, 18, 38, 411, 102, "LT", 0);
  Label9 = MakeLabel("Label9", GroupBox3, GroupBox3, "パスワード：", 38, 103, 143, 20, "LT", 2);
  Label9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TextField5 = MakeField("TextField5", GroupBox3, GroupBox3, "必須", 193, 102, 222, 22, "LT", 3);
  // The password field shows its text masked.
  TextField5->setEchoMode(QLineEdit::Password);
  TextField1 = MakeField("TextField1", GroupBox3, GroupBox3, "必須", 193, 68, 222, 22, "LT", 1);
  Label1 = MakeLabel("Label1", GroupBox3, GroupBox3, "IDまたはメールアドレス：", 38, 69, 143, 20, "LT", 0);
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // Output group.
  GroupBox4 = new QGroupBox(QString::fromUtf8("保存ファイル設定"), settings);
  Place(GroupBox4, "GroupBox4", TabPanel1, 18, 152, 560, 69, "LT", 2);
  // LB inside a group box that never grows, so in practice the check box stays where it is.
  CheckBox1 = MakeCheckBox("CheckBox1", GroupBox4, GroupBox4, "あらすじファイル作成（Text）", true, 296,
                           183, 213, 20, "LB", 2);
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool) { CheckBox1_Action(); });
  RadioButton5 = MakeRadio("RadioButton5", GroupBox4, GroupBox4, "PDF", false, 201, 183, 68, 20, "LB", 1);
  // toggled fires for the button turned off as well as the one turned on; acting only on `on`
  // gives one handler call per switch. Radio buttons sharing a parent exclude each other, so
  // RadioButton4 and RadioButton5 form one group.
  connect(RadioButton5, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton5_Action();
  });
  RadioButton4 = MakeRadio("RadioButton4", GroupBox4, GroupBox4, "テキストファイル", true, 38, 183, 139,
                           20, "LB", 0);
  connect(RadioButton4, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton4_Action();
  });

  // Character group.
  GroupBox1 = new QGroupBox(QString::fromUtf8("文字設定"), settings);
  Place(GroupBox1, "GroupBox1", TabPanel1, 18, 233, 560, 105, "LT", 3);
  // The three character menus have no handlers connected.
  PopupMenu3 = new yomi::PopupMenu(GroupBox1);
  Place(PopupMenu3, "PopupMenu3", GroupBox1, 439, 298, 119, 20, "LB", 4);
  PopupMenu2 = new yomi::PopupMenu(GroupBox1);
  Place(PopupMenu2, "PopupMenu2", GroupBox1, 197, 298, 230, 20, "LB", 3);
  Label3 = MakeLabel("Label3", GroupBox1, GroupBox1, "文字コード/改行設定 :", 38, 298, 147, 20, "LB", 2);
  PopupMenu1 = new yomi::PopupMenu(GroupBox1);
  Place(PopupMenu1, "PopupMenu1", GroupBox1, 197, 267, 361, 20, "LB", 1);
  Label2 = MakeLabel("Label2", GroupBox1, GroupBox1, "半角文字の取り扱い :", 38, 267, 147, 20, "LB", 0);
}

void Window1::_CreateControls1() {
  // The pages are fetched again from the panel that _CreateControls0 built.
  QWidget* search = TabPanel1->Page(1);
  QWidget* settings = TabPanel1->Page(2);
  QWidget* dl = TabPanel1->Page(0);

  // Settings page: download group.
  GroupBox5 = new QGroupBox(QString::fromUtf8("ダウンロード設定"), settings);
  Place(GroupBox5, "GroupBox5", TabPanel1, 18, 350, 560, 306, "LT", 4);
  PopupMenu4 = new yomi::PopupMenu(GroupBox5);
  Place(PopupMenu4, "PopupMenu4", GroupBox5, 163, 414, 395, 20, "LT", 4);
  // Construct raises Open once, after every control exists. Change fires when the menu's rows are
  // cleared or a row is selected.
  connect(PopupMenu4, &yomi::PopupMenu::Open, this, [this] { PopupMenu4_Open(); });
  connect(PopupMenu4, &yomi::PopupMenu::Change, this, [this] { PopupMenu4_Change(); });
  Label8 = MakeLabel("Label8", GroupBox5, GroupBox5, "保存ファイル名 :", 38, 414, 113, 20, "LT", 3);
  RadioButton3 = MakeRadio("RadioButton3", GroupBox5, GroupBox5, "新規(上書)ダウンロード", false, 397, 386,
                           161, 20, "LT", 2);
  connect(RadioButton3, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton3_Action();
  });
  RadioButton2 = MakeRadio("RadioButton2", GroupBox5, GroupBox5, "選択部分以降をダウンロード", false, 200,
                           386, 185, 20, "LT", 1);
  connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton2_Action();
  });
  // The three download-mode radio buttons share GroupBox5 as parent and exclude each other;
  // RadioButton1 starts selected.
  RadioButton1 = MakeRadio("RadioButton1", GroupBox5, GroupBox5, "自動差分ダウンロード", true, 38, 386,
                           150, 20, "LT", 0);
  connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RadioButton1_Action();
  });
  Label10 = MakeLabel("Label10", GroupBox5, GroupBox5, "保存場所：", 38, 578, 64, 20, "LT", 8);
  PushButton8 = MakeButton("PushButton8", GroupBox5, GroupBox5, "フォルダ選択…", 38, 602, 101, 20, "LT", 9);
  connect(PushButton8, &QPushButton::clicked, this, [this] { PushButton8_Action(); });
  Label11 = MakeLabel("Label11", GroupBox5, GroupBox5, "保存ディレクトリ", 157, 582, 401, 59, "LT", 10);
  // Word wrap with top-left alignment lets a long folder path run over several lines of the
  // 59-pixel-high label.
  Label11->setWordWrap(true);
  Label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  {
    QFont f = Label11->font();
    f.setPointSize(10);
    Label11->setFont(f);
  }
  TextField9 = MakeField("TextField9", GroupBox5, GroupBox5, "", 63, 472, 495, 22, "LT", 7);
  // The default template for saved file names; every token it uses appears in the tool tip.
  TextField9->setText(QString::fromUtf8("$[ncode]_$[number]_$[title]  $[subtitle]"));
  TextField9->setToolTip(QString::fromUtf8(kTemplateTooltip));
  Label15 = MakeLabel("Label15", GroupBox5, GroupBox5, "カスタムファイル名設定", 63, 443, 153, 20, "LT", 5);
  CheckBox7 = MakeCheckBox("CheckBox7", GroupBox5, GroupBox5, "正規表現", false, 63, 507, 79, 20, "LT", 6);
  connect(CheckBox7, &QCheckBox::toggled, this, [this](bool) { CheckBox7_Action(); });
  TextField10 = MakeField("TextField10", GroupBox5, GroupBox5, "", 197, 506, 361, 22, "LT", 11);
  // The search and replace fields start disabled.
  TextField10->setEnabled(false);
  Label16 = MakeLabel("Label16", GroupBox5, GroupBox5, "検索", 159, 506, 35, 20, "LT", 12);
  TextField11 = MakeField("TextField11", GroupBox5, GroupBox5, "", 197, 539, 361, 22, "LT", 13);
  TextField11->setEnabled(false);
  Label17 = MakeLabel("Label17", GroupBox5, GroupBox5, "置換", 159, 539, 35, 20, "LT", 14);
  PushButton16 = MakeButton("PushButton16", GroupBox5, GroupBox5, "カスタムファイル名初期化", 387, 443, 171,
                            20, "LT", 15);
  PushButton16->setToolTip(QString::fromUtf8(kTemplateTooltip));
  connect(PushButton16, &QPushButton::clicked, this, [this] { PushButton16_Action(); });

  // Search and queue page.
  const std::vector<std::string> queueHeadings = {"タイトル", "作者", "Nコード", "部分数", "文字数", "情報", "URL"};
  // Eight columns under seven headings, with the last three (width 0) hidden. Multiple selection,
  // row dragging and column resizing are all on. LTR: the list widens with the window but keeps
  // its height.
  Listbox2 = MakeList("Listbox2", search, 18, 100, 563, 226, "LTR", 4, 8, "*,20%,15%,10%,10%,0,0,0",
                      queueHeadings, true, true, true);
  connect(Listbox2, &yomi::ColorListBox::DoubleClick, this, [this] { Listbox2_DoubleClick(); });
  connect(Listbox2, &yomi::ColorListBox::Change, this, [this] { Listbox2_Change(); });
  PushButton9 = MakeButton("PushButton9", search, TabPanel1, "リスト登録", 501, 68, 80, 20, "TR", 2);
  connect(PushButton9, &QPushButton::clicked, this, [this] { PushButton9_Action(); });

  // The batch button sits on the download page; it is the window's default button.
  PushButton10 = MakeButton("PushButton10", dl, TabPanel1, "一括ダウンロード", 454, 662, 127, 20, "RB", 14);
  PushButton10->setEnabled(false);
  // Return reaches this button through Window1::keyPressEvent. Its key 14 puts it last in the
  // download page's chain, after PushButton1's 13, even though it is created in a later part.
  PushButton10->setDefault(true);
  connect(PushButton10, &QPushButton::clicked, this, [this] { PushButton10_Action(); });

  PushButton11 = MakeButton("PushButton11", search, TabPanel1, "全てクリア", 501, 36, 80, 20, "TR", 3);
  connect(PushButton11, &QPushButton::clicked, this, [this] { PushButton11_Action(); });
  // Nine columns, the last four hidden; single selection, with no row reordering.
  Listbox3 = MakeList("Listbox3", search, 18, 415, 563, 114, "LTR", 16, 9, "*,20%,15%,10%,10%,0,0,0,0",
                      queueHeadings, false, false, true);
  connect(Listbox3, &yomi::ColorListBox::DoubleClick, this, [this] { Listbox3_DoubleClick(); });
  connect(Listbox3, &yomi::ColorListBox::Change, this, [this] { Listbox3_Change(); });
  connect(Listbox3, &yomi::ColorListBox::Open, this, [this] { Listbox3_Open(); });
  // The cell painting hook lets Listbox3_CellTextPaint draw a cell's text in place of the list.
  Listbox3->onCellTextPaint = [this](QPainter& g, int64_t r, int64_t c, int64_t x, int64_t y) {
    return Listbox3_CellTextPaint(g, r, c, x, y);
  };
  Label12 = MakeLabel("Label12", search, TabPanel1, "ダウンロード順番待ちリスト", 18, 38, 214, 17, "LT", 0);
  Label13 = MakeLabel("Label13", search, TabPanel1, "検索", 18, 351, 73, 20, "LT", 5);
  TextField6 = MakeField("TextField6", search, TabPanel1, "検索ワード入力欄", 221, 350, 268, 22, "LTR", 7);
  TextField6->onKeyDown = [this](const std::string& k) { return TextField6_KeyDown(k); };
  PushButton12 = MakeButton("PushButton12", search, TabPanel1, "検索", 501, 350, 80, 20, "TR", 14);
  connect(PushButton12, &QPushButton::clicked, this, [this] { PushButton12_Action(); });
  TextArea2 = new QPlainTextEdit(search);
  Place(TextArea2, "TextArea2", TabPanel1, 18, 541, 563, 109, "LTRB", 17);
  // No horizontal scroll bar; lines wrap at the widget's width instead.
  TextArea2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TextArea2->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  TextArea2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  PushButton13 = MakeButton("PushButton13", search, TabPanel1, "順番待ちリストへ登録", 408, 662, 173, 20, "RB", 18);
  connect(PushButton13, &QPushButton::clicked, this, [this] { PushButton13_Action(); });
  TextField7 = MakeField("TextField7", search, TabPanel1, "URL もしくは Nコードを入力", 18, 68, 471, 22, "LTR", 1);
  TextField7->onKeyDown = [this](const std::string& k) { return TextField7_KeyDown(k); };
  CheckBox2 = MakeCheckBox("CheckBox2", search, TabPanel1, "アダルト", false, 103, 351, 115, 20, "LT", 6);
}

void Window1::_CreateControls2() {
  QWidget* search = TabPanel1->Page(1);
  QWidget* settings = TabPanel1->Page(2);
  QWidget* works = TabPanel1->Page(3);

  // TR: these search options keep their size and move right with the window's right edge.
  CheckBox3 = MakeCheckBox("CheckBox3", search, TabPanel1, "タイトル", true, 18, 384, 80, 20, "TR", 8);
  CheckBox4 = MakeCheckBox("CheckBox4", search, TabPanel1, "作者", false, 190, 384, 55, 20, "TR", 10);
  CheckBox5 = MakeCheckBox("CheckBox5", search, TabPanel1, "あらすじ", false, 103, 384, 86, 20, "TR", 9);
  TextField8 = MakeField("TextField8", search, TabPanel1, "除外ワード入力欄", 381, 383, 108, 22, "TR", 13);
  Label14 = MakeLabel("Label14", search, TabPanel1, "除外：", 340, 384, 37, 20, "TR", 12);
  PushButton14 = MakeButton("PushButton14", search, TabPanel1, "クリア", 501, 384, 80, 20, "TR", 15);
  connect(PushButton14, &QPushButton::clicked, this, [this] { PushButton14_Action(); });
  CheckBox6 = MakeCheckBox("CheckBox6", search, TabPanel1, "キーワード", false, 249, 384, 86, 20, "TR", 11);
  Label18 = MakeLabel("Label18", search, TabPanel1, "項目", 389, 38, 100, 20, "TR", 20);
  Label18->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  PushButton15 = MakeButton("PushButton15", settings, TabPanel1, "適用", 498, 668, 80, 20, "LT", 5);
  connect(PushButton15, &QPushButton::clicked, this, [this] { PushButton15_Action(); });

  // Widths are shares of the list's width: 60, 20 and 20 percent, and 0% gives the fourth column
  // no width.
  Listbox4 = MakeList("Listbox4", works, 18, 108, 563, 542, "LTRB", 0, 4, "60%,20%,20%,0%",
                      {"タイトル", "作者", "Nコード", " "}, true, true, true);
  Listbox4->onCellClick = [this](int64_t r, int64_t c, int64_t x, int64_t y) {
    return Listbox4_CellClick(r, c, x, y);
  };
  connect(Listbox4, &yomi::ColorListBox::CellAction, this,
          [this](int64_t r, int64_t c) { Listbox4_CellAction(r, c); });
  connect(Listbox4, &yomi::ColorListBox::Change, this, [this] { Listbox4_Change(); });
  connect(Listbox4, &yomi::ColorListBox::DoubleClick, this, [this] { Listbox4_DoubleClick(); });
  PushButton17 = MakeButton("PushButton17", works, TabPanel1, "選択登録", 501, 662, 80, 20, "RB", 1);
  connect(PushButton17, &QPushButton::clicked, this, [this] { PushButton17_Action(); });

  // Settings page: update-notice group.
  GroupBox6 = new QGroupBox(QString::fromUtf8("最新版確認"), settings);
  Place(GroupBox6, "GroupBox6", TabPanel1, 441, 38, 137, 102, "LT", 1);
  // The check box has no caption of its own; Label19, to its right, carries the text.
  CheckBox8 = MakeCheckBox("CheckBox8", GroupBox6, GroupBox6, "", true, 449, 63, 20, 20, "LT", 0);
  Label19 = MakeLabel("Label19", GroupBox6, GroupBox6, "起動時に最新版があればメッセージを表示する", 471, 63, 87,
                      68, "LT", 1);
  Label19->setWordWrap(true);
  Label19->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Label20 = MakeLabel("Label20", works, TabPanel1, "項目", 18, 662, 100, 20, "LB", 2);
  PushButton18 = MakeButton("PushButton18", works, TabPanel1, "表示する", 18, 38, 80, 20, "LT", 3);
  connect(PushButton18, &QPushButton::clicked, this, [this] { PushButton18_Action(); });
  PushButton19 = MakeButton("PushButton19", works, TabPanel1, "全てクリア", 110, 38, 80, 20, "LT", 4);
  connect(PushButton19, &QPushButton::clicked, this, [this] { PushButton19_Action(); });
  PushButton20 = MakeButton("PushButton20", works, TabPanel1, "リスト読込", 380, 38, 81, 20, "TR", 5);
  connect(PushButton20, &QPushButton::clicked, this, [this] { PushButton20_Action(); });
  PushButton21 = MakeButton("PushButton21", works, TabPanel1, "リスト書き出し", 473, 38, 108, 20, "TR", 6);
  connect(PushButton21, &QPushButton::clicked, this, [this] { PushButton21_Action(); });
  PushButton22 = MakeButton("PushButton22", search, TabPanel1, "サイトへ", 18, 662, 80, 20, "LB", 21);
  connect(PushButton22, &QPushButton::clicked, this, [this] { PushButton22_Action(); });
  PushButton23 = MakeButton("PushButton23", works, TabPanel1, "フォルダを開く", 378, 662, 111, 20, "RB", 7);
  connect(PushButton23, &QPushButton::clicked, this, [this] { PushButton23_Action(); });
  TextField12 = MakeField("TextField12", works, TabPanel1, "", 265, 70, 224, 20, "LTR", 8);
  TextField12->onKeyDown = [this](const std::string& k) { return TextField12_KeyDown(k); };
  PushButton24 = MakeButton("PushButton24", works, TabPanel1, "検索", 501, 70, 80, 20, "TR", 9);
  connect(PushButton24, &QPushButton::clicked, this, [this] { PushButton24_Action(); });
  // The three search-field radio buttons share the works page as parent and exclude each other;
  // title starts selected.
  RadioButton6 = MakeRadio("RadioButton6", works, TabPanel1, "タイトル", true, 18, 71, 80, 20, "LT", 10);
  RadioButton7 = MakeRadio("RadioButton7", works, TabPanel1, "作者", false, 110, 71, 61, 20, "LT", 11);
  RadioButton8 = MakeRadio("RadioButton8", works, TabPanel1, "Nコード", false, 173, 71, 80, 20, "LT", 12);

  // The file-download socket: constructed, then its stored settings.
  DownloadSocket1 = new DownloadSocket(this);
  DownloadSocket1->setObjectName("DownloadSocket1");
  DownloadSocket1->SSLConnectionType = 3;
  DownloadSocket1->SSLEnabled = false;
  DownloadSocket1->Address = "";
  DownloadSocket1->Port = 0;
  DownloadSocket1->CertificatePassword = "";
  DownloadSocket1->ConnectionCheck = false;
  DownloadSocket1->TimeOut = 0;
  DownloadSocket1->DirectorySave = 0;
  DownloadSocket1->DownloadRestriction = 0;
  DownloadSocket1->ScriptSelDLFolder = "";
  DownloadSocket1->UserAgent = "";
  DownloadSocket1->AuthorizationID = "";
  DownloadSocket1->AuthorizationPass = "";
  DownloadSocket1->RedirectKinsi = 0;
  DownloadSocket1->AuthorizationOption = 0;
  DownloadSocket1->CommentCheck = 0;
  DownloadSocket1->FileBufferSize = 0;
  DownloadSocket1->SaveFilename = "";
  DownloadSocket1->SameFileName = 0;
  DownloadSocket1->CRCHash = "";
  DownloadSocket1->ReTryCount = 0;
  DownloadSocket1->CustomHeaderCheck = false;
  DownloadSocket1->HTTP11Check = false;
  DownloadSocket1->HTTP11ZeroResume = false;
  DownloadSocket1->FormSendText = "";
  DownloadSocket1->KakuchoshiCheck = false;
  DownloadSocket1->ModifiedDateCheck = false;
  DownloadSocket1->SSLcheck = false;
  DownloadSocket1->DownloadCheck = false;
  DownloadSocket1->ResumeCheck = false;
  DownloadSocket1->FileName = "";
  DownloadSocket1->ResumeFileSize = 0;
  DownloadSocket1->TotalFileSize = 0;
  DownloadSocket1->OriginalURL = "";
  DownloadSocket1->TrueDownloadCheck = false;
  DownloadSocket1->FirstBuffer = "";
  DownloadSocket1->SecondBuffer = "";
  DownloadSocket1->KakuchoshiHogo = false;
  DownloadSocket1->SaveFileNameType = 0;
  // Each socket signal is forwarded to its handler with its arguments unchanged.
  connect(DownloadSocket1, &DownloadSocket::DownloadError, this,
          [this](int64_t code, const std::string& f, const std::string& u, const std::string& s) {
            DownloadSocket1_DownloadError(code, f, u, s);
          });
  connect(DownloadSocket1, &DownloadSocket::I_DownloadStart, this,
          [this](double total, double resume, const std::string& f) {
            DownloadSocket1_I_DownloadStart(total, resume, f);
          });
  connect(DownloadSocket1, &DownloadSocket::I_FileSize, this,
          [this](double total, double saved) { DownloadSocket1_I_FileSize(total, saved); });
  connect(DownloadSocket1, &DownloadSocket::Error, this, [this] { DownloadSocket1_Error(); });

  InfoDownloadSocket1 = MakeInfoSocket("InfoDownloadSocket1");
  connect(InfoDownloadSocket1, &yomi::InfoDownloadSocket::Soce, this,
          [this](const std::string& s) { InfoDownloadSocket1_Soce(s); });
  // Both episode timers start Off.
  DownloadTimer1 = MakeTimer("DownloadTimer1", yomi::Timer::Off, 500);
  connect(DownloadTimer1, &yomi::Timer::Action, this, [this] { DownloadTimer1_Action(); });
  DownloadPageTimer1 = MakeTimer("DownloadPageTimer1", yomi::Timer::Off, 500);
  connect(DownloadPageTimer1, &yomi::Timer::Action, this, [this] { DownloadPageTimer1_Action(); });
}

void Window1::_CreateControls3() {
  InfoDownloadSocket2 = MakeInfoSocket("InfoDownloadSocket2");
  connect(InfoDownloadSocket2, &yomi::InfoDownloadSocket::Soce, this,
          [this](const std::string& s) { InfoDownloadSocket2_Soce(s); });
  RetryTimer = MakeTimer("RetryTimer", yomi::Timer::Off, 1000);
  connect(RetryTimer, &yomi::Timer::Action, this, [this] { RetryTimer_Action(); });
  NextTimer = MakeTimer("NextTimer", yomi::Timer::Off, 10);
  connect(NextTimer, &yomi::Timer::Action, this, [this] { NextTimer_Action(); });
  InfoDownloadSocket3 = MakeInfoSocket("InfoDownloadSocket3");
  connect(InfoDownloadSocket3, &yomi::InfoDownloadSocket::Soce, this,
          [this](const std::string& s) { InfoDownloadSocket3_Soce(s); });
  KensakuConnection = new yomi::HttpConnection(this);
  KensakuConnection->setObjectName("KensakuConnection");
  connect(KensakuConnection, &yomi::HttpConnection::ContentReceived, this,
          [this](const std::string& u, int64_t st, const std::string& c) {
            KensakuConnection_ContentReceived(u, st, c);
          });
  // FilenameType is set here, but MP_Initialize leaves it as it is.
  DownloadMain = new DownloadURL(this);
  DownloadMain->setObjectName("DownloadMain");
  DownloadMain->DownloadFileName = "";
  DownloadMain->FilenameType = 0;
  connect(DownloadMain, &yomi::HttpConnection::FileReceived, this,
          [this](const std::string& u, int64_t st, const std::string& f) {
            DownloadMain_FileReceived(u, st, f);
          });
  // DownloadListCheckTimer is the only timer created in mode Multiple; every other timer of the
  // window starts Off.
  DownloadListCheckTimer = MakeTimer("DownloadListCheckTimer", yomi::Timer::Multiple, 1000);
  connect(DownloadListCheckTimer, &yomi::Timer::Action, this, [this] { DownloadListCheckTimer_Action(); });
  AutoNextTimer = MakeTimer("AutoNextTimer", yomi::Timer::Off, 10000);
  connect(AutoNextTimer, &yomi::Timer::Action, this, [this] { AutoNextTimer_Action(); });
  CountDownTimer = MakeTimer("CountDownTimer", yomi::Timer::Off, 1000);
  connect(CountDownTimer, &yomi::Timer::Action, this, [this] { CountDownTimer_Action(); });
  Info2URLConnection = new yomi::HttpConnection(this);
  Info2URLConnection->setObjectName("Info2URLConnection");
  connect(Info2URLConnection, &yomi::HttpConnection::ContentReceived, this,
          [this](const std::string& u, int64_t st, const std::string& c) {
            Info2URLConnection_ContentReceived(u, st, c);
          });
  Info1URLConnection = new yomi::HttpConnection(this);
  Info1URLConnection->setObjectName("Info1URLConnection");
  connect(Info1URLConnection, &yomi::HttpConnection::ContentReceived, this,
          [this](const std::string& u, int64_t st, const std::string& c) {
            Info1URLConnection_ContentReceived(u, st, c);
          });
  InfoDownloadSocket4 = MakeInfoSocket("InfoDownloadSocket4");
  connect(InfoDownloadSocket4, &yomi::InfoDownloadSocket::Soce, this,
          [this](const std::string& s) { InfoDownloadSocket4_Soce(s); });
  // The work-information connection starts with no Ncode, the adult check off and no retries
  // counted.
  SakuhinInfoConnection = new SakuhinInfoURLConnection(this);
  SakuhinInfoConnection->setObjectName("SakuhinInfoConnection");
  SakuhinInfoConnection->Ncode = "";
  SakuhinInfoConnection->AdultCheck = false;
  SakuhinInfoConnection->RetryCount = 0;
  connect(SakuhinInfoConnection, &yomi::HttpConnection::ContentReceived, this,
          [this](const std::string& u, int64_t st, const std::string& c) {
            SakuhinInfoConnection_ContentReceived(u, st, c);
          });
  SakuhinInfoRetryTimer = MakeTimer("SakuhinInfoRetryTimer", yomi::Timer::Off, 100);
  connect(SakuhinInfoRetryTimer, &yomi::Timer::Action, this, [this] { SakuhinInfoRetryTimer_Action(); });
}

// ------------------------------------------------------------------ menu items

QAction* Window1::FindMenuItem(const char* name) const {
  QMenuBar* bar = menuBar();
  if (!bar) return nullptr;
  // Searches by object name, first among the bar's own entries and then among each menu's items,
  // one level deep; an item inside a submenu of a menu is not found.
  for (QAction* top : bar->actions()) {
    if (top->objectName() == QLatin1String(name)) return top;
    if (QMenu* m = top->menu()) {
      for (QAction* item : m->actions())
        if (item->objectName() == QLatin1String(name)) return item;
    }
  }
  // The first match in bar order wins; null comes back when the bar or the name is missing.
  return nullptr;
}

// Each accessor looks up its item again on every call, so it sees items added or removed later and
// returns null for a name the bar lacks.
QAction* Window1::HelpMenu() const { return FindMenuItem("HelpMenu"); }
QAction* Window1::UntitledSeparator() const { return FindMenuItem("UntitledSeparator"); }
QAction* Window1::ExtraSite() const { return FindMenuItem("ExtraSite"); }
QAction* Window1::ExtraAbout() const { return FindMenuItem("ExtraAbout"); }
QAction* Window1::EditMenu() const { return FindMenuItem("EditMenu"); }
QAction* Window1::EditSelectAll() const { return FindMenuItem("EditSelectAll"); }
QAction* Window1::UntitledMenu0() const { return FindMenuItem("UntitledMenu0"); }
QAction* Window1::EditClear() const { return FindMenuItem("EditClear"); }
QAction* Window1::EditPaste() const { return FindMenuItem("EditPaste"); }
QAction* Window1::EditCopy() const { return FindMenuItem("EditCopy"); }
QAction* Window1::EditCut() const { return FindMenuItem("EditCut"); }
QAction* Window1::UntitledMenu1() const { return FindMenuItem("UntitledMenu1"); }
QAction* Window1::EditUndo() const { return FindMenuItem("EditUndo"); }
QAction* Window1::FileMenu() const { return FindMenuItem("FileMenu"); }
QAction* Window1::FileQuit() const { return FindMenuItem("FileQuit"); }
QAction* Window1::UntitledSeparator0() const { return FindMenuItem("UntitledSeparator0"); }
QAction* Window1::Preference() const { return FindMenuItem("Preference"); }

// ------------------------------------------------------------------ window events

void Window1::closeEvent(QCloseEvent* e) {
  // closing_ is never reset, so Event_Close runs for the first close only; a later close,
  // including one requested inside Event_Close, just closes.
  if (!closing_) {
    closing_ = true;
    Event_Close();
  }
  // Always accepted; with delete-on-close off, this hides the window rather than destroying it.
  e->accept();
}

void Window1::keyPressEvent(QKeyEvent* e) {
  // Return that no control took presses the default button.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // isVisible is false while another tab page is shown, since the button sits on the download
    // page. In that case, or while the button is disabled as it is at start, the key goes on to
    // QMainWindow.
    if (PushButton10 && PushButton10->isEnabled() && PushButton10->isVisible()) {
      PushButton10->click();
      e->accept();
      return;
    }
  }
  QMainWindow::keyPressEvent(e);
}

void Window1::changeEvent(QEvent* e) { QMainWindow::changeEvent(e); }

// ------------------------------------------------------------------ episode list handlers
// The list's own behaviour (selecting the clicked row) is all that happens.

void Window1::Listbox1_Change() {}
void Window1::Listbox1_CellAction(int64_t, int64_t) {}
// Returning false from the click and mouse-down hooks leaves the event to the list itself.
bool Window1::Listbox1_CellClick(int64_t, int64_t, int64_t, int64_t) { return false; }
bool Window1::Listbox1_MouseDown(int64_t, int64_t) { return false; }
// Listbox3's Open runs the episode list's change handler, which does nothing.
void Window1::Listbox3_Open() { Listbox1_Change(); }
// Listbox4 shares Listbox1's click and action handlers, so neither list claims a click.
bool Window1::Listbox4_CellClick(int64_t row, int64_t column, int64_t x, int64_t y) {
  return Listbox1_CellClick(row, column, x, y);
}
void Window1::Listbox4_CellAction(int64_t row, int64_t column) { Listbox1_CellAction(row, column); }
// A retry after a time-out runs exactly the step of the episode pause.
void Window1::RetryTimer_Action() { DownloadTimer1_Action(); }

/*
 * Runs the information window: a floating, self-deleting window over the main window with a
 * read-only text area and two buttons. The shared window lives in a guarded pointer, so once it
 * deletes itself on close, Instance builds a fresh one. The constructor sets flags and the design
 * size, builds the controls and shows the window. On the first show it is centred over its parent,
 * and every resize re-anchors the controls to the design margins. SetText turns CR LF and lone CR
 * into line breaks. The buttons either close the window, clearing SakuhinURL, or open SakuhinURL.
 */
#include "app/window2.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>

#include "platform/services.h"
#include "ui/window1.h"

namespace {
// Becomes null by itself when the shared window is deleted on close.
QPointer<Window2> g_shared;

// Design size; the anchor margins in ApplyAnchors are measured from it.
constexpr int kDesignWidth = 600;
constexpr int kDesignHeight = 438;
}  // namespace

Window2* Window2::Instance() {
  if (!g_shared) g_shared = new Window2();
  return g_shared;
}

Window2* Window2::Existing() { return g_shared; }

// A floating window over the main window: its parent keeps it above the main window while
// the main window stays usable.
Window2::Window2() : QWidget(Window1::Existing()) {
  // Closing deletes the window, so callers must not keep a plain pointer to it.
  setAttribute(Qt::WA_DeleteOnClose);
  Layout();
  CreateControls();
  show();
}

Window2::~Window2() = default;

void Window2::Layout() {
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setWindowTitle(QString::fromUtf8("情報"));
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
  resize(kDesignWidth, kDesignHeight);
}

void Window2::CreateControls() { _CreateControls0(); }

void Window2::_CreateControls0() {
  TextArea1 = new QPlainTextEdit(this);
  TextArea1->setObjectName("TextArea1");
  TextArea1->setReadOnly(true);
  TextArea1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TextArea1->setFrameShape(QFrame::StyledPanel);

  PushButton1 = new QPushButton(QString::fromUtf8("閉じる"), this);
  PushButton1->setObjectName("PushButton1");
  PushButton1->setAutoDefault(false);

  PushButton2 = new QPushButton(QString::fromUtf8("サイトへ"), this);
  PushButton2->setObjectName("PushButton2");
  PushButton2->setAutoDefault(false);

  setTabOrder(TextArea1, PushButton1);
  setTabOrder(PushButton1, PushButton2);
  // Runs after Layout's resize, so the first geometry uses the 600x438 design size.
  ApplyAnchors();

  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
}

// The text area follows all four edges; "閉じる" keeps its distance to the right and bottom
// edges, "サイトへ" to the left and bottom ones.
void Window2::ApplyAnchors() {
  const int w = width(), h = height();
  // At 600x438 the area is 560x378 at (20,14); at 800x538 it becomes 760x478. The buttons sit at y
  // = h - 34, 404 at design height, and "閉じる" at x = w - 100.
  TextArea1->setGeometry(20, 14, w - (kDesignWidth - 560), h - (kDesignHeight - 378));
  PushButton1->setGeometry(w - (kDesignWidth - 500), h - (kDesignHeight - 404), 80, 20);
  PushButton2->setGeometry(20, h - (kDesignHeight - 404), 80, 20);
}

void Window2::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Layout resizes before the controls exist; the null check skips anchoring then.
  if (TextArea1) ApplyAnchors();
}

void Window2::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Centres only on the first show; later shows keep wherever the user moved the window.
  if (placed_) return;
  placed_ = true;
  if (QWidget* parent = parentWidget()) {
    QRect r = frameGeometry();
    r.moveCenter(parent->frameGeometry().center());
    move(r.topLeft());
  }
}

void Window2::ShowWindow() {
  show();
  raise();
}

void Window2::SetText(const std::string& utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // CR LF must be replaced before lone CR, or each CR LF would become two line breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  TextArea1->setPlainText(text);
}

std::string Window2::Text() const { return TextArea1->toPlainText().toStdString(); }

void Window2::PushButton1_Action() {
  // The address is cleared before close deletes the window.
  SakuhinURL.clear();
  close();
}

// Only absolute http and https addresses are handed to the browser; nothing happens without
// an address.
void Window2::PushButton2_Action() {
  if (SakuhinURL.empty()) return;
  yomi::OpenUrlInBrowser(SakuhinURL);
}

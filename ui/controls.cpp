#include "ui/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <limits>

namespace yomi {

// ---------------------------------------------------------------- TextField

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
  // No length limit (a line edit cuts its text at 32767 characters by default).
  setMaxLength(std::numeric_limits<int>::max());
}

std::string TextField::Text() const { return text().toStdString(); }

void TextField::SetText(const std::string& utf8) { setText(QString::fromStdString(utf8)); }

void TextField::keyPressEvent(QKeyEvent* e) {
  if (onKeyDown) {
    std::string key;
    if (e->key() == Qt::Key_Return) {
      key = "\r";
    } else if (e->key() == Qt::Key_Enter) {
      key = "\x03";
    } else {
      key = e->text().toStdString();
      // Ctrl+C arrives with the text "\x03", the same as Enter: a control character typed
      // with Control held is a shortcut, not a key the field's handler acts on.
      if (key.size() == 1 && static_cast<unsigned char>(key[0]) < 0x20 &&
          (e->modifiers() & Qt::ControlModifier))
        key.clear();
    }
    if (!key.empty() && onKeyDown(key)) {
      e->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- PopupMenu

PopupMenu::PopupMenu(QWidget* parent) : QComboBox(parent) {
  setCurrentIndex(-1);
  connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit Change(); });
}

void PopupMenu::AddRow(const std::string& utf8) {
  // A combo box selects its first row by itself when it gets one; the menu must not.
  const bool wasEmpty = count() == 0;
  const int selected = currentIndex();
  QSignalBlocker block(this);
  addItem(QString::fromStdString(utf8));
  if (wasEmpty || currentIndex() != selected) setCurrentIndex(selected);
}

void PopupMenu::AddRows(const std::vector<std::string>& rows) {
  for (const auto& r : rows) AddRow(r);
}

void PopupMenu::RemoveAllRows() { clear(); }

std::string PopupMenu::RowTextAt(int row) const {
  if (row < 0 || row >= count()) return {};
  return itemText(row).toStdString();
}

void PopupMenu::SetSelectedRowIndex(int64_t row) {
  if (row < 0 || row >= count()) row = -1;
  setCurrentIndex(static_cast<int>(row));
}

std::string PopupMenu::SelectedRowText() const { return RowTextAt(currentIndex()); }

// ---------------------------------------------------------------- TabPanel

TabPanel::TabPanel(const QStringList& captions, QWidget* parent) : QWidget(parent) {
  bar_ = new QTabBar(this);
  bar_->setObjectName("TabPanelTabs");
  bar_->setDrawBase(false);
  bar_->setExpanding(false);
  bar_->setUsesScrollButtons(true);
  // Pages change only by a press on a tab (which the MouseDown hook may refuse) or by code:
  // no keyboard focus on the strip and no wheel scrolling through it.
  bar_->setFocusPolicy(Qt::NoFocus);
  for (const QString& c : captions) bar_->addTab(c);
  bar_->installEventFilter(this);
  for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
    auto* page = new QWidget(this);
    page->setObjectName(QString("TabPanelPage%1").arg(i));
    page->installEventFilter(this);
    pages_.push_back(page);
  }
  bar_->raise();
  connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
    ShowPage(index);
    emit Change();
  });
  ShowPage(bar_->currentIndex());
}

int TabPanel::Value() const { return bar_->currentIndex(); }

void TabPanel::SetValue(int page) {
  if (page < 0 || page >= bar_->count()) return;
  bar_->setCurrentIndex(page);
}

int TabPanel::PageCount() const { return bar_->count(); }

QWidget* TabPanel::Page(int index) const {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return nullptr;
  return pages_[index];
}

void TabPanel::ShowPage(int index) {
  for (int i = 0; i < static_cast<int>(pages_.size()); ++i) pages_[i]->setVisible(i == index);
}

void TabPanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const QSize hint = bar_->sizeHint();
  bar_->setGeometry(8, 2, std::min(hint.width(), std::max(0, width() - 16)), hint.height());
  for (QWidget* p : pages_) p->setGeometry(0, 0, width(), height());
  bar_->raise();
}

void TabPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionTabWidgetFrame opt;
  opt.initFrom(this);
  const int top = bar_->geometry().bottom();
  opt.rect = QRect(0, top, width(), height() - top);
  opt.tabBarSize = bar_->size();
  opt.tabBarRect = bar_->geometry();
  opt.shape = QTabBar::RoundedNorth;
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
}

bool TabPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == bar_ && e->type() == QEvent::Wheel) return true;
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && onMouseDown) {
      auto* me = static_cast<QMouseEvent*>(e);
      // A press that a control on the page let through is not the panel's.
      if (w != bar_ && w->childAt(me->position().toPoint())) return QWidget::eventFilter(watched, e);
      const QPoint p = w->mapTo(this, me->position().toPoint());
      if (onMouseDown(p.x(), p.y())) return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace yomi

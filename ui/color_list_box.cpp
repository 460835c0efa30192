/*
 * A QTreeWidget used as a flat, multi-column list: rows are top-level items only and are addressed
 * by index. Painting happens in two layers. drawRow first fills each visible cell through
 * Event_CellBackgroundPaint with a striped background. Then the delegate draws the text, handing
 * it to onCellTextPaint when that hook is set. A mouse press goes first to onMouseDown, then to
 * onCellClick, and reaches the default handling only if neither claims it. Column widths are
 * recomputed from the stored spec whenever the column count, the spec or the widget size changes.
 */
#include "ui/color_list_box.h"

#include "platform/str.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/services.h"

namespace yomi {

// Draws a cell through the list's text-painting hook when it has one.
class ColorListBoxDelegate : public QStyledItemDelegate {
 public:
  // The list is the delegate's QObject parent, so the delegate is destroyed together with the
  // list.
  explicit ColorListBoxDelegate(ColorListBox* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!list_->onCellTextPaint) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The text is cleared so that the first drawControl paints only background, selection and
    // focus. The hook or the fallback then draws the text.
    opt.text.clear();
    QStyle* style = list_->style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, list_);  // background only
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, list_);
    const QFontMetrics fm(opt.font);
    // The hook receives x and y relative to the cell's top-left corner, because the painter is
    // translated below. y is a baseline that centres the text vertically: a height of 20 with
    // ascent 12 and descent 3 gives (20+12-3)/2 = 14.
    const int x = textRect.left() - opt.rect.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
    const int y = (opt.rect.height() + fm.ascent() - fm.descent()) / 2;
    painter->save();
    painter->translate(opt.rect.topLeft());
    // The clip keeps the hook's drawing inside its own cell.
    painter->setClipRect(QRect(0, 0, opt.rect.width(), opt.rect.height()));
    painter->setFont(opt.font);
    const bool drawn = list_->onCellTextPaint(*painter, index.row(), index.column(), x, y);
    painter->restore();
    // When the hook declines, the style draws the text as usual. The item's background brush is
    // cleared so that the item's own background is not filled a second time.
    if (!drawn) {
      opt.text = text;
      opt.backgroundBrush = Qt::NoBrush;
      style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, list_);
    }
  }

 private:
  ColorListBox* list_;
};

ColorListBox::ColorListBox(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new ColorListBoxDelegate(this));
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  header()->setSortIndicatorShown(false);
  // Every change of the selection, whether by user or by code, is passed on through Change.
  connect(this, &QTreeWidget::itemSelectionChanged, this, &ColorListBox::Change);
}

ColorListBox::~ColorListBox() = default;

// ---- configuration ----

void ColorListBox::SetColumnCount(int n) {
  setColumnCount(n);
  ApplyColumnWidths();
}

// "100, 30%, *" gives {"100", "30%", "*"} with blanks trimmed. An empty or all-blank part becomes
// "", which ApplyColumnWidths treats like "*".
void ColorListBox::SetColumnWidths(const std::string& spec) {
  widthSpec_.clear();
  size_t start = 0;
  while (true) {
    size_t comma = spec.find(',', start);
    std::string part = spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    widthSpec_.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  ApplyColumnWidths();
}

void ColorListBox::SetHeadings(const std::vector<std::string>& headings) {
  QStringList labels;
  for (int c = 0; c < columnCount(); ++c)
    labels << (c < static_cast<int>(headings.size()) ? QString::fromStdString(headings[c]) : QString());
  setHeaderLabels(labels);
}

void ColorListBox::SetMultipleSelection(bool multiple) {
  setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ColorListBox::SetRowReordering(bool allowed) {
  setDragEnabled(allowed);
  setAcceptDrops(allowed);
  setDragDropMode(allowed ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(false);
  // Rows are dropped between rows, never into one.
  invisibleRootItem()->setFlags(invisibleRootItem()->flags() | Qt::ItemIsDropEnabled);
}

void ColorListBox::SetResizableColumns(bool allowed) {
  header()->setSectionResizeMode(allowed ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// Plain numbers are pixels, "N%" is a share of the viewport width, and "*", "" or a column without
// a spec shares what is left. Example: width 500 with "100,20%,*,*" gives 100, 100, 150 and 150.
// With 301 left over, the first star gets 151 and the second 150. A column whose width works out
// to 0 is hidden.
void ColorListBox::ApplyColumnWidths() {
  const int n = columnCount();
  if (n <= 0) return;
  const int total = std::max(0, viewport()->width());
  std::vector<int> widths(n, -1);
  int used = 0, stars = 0;
  for (int c = 0; c < n; ++c) {
    const std::string part = c < static_cast<int>(widthSpec_.size()) ? widthSpec_[c] : "*";
    if (part == "*" || part.empty()) {
      ++stars;
      continue;
    }
    const double v = yomi::Val(part);  // locale-independent, never throws
    // The cast to int truncates, so 33% of 500 gives 165.
    int w = part.back() == '%' ? static_cast<int>(total * v / 100.0) : static_cast<int>(v);
    widths[c] = std::max(0, w);
    used += widths[c];
  }
  const int rest = std::max(0, total - used);
  int starIndex = 0;
  for (int c = 0; c < n; ++c) {
    // A width of -1 marks a star column. Reaching this line means stars is at least 1, so the
    // division below is never by zero.
    if (widths[c] < 0) {
      widths[c] = rest / stars + (starIndex < rest % stars ? 1 : 0);
      ++starIndex;
    }
    setColumnHidden(c, widths[c] == 0);
    if (widths[c] > 0) setColumnWidth(c, widths[c]);
  }
}

void ColorListBox::resizeEvent(QResizeEvent* e) {
  QTreeWidget::resizeEvent(e);
  ApplyColumnWidths();
}

// ---- rows ----

int ColorListBox::RowCount() const { return topLevelItemCount(); }

// Items are neither editable nor drop targets. Together with the root's drop flag, this makes a
// dragged row land between rows. Cells beyond `columns` are dropped.
static QTreeWidgetItem* MakeItem(int columns, const std::vector<std::string>& cells) {
  auto* item = new QTreeWidgetItem();
  for (int c = 0; c < columns && c < static_cast<int>(cells.size()); ++c)
    item->setText(c, QString::fromStdString(cells[c]));
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  return item;
}

int ColorListBox::AddRow(const std::vector<std::string>& cells) {
  addTopLevelItem(MakeItem(columnCount(), cells));
  return topLevelItemCount() - 1;
}

void ColorListBox::InsertRow(int row, const std::vector<std::string>& cells) {
  // A negative row inserts at the top, and a row past the end appends.
  row = std::clamp(row, 0, topLevelItemCount());
  insertTopLevelItem(row, MakeItem(columnCount(), cells));
}

void ColorListBox::RemoveRowAt(int row) {
  if (row < 0 || row >= topLevelItemCount()) return;
  // takeTopLevelItem detaches the item and hands ownership back, so it is deleted here.
  delete takeTopLevelItem(row);
}

void ColorListBox::RemoveAllRows() { clear(); }

std::string ColorListBox::CellTextAt(int row, int column) const {
  if (row < 0 || row >= topLevelItemCount() || column < 0 || column >= columnCount()) return {};
  return topLevelItem(row)->text(column).toStdString();
}

void ColorListBox::SetCellTextAt(int row, int column, const std::string& utf8) {
  if (row < 0 || row >= topLevelItemCount() || column < 0 || column >= columnCount()) return;
  topLevelItem(row)->setText(column, QString::fromStdString(utf8));
}

void ColorListBox::SetCellAlignmentAt(int row, int column, Qt::Alignment alignment) {
  if (row < 0 || row >= topLevelItemCount() || column < 0 || column >= columnCount()) return;
  // Vertical centring is always added to whatever horizontal alignment is given.
  topLevelItem(row)->setTextAlignment(column, alignment | Qt::AlignVCenter);
}

std::string ColorListBox::HeadingAt(int column) const {
  if (column < 0 || column >= columnCount()) return {};
  return headerItem()->text(column).toStdString();
}

void ColorListBox::SetColumnSortable(int column, bool sortable) {
  if (column < 0) return;
  // Growing the vector marks any columns in between as not sortable.
  if (static_cast<int>(sortable_.size()) <= column) sortable_.resize(column + 1, false);
  sortable_[column] = sortable;
  // The whole header becomes clickable; clicks on columns that are not sortable are ignored in the
  // handler.
  header()->setSectionsClickable(true);
  // The handler is connected only once, however many columns are made sortable.
  if (!sortConnected_) {
    sortConnected_ = true;
    connect(header(), &QHeaderView::sectionClicked, this, [this](int col) {
      if (col < 0 || col >= static_cast<int>(sortable_.size()) || !sortable_[col]) return;
      // A second click on the column sorted ascending switches to descending; any other click
      // sorts ascending. Sorting reorders the items, so row indices held before the click no
      // longer point at the same rows.
      const Qt::SortOrder order =
          (sortColumn_ == col && sortOrder_ == Qt::AscendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder;
      sortColumn_ = col;
      sortOrder_ = order;
      sortItems(col, order);
    });
  }
}

// ---- selection ----

int ColorListBox::SelectedRowIndex() const {
  for (int r = 0; r < topLevelItemCount(); ++r)
    if (topLevelItem(r)->isSelected()) return r;
  return -1;
}

void ColorListBox::SetSelectedRowIndex(int row) {
  clearSelection();
  if (row >= 0 && row < topLevelItemCount()) {
    topLevelItem(row)->setSelected(true);
    // NoUpdate moves the current item without altering the selection made just above.
    setCurrentItem(topLevelItem(row), 0, QItemSelectionModel::NoUpdate);
  }
}

int ColorListBox::SelectedRowCount() const {
  int n = 0;
  for (int r = 0; r < topLevelItemCount(); ++r)
    if (topLevelItem(r)->isSelected()) ++n;
  return n;
}

bool ColorListBox::RowSelectedAt(int row) const {
  if (row < 0 || row >= topLevelItemCount()) return false;
  return topLevelItem(row)->isSelected();
}

void ColorListBox::SetRowSelectedAt(int row, bool selected) {
  if (row < 0 || row >= topLevelItemCount()) return;
  // In single-selection mode, selecting goes through SetSelectedRowIndex, so any other selected
  // row is cleared.
  if (selected && selectionMode() == QAbstractItemView::SingleSelection) {
    SetSelectedRowIndex(row);
    return;
  }
  topLevelItem(row)->setSelected(selected);
}

std::vector<int> ColorListBox::SelectedRows() const {
  std::vector<int> rows;
  for (int r = 0; r < topLevelItemCount(); ++r)
    if (topLevelItem(r)->isSelected()) rows.push_back(r);
  return rows;
}

int ColorListBox::LastSelectedRow() const {
  int last = -1;
  // Only ranges of top-level rows count. The result is the highest selected row, or -1 when
  // nothing is selected.
  for (const QItemSelectionRange& range : selectionModel()->selection())
    if (!range.parent().isValid()) last = std::max(last, range.bottom());
  // Caps the result at the last existing row, and gives -1 for an empty list.
  return std::min(last, topLevelItemCount() - 1);
}

// ---- hit tests ----

int ColorListBox::RowFromXY(int x, int y) const {
  // x and y are in the widget's own coordinates. A point outside the viewport, such as on the
  // header, gives -1.
  const QPoint p = viewport()->mapFrom(this, QPoint(x, y));
  if (!viewport()->rect().contains(p)) return -1;
  QTreeWidgetItem* item = itemAt(p);
  return item ? indexOfTopLevelItem(item) : -1;
}

int ColorListBox::RowUnderMouse() const {
  int gx = 0, gy = 0;
  Services().MousePosition(gx, gy);
  const QPoint p = mapFromGlobal(QPoint(gx, gy));
  return RowFromXY(p.x(), p.y());
}

// ---- events ----

void ColorListBox::mousePressEvent(QMouseEvent* e) {
  // The event position is in viewport coordinates. onMouseDown gets it in widget coordinates,
  // matching RowFromXY, while onCellClick gets it relative to the cell's top-left corner.
  const QPoint inList = viewport()->mapTo(this, e->position().toPoint());
  if (onMouseDown && onMouseDown(inList.x(), inList.y())) {
    e->accept();
    return;
  }
  if (onCellClick) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid()) {
      const QRect cell = visualRect(idx);
      const QPoint inCell = e->position().toPoint() - cell.topLeft();
      if (onCellClick(idx.row(), idx.column(), inCell.x(), inCell.y())) {
        e->accept();
        return;
      }
    }
  }
  // Selection and drag start happen only when no hook claimed the press.
  QTreeWidget::mousePressEvent(e);
}

void ColorListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeWidget::mouseDoubleClickEvent(e);
  // DoubleClick is emitted after the default handling, so the selection has already moved to the
  // clicked row.
  emit DoubleClick();
}

void ColorListBox::keyPressEvent(QKeyEvent* e) { QTreeWidget::keyPressEvent(e); }

// ---- painting ----

bool ColorListBox::IsDarkMode() {
  const QPalette pal = QApplication::palette();
  // The palette counts as dark when the window background is darker than the window text.
  return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
}

QColor ColorListBox::StripeColor(int64_t row, bool dark) {
  // A negative row gives a remainder of -1, so it takes the even-row colour.
  const bool odd = (row % 2) == 1;
  if (dark) return odd ? QColor(23, 23, 23) : QColor(31, 31, 31);
  return odd ? QColor(241, 243, 243) : QColor(255, 255, 255);
}

bool ColorListBox::Event_CellBackgroundPaint(QPainter& g, int width, int height, int64_t row,
                                             int64_t /*column*/) {
  g.fillRect(QRectF(0, 0, width, height), StripeColor(row, IsDarkMode()));
  // drawRow ignores the return value.
  return false;
}

void ColorListBox::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const int row = index.row();
  // The cast is needed because drawRow is const and the paint hook is not.
  auto* self = const_cast<ColorListBox*>(this);
  for (int c = 0; c < columnCount(); ++c) {
    if (isColumnHidden(c)) continue;
    const int x = columnViewportPosition(c);
    const QRect cell(x, option.rect.top(), columnWidth(c), option.rect.height());
    painter->save();
    painter->translate(cell.topLeft());
    painter->setClipRect(QRect(0, 0, cell.width(), cell.height()));
    self->Event_CellBackgroundPaint(*painter, cell.width(), cell.height(), row, c);
    painter->restore();
  }
  // The base class paints after the stripes, so the delegate's text appears on top of them.
  QTreeWidget::drawRow(painter, option, index);
}

void ColorListBox::changeEvent(QEvent* e) {
  QTreeWidget::changeEvent(e);
  // The stripe colours depend on the palette, so a palette or style change must repaint the rows.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) viewport()->update();
}

bool ColorListBox::event(QEvent* e) {
  // The application palette or theme switching between light and dark also changes the stripe
  // colours, so the rows are repainted.
  if (e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::ThemeChange)
    viewport()->update();
  return QTreeWidget::event(e);
}

}  // namespace yomi

// The list box of all four lists of the main window: a multi-column list with a heading
// row whose rows are painted in two alternating colours, a light or a dark pair as the
// desktop's palette says at paint time. Everything else is an ordinary list box.
//
// Rows and cells are addressed 0-based. Cell texts are UTF-8 std::strings, shown as plain
// text. Columns of width 0 are hidden but keep their data.
#pragma once
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace yomi {

class ColorListBox : public QTreeWidget {
  Q_OBJECT
 public:
  explicit ColorListBox(QWidget* parent = nullptr);
  ~ColorListBox() override;

  // ---- configuration (done once by the window) ----
  void SetColumnCount(int n);
  // Comma-separated: a number of pixels, "N%" of the list's width, or "*" for what the
  // others leave; 0 hides the column.
  void SetColumnWidths(const std::string& spec);
  void SetHeadings(const std::vector<std::string>& headings);
  void SetMultipleSelection(bool multiple);
  void SetRowReordering(bool allowed);        // drag rows into another order in the list
  void SetResizableColumns(bool allowed);

  // ---- rows ----
  int RowCount() const;
  int ColumnCount() const { return columnCount(); }
  // Appends a row; missing cells are empty. Returns its index.
  int AddRow(const std::vector<std::string>& cells);
  void InsertRow(int row, const std::vector<std::string>& cells);
  void RemoveRowAt(int row);                  // out of range: nothing
  void RemoveAllRows();
  std::string CellTextAt(int row, int column) const;  // out of range: ""
  void SetCellTextAt(int row, int column, const std::string& utf8);
  // Qt::AlignLeft / Qt::AlignRight / Qt::AlignHCenter for one cell.
  void SetCellAlignmentAt(int row, int column, Qt::Alignment alignment);
  std::string HeadingAt(int column) const;
  // Lets the user sort by clicking the column's heading.
  void SetColumnSortable(int column, bool sortable);

  // ---- selection ----
  int SelectedRowIndex() const;               // first selected row, -1 when none
  void SetSelectedRowIndex(int row);          // selects only that row; -1 clears
  int SelectedRowCount() const;
  bool RowSelectedAt(int row) const;
  void SetRowSelectedAt(int row, bool selected);
  std::vector<int> SelectedRows() const;      // in row order
  // The highest selected row, -1 when none; reads the selection, not every row.
  int LastSelectedRow() const;

  // ---- hit tests ----
  // Row at a point in the list's own coordinates (its top-left corner is 0,0), -1 when
  // no row is there.
  int RowFromXY(int x, int y) const;
  // Row under the mouse pointer as yomi::Services() reports it (-1 when none).
  int RowUnderMouse() const;

  // ---- events ----
  // Hooks that answer a Boolean: true claims the event.
  std::function<bool(int64_t row, int64_t column, int64_t x, int64_t y)> onCellClick;
  std::function<bool(int64_t x, int64_t y)> onMouseDown;
  // Text painting of one cell: the painter's origin is the cell's top-left corner and it is
  // clipped to the cell; x, y is the suggested text position (baseline). True: the hook
  // drew the text and the list draws none.
  std::function<bool(QPainter& g, int64_t row, int64_t column, int64_t x, int64_t y)> onCellTextPaint;

  // The stripe colour of a row (what Event_CellBackgroundPaint fills with).
  static QColor StripeColor(int64_t row, bool dark);
  // Whether the dark appearance is in force (asked from the application palette).
  static bool IsDarkMode();
  // Paints the background of one cell; the painter covers exactly the cell. Returns false.
  bool Event_CellBackgroundPaint(QPainter& g, int width, int height, int64_t row, int64_t column);

 signals:
  void Change();                              // the selection changed
  void DoubleClick();
  void CellAction(int64_t row, int64_t column);
  void Open();                                // raised once, when the window opens the list

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void changeEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  friend class ColorListBoxDelegate;
  void ApplyColumnWidths();
  std::vector<std::string> widthSpec_;
  std::vector<bool> sortable_;
  bool sortConnected_ = false;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace yomi

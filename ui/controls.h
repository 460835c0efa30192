// The main window's control kinds that need more than the plain Qt widget:
//   TextField  - a line edit whose KeyDown hook can consume a key before the field sees it;
//   PopupMenu  - a combo box that starts with no rows and no selection and never selects a
//                row by itself when rows are added;
//   TabPanel   - a tab strip with pages whose MouseDown hook can refuse a press.
// Every label, field and menu shows its text as plain text.
#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTabBar;

namespace yomi {

class TextField : public QLineEdit {
  Q_OBJECT
 public:
  explicit TextField(QWidget* parent = nullptr);
  // Called for each key press with the key as text: "\r" for Return, "\x03" for Enter on
  // the keypad, else the typed text (possibly empty). True consumes the key: the field
  // does not see it and it does not reach the window (so no default button is pressed).
  std::function<bool(const std::string& key)> onKeyDown;

  std::string Text() const;                 // UTF-8
  void SetText(const std::string& utf8);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

class PopupMenu : public QComboBox {
  Q_OBJECT
 public:
  explicit PopupMenu(QWidget* parent = nullptr);

  // Adds a row at the end; raises no Change and selects nothing by itself.
  void AddRow(const std::string& utf8);
  void AddRows(const std::vector<std::string>& rows);
  void RemoveAllRows();                      // also clears the selection, raising Change
  int RowCount() const { return count(); }
  std::string RowTextAt(int row) const;      // "" outside the rows
  // -1: no row selected.
  int SelectedRowIndex() const { return currentIndex(); }
  // Selects `row` (raising Change when the selection changes); outside the rows selects
  // nothing.
  void SetSelectedRowIndex(int64_t row);
  std::string SelectedRowText() const;

 signals:
  void Change();
  void Open();   // raised once, when the window opens the menu
};

class TabPanel : public QWidget {
  Q_OBJECT
 public:
  TabPanel(const QStringList& captions, QWidget* parent = nullptr);

  // 0-based page shown. Setting it raises Change when the page changes.
  int Value() const;
  void SetValue(int page);
  int PageCount() const;
  // The page widget that holds the controls of page `index` (0-based). Every page covers
  // the whole panel, so a control's position on it is its position in the panel.
  QWidget* Page(int index) const;
  QTabBar* TabBar() const { return bar_; }

  // Raised for each mouse press on the tabs or on a page where no control is; x, y in
  // panel coordinates. True consumes the press (the page does not change).
  std::function<bool(int64_t x, int64_t y)> onMouseDown;

 signals:
  void Change();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowPage(int index);
  QTabBar* bar_;
  std::vector<QWidget*> pages_;
};

}  // namespace yomi

// The About box: the title picture with the version label, the rights lines and the
// trademark notice. A mouse press closes it; its context menu offers "Kirefune", which opens
// the maker's home page and closes the box.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <string>

class QAction;
class QMenu;

// The title picture "YomitsugiTitle.png" of the program's resources, loaded on first use and
// kept for the run. A null picture when loading failed; the next call tries again.
QPixmap YomitsugiTitle();

// The maker's home page (the Help menu's "Yomitsugiサイトへ" opens the same address).
std::string MakerHomePageUrl();

class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  // The open About box, or a new one, which shows itself.
  static AboutWindow* Instance();
  static AboutWindow* Existing();
  void ShowWindow();

  // Labels, in creation order; also found by name among the window's children.
  QLabel* StaticText1 = nullptr;   // "Ver. 2.1.0 "
  QLabel* StaticText2 = nullptr;   // rights line
  QLabel* StaticText4 = nullptr;   // reservation of rights
  QLabel* StaticText21 = nullptr;  // trademark notice

  // Closes the box; the position plays no part. Returns false.
  bool Event_MouseDown(int64_t x, int64_t y);
  // Adds the one item "Kirefune" to `menu`; returns true so the menu is shown.
  bool Event_ConstructContextualMenu(QMenu* menu, int64_t x, int64_t y);
  // "Kirefune" (any letter case): opens the maker's home page and closes the box.
  bool Event_ContextualMenuAction(QAction* item);

  ~AboutWindow() override;

 protected:
  AboutWindow();
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void Layout();
  void CreateControls();
  void _CreateControls0();
  QPixmap backdrop_;
};

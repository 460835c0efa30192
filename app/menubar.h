// The program's one menu bar: "ファイル", "編集" and "Help". It is made once at start and
// installed in the main window. Items carry their names as object names (FileMenu,
// Preference, EditCut, ...). The edit commands act on the text control that has the focus.
#pragma once
#include <QAction>
#include <QMenuBar>

class QAction;
class QMenu;

class MenuBar1 : public QMenuBar {
  Q_OBJECT
 public:
  // The menu bar, made on the first call (unless `create` is false, then nullptr until made).
  static MenuBar1* Instance(bool create = true);

  // Builders of the three menus, run by the constructor in this order.
  void Untitled0();
  void Untitled1();
  void Untitled2();

  // Finds an item of the bar or of one of its menus by name; nullptr when none.
  QAction* Item(const char* name) const;

 protected:
  MenuBar1();

 private:
  QMenu* MenuNamed(const char* titleName) const;
  QAction* AddTitle(const char* name, const char* caption);
  QAction* AddEntry(const char* menuName, const char* name, const char* caption,
                    const char* shortcut, QAction::MenuRole role);
};

namespace yomi {
// The edit commands on whichever text control holds the focus; nothing elsewhere.
enum class EditCommand { Undo, Cut, Copy, Paste, Clear, SelectAll };
void RunEditCommand(EditCommand command);
}  // namespace yomi

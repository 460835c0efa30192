/*
 * Builds the single menu bar with its File, Edit and Help menus, and carries out the edit
 * commands. Every title and item has an object name: AddTitle creates a menu under a title action,
 * and AddEntry finds that menu through its title's name. Item then searches the titles and their
 * menus by name, so App can bind commands without keeping pointers. The edit items call
 * RunEditCommand, which acts on the focused widget when it is a line, plain-text or rich-text
 * edit.
 */
#include "app/menubar.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {
// Null until the bar is made, and null again if it is destroyed.
QPointer<MenuBar1> g_menuBar;
}

// With create false this only reports the existing bar, or nullptr if it has not been made yet.
MenuBar1* MenuBar1::Instance(bool create) {
  if (!g_menuBar && create) g_menuBar = new MenuBar1();
  return g_menuBar;
}

MenuBar1::MenuBar1() : QMenuBar(nullptr) {
  setObjectName("MenuBar1");
  // The bar is drawn inside the window rather than handed to a platform menu bar.
  setNativeMenuBar(false);
  // The builders run in this order, which sets the order of the menus on the bar.
  Untitled0();
  Untitled1();
  Untitled2();
}

// The name is set on both the menu and its title action: MenuNamed matches the action, and the
// menu carries the same name.
QAction* MenuBar1::AddTitle(const char* name, const char* caption) {
  auto* menu = new QMenu(QString::fromUtf8(caption), this);
  menu->setObjectName(name);
  // Qt would hide a separator at the end of a menu; "Help" ends with one that must be drawn.
  menu->setSeparatorsCollapsible(false);
  QAction* title = addMenu(menu);
  title->setObjectName(name);
  // Clears any key sequence on the title action.
  title->setShortcut(QKeySequence());
  return title;
}

// Searches only the bar's top-level title actions, so AddTitle must run before any AddEntry for
// that menu.
QMenu* MenuBar1::MenuNamed(const char* titleName) const {
  for (QAction* a : actions())
    if (a->objectName() == QLatin1String(titleName)) return a->menu();
  return nullptr;
}

QAction* MenuBar1::AddEntry(const char* menuName, const char* name, const char* caption,
                            const char* shortcut, QAction::MenuRole role) {
  QMenu* menu = MenuNamed(menuName);
  QAction* item = nullptr;
  // A caption of "-" makes a separator, and its shortcut is ignored.
  if (QLatin1String(caption) == QLatin1String("-")) {
    item = new QAction(menu);
    item->setSeparator(true);
  } else {
    item = new QAction(QString::fromUtf8(caption), menu);
    // A shortcut is set only when the text is neither null nor empty.
    if (shortcut && *shortcut) item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  }
  item->setObjectName(name);
  // The role tells Qt what kind of command the item is, for example Preferences or Quit.
  item->setMenuRole(role);
  menu->addAction(item);
  return item;
}

void MenuBar1::Untitled0() {
  AddTitle("FileMenu", "ファイル");
  AddEntry("FileMenu", "Preference", "環境設定…", "Ctrl+,", QAction::PreferencesRole);
  AddEntry("FileMenu", "UntitledSeparator0", "-", "", QAction::NoRole);
  AddEntry("FileMenu", "FileQuit", "終了", "", QAction::QuitRole);
}

void MenuBar1::Untitled1() {
  using yomi::EditCommand;
  using yomi::RunEditCommand;
  AddTitle("EditMenu", "編集");
  // These connections have no context object, so each lasts as long as its action.
  connect(AddEntry("EditMenu", "EditUndo", "元に戻す", "Ctrl+Z", QAction::NoRole), &QAction::triggered,
          [] { RunEditCommand(EditCommand::Undo); });
  AddEntry("EditMenu", "UntitledMenu1", "-", "", QAction::NoRole);
  connect(AddEntry("EditMenu", "EditCut", "カット", "Ctrl+X", QAction::NoRole), &QAction::triggered,
          [] { RunEditCommand(EditCommand::Cut); });
  connect(AddEntry("EditMenu", "EditCopy", "コピー", "Ctrl+C", QAction::NoRole), &QAction::triggered,
          [] { RunEditCommand(EditCommand::Copy); });
  connect(AddEntry("EditMenu", "EditPaste", "貼り付け", "Ctrl+V", QAction::NoRole), &QAction::triggered,
          [] { RunEditCommand(EditCommand::Paste); });
  connect(AddEntry("EditMenu", "EditClear", "削除", "", QAction::NoRole), &QAction::triggered,
          [] { RunEditCommand(EditCommand::Clear); });
  AddEntry("EditMenu", "UntitledMenu0", "-", "", QAction::NoRole);
  connect(AddEntry("EditMenu", "EditSelectAll", "すべてを選択", "Ctrl+A", QAction::NoRole),
          &QAction::triggered, [] { RunEditCommand(EditCommand::SelectAll); });
}

// The Help menu ends with a separator, which stays drawn because AddTitle turned off separator
// collapsing. App::BindMenuCommands finds ExtraAbout and ExtraSite by these names.
void MenuBar1::Untitled2() {
  AddTitle("HelpMenu", "Help");
  AddEntry("HelpMenu", "ExtraAbout", "Yomitsugiについて", "", QAction::ApplicationSpecificRole);
  AddEntry("HelpMenu", "ExtraSite", "Yomitsugiサイトへ", "", QAction::ApplicationSpecificRole);
  AddEntry("HelpMenu", "UntitledSeparator", "-", "", QAction::ApplicationSpecificRole);
}

// Looks through the title actions and one level of their menus, in bar order, and returns the
// first name that matches.
QAction* MenuBar1::Item(const char* name) const {
  for (QAction* top : actions()) {
    if (top->objectName() == QLatin1String(name)) return top;
    if (QMenu* m = top->menu())
      for (QAction* a : m->actions())
        if (a->objectName() == QLatin1String(name)) return a;
  }
  return nullptr;
}

namespace yomi {

// Does nothing when no widget has the focus, or when the focused widget is not one of the three
// edit types below.
void RunEditCommand(EditCommand command) {
  QWidget* w = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    // A read-only field only gives its text: the line edit's own cut, paste and undo would
    // change it.
    if (line->isReadOnly() && command != EditCommand::Copy && command != EditCommand::SelectAll) return;
    switch (command) {
      case EditCommand::Undo: line->undo(); break;
      case EditCommand::Cut: line->cut(); break;
      case EditCommand::Copy: line->copy(); break;
      case EditCommand::Paste: line->paste(); break;
      case EditCommand::Clear:
        // Clear removes only a selection, because del with nothing selected would delete the
        // character to the right of the cursor.
        if (line->hasSelectedText()) line->del();
        break;
      case EditCommand::SelectAll: line->selectAll(); break;
    }
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
    switch (command) {
      case EditCommand::Undo: plain->undo(); break;
      case EditCommand::Cut: plain->cut(); break;
      case EditCommand::Copy: plain->copy(); break;
      case EditCommand::Paste: plain->paste(); break;
      case EditCommand::Clear:
        // Editing through a text cursor ignores the read-only flag, so the check is made here.
        // With no selection, nothing is removed.
        if (!plain->isReadOnly()) plain->textCursor().removeSelectedText();
        break;
      case EditCommand::SelectAll: plain->selectAll(); break;
    }
  } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
    switch (command) {
      case EditCommand::Undo: rich->undo(); break;
      case EditCommand::Cut: rich->cut(); break;
      case EditCommand::Copy: rich->copy(); break;
      case EditCommand::Paste: rich->paste(); break;
      case EditCommand::Clear:
        if (!rich->isReadOnly()) rich->textCursor().removeSelectedText();
        break;
      case EditCommand::SelectAll: rich->selectAll(); break;
    }
  }
}

}  // namespace yomi

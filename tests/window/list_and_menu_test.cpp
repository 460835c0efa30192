// The striped list box, the popup menu's row rules and the menu bar.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "app/aboutwindow.h"
#include "app/app.h"
#include "app/menubar.h"
#include "app/prefwindow.h"
#include "support/wait.h"
#include "ui/controls.h"
#include "window_fixture.h"

namespace yomi::test {
namespace {

// Forces a synchronous repaint first, so a palette or selection change made just before is already
// in the grabbed image. It then reads one pixel 3 px inside the right edge of the row, at its
// vertical centre.
QColor PixelOfRow(yomi::ColorListBox& list, int row) {
  list.viewport()->repaint();
  const QImage img = list.viewport()->grab().toImage();
  // visualItemRect is in viewport coordinates, which are the coordinates of the grabbed viewport
  // image, so no mapping is needed.
  const QRect r = list.visualItemRect(list.topLevelItem(row));
  // A point inside the row, right of any text.
  return img.pixelColor(r.right() - 3, r.center().y());
}

// Fixture list of 300 x 200 with three columns but only two headings. The tests change the
// application palette, so TearDown puts back a default palette to keep one test's light or dark
// mode from leaking into the next.
class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.resize(300, 200);
    list.SetColumnCount(3);
    // A star column, a 20% share and a width of 0, the same spec language the window's lists use
    // for their column shares.
    list.SetColumnWidths("*,20%,0");
    list.SetHeadings({"a", "b"});
    // The list must be shown so that the viewport has a size and visualItemRect returns real
    // rectangles for the pixel and click checks.
    list.show();
  }
  void TearDown() override { QApplication::setPalette(QPalette()); }
  yomi::ColorListBox list;
};

TEST_F(ListBoxTest, StripesAlternateByPositionInLightAndDark) {
  // The stripe depends only on the parity of the row index: rows 0 and 2 get the same colour and
  // row 1 the other, in both modes.
  EXPECT_EQ(yomi::ColorListBox::StripeColor(0, false), QColor(255, 255, 255));
  EXPECT_EQ(yomi::ColorListBox::StripeColor(1, false), QColor(241, 243, 243));
  EXPECT_EQ(yomi::ColorListBox::StripeColor(2, false), QColor(255, 255, 255));
  EXPECT_EQ(yomi::ColorListBox::StripeColor(0, true), QColor(31, 31, 31));
  EXPECT_EQ(yomi::ColorListBox::StripeColor(1, true), QColor(23, 23, 23));

  // The fill covers the whole cell, whatever the column, and leaves the rest to the list.
  QImage cell(40, 16, QImage::Format_RGB32);
  // Red marks every pixel the hook leaves unpainted, so any gap in the fill would show.
  cell.fill(Qt::red);
  {
    QPainter g(&cell);
    // Row 1, column 2, in a 40 x 16 cell. The inner block ends the painter before any pixel is
    // read back.
    EXPECT_FALSE(list.Event_CellBackgroundPaint(g, 40, 16, 1, 2));
  }
  // The expected colour follows whatever mode the default palette gives at this point, because the
  // palette has not been set yet.
  const QColor odd = yomi::ColorListBox::StripeColor(1, yomi::ColorListBox::IsDarkMode());
  // Opposite corners both carry the stripe, so the fill spans the full 40 x 16 given to the hook.
  EXPECT_EQ(cell.pixelColor(0, 0), odd);
  EXPECT_EQ(cell.pixelColor(39, 15), odd);

  // Four rows, so a row 1 is still there after row 0 is removed.
  for (int i = 0; i < 4; ++i) list.AddRow({"row " + std::to_string(i), "x"});
  QApplication::setPalette(QPalette(QColor(240, 240, 240)));  // a light appearance
  // Asserted rather than expected, so the light colours below are never checked under a dark
  // palette.
  ASSERT_FALSE(yomi::ColorListBox::IsDarkMode());
  EXPECT_EQ(PixelOfRow(list, 0), QColor(255, 255, 255));
  EXPECT_EQ(PixelOfRow(list, 1), QColor(241, 243, 243));
  // Removing a row recolours the rows below it.
  list.RemoveRowAt(0);
  EXPECT_EQ(list.CellTextAt(0, 0), "row 1");
  // The row that was at index 1 now sits at index 0 and is painted white, so the stripe follows
  // position, not content.
  EXPECT_EQ(PixelOfRow(list, 0), QColor(255, 255, 255));
  // A selected row shows the selection instead of its stripe.
  list.SetSelectedRowIndex(1);
  EXPECT_NE(PixelOfRow(list, 1), QColor(241, 243, 243));
  // Passing -1 clears the selection, and the row shows its stripe again.
  list.SetSelectedRowIndex(-1);
  EXPECT_EQ(PixelOfRow(list, 1), QColor(241, 243, 243));

  // Switching to a dark appearance changes the stripes at the next paint.
  QPalette dark(QColor(40, 40, 40));
  // A dark window colour with white text is enough for IsDarkMode to report true here.
  dark.setColor(QPalette::WindowText, Qt::white);
  QApplication::setPalette(dark);
  ASSERT_TRUE(yomi::ColorListBox::IsDarkMode());
  // Nothing but PixelOfRow's repaint happens between the palette switch and this read.
  EXPECT_EQ(PixelOfRow(list, 0), QColor(31, 31, 31));
  EXPECT_EQ(PixelOfRow(list, 1), QColor(23, 23, 23));
}

TEST_F(ListBoxTest, RowsCellsAndSelectionByIndex) {
  // Counts Change emissions made through the index-based setters below.
  QSignalSpy change(&list, &yomi::ColorListBox::Change);
  // AddRow returns the index of the new row.
  EXPECT_EQ(list.AddRow({"a"}), 0);
  EXPECT_EQ(list.AddRow({"b", "2", "hidden"}), 1);
  // Inserting at 0 shifts "a" to row 1 and "b" to row 2, which is why "hidden" is read from row 2
  // below.
  list.InsertRow(0, {"first"});
  EXPECT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.CellTextAt(0, 0), "first");
  EXPECT_EQ(list.CellTextAt(2, 2), "hidden");
  // Row 1 ("a") was given a single cell, so its missing cells read back as empty text.
  EXPECT_EQ(list.CellTextAt(1, 1), "");
  // Out-of-range rows, above or below, read as empty instead of failing.
  EXPECT_EQ(list.CellTextAt(9, 0), "");
  EXPECT_EQ(list.CellTextAt(-1, 0), "");
  list.SetCellTextAt(1, 1, "set");
  EXPECT_EQ(list.CellTextAt(1, 1), "set");
  list.RemoveRowAt(17);  // out of range: nothing
  EXPECT_EQ(list.RowCount(), 3);
  // With nothing selected, both queries give -1.
  EXPECT_EQ(list.SelectedRowIndex(), -1);
  EXPECT_EQ(list.LastSelectedRow(), -1);
  list.SetSelectedRowIndex(2);
  EXPECT_EQ(list.LastSelectedRow(), 2);
  EXPECT_EQ(list.SelectedRowIndex(), 2);
  // At least one Change, because the selection step may raise more than one.
  EXPECT_GE(change.count(), 1);
  list.SetRowSelectedAt(0, true);  // single selection: only that row
  EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});
  list.SetMultipleSelection(true);
  list.SetRowSelectedAt(2, true);
  // In multiple mode the new row is added to the selection. SelectedRows lists the indices in
  // ascending order.
  EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 2}));
  EXPECT_EQ(list.SelectedRowCount(), 2);
  EXPECT_EQ(list.LastSelectedRow(), 2);
  list.SetRowSelectedAt(2, false);
  // With row 2 deselected, the remaining row 0 is reported.
  EXPECT_EQ(list.LastSelectedRow(), 0);
  list.SetRowSelectedAt(2, true);
  const QRect r = list.visualItemRect(list.topLevelItem(1));
  // RowFromXY takes coordinates in the list widget itself, so the viewport point is mapped up to
  // the list.
  const QPoint inList = list.viewport()->mapTo(&list, r.center());
  EXPECT_EQ(list.RowFromXY(inList.x(), inList.y()), 1);
  // Near the bottom of the 200 px list, below the three short rows, there is no row.
  EXPECT_EQ(list.RowFromXY(5, 195), -1);
  list.RemoveAllRows();
  EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(ListBoxTest, RemovingSelectedRowsRaisesChange) {
  list.SetMultipleSelection(true);
  for (const char* t : {"a", "b", "c"}) list.AddRow({t});
  // Created after the rows are added, so only removals are counted.
  QSignalSpy change(&list, &yomi::ColorListBox::Change);
  list.RemoveAllRows();
  EXPECT_EQ(change.count(), 0);  // nothing was selected
  for (const char* t : {"a", "b", "c"}) list.AddRow({t});
  list.SetRowSelectedAt(1, true);
  // Cleared so that only the removal of the selected row is counted.
  change.clear();
  list.RemoveRowAt(1);
  EXPECT_GE(change.count(), 1);
  // Removing the only selected row leaves none selected.
  EXPECT_EQ(list.SelectedRowCount(), 0);
  list.SetRowSelectedAt(0, true);
  change.clear();
  list.RemoveAllRows();
  EXPECT_GE(change.count(), 1);
  EXPECT_EQ(list.SelectedRowCount(), 0);
}

// RowUnderMouse asks the scripted services for the pointer position in global coordinates. The
// fake is aimed at the global centre of row 1.
TEST_F(ListBoxTest, RowUnderMouseAsTheServicesReportIt) {
  FakeServices fake;
  list.AddRow({"a"});
  list.AddRow({"b"});
  const QRect r = list.visualItemRect(list.topLevelItem(1));
  const QPoint global = list.viewport()->mapToGlobal(r.center());
  fake.mouseX = global.x();
  fake.mouseY = global.y();
  EXPECT_EQ(list.RowUnderMouse(), 1);
}

TEST_F(ListBoxTest, HooksMayClaimClicksAndTextPainting) {
  list.AddRow({"a", "b"});
  list.AddRow({"c", "d"});
  std::vector<std::pair<int64_t, int64_t>> clicks;
  bool claim = true;
  // The hook gets the row and column as the first two values. Returning true claims the click, and
  // false lets the list handle it.
  list.onCellClick = [&](int64_t r, int64_t c, int64_t, int64_t) {
    clicks.emplace_back(r, c);
    return claim;
  };
  const QRect r = list.visualItemRect(list.topLevelItem(1));
  // x = 5 falls in column 0, hence the recorded pair (1, 0).
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, r.center().y()));
  EXPECT_EQ(clicks, (std::vector<std::pair<int64_t, int64_t>>{{1, 0}}));
  EXPECT_EQ(list.SelectedRowIndex(), -1);  // claimed: the list did not select
  claim = false;
  // With the hook declining, the same click now selects row 1.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, r.center().y()));
  EXPECT_EQ(list.SelectedRowIndex(), 1);

  int painted = 0;
  // Called for each cell's text. Row 0 draws its own text and returns true; other rows return
  // false and leave the drawing to the list.
  list.onCellTextPaint = [&](QPainter& g, int64_t row, int64_t, int64_t x, int64_t y) {
    ++painted;
    if (row != 0) return false;
    g.setPen(QColor(10, 160, 0));
    g.drawText(static_cast<int>(x), static_cast<int>(y), "a");
    return true;
  };
  // The repaint and grab force a paint pass so the hook actually runs. Only the call count is
  // checked.
  list.viewport()->repaint();
  list.viewport()->grab();
  EXPECT_GT(painted, 0);
}

TEST(PopupMenuTest, RowsAreAddedWithoutSelectingOrRaisingChange) {
  yomi::PopupMenu menu;
  QSignalSpy change(&menu, &yomi::PopupMenu::Change);
  EXPECT_EQ(menu.SelectedRowIndex(), -1);
  // Neither AddRow nor AddRows selects a row or raises Change.
  menu.AddRow("UTF-8");
  menu.AddRows({"SHIFT_JIS", "JIS"});
  EXPECT_EQ(menu.RowCount(), 3);
  EXPECT_EQ(menu.SelectedRowIndex(), -1);
  EXPECT_EQ(change.count(), 0);
  menu.SetSelectedRowIndex(1);
  // Selecting by index raises Change exactly once.
  EXPECT_EQ(change.count(), 1);
  EXPECT_EQ(menu.SelectedRowText(), "SHIFT_JIS");
  menu.AddRow("EUC-JP");  // adding keeps the selection
  EXPECT_EQ(menu.SelectedRowIndex(), 1);
  EXPECT_EQ(change.count(), 1);
  // An index past the last row clears the selection instead of keeping the old one.
  menu.SetSelectedRowIndex(99);
  EXPECT_EQ(menu.SelectedRowIndex(), -1);
  // A negative index reads as empty text.
  EXPECT_EQ(menu.RowTextAt(-1), "");
  menu.RemoveAllRows();
  EXPECT_EQ(menu.RowCount(), 0);
}

TEST(TextFieldTest, TextHasNoLengthLimit) {
  yomi::TextField field;
  // 40000 characters is above QLineEdit's default maximum length of 32767, so a kept text shows
  // that limit is lifted.
  const std::string longText(40000, 'a');
  // A multi-byte character at the end checks that the text comes back whole, byte for byte.
  field.SetText(longText + "\u3042");
  EXPECT_EQ(field.Text(), longText + "\u3042");
  field.clear();
  // Shown and focused so that the simulated key clicks reach the field.
  field.show();
  field.setFocus();
  field.setCursorPosition(0);
  field.SetText(longText);
  QTest::keyClicks(&field, "bc");
  // The two typed characters are kept even though the text is already past 32767 characters.
  EXPECT_EQ(field.Text().size(), longText.size() + 2);
}

TEST_F(WindowTest, MenuBarItemsAndTheirShortcuts) {
  FreshRecord();
  Window1* w = Open();
  EXPECT_EQ(w->menuBar(), MenuBar1::Instance());
  // Each call returns the same menu bar object.
  EXPECT_EQ(MenuBar1::Instance(), MenuBar1::Instance());
  QList<QAction*> menus = w->menuBar()->actions();
  // Exactly three top-level menus.
  ASSERT_EQ(menus.size(), 3);
  EXPECT_EQ(menus[0]->text(), QString::fromUtf8("ファイル"));
  EXPECT_EQ(menus[1]->text(), QString::fromUtf8("編集"));
  EXPECT_EQ(menus[2]->text(), "Help");
  // Lists each item's object name in menu order, with "|-" added for separators so they are not
  // mistaken for commands.
  auto names = [](QAction* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->menu()->actions())
      out.push_back(a->objectName().toStdString() + (a->isSeparator() ? "|-" : ""));
    return out;
  };
  EXPECT_EQ(names(menus[0]), (std::vector<std::string>{"Preference", "UntitledSeparator0|-", "FileQuit"}));
  EXPECT_EQ(names(menus[1]), (std::vector<std::string>{"EditUndo", "UntitledMenu1|-", "EditCut", "EditCopy",
                                                       "EditPaste", "EditClear", "UntitledMenu0|-",
                                                       "EditSelectAll"}));
  EXPECT_EQ(names(menus[2]), (std::vector<std::string>{"ExtraAbout", "ExtraSite", "UntitledSeparator|-"}));
  // The Preferences and Quit roles let Qt move these items to the application menu on macOS.
  // ApplicationSpecificRole does the same for About.
  EXPECT_EQ(w->Preference()->shortcut(), QKeySequence("Ctrl+,"));
  EXPECT_EQ(w->Preference()->text(), QString::fromUtf8("環境設定…"));
  EXPECT_EQ(w->Preference()->menuRole(), QAction::PreferencesRole);
  EXPECT_EQ(w->FileQuit()->menuRole(), QAction::QuitRole);
  EXPECT_EQ(w->ExtraAbout()->menuRole(), QAction::ApplicationSpecificRole);
  EXPECT_EQ(w->EditCut()->text(), QString::fromUtf8("カット"));
  EXPECT_EQ(w->EditUndo()->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(w->EditSelectAll()->shortcut(), QKeySequence("Ctrl+A"));
  // The menu-title actions count as items too, and none of these carries a shortcut.
  for (QAction* a : {w->FileQuit(), w->EditClear(), w->ExtraAbout(), w->ExtraSite(), w->FileMenu(),
                     w->EditMenu(), w->HelpMenu()})
    EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
  EXPECT_EQ(w->ExtraSite()->text(), QString::fromUtf8("Yomitsugiサイトへ"));
  EXPECT_NE(w->UntitledSeparator(), nullptr);
  EXPECT_NE(w->UntitledSeparator0(), nullptr);
  EXPECT_NE(w->UntitledMenu0(), nullptr);
  EXPECT_NE(w->UntitledMenu1(), nullptr);
  EXPECT_NE(w->EditCopy(), nullptr);
  EXPECT_NE(w->EditPaste(), nullptr);

  // Every separator is drawn, the one that ends "Help" included: it gets a place of its own
  // below "Yomitsugiサイトへ".
  QMenu* help = w->HelpMenu()->menu();
  const QRect site = help->actionGeometry(w->ExtraSite());
  const QRect last = help->actionGeometry(w->UntitledSeparator());
  EXPECT_FALSE(last.isEmpty());
  EXPECT_GE(last.top(), site.bottom());
  QMenu* file = w->FileMenu()->menu();
  EXPECT_FALSE(file->actionGeometry(w->UntitledSeparator0()).isEmpty());

  // A second window gets the same menu bar.
  delete w;
  Window1* again = Open();
  EXPECT_EQ(again->menuBar(), MenuBar1::Instance());
  EXPECT_EQ(again->menuBar()->actions().size(), 3);
}

TEST_F(WindowTest, EditCommandsActOnTheFocusedField) {
  FreshRecord();
  Window1* w = Open();
  w->activateWindow();
  w->TextField2->setFocus();
  QApplication::setActiveWindow(w);
  // The edit commands act on the focused field, so the test waits until TextField2 actually has
  // the application's focus.
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w->TextField2; }));
  w->TextField2->setText("n1234ab");
  w->EditSelectAll()->trigger();
  EXPECT_EQ(w->TextField2->selectedText(), "n1234ab");
  // Cut empties the field and puts the text on the clipboard, which paste then brings back.
  w->EditCut()->trigger();
  EXPECT_EQ(w->TextField2->text(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "n1234ab");
  w->EditPaste()->trigger();
  EXPECT_EQ(w->TextField2->text(), "n1234ab");
  w->EditSelectAll()->trigger();
  // Clear deletes the selected text without touching the clipboard.
  w->EditClear()->trigger();
  EXPECT_EQ(w->TextField2->text(), "");
  // Undo brings back the text that Clear removed.
  w->EditUndo()->trigger();
  EXPECT_EQ(w->TextField2->text(), "n1234ab");
}

TEST_F(WindowTest, MenuCommandsReachTheApplicationsHandlers) {
  FreshRecord();
  Window1* w = Open();
  App app;
  // Connects the menu actions to the application's handlers. The triggers below depend on this.
  app.BindMenuCommands();

  w->ExtraSite()->trigger();
  // The site command opens the maker page through the scripted services, so no browser starts.
  EXPECT_EQ(fake_.openedUrls, std::vector<std::string>{MakerHomePageUrl()});

  w->ExtraAbout()->trigger();
  ASSERT_NE(AboutWindow::Existing(), nullptr);
  EXPECT_TRUE(AboutWindow::Existing()->isVisible());
  // Deleted here so the About window does not outlive this test.
  delete AboutWindow::Existing();

  // Ctrl+, does what choosing "環境設定…" does.
  w->activateWindow();
  QApplication::setActiveWindow(w);
  // A window shortcut fires only for the active window, so the test waits for activation before
  // sending Ctrl+,.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w, kEventuallyMs));
  QTest::keyClick(w, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_NE(PrefWindow::Existing(), nullptr);
  EXPECT_TRUE(PrefWindow::Existing()->isVisible());
  delete PrefWindow::Existing();

  // "終了" closes the main window first, so its closing steps run.
  EXPECT_FALSE(PrefFileExists());
  w->FileQuit()->trigger();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(PrefFileExists());
  EXPECT_EQ(Pref().MainWindowWidth, 600);
}

TEST_F(WindowTest, EditCommandsLeaveReadOnlyFieldsAsTheyAre) {
  FreshRecord();
  Window1* w = Open();
  w->activateWindow();
  QApplication::setActiveWindow(w);
  w->TextField3->SetText("作品名");
  w->TextField3->setFocus();
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w->TextField3; }));
  // A known clipboard text, so any cut or paste into the read-only field would show.
  QApplication::clipboard()->setText("pasted");
  w->EditSelectAll()->trigger();
  w->EditPaste()->trigger();
  EXPECT_EQ(w->TextField3->Text(), "作品名");
  w->EditSelectAll()->trigger();
  w->EditCut()->trigger();
  EXPECT_EQ(w->TextField3->Text(), "作品名");
  // Cut on a read-only field removes nothing and leaves the clipboard untouched.
  EXPECT_EQ(QApplication::clipboard()->text(), "pasted");
  w->EditCopy()->trigger();
  // Copy still works on a read-only field.
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("作品名"));
  w->EditClear()->trigger();
  w->EditUndo()->trigger();
  // Clear followed by Undo leaves the text as it was.
  EXPECT_EQ(w->TextField3->Text(), "作品名");
}

}  // namespace
}  // namespace yomi::test

TEST(TextFieldTest, ControlShortcutsDoNotReachTheKeyHandler) {
  yomi::TextField field;
  std::vector<std::string> keys;
  // Records every key the field passes to its handler and claims each one.
  field.onKeyDown = [&](const std::string& k) { keys.push_back(k); return true; };
  // Ctrl+C carries the text "\x03" on real desktops, the same text as keypad Enter.
  QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
  QApplication::sendEvent(&field, &ctrlC);
  // Keypad Enter carries the same "\x03" text as Ctrl+C but is passed on, so the field tells them
  // apart by key and modifier, not by text.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\x03"));
  QApplication::sendEvent(&field, &enter);
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(&field, &ret);
  // Only keypad Enter and Return reach the handler. The Ctrl+C press is held back.
  EXPECT_EQ(keys, (std::vector<std::string>{"\x03", "\r"}));
}

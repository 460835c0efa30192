// Queue rows from registration lookups and from the search results.
#include <QString>

#include "app/window2.h"
#include "platform/services.h"
#include "platform/str.h"
#include "sites/api_records.h"
#include "ui/window1.h"

using namespace yomi::sites;

// Builds a queue row from a registration lookup. A record gives its cells through QueueRowCells
// with the registration work's adult flag. Without a record, a non-empty page is read by
// MP_KakuyomuInfo against the address still in TextField7, which is why the field is cleared only
// afterwards. With neither, an empty row is still added.
void Window1::MP_ListToroku(const nlohmann::json* record, const std::string& page) {
  std::vector<std::string> cells;
  if (record) {
    cells = QueueRowCells(*record, st_registrationWork_.p_Novel18check);
  } else if (!page.empty()) {
    MP_KakuyomuInfo(page, TextField7->Text(), cells);
  }
  Listbox2->AddRow(cells);
  TextField7->SetText("");
}

// Copies the first eight columns of a search result into the queue. Column 8, the downloaded mark
// used for painting, is not carried over.
void Window1::ST_CopyResultToQueue(int row) {
  std::vector<std::string> cells;
  for (int c = 0; c < 8; ++c) cells.push_back(Listbox3->CellTextAt(row, c));
  Listbox2->AddRow(cells);
}

void Window1::Listbox3_DoubleClick() {
  const int row = Listbox3->RowUnderMouse();
  if (row < 0) return;  // the double-click hit no result
  const yomi::Modifiers keys = yomi::Services().KeyboardModifiers();
  if (keys.alt) {
    const std::string url = Listbox3->CellTextAt(row, 6);
    if (yomi::StartsWithCI(url, "https://")) yomi::OpenUrlInBrowser(url);
    return;
  }
  if (keys.control) {
    auto* w = new Window2();
    w->ShowWindow();
    w->SakuhinURL = Listbox3->CellTextAt(row, 6);
    w->SetText(Listbox3->CellTextAt(row, 5));
    return;
  }
  if (MP_SaidaiToroku()) return;
  ST_CopyResultToQueue(row);
}

void Window1::PushButton13_Action() {
  if (MP_SaidaiToroku()) return;
  const int row = Listbox3->SelectedRowIndex();
  if (row < 0 || Listbox3->SelectedRowCount() == 0) return;
  ST_CopyResultToQueue(row);
}

// The novel API search and its result list.
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <unordered_set>

#include "platform/services.h"
#include "platform/str.h"
#include "sites/api_records.h"
#include "sites/site_endpoints.h"
#include "ui/window1.h"

using namespace yomi::sites;

void Window1::PushButton12_Action() {
  // Values 0 and 2 of p_Condition refuse a search. An empty word also returns before the button is
  // disabled, so the button is never left off.
  if (p_Condition == 0 || p_Condition == 2) return;
  const bool adult = CheckBox2->isChecked();
  const std::string word = TextField6->Text();
  if (word.empty()) return;
  // The button stays disabled until KensakuConnection_ContentReceived turns it back on.
  PushButton12->setEnabled(false);
  const std::string url =
      SearchAddress(word, TextField8->Text(), adult, CheckBox3->isChecked(), CheckBox5->isChecked(),
                    CheckBox4->isChecked(), CheckBox6->isChecked());
  Listbox3->RemoveAllRows();
  ST_HookConnectionFailures();
  KensakuConnection->ClearRequestHeaders();
  KensakuConnection->RequestHeader("User-Agent", kUserAgent);
  KensakuConnection->Send("GET", url, 60);
}

bool Window1::TextField6_KeyDown(const std::string& key) {
  // Both "\r" and "\x03" count as Enter. Any other key returns false, so the field handles it as
  // usual.
  if (key != "\r" && key != "\x03") return false;
  PushButton12->click();
  return true;  // Return searches; it must not also press the window's default button
}

void Window1::KensakuConnection_ContentReceived(const std::string&, int64_t,
                                                const std::string& content) {
  try {
    // The answer's element 0 is skipped and rows start at index 1, so an answer of one element or
    // none adds no rows. The HTTP status is not looked at.
    const std::optional<Json> answer = ParseGzipAnswer(content);
    if (answer && answer->size() > 1) {
      const bool adult = CheckBox2->isChecked();
      // N-codes of the downloaded works the list shows now.
      std::unordered_set<std::string> downloaded;
      // Compared in lowercase: a result n-code "N1234AB" matches "n1234ab" in column 2 of
      // Listbox4, and gets "1" in its extra column 8.
      for (int r = 0, n = Listbox4->RowCount(); r < n; ++r)
        downloaded.insert(yomi::Lowercase(Listbox4->CellTextAt(r, 2)));
      Listbox3->setUpdatesEnabled(false);
      for (size_t i = 1; i < answer->size(); ++i) {
        const Json& record = (*answer)[i];
        // Elements that are not objects are skipped rather than turned into empty rows.
        if (!record.is_object()) continue;
        std::vector<std::string> cells = SearchRowCells(record, adult);
        cells.push_back(downloaded.count(yomi::Lowercase(cells[2])) ? "1" : "");
        const int row = Listbox3->AddRow(cells);
        Listbox3->SetCellAlignmentAt(row, 3, Qt::AlignRight);
        Listbox3->SetCellAlignmentAt(row, 4, Qt::AlignRight);
      }
      Listbox3->setUpdatesEnabled(true);
    }
  } catch (const std::exception&) {
    // Rows added before the failure stay in the list; only painting is switched back on.
    Listbox3->setUpdatesEnabled(true);
  }
  // Reached on success, on an empty answer and after an exception alike.
  PushButton12->setEnabled(true);
}

void Window1::Listbox3_Change() {
  if (Listbox3->SelectedRowCount() == 0) {
    TextArea2->setPlainText(QString());
    return;
  }
  // The row under the pointer; with the pointer over no row, the selected one.
  int row = Listbox3->RowUnderMouse();
  if (row < 0) row = Listbox3->SelectedRowIndex();
  TextArea2->setPlainText(QString::fromStdString(Listbox3->CellTextAt(row, 5)));
}

bool Window1::Listbox3_CellTextPaint(QPainter& g, int64_t row, int64_t column, int64_t x,
                                     int64_t y) {
  // Returning false leaves rows without the downloaded mark to the list's own painting.
  if (Listbox3->CellTextAt(static_cast<int>(row), 8).empty()) return false;
  // A work already downloaded: every cell of its row in green.
  const QString text = QString::fromStdString(Listbox3->CellTextAt(static_cast<int>(row), static_cast<int>(column)));
  int64_t left = x;
  if (column == 3 || column == 4) {
    const int width = g.clipBoundingRect().toAlignedRect().width();
    // Columns 3 and 4 are right-aligned by hand. For example, a clip width of 100, a text advance
    // of 30 and x = 4 give a left edge of 66.
    left = width - QFontMetrics(g.font()).horizontalAdvance(text) - x;
  }
  g.setPen(QColor(10, 160, 0));
  g.drawText(static_cast<int>(left), static_cast<int>(y), text);
  return true;
}

void Window1::PushButton14_Action() {
  Listbox3->RemoveAllRows();
  TextArea2->setPlainText(QString());
  TextField6->SetText("");
}

void Window1::PushButton22_Action() {
  // Only the first selected row is opened. With no row selected, the site's top page opens
  // instead, with the adult variant chosen by CheckBox2.
  for (int r = 0, n = Listbox3->RowCount(); r < n; ++r) {
    if (Listbox3->RowSelectedAt(r)) {
      yomi::OpenUrlInBrowser(Listbox3->CellTextAt(r, 6));
      return;
    }
  }
  yomi::OpenUrlInBrowser(TopPage(CheckBox2->isChecked()));
}

#include "lists/list_rows.h"

#include <QByteArray>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include "platform/str.h"
#include "ui/color_list_box.h"

namespace yomi {
namespace {
// Where a folder path that is not UTF-8 keeps its bytes: the cell can only show text.
constexpr int kRawPathRole = Qt::UserRole + 1;
constexpr int kFolderColumn = 3;
}  // namespace

DownloadedWorkRow ListRowAt(const ColorListBox& list, int row) {
  DownloadedWorkRow r;
  if (row < 0 || row >= list.RowCount()) return r;
  r.title = list.CellTextAt(row, 0);
  r.author = list.CellTextAt(row, 1);
  r.ncode = list.CellTextAt(row, 2);
  r.folder = list.CellTextAt(row, kFolderColumn);
  if (const QTreeWidgetItem* item = list.topLevelItem(row)) {
    QVariant raw = item->data(kFolderColumn, kRawPathRole);
    if (raw.isValid()) {
      QByteArray bytes = raw.toByteArray();
      std::string s(bytes.constData(), static_cast<size_t>(bytes.size()));
      // Only while the cell still shows these bytes: a later edit of the cell wins.
      if (MakeValidUtf8(s) == r.folder) r.folder = std::move(s);
    }
  }
  return r;
}

std::vector<DownloadedWorkRow> ListRows(const ColorListBox& list) {
  std::vector<DownloadedWorkRow> rows;
  const int n = list.RowCount();
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows.push_back(ListRowAt(list, i));
  return rows;
}

void AddListRow(ColorListBox& list, const DownloadedWorkRow& r) {
  const bool valid = IsValidUtf8(r.folder);
  int row = list.AddRow({r.title, r.author, r.ncode, valid ? r.folder : MakeValidUtf8(r.folder)});
  if (!valid)
    if (QTreeWidgetItem* item = list.topLevelItem(row))
      item->setData(kFolderColumn, kRawPathRole,
                    QByteArray(r.folder.data(), static_cast<qsizetype>(r.folder.size())));
}

void AddListRows(ColorListBox& list, const std::vector<DownloadedWorkRow>& rows) {
  for (const auto& r : rows) AddListRow(list, r);
}

bool RemoveSelectedRows(ColorListBox& list) {
  const std::vector<int> selected = list.SelectedRows();
  if (selected.empty()) return false;
  // Row by row, every removal would update every selected range and raise Change: with
  // thousands of selected rows that takes seconds. Deselecting all at once and removing
  // from the bottom up leaves the same rows. Change comes while the rows are still there,
  // as it would when the last selected row is deselected before its removal.
  {
    QSignalBlocker quiet(&list);
    list.clearSelection();
  }
  emit list.Change();
  QSignalBlocker quiet(&list);
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) list.RemoveRowAt(*it);
  return true;
}

std::vector<std::vector<std::string>> ToTable(const std::vector<DownloadedWorkRow>& rows) {
  std::vector<std::vector<std::string>> table;
  table.reserve(rows.size());
  for (const auto& r : rows) table.push_back({r.title, r.author, r.ncode, r.folder});
  return table;
}

std::vector<DownloadedWorkRow> FromTable(const std::vector<std::vector<std::string>>& table) {
  std::vector<DownloadedWorkRow> rows;
  rows.reserve(table.size());
  for (const auto& t : table) {
    DownloadedWorkRow r;
    if (t.size() > 0) r.title = t[0];
    if (t.size() > 1) r.author = t[1];
    if (t.size() > 2) r.ncode = t[2];
    if (t.size() > 3) r.folder = t[3];
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace yomi

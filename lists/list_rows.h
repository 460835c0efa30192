// Rows of the downloaded-works list box and of the remembered rows, as DownloadedWorkRow.
#pragma once
#include <string>
#include <vector>

#include "lists/downloaded_works.h"

namespace yomi {

class ColorListBox;

// The row at `row` (0-based; out of range gives an empty row). The folder path comes back
// with the file system's own bytes even where they are not UTF-8.
DownloadedWorkRow ListRowAt(const ColorListBox& list, int row);
std::vector<DownloadedWorkRow> ListRows(const ColorListBox& list);
// Appends a row, or rows in order, at the end.
void AddListRow(ColorListBox& list, const DownloadedWorkRow& row);
void AddListRows(ColorListBox& list, const std::vector<DownloadedWorkRow>& rows);

// Removes the selected rows; the others stay in their order and nothing is selected
// afterwards. The list's Change is raised once, after the deselection and before the rows
// go. True when a row was removed.
bool RemoveSelectedRows(ColorListBox& list);

// The remembered rows are a table of four strings per row: title, author, N-code, folder.
std::vector<std::vector<std::string>> ToTable(const std::vector<DownloadedWorkRow>& rows);
std::vector<DownloadedWorkRow> FromTable(const std::vector<std::vector<std::string>>& table);

}  // namespace yomi

#include "lists/downloaded_works.h"

#include <QFile>
#include <QSaveFile>

#include "platform/encoding.h"
#include "platform/str.h"

namespace yomi {
namespace {

// A cell as written to one field of a line: TAB, CR and LF would start another field or
// line, so they become blanks.
void AppendCell(std::string& out, std::string_view cell) {
  std::string valid = IsValidUtf8(cell) ? std::string(cell) : MakeValidUtf8(cell);
  for (char c : valid) out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
}

DownloadedWorkRow RowOfLine(std::string_view line) {
  DownloadedWorkRow row;
  std::string* cells[3] = {&row.ncode, &row.title, &row.author};
  size_t field = 0;
  size_t start = 0;
  while (field < 3) {
    size_t tab = line.find('\t', start);
    std::string_view f = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    cells[field++]->assign(f);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return row;
}

}  // namespace

std::string EncodeListFile(const std::vector<DownloadedWorkRow>& rows) {
  std::string out;
  size_t guess = 0;
  for (const auto& r : rows) guess += r.ncode.size() + r.title.size() + r.author.size() + 4;
  out.reserve(guess);
  for (const auto& r : rows) {
    AppendCell(out, r.ncode);
    out += '\t';
    AppendCell(out, r.title);
    out += '\t';
    AppendCell(out, r.author);
    out += "\r\n";
  }
  return out;
}

std::vector<DownloadedWorkRow> DecodeListFile(std::string_view bytes) {
  std::string text;
  if (IsValidUtf8(bytes)) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    text.assign(bytes);
  } else {
    text = ToUtf8(bytes, Encoding::ShiftJIS);
  }
  std::vector<DownloadedWorkRow> rows;
  std::string_view t(text);
  // A file of short lines makes rows faster than bytes: grow the list once.
  rows.reserve(static_cast<size_t>(CountListFileRows(t)));
  size_t i = 0;
  while (i < t.size()) {
    size_t end = t.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      rows.push_back(RowOfLine(t.substr(i)));
      break;
    }
    rows.push_back(RowOfLine(t.substr(i, end - i)));
    i = end + ((t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n') ? 2 : 1);
  }
  return rows;
}

int64_t CountListFileRows(std::string_view bytes) {
  // CR and LF never occur inside a Shift_JIS or UTF-8 character, so the raw bytes tell; a
  // byte-order mark alone is no line.
  if (bytes == "\xEF\xBB\xBF") return 0;
  int64_t rows = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", i);
    ++rows;
    if (end == std::string_view::npos) break;
    i = end + ((bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1);
  }
  return rows;
}

ListFileStatus ReadListFile(const std::string& path, std::vector<DownloadedWorkRow>& rows) {
  rows.clear();
  QFile f(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!f.open(QIODevice::ReadOnly)) return ListFileStatus::CannotOpen;
  if (f.size() > kMaxListFileBytes) return ListFileStatus::TooLarge;
  // Read through to the end rather than trusting size(): pipes and special files report 0.
  QByteArray data = f.read(kMaxListFileBytes + 1);
  if (f.error() != QFileDevice::NoError) return ListFileStatus::CannotOpen;
  if (data.size() > kMaxListFileBytes) return ListFileStatus::TooLarge;
  std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
  if (CountListFileRows(bytes) > kMaxListFileRows) return ListFileStatus::TooLarge;
  rows = DecodeListFile(bytes);
  return ListFileStatus::Ok;
}

ListFileStatus WriteListFile(const std::string& path, const std::vector<DownloadedWorkRow>& rows) {
  QSaveFile f(QFile::decodeName(QByteArray::fromStdString(path)));
  // Where the folder takes no new file but the old file may be rewritten, write it in place.
  f.setDirectWriteFallback(true);
  if (!f.open(QIODevice::WriteOnly)) return ListFileStatus::CannotWrite;
  std::string bytes = EncodeListFile(rows);
  if (f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
    return ListFileStatus::CannotWrite;
  return f.commit() ? ListFileStatus::Ok : ListFileStatus::CannotWrite;
}

std::vector<DownloadedWorkRow> FilterRows(const std::vector<DownloadedWorkRow>& all,
                                          std::string_view text, FilterColumn column) {
  if (text.empty()) return all;
  std::vector<DownloadedWorkRow> out;
  if (column == FilterColumn::None) return out;
  for (const auto& r : all) {
    const std::string& cell = column == FilterColumn::Title    ? r.title
                              : column == FilterColumn::Author ? r.author
                                                               : r.ncode;
    if (InStr(cell, text) > 0) out.push_back(r);
  }
  return out;
}

std::string CountLabelText(int64_t rows) { return Str(rows) + " 項目"; }

}  // namespace yomi

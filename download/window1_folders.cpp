// Output folders and file names of the current work.
#include <stdexcept>

#include "app/settings_pref.h"
#include "download/naming.h"
#include "download/output_file.h"
#include "platform/safe_path.h"
#include "platform/services.h"
#include "ui/window1.h"

bool Window1::MP_DownloadFolder() {
  std::string base;
  if (Pref().DLFolderCheck == 1) {
    base = Pref().DLFolder;
  } else {
    base = MP_DownloadFolderSelect();
    if (base.empty()) {
      MP_Stop();
      return false;
    }
  }
  if (base.empty()) throw std::runtime_error("no download folder");
  if (!yomi::dl::EnsureFolder(base)) throw std::runtime_error("download folder missing");
  if (p_WriterName.empty() || p_NovelTitle.empty()) throw std::runtime_error("no author or title");

  std::string author;
  const std::string authorName = yomi::SafeName(MP_Rep_FileName(p_WriterName, &base));
  if (!yomi::dl::EnsureChildFolder(base, authorName, &author))
    throw std::runtime_error("author folder missing");

  std::string title;
  const std::string titleName = yomi::SafeName(MP_Rep_FileName(p_NovelTitle, &author));
  // A title folder that cannot be made leaves the files in the download folder itself.
  const std::string folder = yomi::dl::EnsureChildFolder(author, titleName, &title) ? title : base;
  if (!yomi::PathInside(base, folder, /*allowSame=*/true)) throw std::runtime_error("outside the download folder");
  p_DownloadFolder = folder;
  return true;
}

std::string Window1::MP_DownloadFolderSelect() {
  auto chosen = yomi::Services().ChooseFolder("保存したいフォルダを選択してください", std::string(),
                                              "ダウンロードフォルダ選択", "フォルダ選択");
  return chosen ? *chosen : std::string();
}

std::string Window1::MP_Rep_FileName(const std::string& name, const std::string* folder) {
  return yomi::dl::RepFileName(name, folder);
}

std::string Window1::MP_FileName(const std::string& name, const std::string& subtitle, int64_t type,
                                 bool pdf) {
  yomi::dl::NameSettings s;
  s.ncode = p_DownloadTabWork.p_ncode;
  s.title = p_NovelTitle;
  s.writer = p_WriterName;
  s.customTemplate = Pref().CustomFileName;
  s.regexOn = Pref().Seikihyogen == 1;
  s.regexPattern = Pref().SeikihyogenTextKensaku;
  s.regexReplacement = Pref().SeikihyogenTextOkikae;
  s.now = yomi::dl::NowLocal();
  yomi::dl::NameResult r = yomi::dl::MakeFileName(s, name, subtitle, type, pdf);
  if (!r.regexError.empty() && !dl_regexErrorShown_) {
    dl_regexErrorShown_ = true;
    yomi::Services().MsgBox(r.regexError);
  }
  return r.name;
}

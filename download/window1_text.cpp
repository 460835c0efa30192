// Texts the program writes itself: local conversion and Kakuyomu episodes.
#include <stdexcept>

#include "download/kakuyomu_text.h"
#include "download/local_convert.h"
#include "download/output_file.h"
#include "ui/window1.h"

std::string Window1::MP_LocalConvert(const std::string& text) {
  return yomi::dl::LocalConvert(text, yomi::dl::ConvertLabels{p_Hankakumoji, p_TextCode, p_Kaigyo});
}

void Window1::MP_kakuyomuText(const std::string& page, const std::string& fileName) {
  const std::string text = yomi::dl::KakuyomuEpisodeText(page);
  p_Hankakumoji = PopupMenu1->SelectedRowText();
  p_TextCode = PopupMenu2->SelectedRowText();
  p_Kaigyo = PopupMenu3->SelectedRowText();
  const std::string bytes = MP_LocalConvert(text);
  // The episode file is replaced as a whole, and only once its text is ready.
  if (!yomi::dl::WriteWholeFile(p_DownloadFolder, fileName, bytes))
    throw std::runtime_error("episode file");
  NextTimer->SetMode(yomi::Timer::Single);
}

// Placeholders for the window's handlers and methods that the site-access, download and
// list code define. Each is weak: the real definition in its own folder replaces it when
// the program is linked. Until then the control does nothing.
#include <QPainter>

#include "ui/window1.h"

// The attribute makes each definition below a weak symbol for GCC and Clang, so the linker keeps
// it only when no ordinary definition of the same member exists; an ordinary and a weak definition
// never clash.
#define YOMI_WEAK [[gnu::weak]]

// ---- site access ----
YOMI_WEAK void Window1::PushButton6_Action() {}
YOMI_WEAK void Window1::PushButton2_Action() {}
// Key handlers answer false for any key text, an empty string included, and do nothing else.
YOMI_WEAK bool Window1::TextField2_KeyDown(const std::string&) { return false; }
YOMI_WEAK void Window1::Listbox3_DoubleClick() {}
YOMI_WEAK void Window1::Listbox3_Change() {}
// The painting stub draws nothing with the painter and answers false for every cell, whatever the
// four integers passed.
YOMI_WEAK bool Window1::Listbox3_CellTextPaint(QPainter&, int64_t, int64_t, int64_t, int64_t) {
  return false;
}
YOMI_WEAK bool Window1::TextField6_KeyDown(const std::string&) { return false; }
YOMI_WEAK void Window1::PushButton12_Action() {}
YOMI_WEAK void Window1::PushButton13_Action() {}
YOMI_WEAK void Window1::PushButton14_Action() {}
YOMI_WEAK void Window1::PushButton22_Action() {}
YOMI_WEAK void Window1::InfoDownloadSocket1_Soce(const std::string&) {}
YOMI_WEAK void Window1::DownloadPageTimer1_Action() {}
YOMI_WEAK void Window1::InfoDownloadSocket2_Soce(const std::string&) {}
YOMI_WEAK void Window1::InfoDownloadSocket3_Soce(const std::string&) {}
YOMI_WEAK void Window1::KensakuConnection_ContentReceived(const std::string&, int64_t,
                                                          const std::string&) {}
YOMI_WEAK void Window1::Info2URLConnection_ContentReceived(const std::string&, int64_t,
                                                           const std::string&) {}
YOMI_WEAK void Window1::Info1URLConnection_ContentReceived(const std::string&, int64_t,
                                                           const std::string&) {}
YOMI_WEAK void Window1::SakuhinInfoConnection_ContentReceived(const std::string&, int64_t,
                                                              const std::string&) {}
YOMI_WEAK void Window1::SakuhinInfoRetryTimer_Action() {}
// With only this stub linked, login always reports false, so any caller that checks the result
// takes its failure path.
YOMI_WEAK bool Window1::MP_Login() { return false; }
YOMI_WEAK void Window1::MP_SelectForm(const std::string&) {}
YOMI_WEAK void Window1::MP_GetAPI_DATA(const std::string&) {}
YOMI_WEAK void Window1::MP_import(const std::string&) {}
YOMI_WEAK void Window1::MP_SakuhinInfo(const std::string&) {}

// ---- maker's notice ----
YOMI_WEAK void Window1::InfoDownloadSocket4_Soce(const std::string&) {}
YOMI_WEAK void Window1::MP_UpdateCheck() {}

// ---- download ----
YOMI_WEAK void Window1::PushButton4_Action() {}
YOMI_WEAK void Window1::PushButton3_Action() {}
YOMI_WEAK void Window1::PushButton1_Action() {}
YOMI_WEAK void Window1::PushButton10_Action() {}
YOMI_WEAK void Window1::DownloadSocket1_DownloadError(int64_t, const std::string&,
                                                      const std::string&, const std::string&) {}
YOMI_WEAK void Window1::DownloadSocket1_I_DownloadStart(double, double, const std::string&) {}
YOMI_WEAK void Window1::DownloadSocket1_I_FileSize(double, double) {}
YOMI_WEAK void Window1::DownloadSocket1_Error() {}
YOMI_WEAK void Window1::DownloadTimer1_Action() {}
// A retry runs exactly the step of the episode pause.
YOMI_WEAK void Window1::RetryTimer_Action() { DownloadTimer1_Action(); }
YOMI_WEAK void Window1::NextTimer_Action() {}
YOMI_WEAK void Window1::DownloadMain_FileReceived(const std::string&, int64_t, const std::string&) {}
YOMI_WEAK void Window1::DownloadListCheckTimer_Action() {}
YOMI_WEAK void Window1::AutoNextTimer_Action() {}
YOMI_WEAK void Window1::CountDownTimer_Action() {}
YOMI_WEAK void Window1::MP_NextDownload(bool) {}
// The output-form choice disables the character menus and download modes for a PDF.
YOMI_WEAK void Window1::MP_PDF_Menu_Check(bool enable) {
  PopupMenu1->setEnabled(enable);
  PopupMenu2->setEnabled(enable);
  PopupMenu3->setEnabled(enable);
  RadioButton1->setEnabled(enable);
  RadioButton2->setEnabled(enable);
  RadioButton3->setEnabled(enable);
}
YOMI_WEAK void Window1::MP_SingleDownloadStart(const std::string&, const std::string&, int64_t,
                                               const std::string&) {}
// Stop has an empty body here, so calling it halts nothing.
YOMI_WEAK void Window1::MP_Stop() {}

// ---- queue and downloaded-works lists ----
YOMI_WEAK void Window1::Listbox2_DoubleClick() {}
YOMI_WEAK void Window1::Listbox2_Change() {}
YOMI_WEAK void Window1::PushButton9_Action() {}
YOMI_WEAK void Window1::PushButton11_Action() {}
YOMI_WEAK bool Window1::TextField7_KeyDown(const std::string&) { return false; }
YOMI_WEAK void Window1::Listbox4_Change() {}
YOMI_WEAK void Window1::Listbox4_DoubleClick() {}
YOMI_WEAK void Window1::PushButton17_Action() {}
YOMI_WEAK void Window1::PushButton18_Action() {}
YOMI_WEAK void Window1::PushButton19_Action() {}
YOMI_WEAK void Window1::PushButton20_Action() {}
YOMI_WEAK void Window1::PushButton21_Action() {}
YOMI_WEAK void Window1::PushButton23_Action() {}
// This key handler also returns false for every key.
YOMI_WEAK bool Window1::TextField12_KeyDown(const std::string&) { return false; }
YOMI_WEAK void Window1::PushButton24_Action() {}

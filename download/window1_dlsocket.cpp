// The main window's handlers of its file-download socket: status texts for failures,
// progress texts with speed and time left, and the next step of the download road.
#include <chrono>
#include <cmath>

#include "net/download_socket.h"
#include "platform/str.h"
#include "ui/window1.h"

namespace {

std::string ErrorText(int64_t code, const std::string& message) {
  switch (code) {
    case 0: return "Content-Length不明";
    case 1: return "Content-Lengthサイズ異常";
    case 2: return "URL異常";
    case 3: return "ダウンロードフォルダ不明";
    case 4: return "ダウンロードファイル不明";
    case 6: return "同一ファイル存在";
    case 10: return "プロキシ不正";
    case 11: return "タイムアウト";
    case 12: return "サイズ制限で制限されました";
    case 13: return "リダイレクト制限で制限されました";
    case 14: return "BASIC認証エラー";
    case 15: return "CRC/MD5不一致";
    case 16: return "リダイレクト数制限";
    case 17: return "Socket Error";
    default: return message;  // 5, 7, 8, 9 and unknown codes carry the status text
  }
}

// Kilobytes, rounded, grouped by thousands.
std::string Kilobytes(double bytes) {
  return yomi::FormatThousands(yomi::ClampToInt64(std::round(bytes / 1024.0)));
}

}  // namespace

void Window1::DownloadSocket1_DownloadError(int64_t code, const std::string& /*fileName*/,
                                            const std::string& /*url*/,
                                            const std::string& status) {
  MP_FileNameDisplay(ErrorText(code, status));
  MP_Stop();
  if (code == kDlTimeOut) RetryTimer->SetMode(yomi::Timer::Single);
}

void Window1::DownloadSocket1_I_DownloadStart(double /*total*/, double resumeSize,
                                              const std::string& /*fileName*/) {
  p_SpeedTicks = MP_Ticks();
  p_AllSpeedResumeSize = resumeSize;
}

void Window1::DownloadSocket1_I_FileSize(double total, double saved) {
  std::string speed = MP_SpeedCheck(saved);
  std::string remain = MP_RemainTime(total, saved, yomi::ValInt(speed));
  std::string s = Kilobytes(saved);
  std::string text;
  if (total > -1) {
    text = remain + "    " + speed + " KB/s" + "    " + s + " KB" + " / " + Kilobytes(total) + " KB";
  } else {
    text = speed + " KB/s" + "    " + s + " KB" + " / " + "サイズ不明";
  }
  MP_FileNameDisplay(text);
}

void Window1::DownloadSocket1_Error() { NextTimer->SetMode(yomi::Timer::Single); }

std::string Window1::MP_SpeedCheck(double saved) {
  double speed = 0;
  if (p_SpeedTicks > 0) {
    double elapsed = (MP_Ticks() - p_SpeedTicks) / 60.0;
    // No time has passed yet: no speed to tell.
    if (!(elapsed > 0)) return std::string();
    speed = std::round((saved - p_AllSpeedResumeSize) / elapsed / 1024.0);
  }
  if (!(speed > 0)) return std::string();
  return yomi::Str(yomi::ClampToInt64(speed));
}

std::string Window1::MP_RemainTime(double total, double saved, int64_t speed) {
  const std::string none = "残：---";
  int64_t k = yomi::ClampToInt64(std::round(std::trunc(total - saved) / 1024.0));
  if (speed == 0) return none;
  int64_t s = yomi::ClampToInt64(std::round(static_cast<double>(k) / static_cast<double>(speed)));
  int64_t m = static_cast<int64_t>(std::floor(static_cast<double>(s) / 60.0));
  if (m < 0) return none;
  if (m == 0) return "残：" + yomi::Str(s) + "秒";
  if (m < 60) return "残：" + yomi::Str(m) + "分" + yomi::Str(s % 60) + "秒";
  int64_t h = static_cast<int64_t>(std::floor(static_cast<double>(m) / 60.0));
  if (h > 10000) return none;
  return "残：" + yomi::Str(h) + "時間" + yomi::Str(m % 60) + "分";
}

void Window1::MP_FileNameDisplay(const std::string& text) { p_LastDisplayText = text; }

double Window1::MP_Ticks() {
  if (p_TickSource != nullptr) return p_TickSource();
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) *
         60.0 / 1000.0;
}

// The download queue of the "検索 ＆ 登録" tab: its limit, registration of a typed address,
// clearing rows and the double-click on a queued work.
#include "app/window2.h"
#include "lists/list_rows.h"
#include "platform/services.h"
#include "platform/str.h"
#include "sites/lookup_rules.h"
#include "ui/window1.h"

namespace {
constexpr int kQueueInfoColumn = 5;
constexpr int kQueueUrlColumn = 6;
}  // namespace

bool Window1::MP_SaidaiToroku() {
  if (p_WanpakuCheck) return false;
  if (Listbox2->RowCount() < p_SaidaiSu) return false;
  yomi::Services().MsgBox("最大登録数 " + yomi::Str(p_SaidaiSu) + " に達しています");
  return true;
}

void Window1::PushButton9_Action() {
  if (p_Condition == 0 || p_Condition == 2) return;
  if (MP_SaidaiToroku()) return;
  const std::string text = TextField7->Text();
  if (text.empty()) return;
  p_ListTorokuCheck = true;
  // The lookup's answer appends the work to the queue and empties the field.
  MP_GetAPI_DATA(text);
  // A text that names no work sends no lookup, so no answer would ever clear the flag, and
  // the next lookup of the download tab would land in the queue instead of being shown.
  if (yomi::sites::ClassifyLookup(text, p_WanpakuCheck).id.empty()) p_ListTorokuCheck = false;
}

bool Window1::TextField7_KeyDown(const std::string& key) {
  if (key == "\x03" || key == "\r") {
    PushButton9->click();
    // Consumed, so that Return does not also press the window's default button.
    return true;
  }
  return false;
}

void Window1::PushButton11_Action() {
  // Selected rows go, without a question; the rows below each one move up.
  if (yomi::RemoveSelectedRows(*Listbox2)) return;
  yomi::QuestionBox box;
  box.icon = yomi::QuestionIcon::Caution;
  box.message = "本当に全てクリアしますか？";
  box.explanation = "全てクリアすると元には戻せません";
  box.actionCaption = "全てクリア";
  box.cancelCaption = "キャンセル";
  if (yomi::Services().Question(box) == yomi::QuestionResult::Action) Listbox2->RemoveAllRows();
}

void Window1::Listbox2_Change() {
  PushButton11->setText(Listbox2->SelectedRowCount() > 0 ? "選択クリア" : "全てクリア");
}

void Window1::Listbox2_DoubleClick() {
  const int row = Listbox2->RowUnderMouse();
  if (row < 0) return;  // below the last row or on an empty list
  const std::string url = Listbox2->CellTextAt(row, kQueueUrlColumn);
  if (yomi::Services().KeyboardModifiers().alt) {
    if (yomi::StartsWithCI(url, "https://")) yomi::OpenUrlInBrowser(url);
    return;
  }
  // Each double-click opens one more window; it shows itself and deletes itself when closed.
  auto* info = new Window2();
  info->SakuhinURL = url;
  info->SetText(Listbox2->CellTextAt(row, kQueueInfoColumn));
}

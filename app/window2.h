// The information window: the information text about one work in a read-only text area,
// with "サイトへ" (opens the work's page in the browser) and "閉じる".
//
// Window2::Instance() is the one shared window (made when none is open); `new Window2()`
// makes a further window of its own. Either shows itself at once. Callers then set
// SakuhinURL where they have an address and put the text in with SetText (or
// TextArea1->setPlainText). Every window deletes itself when closed.
#pragma once
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <string>

class Window2 : public QWidget {
  Q_OBJECT

 public:
  Window2();
  ~Window2() override;

  // The shared window, or a new shared one when none is open.
  static Window2* Instance();
  // The shared window, or nullptr.
  static Window2* Existing();

  void ShowWindow();
  // Puts a UTF-8 text into the text area as plain text (CR LF and CR become line breaks).
  void SetText(const std::string& utf8);
  std::string Text() const;

  std::string SakuhinURL;  // what "サイトへ" opens

  QPlainTextEdit* TextArea1 = nullptr;
  QPushButton* PushButton1 = nullptr;  // "閉じる"
  QPushButton* PushButton2 = nullptr;  // "サイトへ"

  void PushButton1_Action();
  void PushButton2_Action();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Layout();
  void CreateControls();
  void _CreateControls0();
  void ApplyAnchors();
  bool placed_ = false;
};

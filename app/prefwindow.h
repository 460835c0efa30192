// The login-settings dialog: the Narou site's login ID and password in a small window of
// their own. OK stores them, puts them into the main window's login fields, starts the site
// login unless login values and a cookie were stored before, and writes the settings file.
#pragma once
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class PrefWindow : public QDialog {
  Q_OBJECT

 public:
  // The open dialog, or a new one (built and filled from the settings record) when none is
  // open. Show it with ShowWindow(); a dialog already open keeps what the user typed.
  static PrefWindow* Instance();
  // The open dialog, or nullptr.
  static PrefWindow* Existing();
  void ShowWindow();

  // Controls, in creation order.
  QPushButton* PushButton1 = nullptr;  // "OK"
  QPushButton* PushButton2 = nullptr;  // "Cancel"
  QGroupBox* GroupBox3 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* TextField1 = nullptr;     // login ID
  QLineEdit* TextField2 = nullptr;     // password (masked)
  QLabel* Label2 = nullptr;

  void PushButton1_Action();  // OK
  void PushButton2_Action();  // Cancel

  ~PrefWindow() override;

 protected:
  PrefWindow();

 private:
  void Layout();
  void CreateControls();
  void _CreateControls0();
  void Event_Open();
};

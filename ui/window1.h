// The main window: the one working window of the program.
//
// Reaching the window. The window is a single implicit instance:
//     Window1* w = Window1::Instance();   // makes it on first use (its opening steps run)
//     Window1::Existing();                // the window if one exists, else nullptr
// Code inside the window (every handler and every MP_ method, whichever folder defines it)
// reaches controls and members directly by their names: TextField1->Text(),
// Listbox2->RowCount(), DownloadListCheckTimer->SetMode(2), Pref().UserID ...
//
// Members of other subsystems are declared in the .inc files included at the end of the
// class body; their definitions, and those of the handlers declared here that belong to
// another subsystem, live in that subsystem's folder.
#pragma once
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/http_connection.h"
#include "platform/timer.h"
#include "ui/color_list_box.h"
#include "ui/controls.h"
#include "ui/url_connections.h"

#include "net/download_socket.h"
#include "net/info_download_socket.h"

class QAction;
class QPainter;
struct Window1Probe;        // ui/window1_probe.h: tests' view of the private state

class Window1 : public QMainWindow {
  Q_OBJECT
  friend struct Window1Probe;

 public:
  // The main window, made (and opened) on first use; later calls return the same window
  // until it is destroyed.
  static Window1* Instance();
  // The main window when one exists, else nullptr. Never makes one.
  static Window1* Existing();

  ~Window1() override;

  // ---- construction ----
  void Layout();
  void CreateControls();
  void _CreateControls0();
  void _CreateControls1();
  void _CreateControls2();
  void _CreateControls3();
  // True once Event_Open has run to its end.
  bool OpeningStepsDone() const { return openingDone_; }

  // The window's bounds as the settings store them: top and left of the window, width and
  // height of its content (below the menu bar).
  int64_t Top() const;
  int64_t Left() const;
  int64_t Width() const;
  int64_t Height() const;
  void SetTop(int64_t v);
  void SetLeft(int64_t v);
  void SetWidth(int64_t v);
  void SetHeight(int64_t v);

  // ---- members, in creation order ----
  // 1-30
  yomi::TabPanel* TabPanel1 = nullptr;
  QPushButton* PushButton6 = nullptr;
  QLabel* Label7 = nullptr;
  QPushButton* PushButton4 = nullptr;
  QPushButton* PushButton3 = nullptr;
  QLabel* Label6 = nullptr;
  yomi::TextField* TextField4 = nullptr;
  QLabel* Label5 = nullptr;
  yomi::TextField* TextField3 = nullptr;
  QLabel* Label4 = nullptr;
  QPushButton* PushButton2 = nullptr;
  yomi::TextField* TextField2 = nullptr;
  yomi::ColorListBox* Listbox1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* PushButton1 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QLabel* Label9 = nullptr;
  yomi::TextField* TextField5 = nullptr;
  yomi::TextField* TextField1 = nullptr;
  QLabel* Label1 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QRadioButton* RadioButton5 = nullptr;
  QRadioButton* RadioButton4 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  yomi::PopupMenu* PopupMenu3 = nullptr;
  yomi::PopupMenu* PopupMenu2 = nullptr;
  QLabel* Label3 = nullptr;
  yomi::PopupMenu* PopupMenu1 = nullptr;
  QLabel* Label2 = nullptr;
  // 31-60
  QGroupBox* GroupBox5 = nullptr;
  yomi::PopupMenu* PopupMenu4 = nullptr;
  QLabel* Label8 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QLabel* Label10 = nullptr;
  QPushButton* PushButton8 = nullptr;
  QLabel* Label11 = nullptr;
  yomi::TextField* TextField9 = nullptr;
  QLabel* Label15 = nullptr;
  QCheckBox* CheckBox7 = nullptr;
  yomi::TextField* TextField10 = nullptr;
  QLabel* Label16 = nullptr;
  yomi::TextField* TextField11 = nullptr;
  QLabel* Label17 = nullptr;
  QPushButton* PushButton16 = nullptr;
  yomi::ColorListBox* Listbox2 = nullptr;
  QPushButton* PushButton9 = nullptr;
  QPushButton* PushButton10 = nullptr;
  QPushButton* PushButton11 = nullptr;
  yomi::ColorListBox* Listbox3 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Label13 = nullptr;
  yomi::TextField* TextField6 = nullptr;
  QPushButton* PushButton12 = nullptr;
  QPlainTextEdit* TextArea2 = nullptr;
  QPushButton* PushButton13 = nullptr;
  yomi::TextField* TextField7 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  // 61-90
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  yomi::TextField* TextField8 = nullptr;
  QLabel* Label14 = nullptr;
  QPushButton* PushButton14 = nullptr;
  QCheckBox* CheckBox6 = nullptr;
  QLabel* Label18 = nullptr;
  QPushButton* PushButton15 = nullptr;
  yomi::ColorListBox* Listbox4 = nullptr;
  QPushButton* PushButton17 = nullptr;
  QGroupBox* GroupBox6 = nullptr;
  QCheckBox* CheckBox8 = nullptr;
  QLabel* Label19 = nullptr;
  QLabel* Label20 = nullptr;
  QPushButton* PushButton18 = nullptr;
  QPushButton* PushButton19 = nullptr;
  QPushButton* PushButton20 = nullptr;
  QPushButton* PushButton21 = nullptr;
  QPushButton* PushButton22 = nullptr;
  QPushButton* PushButton23 = nullptr;
  yomi::TextField* TextField12 = nullptr;
  QPushButton* PushButton24 = nullptr;
  QRadioButton* RadioButton6 = nullptr;
  QRadioButton* RadioButton7 = nullptr;
  QRadioButton* RadioButton8 = nullptr;
  DownloadSocket* DownloadSocket1 = nullptr;
  yomi::InfoDownloadSocket* InfoDownloadSocket1 = nullptr;
  yomi::Timer* DownloadTimer1 = nullptr;
  yomi::Timer* DownloadPageTimer1 = nullptr;
  // 91-104
  yomi::InfoDownloadSocket* InfoDownloadSocket2 = nullptr;
  yomi::Timer* RetryTimer = nullptr;
  yomi::Timer* NextTimer = nullptr;
  yomi::InfoDownloadSocket* InfoDownloadSocket3 = nullptr;
  yomi::HttpConnection* KensakuConnection = nullptr;
  DownloadURL* DownloadMain = nullptr;
  yomi::Timer* DownloadListCheckTimer = nullptr;
  yomi::Timer* AutoNextTimer = nullptr;
  yomi::Timer* CountDownTimer = nullptr;
  yomi::HttpConnection* Info2URLConnection = nullptr;
  yomi::HttpConnection* Info1URLConnection = nullptr;
  yomi::InfoDownloadSocket* InfoDownloadSocket4 = nullptr;
  SakuhinInfoURLConnection* SakuhinInfoConnection = nullptr;
  yomi::Timer* SakuhinInfoRetryTimer = nullptr;

  // ---- menu items of the installed menu bar (found by name) ----
  QAction* HelpMenu() const;
  QAction* UntitledSeparator() const;
  QAction* ExtraSite() const;
  QAction* ExtraAbout() const;
  QAction* EditMenu() const;
  QAction* EditSelectAll() const;
  QAction* UntitledMenu0() const;
  QAction* EditClear() const;
  QAction* EditPaste() const;
  QAction* EditCopy() const;
  QAction* EditCut() const;
  QAction* UntitledMenu1() const;
  QAction* EditUndo() const;
  QAction* FileMenu() const;
  QAction* FileQuit() const;
  QAction* UntitledSeparator0() const;
  QAction* Preference() const;

  // ---- event handlers, in the order of the members they serve ----
  // Boolean results claim the event. Key texts: "\r" Return, "\x03" Enter.
  void TabPanel1_Change();
  bool TabPanel1_MouseDown(int64_t x, int64_t y);
  void PushButton6_Action();
  void PushButton4_Action();
  void PushButton3_Action();
  void PushButton2_Action();
  bool TextField2_KeyDown(const std::string& key);
  void Listbox1_Change();
  void Listbox1_CellAction(int64_t row, int64_t column);
  bool Listbox1_CellClick(int64_t row, int64_t column, int64_t x, int64_t y);
  bool Listbox1_MouseDown(int64_t x, int64_t y);
  void PushButton1_Action();
  void CheckBox1_Action();
  void RadioButton5_Action();
  void RadioButton4_Action();
  void PopupMenu4_Open();
  void PopupMenu4_Change();
  void RadioButton3_Action();
  void RadioButton2_Action();
  void RadioButton1_Action();
  void PushButton8_Action();
  void CheckBox7_Action();
  void PushButton16_Action();
  void Listbox2_DoubleClick();
  void Listbox2_Change();
  void PushButton9_Action();
  void PushButton10_Action();
  void PushButton11_Action();
  void Listbox3_DoubleClick();
  void Listbox3_Change();
  void Listbox3_Open();
  bool Listbox3_CellTextPaint(QPainter& g, int64_t row, int64_t column, int64_t x, int64_t y);
  bool TextField6_KeyDown(const std::string& key);
  void PushButton12_Action();
  void PushButton13_Action();
  bool TextField7_KeyDown(const std::string& key);
  void PushButton14_Action();
  void PushButton15_Action();
  bool Listbox4_CellClick(int64_t row, int64_t column, int64_t x, int64_t y);
  void Listbox4_CellAction(int64_t row, int64_t column);
  void Listbox4_Change();
  void Listbox4_DoubleClick();
  void PushButton17_Action();
  void PushButton18_Action();
  void PushButton19_Action();
  void PushButton20_Action();
  void PushButton21_Action();
  void PushButton22_Action();
  void PushButton23_Action();
  bool TextField12_KeyDown(const std::string& key);
  void PushButton24_Action();
  void DownloadSocket1_DownloadError(int64_t code, const std::string& fileName,
                                     const std::string& url, const std::string& status);
  void DownloadSocket1_I_DownloadStart(double total, double resumeSize, const std::string& fileName);
  void DownloadSocket1_I_FileSize(double total, double saved);
  void DownloadSocket1_Error();
  void InfoDownloadSocket1_Soce(const std::string& source);
  void DownloadTimer1_Action();
  void DownloadPageTimer1_Action();
  void InfoDownloadSocket2_Soce(const std::string& source);
  void RetryTimer_Action();
  void NextTimer_Action();
  void InfoDownloadSocket3_Soce(const std::string& source);
  void KensakuConnection_ContentReceived(const std::string& url, int64_t status,
                                         const std::string& content);
  void DownloadMain_FileReceived(const std::string& url, int64_t status, const std::string& file);
  void DownloadListCheckTimer_Action();
  void AutoNextTimer_Action();
  void CountDownTimer_Action();
  void Info2URLConnection_ContentReceived(const std::string& url, int64_t status,
                                          const std::string& content);
  void Info1URLConnection_ContentReceived(const std::string& url, int64_t status,
                                          const std::string& content);
  void InfoDownloadSocket4_Soce(const std::string& source);
  void SakuhinInfoConnection_ContentReceived(const std::string& url, int64_t status,
                                             const std::string& content);
  void SakuhinInfoRetryTimer_Action();

  // ---- opening and closing ----
  void Event_Open();
  void Event_Close();

  // ---- methods the frame and the settings tab rely on ----
  void MP_PrefWrite();                       // controls -> Pref, then the file is written
  bool MP_PrefWriteResult() const { return lastPrefWriteOk_; }  // of the last MP_PrefWrite
  void MP_UpdateCheck();                     // the maker's notice check
  bool MP_Login();                           // the site login
  void MP_SelectForm(const std::string& page);
  void MP_GetAPI_DATA(const std::string& text);
  void MP_import(const std::string& url);
  void MP_SakuhinInfo(const std::string& ncode);
  void MP_NextDownload(bool skipped);
  void MP_PDF_Menu_Check(bool enable);
  void MP_SingleDownloadStart(const std::string& url, const std::string& subtitle, int64_t mode,
                              const std::string& number);
  void MP_Stop();

  // ---- state shared by the subsystems ----
 public:
  std::string p_DownloadFolder;          // folder path; "" = none
 private:
  bool p_DownloadStartCheck = false;
  double p_SpeedTicks = 0;
  double p_AllSpeedResumeSize = 0;
  std::vector<std::string> p_FormSoce;
  std::vector<std::string> p_hankaku;
 public:
  std::vector<std::string> p_code;
 private:
  std::string p_DownloadHost;
 public:
  std::vector<std::string> p_kaigyou;
 private:
  bool p_DownloadCompleteCheck = false;
 public:
  std::string p_DownloadPageURL;
 private:
  std::string p_WriterName;
  std::string p_NovelTitle;
 public:
  std::vector<nlohmann::json> p_NovelData;
  // A work as a lookup finds it: its address, N-code, adult and Kakuyomu flags, and how
  // often its lookup has missed so far.
  struct LookupWork {
    std::string p_MainURL;
    std::string p_ncode;
    bool p_Novel18check = false;
    bool p_KakuyomuCheck = false;
    int64_t p_Retry = 0;
  };
  // The download tab's current work: the one its lookups find, its pages load and its
  // download fetches.
  LookupWork p_DownloadTabWork;
 private:
  bool p_DownloadPageCheck = false;
 public:
  std::string p_arasuji;
 private:
  bool p_PDF_DownloadCheck = false;
 public:
  std::string p_TextCode;
 private:
  std::string p_Hankakumoji;
  std::string p_Kaigyo;
 public:
  bool p_ListTorokuCheck = false;
  bool p_AutoDownloadCheck = false;
  int64_t p_CountDownCount = 0;
  int64_t p_KeikaJikan = 0;
 protected:
  bool p_SingleDownloadCheck = false;
 public:
  std::vector<std::string> p_DownloadBrowserNcode;
  bool p_WanpakuCheck = false;
  int64_t p_Condition = 1;
  int64_t p_SaidaiSu = 5;
  std::vector<std::vector<std::string>> p_ListKioku;
 private:
  std::string p_NovelInfo;

 protected:
  Window1();
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  struct Placement {
    QWidget* widget;
    QWidget* ref;         // the control whose size and place drive this one (nullptr: window)
    QRect design;         // window coordinates at the design size
    bool lockLeft, lockTop, lockRight, lockBottom;
    int tabIndex;
  };
  // Registers a control under `name` with its design rectangle (window coordinates) and
  // locked edges ("LTRB" letters); `ref` is TabPanel1 for page controls, the group box for
  // controls inside one, nullptr for the panel itself.
  void Place(QWidget* w, const char* name, QWidget* ref, int left, int top, int width, int height,
             const char* locks, int tabIndex);
  QLabel* MakeLabel(const char* name, QWidget* parent, QWidget* ref, const char* text, int left,
                    int top, int width, int height, const char* locks, int tabIndex);
  QPushButton* MakeButton(const char* name, QWidget* parent, QWidget* ref, const char* caption,
                          int left, int top, int width, int height, const char* locks, int tabIndex);
  yomi::TextField* MakeField(const char* name, QWidget* parent, QWidget* ref, const char* hint,
                             int left, int top, int width, int height, const char* locks, int tabIndex);
  QCheckBox* MakeCheckBox(const char* name, QWidget* parent, QWidget* ref, const char* caption,
                          bool checked, int left, int top, int width, int height, const char* locks,
                          int tabIndex);
  QRadioButton* MakeRadio(const char* name, QWidget* parent, QWidget* ref, const char* caption,
                          bool selected, int left, int top, int width, int height, const char* locks,
                          int tabIndex);
  yomi::ColorListBox* MakeList(const char* name, QWidget* parent, int left, int top, int width,
                               int height, const char* locks, int tabIndex, int columns,
                               const char* widths, const std::vector<std::string>& headings,
                               bool multiple, bool reorder, bool resizable);
  yomi::Timer* MakeTimer(const char* name, int64_t mode, int64_t period);
  yomi::InfoDownloadSocket* MakeInfoSocket(const char* name);
  void ApplyPlacements();
  void ApplyTabOrder();
  void Construct();
  QAction* FindMenuItem(const char* name) const;

  QWidget* content_ = nullptr;
  std::vector<Placement> placements_;
  bool openingDone_ = false;
  bool closing_ = false;
  bool lastPrefWriteOk_ = false;

 public:
  // ---- members of the other subsystems ----
#include "app/window1_app.inc"
#include "sites/window1_sites.inc"
#include "download/window1_download.inc"
#include "lists/window1_lists.inc"
};

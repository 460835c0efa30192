// Everything that would block on the user or hand something to the desktop goes through
// this interface: message boxes, question dialogs, choosers, opening URLs and folders, the
// keyboard modifiers and the mouse position. The program installs the real (Qt) services;
// tests install a scripted fake so that nothing waits for a person.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace yomi {

enum class QuestionIcon { None, Note, Caution, Stop };

struct QuestionBox {
  QuestionIcon icon = QuestionIcon::None;
  std::string title;
  std::string message;          // the bold first text
  std::string explanation;      // the smaller text below it
  std::string actionCaption;    // default button
  std::string cancelCaption;    // empty: no cancel button
  std::string alternateCaption; // empty: no third button
};
enum class QuestionResult { Action, Cancel, Alternate };

struct FileFilter {
  std::string name;      // shown to the user, e.g. "TSV"
  std::string pattern;   // e.g. "*.tsv"
};

struct Modifiers {
  bool shift = false, control = false, alt = false, meta = false;
};

class UiServices {
 public:
  virtual ~UiServices() = default;
  // A plain modal message; returns when the user has closed it.
  virtual void MsgBox(const std::string& text) = 0;
  virtual QuestionResult Question(const QuestionBox& box) = 0;
  // Choosers give the chosen native path, or nothing when cancelled.
  // `title` and `actionCaption` may be empty (the platform's own texts are used then).
  virtual std::optional<std::string> ChooseFolder(const std::string& prompt,
                                                  const std::string& initialFolder,
                                                  const std::string& title = std::string(),
                                                  const std::string& actionCaption = std::string()) = 0;
  virtual std::optional<std::string> ChooseOpenFile(const std::string& title,
                                                    const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<std::string> ChooseSaveFile(const std::string& title,
                                                    const std::string& defaultName,
                                                    const std::vector<FileFilter>& filters) = 0;
  // Desktop opens. Callers use OpenUrlInBrowser / OpenFolderInFileManager below, which
  // check the target first.
  virtual bool OpenUrl(const std::string& url) = 0;
  virtual bool OpenFolder(const std::string& path) = 0;
  virtual Modifiers KeyboardModifiers() = 0;
  virtual void MousePosition(int& x, int& y) = 0;  // global screen coordinates
};

// The installed services (the real ones unless a test installed others).
UiServices& Services();
// Installs `s` (not owned); nullptr restores the default. Returns the previous one.
UiServices* SetServices(UiServices* s);
// Set by the GUI at start: the Qt implementation. Without it Services() is a silent
// service that answers Cancel and opens nothing.
void SetDefaultServices(UiServices* s);

// Only absolute http and https URLs are handed to the browser.
bool IsBrowsableUrl(const std::string& url);
bool OpenUrlInBrowser(const std::string& url);
// Only existing folders are handed to the file manager.
bool OpenFolderInFileManager(const std::string& path);

}  // namespace yomi

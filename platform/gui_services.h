// The real services of the desktop program: Qt message boxes, file dialogs and the
// desktop shell.
#pragma once
#include "platform/services.h"

namespace yomi {

class QtUiServices final : public UiServices {
 public:
  void MsgBox(const std::string& text) override;
  QuestionResult Question(const QuestionBox& box) override;
  std::optional<std::string> ChooseFolder(const std::string& prompt, const std::string& initialFolder,
                                          const std::string& title, const std::string& actionCaption) override;
  std::optional<std::string> ChooseOpenFile(const std::string& title,
                                            const std::vector<FileFilter>& filters) override;
  std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& defaultName,
                                            const std::vector<FileFilter>& filters) override;
  bool OpenUrl(const std::string& url) override;
  bool OpenFolder(const std::string& path) override;
  Modifiers KeyboardModifiers() override;
  void MousePosition(int& x, int& y) override;
};

// Installs QtUiServices as the default services (call once after QApplication exists).
void InstallQtServices();

}  // namespace yomi

// Scripted stand-in for the program's UI services: records every message, question,
// chooser call and desktop open, and answers from queues the test fills. Unscripted
// questions answer Cancel and unscripted choosers answer "cancelled". Installing it is
// scoped: the previous services come back when the object goes away.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace yomi::test {

class FakeServices final : public UiServices {
 public:
  FakeServices();
  ~FakeServices() override;

  // What happened, in order.
  std::vector<std::string> messages;          // MsgBox texts
  std::vector<QuestionBox> questions;         // Question boxes shown
  std::vector<std::string> openedUrls;        // URLs handed to the browser
  std::vector<std::string> openedFolders;     // folders handed to the file manager
  std::vector<std::string> chooserCalls;      // "folder:<prompt>", "open:<title>", "save:<default>"
  std::vector<std::string> folderChooserTexts; // "<title>|<action caption>" of each folder chooser

  // Scripted answers, taken front first.
  std::deque<QuestionResult> questionAnswers;
  std::deque<std::optional<std::string>> folderAnswers;
  std::deque<std::optional<std::string>> openFileAnswers;
  std::deque<std::optional<std::string>> saveFileAnswers;
  Modifiers modifiers;
  int mouseX = 0, mouseY = 0;
  // Called after a message is recorded (e.g. to act while a "modal" box is up).
  std::function<void(const std::string&)> onMessage;
  // Called after a question is recorded, before it is answered.
  std::function<void(const QuestionBox&)> onQuestion;

  void MsgBox(const std::string& text) override;
  QuestionResult Question(const QuestionBox& box) override;
  std::optional<std::string> ChooseFolder(const std::string& prompt, const std::string& initialFolder,
                                          const std::string& title, const std::string& actionCaption) override;
  std::optional<std::string> ChooseOpenFile(const std::string& title, const std::vector<FileFilter>& filters) override;
  std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& defaultName,
                                            const std::vector<FileFilter>& filters) override;
  bool OpenUrl(const std::string& url) override;
  bool OpenFolder(const std::string& path) override;
  Modifiers KeyboardModifiers() override { return modifiers; }
  void MousePosition(int& x, int& y) override { x = mouseX; y = mouseY; }

 private:
  UiServices* previous_;
};

}  // namespace yomi::test

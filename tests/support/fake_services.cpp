/*
 * Records each UI service call in the public vectors before answering it from the test's queues,
 * so a test can check both what was shown and in what order. The constructor installs the object
 * through SetServices and keeps the services that call returned. The destructor puts them back, so
 * nested fakes unwind in reverse order.
 */
#include "fake_services.h"

namespace yomi::test {

FakeServices::FakeServices() : previous_(SetServices(this)) {}
FakeServices::~FakeServices() { SetServices(previous_); }

void FakeServices::MsgBox(const std::string& text) {
  messages.push_back(text);
  if (onMessage) onMessage(text);
}

QuestionResult FakeServices::Question(const QuestionBox& box) {
  questions.push_back(box);
  if (onQuestion) onQuestion(box);
  // An empty queue answers Cancel, so a question the test did not script reads as dismissed.
  if (questionAnswers.empty()) return QuestionResult::Cancel;
  QuestionResult r = questionAnswers.front();
  questionAnswers.pop_front();
  return r;
}

// Pops the front answer. An empty queue yields nullopt, the same as a cancelled chooser, while a
// queued nullopt scripts a cancel explicitly.
template <typename Q>
static std::optional<std::string> Take(Q& q) {
  if (q.empty()) return std::nullopt;
  auto r = q.front();
  q.pop_front();
  return r;
}

std::optional<std::string> FakeServices::ChooseFolder(const std::string& prompt, const std::string&,
                                                      const std::string& title, const std::string& actionCaption) {
  chooserCalls.push_back("folder:" + prompt);
  folderChooserTexts.push_back(title + "|" + actionCaption);
  return Take(folderAnswers);
}

std::optional<std::string> FakeServices::ChooseOpenFile(const std::string& title, const std::vector<FileFilter>&) {
  chooserCalls.push_back("open:" + title);
  return Take(openFileAnswers);
}

std::optional<std::string> FakeServices::ChooseSaveFile(const std::string&, const std::string& defaultName,
                                                        const std::vector<FileFilter>&) {
  chooserCalls.push_back("save:" + defaultName);
  return Take(saveFileAnswers);
}

bool FakeServices::OpenUrl(const std::string& url) {
  openedUrls.push_back(url);
  return true;
}

bool FakeServices::OpenFolder(const std::string& path) {
  openedFolders.push_back(path);
  return true;
}

}  // namespace yomi::test

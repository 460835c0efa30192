/*
 * Implements UiServices on Qt. Each box or dialog is built on the stack, parented by BoxParent to
 * the window it belongs to, run modally, and its outcome mapped back to plain strings, enums and
 * optionals. Strings cross into and out of Qt as UTF-8 through Q and toStdString.
 * InstallQtServices hands one static instance to SetDefaultServices, so QApplication must already
 * exist when any of these methods runs.
 */
#include "platform/gui_services.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace yomi {
namespace {

// Passing the length keeps bytes after an embedded NUL, and the bytes are read as UTF-8.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Qt's filter syntax: {"Text", "*.txt"} becomes "Text (*.txt)", several filters are joined by
// ";;", and an empty list gives an empty string.
QString FilterText(const std::vector<FileFilter>& filters) {
  QStringList parts;
  for (const auto& f : filters) parts << Q(f.name) + " (" + Q(f.pattern) + ")";
  return parts.join(";;");
}

// The window a box belongs to: the active one, else (at start, before the window manager
// has activated anything) the program's main window that is on screen, so that the box
// comes up over it rather than on its own.
QWidget* BoxParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QMainWindow") && w->isVisible()) return w;
  return nullptr;
}

}  // namespace

void QtUiServices::MsgBox(const std::string& text) {
  QMessageBox box(BoxParent());
  box.setTextFormat(Qt::PlainText);  // texts can come from the network: never rich text
  box.setText(Q(text));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

QuestionResult QtUiServices::Question(const QuestionBox& q) {
  QMessageBox box(BoxParent());
  box.setTextFormat(Qt::PlainText);
  if (!q.title.empty()) box.setWindowTitle(Q(q.title));
  switch (q.icon) {
    case QuestionIcon::None: break;
    case QuestionIcon::Note: box.setIcon(QMessageBox::Information); break;
    case QuestionIcon::Caution: box.setIcon(QMessageBox::Warning); break;
    case QuestionIcon::Stop: box.setIcon(QMessageBox::Critical); break;
  }
  box.setText(Q(q.message));
  if (!q.explanation.empty()) {
    box.setInformativeText(Q(q.explanation));
    // The box's text format covers its main text only; the explanation (which can come
    // from the network) gets a label of its own that would otherwise guess rich text.
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  }
  // The action button always exists and is captioned "OK" when no caption is given; the cancel and
  // alternate buttons are added only when they have captions.
  QPushButton* action = box.addButton(Q(q.actionCaption.empty() ? "OK" : q.actionCaption), QMessageBox::AcceptRole);
  QPushButton* cancel = q.cancelCaption.empty() ? nullptr : box.addButton(Q(q.cancelCaption), QMessageBox::RejectRole);
  QPushButton* alt = q.alternateCaption.empty() ? nullptr : box.addButton(Q(q.alternateCaption), QMessageBox::DestructiveRole);
  // Return picks the action button; Escape maps to cancel only when a cancel button exists.
  box.setDefaultButton(action);
  if (cancel) box.setEscapeButton(cancel);
  box.exec();
  // A click on any button other than action or alternate, or a box closed without a click, counts
  // as Cancel.
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == action) return QuestionResult::Action;
  if (alt && clicked == alt) return QuestionResult::Alternate;
  return QuestionResult::Cancel;
}

std::optional<std::string> QtUiServices::ChooseFolder(const std::string& prompt,
                                                      const std::string& initialFolder,
                                                      const std::string& title,
                                                      const std::string& actionCaption) {
  QFileDialog dialog(BoxParent());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);  // so the texts below are shown
  // Without a title, the prompt doubles as the window title.
  dialog.setWindowTitle(Q(title.empty() ? prompt : title));
  if (!prompt.empty()) dialog.setLabelText(QFileDialog::FileName, Q(prompt));
  if (!actionCaption.empty()) dialog.setLabelText(QFileDialog::Accept, Q(actionCaption));
  if (!initialFolder.empty()) dialog.setDirectory(Q(initialFolder));
  // A rejected dialog and one accepted with nothing selected both give nullopt; only the first
  // selection is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtUiServices::ChooseOpenFile(const std::string& title,
                                                        const std::vector<FileFilter>& filters) {
  QString f = QFileDialog::getOpenFileName(BoxParent(), Q(title), QString(), FilterText(filters));
  // The static dialog returns an empty string when cancelled, which becomes nullopt here.
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

std::optional<std::string> QtUiServices::ChooseSaveFile(const std::string& title, const std::string& defaultName,
                                                        const std::vector<FileFilter>& filters) {
  QString f = QFileDialog::getSaveFileName(BoxParent(), Q(title), Q(defaultName), FilterText(filters));
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

bool QtUiServices::OpenUrl(const std::string& url) {
  // TolerantMode lets Qt correct common mistakes in the text, such as stray spaces, instead of
  // rejecting the address.
  return QDesktopServices::openUrl(QUrl(Q(url), QUrl::TolerantMode));
}

bool QtUiServices::OpenFolder(const std::string& path) {
  // fromLocalFile turns the path into a file address, so the desktop shell opens the folder.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

Modifiers QtUiServices::KeyboardModifiers() {
  // queryKeyboardModifiers asks the system for the keys held right now, not the state recorded
  // with the last event.
  Qt::KeyboardModifiers m = QApplication::queryKeyboardModifiers();
  Modifiers r;
  r.shift = m & Qt::ShiftModifier;
  r.control = m & Qt::ControlModifier;
  r.alt = m & Qt::AltModifier;
  r.meta = m & Qt::MetaModifier;
  return r;
}

void QtUiServices::MousePosition(int& x, int& y) {
  QPoint p = QCursor::pos();
  x = p.x();
  y = p.y();
}

void InstallQtServices() {
  // A function-local static lives until the program ends, so the pointer handed over stays valid;
  // a later call installs the same instance again.
  static QtUiServices services;
  SetDefaultServices(&services);
}

}  // namespace yomi

/*
 * Provides the dialog base, the modal-form runner and the application message box. Two
 * process-wide function slots, when non-empty, take over running forms and answering message
 * boxes; when empty, calls fall through to QDialog::exec and a real QMessageBox. RunGuarded turns
 * exceptions into shown messages so that none leave a user-interface handler.
 */
#include "Libraries/CoordinateSystems/Dialogs/FormUtils.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/rtl/SysUtils.h"

namespace {

// A function-local static, so the slot exists on first use whatever the order of static
// initialization.
TModalFormRunner& ModalFormRunner() {
  static TModalFormRunner runner;
  return runner;
}

TAppMessageBoxHandler& MessageBoxHandler() {
  static TAppMessageBoxHandler handler;
  return handler;
}

int RealMessageBox(const std::string& aText, const std::string& aCaption, int aFlags) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QStr(aCaption));
  box.setText(QStr(aText));
  box.setWindowModality((aFlags & MB_TASKMODAL) ? Qt::ApplicationModal : Qt::WindowModal);
  // The low nibble of the flags holds the button set and the next nibble the icon; e.g. MB_YESNO |
  // MB_ICONWARNING | MB_DEFBUTTON2 = 0x0134 gives Yes and No buttons, No as default, and a warning
  // icon.
  if ((aFlags & 0x0F) == MB_YESNO) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton((aFlags & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  if ((aFlags & 0xF0) == MB_ICONWARNING) box.setIcon(QMessageBox::Warning);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = box.exec();
  QApplication::restoreOverrideCursor();
  switch (answer) {
  case QMessageBox::Yes: return IDYES;
  case QMessageBox::No: return IDNO;
  case QMessageBox::Ok: return IDOK;
  // Any other result of exec is reported as IDCANCEL.
  default: return IDCANCEL;
  }
}

} // namespace

TExForm::TExForm(QWidget* aParent) : QDialog(aParent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
}

int ShowModalForm(QDialog& aForm) {
  if (const TModalFormRunner& runner = ModalFormRunner()) return runner(aForm);
  return aForm.exec();
}

TModalFormRunner SetModalFormRunner(TModalFormRunner aRunner) {
  // The old runner is moved out first so the caller gets it back and can restore it later.
  TModalFormRunner before = std::move(ModalFormRunner());
  ModalFormRunner() = std::move(aRunner);
  return before;
}

int AppMessageBox(std::string_view aText, std::string_view aCaption, int aFlags) {
  try {
    // A handler that throws, like a real box that fails, answers IDCANCEL, so this function itself
    // never fails.
    if (const TAppMessageBoxHandler& handler = MessageBoxHandler())
      return handler(std::string(aText), std::string(aCaption), aFlags);
    return RealMessageBox(std::string(aText), std::string(aCaption), aFlags);
  } catch (...) {
    return IDCANCEL;
  }
}

void ShowAppMessageBox(std::string_view aText, int aFlags) {
  AppMessageBox(aText, StdStr(QApplication::applicationName()), aFlags);
}

void ShowExceptionMessage(const std::exception& anError) { ShowAppMessageBox(anError.what(), MB_OK); }

TAppMessageBoxHandler SetAppMessageBoxHandler(TAppMessageBoxHandler aHandler) {
  TAppMessageBoxHandler before = std::move(MessageBoxHandler());
  MessageBoxHandler() = std::move(aHandler);
  return before;
}

bool RunGuarded(const std::function<void()>& anAction) {
  try {
    anAction();
    return true;
  } catch (const std::exception& e) {
    ShowExceptionMessage(e);
  } catch (...) {
    // Exceptions not derived from std::exception carry no message, so a generic one is shown.
    ShowExceptionMessage(Exception("Unknown error"));
  }
  return false;
}

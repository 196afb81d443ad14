#pragma once
// Base form of the module's dialogs, the application message box and the seams through which modal
// windows are run, so that callers (and tests) can answer them without a user.

#include <QDialog>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

// Message-box flags and answers, with the values of the desktop's message box.
enum : int {
  MB_OK = 0x0000,
  MB_YESNO = 0x0004,
  MB_ICONWARNING = 0x0030,
  MB_DEFBUTTON2 = 0x0100,
  MB_TASKMODAL = 0x2000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Modal results of forms.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

// Base form of the module's dialogs: a dialog with the title-bar help button, whose what's-this mode
// Qt runs by itself.
class TExForm : public QDialog {
public:
  explicit TExForm(QWidget* aParent = nullptr);

  // Closes the form with aResult (mrOk, mrCancel) as its modal result.
  void CloseModal(int aResult) { done(aResult); }
};

// Runs aForm modally and answers its modal result. A runner set with SetModalFormRunner takes the form
// instead (it sets the fields and answers as a user would).
int ShowModalForm(QDialog& aForm);
using TModalFormRunner = std::function<int(QDialog& aForm)>;
// Returns the runner that was set before; an empty runner restores the real modal loop.
TModalFormRunner SetModalFormRunner(TModalFormRunner aRunner);

// A message box with the application's title as caption. While it is up the cursor is the default one.
// Never fails.
void ShowAppMessageBox(std::string_view aText, int aFlags);
// A message box with its own caption; answers the button chosen (IDOK, IDYES, IDNO ...).
int AppMessageBox(std::string_view aText, std::string_view aCaption, int aFlags);
// The message of an exception that reached a handler of the user interface, shown as the standard
// exception message.
void ShowExceptionMessage(const std::exception& anError);
using TAppMessageBoxHandler = std::function<int(const std::string& aText, const std::string& aCaption, int aFlags)>;
// A handler set here answers every message box in place of the user; returns the handler before.
TAppMessageBoxHandler SetAppMessageBoxHandler(TAppMessageBoxHandler aHandler);

// Runs anAction; an exception is shown by ShowExceptionMessage and goes no further, so that nothing
// unwinds through Qt. Answers whether the action completed.
bool RunGuarded(const std::function<void()>& anAction);

// UTF-8 text to and from Qt strings.
inline QString QStr(std::string_view aText) { return QString::fromUtf8(aText.data(), static_cast<qsizetype>(aText.size())); }
inline std::string StdStr(const QString& aText) { return aText.toStdString(); }

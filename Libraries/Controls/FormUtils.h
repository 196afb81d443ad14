#pragma once
// Base form of the module's dialogs, the application message box and the seams through which modal
// windows are run, so that callers (and tests) can answer them without a user.

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

// Message-box flags and answers, with the values of the desktop's message box.
enum : int {
  MB_OK = 0x0000,
  MB_YESNO = 0x0004,
  MB_ICONERROR = 0x0010,
  MB_ICONWARNING = 0x0030,
  MB_DEFBUTTON2 = 0x0100,
  MB_TASKMODAL = 0x2000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Modal results of forms.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

// Base form of the module's dialogs: a dialog with the title-bar help button, which starts the module's
// what's-this tracking with this form as the only form it accepts. Qt itself hands the mouse wheel to
// the control under the pointer.
class TExForm : public QDialog {
public:
  explicit TExForm(QWidget* aParent = nullptr);

  // Closes the form with aResult (mrOk, mrCancel) as its modal result.
  void CloseModal(int aResult) { done(aResult); }

protected:
  bool event(QEvent* anEvent) override;
};

// A non-modal form owned by a window of the host, so that it stays above that window.
class TNonModalForm : public TExForm {
public:
  // Owned by the application window (SetApplicationWindow) when there is one.
  TNonModalForm();
  // Owned by aParent, or by the application window when aParent is none.
  explicit TNonModalForm(QWidget* aParent);
  // The window the host handed over as a native handle; none for an unknown handle.
  static QWidget* WindowOfHandle(uintptr_t aHandle);

  // Shows the form, restored when it was minimised, and brings it to the front.
  void ShowForm();
};

// The application window of the module: the host's main window, set when the add-on is connected.
QWidget* ApplicationWindow();
void SetApplicationWindow(QWidget* aWindow);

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
// The message of an exception that reached a handler of the user interface, shown in an error message
// box.
void ShowExceptionMessage(const std::exception& anError);
using TAppMessageBoxHandler = std::function<int(const std::string& aText, const std::string& aCaption, int aFlags)>;
// A handler set here answers every message box in place of the user; returns the handler before.
TAppMessageBoxHandler SetAppMessageBoxHandler(TAppMessageBoxHandler aHandler);

// Runs anAction; an exception is shown by ShowExceptionMessage and goes no further, so that nothing
// unwinds through Qt. Answers whether the action completed.
bool RunGuarded(const std::function<void()>& anAction);

// How long a hint stays up, in milliseconds, throughout the application; 0 or less (the start) leaves it
// to Qt, which keeps a longer text up longer. Hints the module shows itself pass it to QToolTip.
int HintHidePause();
// Sets the pause. While it is above 0, a control whose hint Qt shows takes it unless the control chose a
// duration of its own; the controls that took it follow every later change.
void SetHintHidePause(int aPause);

// UTF-8 text to and from Qt strings.
inline QString QStr(std::string_view aText) { return QString::fromUtf8(aText.data(), static_cast<qsizetype>(aText.size())); }
inline std::string StdStr(const QString& aText) { return aText.toStdString(); }

// ---- What's-this help ----

class QLineEdit;
class QCheckBox;

// Hit-test codes of the places a what's-this click can land on.
enum : int { HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7 };

// The module's what's-this mode: a click on a control finds the help context stored for it in the INI
// profile and shows that topic; in developer mode the user assigns the context instead.
class TWhatsThis : public QObject {
public:
  TWhatsThis();
  ~TWhatsThis() override;

  bool Tracking() const { return FTracking; }
  // Changing the mode clears ModalForm.
  void SetTracking(bool aValue);
  // Full path of the INI profile: the running program's path with the extension ".INI".
  std::string Profile;
  bool DesignMode = false;
  // The form that started the mode, or none (any form). Guarded: the form may be freed meanwhile.
  QWidget* ModalForm() const { return FModalForm; }
  void SetModalForm(QWidget* aForm) { FModalForm = aForm; }
  bool Accepts(const QWidget* aForm) const { return !FModalForm || FModalForm == aForm; }

  // A what's-this click at a global point with a hit-test code.
  void Click(const QPoint& aGlobalPoint, int aHitTest);
  // The profile's section and key of a control clicked with a hit-test code.
  static std::pair<std::string, std::string> HelpKey(const QWidget* aComponent, int aHitTest);
  // The profile's text for a control (at most 256 characters), empty when missing.
  std::string HelpContext(const QWidget* aComponent, int aHitTest) const;
  // Shows a help context: a topic path, or "#" + popup id [+ blanks + popup file].
  void ShowHelp(const std::string& aCtx);
  // F1 while tracking: the options dialog for Profile and DesignMode.
  void ShowOptions();

protected:
  bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
  void HelpFor(const QWidget* aComponent, int aHitTest);

  bool FTracking = false;
  QPointer<QWidget> FModalForm;
};

// The module's one what's-this state, created on first use.
TWhatsThis& WhatsThis();

// Developer mode's editor of one control's help context.
class THelpCtxForm : public TExForm {
public:
  THelpCtxForm();
  QLineEdit* FormName;
  QLineEdit* ItemName;
  QLineEdit* HelpCtx;
};

// The what's-this options: the profile file and developer mode.
class TWhatsThisOptionsForm : public TExForm {
public:
  TWhatsThisOptionsForm();
  QLineEdit* Profile;
  QCheckBox* DesignMode;
};

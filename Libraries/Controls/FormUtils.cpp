/*
 * Holds the form plumbing shared by the module's dialogs: a dialog base with a title-bar help
 * button, non-modal forms and the application's hint hide pause. It also provides a what's-this
 * help mode, and message boxes and modal runs that tests can replace. Modal forms and message
 * boxes go through process-wide hooks when set, else through exec. The what's-this object is
 * created once and filters the whole application. It takes over the help button of TExForm
 * windows. A click then maps the widget under the cursor to an INI section and key, and either
 * shows the stored help or, in design mode, lets it be edited and written back.
 */
#include "Libraries/Controls/FormUtils.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <charconv>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <vector>

#include "Libraries/Controls/HtmlHelps.h"
#include "Libraries/Controls/PrivateProfiles.h"

#include "platform/rtl/SysUtils.h"

namespace {

// Function-local statics are created on first use and stay empty until a setter stores a hook.
TModalFormRunner& ModalFormRunner() {
  static TModalFormRunner runner;
  return runner;
}

TAppMessageBoxHandler& MessageBoxHandler() {
  static TAppMessageBoxHandler handler;
  return handler;
}

// The low four flag bits pick the buttons (Yes/No for MB_YESNO, otherwise only OK) and the next
// four pick the icon; any answer other than Yes, No or OK, such as closing the box, comes back as
// IDCANCEL.
int RealMessageBox(const std::string& aText, const std::string& aCaption, int aFlags) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(QStr(aCaption));
  box.setText(QStr(aText));
  // MB_TASKMODAL blocks the whole application; without it only the parent window is blocked.
  box.setWindowModality((aFlags & MB_TASKMODAL) ? Qt::ApplicationModal : Qt::WindowModal);
  if ((aFlags & 0x0F) == MB_YESNO) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Example: MB_YESNO | MB_DEFBUTTON2 makes No the default button; MB_YESNO alone makes it Yes.
    box.setDefaultButton((aFlags & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  switch (aFlags & 0xF0) {
  case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
  case 0x0020: box.setIcon(QMessageBox::Question); break;
  case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
  default: break;
  }
  // Pushes an arrow cursor so a busy cursor set elsewhere does not show over the box, and pops
  // exactly that level afterwards.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = box.exec();
  QApplication::restoreOverrideCursor();
  switch (answer) {
  case QMessageBox::Yes: return IDYES;
  case QMessageBox::No: return IDNO;
  case QMessageBox::Ok: return IDOK;
  default: return IDCANCEL;
  }
}

} // namespace

TExForm::TExForm(QWidget* aParent) : QDialog(aParent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  // The what's-this hook must be in place before the help button is first pressed.
  WhatsThis();
}

bool TExForm::event(QEvent* anEvent) {
  // Dropping the what's-this event keeps Qt from showing its own what's-this text for this form.
  if (anEvent->type() == QEvent::WhatsThis) return true;
  return QDialog::event(anEvent);
}

namespace {

// Guarded, so a destroyed application window reads as null instead of dangling.
QPointer<QWidget>& ApplicationWindowRef() {
  static QPointer<QWidget> window;
  return window;
}

} // namespace

QWidget* ApplicationWindow() { return ApplicationWindowRef(); }
void SetApplicationWindow(QWidget* aWindow) { ApplicationWindowRef() = aWindow; }

TNonModalForm::TNonModalForm() : TNonModalForm(nullptr) {}

// A form without a parent is parented to the application window, if one is set, so it stays above
// it.
TNonModalForm::TNonModalForm(QWidget* aParent) : TExForm(aParent ? aParent : ApplicationWindow()) {
  // A window of its own that stays above its owner, not a modal dialog.
  setWindowFlag(Qt::Window, true);
  setModal(false);
}

QWidget* TNonModalForm::WindowOfHandle(uintptr_t aHandle) {
  // Handle zero gives null; otherwise the lookup finds a widget of this process by its window id,
  // or null when none matches.
  if (!aHandle) return nullptr;
  return QWidget::find(static_cast<WId>(aHandle));
}

void TNonModalForm::ShowForm() {
  // A minimized form is restored rather than just shown, then raised and activated to come to the
  // front.
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

// ---- Hints ----

namespace {

// The application's hint hide pause. Qt has none: a control's hint shows for the control's own duration,
// so the filter hands the pause to each control whose hint is asked for and that chose none itself.
class THintHidePause : public QObject {
public:
  // -1 means no pause; any pause stored is positive.
  int Pause = -1;

  // Non-positive values become -1. Taken controls whose duration still equals the old pause get
  // the new one, while controls changed since keep theirs. Example: pause 3000, Set(5000) moves
  // them to 5000; Set(0) sets them to -1, forgets them and removes the filter.
  void Set(int aPause) {
    const int before = Pause;
    Pause = aPause > 0 ? aPause : -1;
    for (const QPointer<QWidget>& control : FTaken)
      if (control && control->toolTipDuration() == before) control->setToolTipDuration(Pause);
    if (Pause < 0) FTaken.clear();
    if (!qApp) return;
    // Removing before installing keeps the filter in the application once, and only while a pause
    // is set.
    qApp->removeEventFilter(this);
    if (Pause > 0) qApp->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* aWatched, QEvent* anEvent) override {
    if (anEvent->type() == QEvent::ToolTip && aWatched->isWidgetType()) {
      auto* control = static_cast<QWidget*>(aWatched);
      // Only controls without their own duration take the pause; each is remembered so later Set
      // calls can move it, and dead entries are pruned first.
      if (control->toolTipDuration() <= 0 && Pause > 0) {
        control->setToolTipDuration(Pause);
        std::erase_if(FTaken, [](const QPointer<QWidget>& aControl) { return aControl.isNull(); });
        FTaken.emplace_back(control);
      }
    }
    // The tooltip event still goes on, so the hint shows with the duration just given.
    return QObject::eventFilter(aWatched, anEvent);
  }

private:
  std::vector<QPointer<QWidget>> FTaken;
};

THintHidePause& HintHidePauseState() {
  static THintHidePause* state = new THintHidePause; // lives until the application goes
  return *state;
}

} // namespace

int HintHidePause() { return HintHidePauseState().Pause; }
void SetHintHidePause(int aPause) { HintHidePauseState().Set(aPause); }

// ---- What's-this ----

namespace {

// The dynamic type's name is demangled when that succeeds and stripped of namespaces, e.g.
// "app::TMainForm" becomes "TMainForm"; on failure the mangled name is kept.
std::string ClassNameOf(const QObject* anObject) {
  std::string name = typeid(*anObject).name();
  int status = 0;
  if (char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
    if (status == 0) name = demangled;
    std::free(demangled);
  }
  if (const size_t at = name.rfind("::"); at != std::string::npos) name.erase(0, at + 2);
  return name;
}

// A named widget ends the walk with its own name. An unnamed one gets its parent's path plus a
// dot, its class name without a leading T or Q, and its index among the parent's earlier widget
// children. Example: an unnamed QLineEdit after two widgets in panel "Top" gives "Top.LineEdit2".
// The form itself never enters the path.
std::string ComponentPath(const QWidget* aComponent, const QWidget* aForm) {
  if (!aComponent->objectName().isEmpty()) return StdStr(aComponent->objectName());
  std::string path;
  const QWidget* parent = aComponent->parentWidget();
  if (parent && parent != aForm) path = ComponentPath(parent, aForm) + ".";
  std::string className = ClassNameOf(aComponent);
  if (!className.empty() && (className[0] == 'T' || className[0] == 'Q')) className.erase(0, 1);
  int index = 0;
  if (parent) {
    for (const QObject* child : parent->children()) {
      if (child == aComponent) break;
      if (child->isWidgetType()) ++index;
    }
  }
  return path + className + std::to_string(index);
}

} // namespace

TWhatsThis::TWhatsThis() {
  const QFileInfo program(QCoreApplication::applicationFilePath());
  // Example: program /opt/app/tool gives profile /opt/app/tool.INI.
  Profile = StdStr(program.absolutePath() + QStringLiteral("/") + program.completeBaseName() + QStringLiteral(".INI"));
  qApp->installEventFilter(this);
}

TWhatsThis::~TWhatsThis() {
  // Pops the override cursor that starting the tracking pushed.
  if (FTracking) QApplication::restoreOverrideCursor();
  if (qApp) qApp->removeEventFilter(this);
}

void TWhatsThis::SetTracking(bool aValue) {
  // Changing only on a real switch keeps cursor pushes and pops paired; each switch also forgets
  // the form the mode began on.
  if (aValue == FTracking) return;
  FTracking = aValue;
  if (aValue) QApplication::setOverrideCursor(Qt::WhatsThisCursor);
  else QApplication::restoreOverrideCursor();
  FModalForm = nullptr;
}

// The section is the form's class name and the key is "Form" or the component path. Hit codes
// other than client or scroll move the section to "Forms", and any non-client code is appended to
// the key, e.g. "Grid1(n)" for code n.
std::pair<std::string, std::string> TWhatsThis::HelpKey(const QWidget* aComponent, int aHitTest) {
  const QWidget* form = aComponent->window();
  std::string section = ClassNameOf(form);
  std::string key = aComponent == form ? std::string("Form") : ComponentPath(aComponent, form);
  if (aHitTest != HTCLIENT && aHitTest != HTHSCROLL && aHitTest != HTVSCROLL) section = "Forms";
  if (aHitTest != HTCLIENT) key += "(" + std::to_string(aHitTest) + ")";
  return {section, key};
}

std::string TWhatsThis::HelpContext(const QWidget* aComponent, int aHitTest) const {
  const auto [section, key] = HelpKey(aComponent, aHitTest);
  return GetPrivateProfileText(Profile, section, key, 256);
}

void TWhatsThis::HelpFor(const QWidget* aComponent, int aHitTest) {
  const std::string context = HelpContext(aComponent, aHitTest);
  // Outside design mode the stored context is shown. In design mode an editor opens on it, and OK
  // writes the edited text back to the profile.
  if (!DesignMode) {
    ShowHelp(context);
    return;
  }
  const auto [section, key] = HelpKey(aComponent, aHitTest);
  THelpCtxForm form;
  form.FormName->setText(QStr(section));
  form.ItemName->setText(QStr(key));
  form.HelpCtx->setText(QStr(context));
  if (ShowModalForm(form) == mrOk) WritePrivateProfileText(Profile, section, key, StdStr(form.HelpCtx->text()));
}

void TWhatsThis::Click(const QPoint& aGlobalPoint, int aHitTest) {
  // Saved before SetTracking clears it, so the acceptance check sees the form the mode began on,
  // and design mode can re-arm tracking for the next click.
  const QPointer<QWidget> modalForm = FModalForm;
  SetTracking(false);
  QWidget* component = QApplication::widgetAt(aGlobalPoint);
  // A click in a scroll bar is a click on its scroll area with the scroll bar's code.
  if (auto* bar = qobject_cast<QScrollBar*>(component)) {
    for (QWidget* up = bar->parentWidget(); up; up = up->parentWidget()) {
      if (qobject_cast<QAbstractScrollArea*>(up)) {
        component = up;
        aHitTest = bar->orientation() == Qt::Vertical ? HTVSCROLL : HTHSCROLL;
        break;
      }
    }
  }
  if (component) {
    FModalForm = modalForm;
    const bool accepted = Accepts(component->window());
    FModalForm = nullptr;
    if (accepted) HelpFor(component, aHitTest);
  }
  if (DesignMode) {
    SetTracking(true);
    FModalForm = modalForm;
  }
}

void TWhatsThis::ShowHelp(const std::string& aCtx) {
  const std::string folder = DefaultHelpFolder();
  // A context without a leading '#', including an empty one, is a topic name. "#42 Some text"
  // becomes popup id 42 with text "Some text" at the cursor; with no digits the id stays 0.
  if (aCtx.empty() || aCtx[0] != '#') {
    HtmlHelpDisplayTopic(folder, aCtx);
    return;
  }
  std::string rest = aCtx.substr(1);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  int id = 0;
  std::from_chars(rest.data(), rest.data() + digits, id);
  rest.erase(0, digits);
  // Leading spaces are removed; a rest of only spaces becomes empty.
  rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
  HtmlHelpDisplayPopup(folder, rest, id, QCursor::pos());
}

void TWhatsThis::ShowOptions() {
  // Tracking is off while the options dialog runs so its own clicks work normally, and it is back
  // on afterwards even after Cancel.
  SetTracking(false);
  TWhatsThisOptionsForm form;
  form.Profile->setText(QStr(Profile));
  form.DesignMode->setChecked(DesignMode);
  if (ShowModalForm(form) == mrOk) {
    Profile = StdStr(form.Profile->text());
    DesignMode = form.DesignMode->isChecked();
  }
  SetTracking(true);
}

bool TWhatsThis::eventFilter(QObject* aWatched, QEvent* anEvent) {
  // The window system reports the title-bar help button to the application. For a form of the module
  // this mode answers it and Qt's own what's-this mode never begins, so that one mechanism handles
  // every use of the button; other windows keep Qt's.
  if (anEvent->type() == QEvent::EnterWhatsThisMode && aWatched == qApp) {
    auto* form = dynamic_cast<TExForm*>(QApplication::activeWindow());
    if (!form) return false;
    SetTracking(true);
    FModalForm = form;
    return true;
  }
  // Only while tracking are mouse and key events intercepted application-wide.
  if (!FTracking) return QObject::eventFilter(aWatched, anEvent);
  switch (anEvent->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    const QPoint point = static_cast<QMouseEvent*>(anEvent)->globalPosition().toPoint();
    RunGuarded([&] { Click(point, HTCLIENT); });
    return true;
  }
  case QEvent::MouseButtonRelease:
    // The release is swallowed too, so the widget under the cursor never gets a release without
    // its press.
    return true;
  case QEvent::KeyPress: {
    const int key = static_cast<QKeyEvent*>(anEvent)->key();
    // Escape leaves the mode, F1 opens the options, and every other key is swallowed.
    if (key == Qt::Key_Escape) SetTracking(false);
    else if (key == Qt::Key_F1) RunGuarded([this] { ShowOptions(); });
    return true;
  }
  default:
    return QObject::eventFilter(aWatched, anEvent);
  }
}

TWhatsThis& WhatsThis() {
  static TWhatsThis* whatsThis = new TWhatsThis; // lives until the application goes
  return *whatsThis;
}

namespace {

QPushButton* AddButton(QDialogButtonBox* aBox, const char* aName, const char* aText, QDialogButtonBox::ButtonRole aRole) {
  QPushButton* button = aBox->addButton(QString::fromUtf8(aText), aRole);
  // Object names let tests and the what's-this paths find the buttons.
  button->setObjectName(QString::fromLatin1(aName));
  return button;
}

// "ОК" (the default) and "Отмена" as the last row of aLayout, closing aForm with mrOk or mrCancel.
void AddOkCancel(QDialog* aForm, QFormLayout* aLayout) {
  auto* buttons = new QDialogButtonBox;
  AddButton(buttons, "Ok", "ОК", QDialogButtonBox::AcceptRole)->setDefault(true);
  AddButton(buttons, "Cancel", "Отмена", QDialogButtonBox::RejectRole);
  // done with mrOk or mrCancel, so ShowModalForm returns these codes.
  QObject::connect(buttons, &QDialogButtonBox::accepted, aForm, [aForm] { aForm->done(mrOk); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, aForm, [aForm] { aForm->done(mrCancel); });
  aLayout->addRow(buttons);
}

QLineEdit* AddEdit(QFormLayout* aLayout, const char* aName, const char* aLabel, bool aReadOnly) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(aName));
  edit->setReadOnly(aReadOnly);
  aLayout->addRow(QString::fromUtf8(aLabel), edit);
  return edit;
}

} // namespace

THelpCtxForm::THelpCtxForm() {
  setWindowTitle(QStringLiteral("Изменение ContextID"));
  auto* layout = new QFormLayout(this);
  FormName = AddEdit(layout, "FormName", "Форма:", true);
  ItemName = AddEdit(layout, "ItemName", "Элемент:", true);
  HelpCtx = AddEdit(layout, "HelpCtx", "Код:", false);
  HelpCtx->setText(QStringLiteral("0"));
  AddOkCancel(this, layout);
  HelpCtx->setFocus();
}

TWhatsThisOptionsForm::TWhatsThisOptionsForm() {
  setWindowTitle(QStringLiteral("WhatsThisOptionsForm"));
  auto* layout = new QFormLayout(this);
  Profile = AddEdit(layout, "Profile", "INI файл:", false);
  DesignMode = new QCheckBox(QStringLiteral("Режим разработчика"));
  DesignMode->setObjectName(QStringLiteral("DesignMode"));
  layout->addRow(DesignMode);
  AddOkCancel(this, layout);
}

int ShowModalForm(QDialog& aForm) {
  // A set runner replaces the real modal run, e.g. a test filling the form; otherwise the dialog's
  // own exec decides.
  if (const TModalFormRunner& runner = ModalFormRunner()) return runner(aForm);
  return aForm.exec();
}

TModalFormRunner SetModalFormRunner(TModalFormRunner aRunner) {
  // The previous hook is returned so a caller can put it back.
  TModalFormRunner before = std::move(ModalFormRunner());
  ModalFormRunner() = std::move(aRunner);
  return before;
}

int AppMessageBox(std::string_view aText, std::string_view aCaption, int aFlags) {
  // Any exception from the handler or the real box gives IDCANCEL.
  try {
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

void ShowExceptionMessage(const std::exception& anError) { ShowAppMessageBox(anError.what(), MB_OK | MB_ICONERROR); }

TAppMessageBoxHandler SetAppMessageBoxHandler(TAppMessageBoxHandler aHandler) {
  TAppMessageBoxHandler before = std::move(MessageBoxHandler());
  MessageBoxHandler() = std::move(aHandler);
  return before;
}

// True when the action finished; a std::exception shows its text, anything else a generic error
// message, and the result is then false.
bool RunGuarded(const std::function<void()>& anAction) {
  try {
    anAction();
    return true;
  } catch (const std::exception& e) {
    ShowExceptionMessage(e);
  } catch (...) {
    ShowExceptionMessage(Exception("Неизвестная ошибка"));
  }
  return false;
}

/*
 * Tests the help support of forms and related windows. It covers how a control's help section and
 * key are formed, and how the shared object returned by WhatsThis() reacts to the title-bar help
 * button, Escape and clicks. It also covers reading contexts from an INI profile and writing one
 * in design mode, and keeping help topics and popups inside a help folder. Ownership of non-modal
 * forms and the two help dialogs are checked last. Tests that depend on Profile, DesignMode or
 * tracking set them themselves, because the object outlives each test. TBoxes turns message boxes
 * into recorded texts, so failures of the help show up in a vector.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "Libraries/Controls/FormUtils.h"
#include "Libraries/Controls/HtmlHelps.h"

namespace {

// An empty form subclass; its class name is the help section the expectations below use.
class TFoo : public TExForm {};

// Records message boxes; restores the handler before.
struct TBoxes {
  // Text of each box shown while the recorder lives, in order; title and flags are dropped.
  std::vector<std::string> Texts;
  // Installs the recorder on construction and keeps the handler it replaced; every box answers
  // IDOK, so code waiting for a choice carries on as if it were confirmed.
  TAppMessageBoxHandler Before = SetAppMessageBoxHandler([this](const std::string& aText, const std::string&, int) {
    Texts.push_back(aText);
    return IDOK;
  });
  // Puts the earlier handler back, so a recorder scoped to one test does not capture boxes of the
  // next.
  ~TBoxes() { SetAppMessageBoxHandler(std::move(Before)); }
};

// Creates missing parent folders first and writes the bytes unchanged; a failed open returns from
// this helper only, since ASSERT in a void helper does not stop the calling test.
void WriteFile(const QString& aPath, const QByteArray& aText) {
  QDir().mkpath(QFileInfo(aPath).absolutePath());
  QFile file(aPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(aText);
}

// The keys read as: a caption hit goes to the Forms section as Form plus the hit code, a client
// hit on the form is Form under its class, and an unnamed control is its parent's path, its class
// without the Q and its zero-based place among the parent's children.
TEST(WhatsThisTest, HelpKeysOfFormsAndUnnamedControls) {
  TFoo form;
  auto* panel = new QWidget(&form);
  panel->setObjectName(QStringLiteral("Panel1"));
  new QLineEdit(panel);
  new QLineEdit(panel);
  auto* list = new QListWidget(panel); // the third control of the panel
  auto* named = new QLineEdit(panel);
  named->setObjectName(QStringLiteral("Name"));

  using TKey = std::pair<std::string, std::string>;
  // HTCAPTION's code 2 appears in parentheses, and the section is the shared Forms, not TFoo.
  EXPECT_EQ(TWhatsThis::HelpKey(&form, HTCAPTION), TKey("Forms", "Form(2)"));
  EXPECT_EQ(TWhatsThis::HelpKey(&form, HTCLIENT), TKey("TFoo", "Form"));
  // Index 2 because the two unnamed edits before the list take 0 and 1; the scroll-bar hit adds
  // HTVSCROLL's code 7.
  EXPECT_EQ(TWhatsThis::HelpKey(list, HTVSCROLL), TKey("TFoo", "Panel1.ListWidget2(7)"));
  // A named control is keyed by its object name alone, with neither panel path nor hit code for a
  // client hit.
  EXPECT_EQ(TWhatsThis::HelpKey(named, HTCLIENT), TKey("TFoo", "Name"));
}

// The title-bar help button as the window system reports it: a request to the application.
void PressHelpButton() {
  // Posting instead of sending runs the request through the application's event handling, where
  // the hook set up by WhatsThis() can claim it; Qt owns and frees the posted event, and
  // processEvents delivers it before the caller checks.
  QCoreApplication::postEvent(qApp, new QEvent(QEvent::EnterWhatsThisMode));
  QCoreApplication::processEvents();
}

// Delivers a left press then release at the widget's centre straight to the widget, without the
// window system.
void ClickOn(QWidget* aWidget) {
  const QPoint point = aWidget->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, point, aWidget->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(aWidget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, point, aWidget->mapToGlobal(point), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(aWidget, &release);
}

TEST(WhatsThisTest, TitleButtonTracksTheFormAndEveryUseShowsTheTopic) {
  QTemporaryDir folder;
  TWhatsThis& whatsThis = WhatsThis();
  // A fresh profile in a temporary folder, so no context written by another test is seen here.
  whatsThis.Profile = StdStr(folder.filePath(QStringLiteral("host.INI")));
  // Outside design mode a click shows help rather than opening the context editor.
  whatsThis.DesignMode = false;
  TFoo form;
  auto* layout = new QVBoxLayout(&form);
  auto* edit = new QLineEdit;
  edit->setObjectName(QStringLiteral("Area"));
  layout->addWidget(edit);
  form.resize(200, 100);
  form.show();
  form.activateWindow();
  QCoreApplication::processEvents();
  // The button is expected to act on the active window only, so the test stops if activation
  // failed.
  ASSERT_EQ(QApplication::activeWindow(), &form);
  {
    // Scoped so QSettings writes the key and syncs the file on destruction before HelpContext
    // reads it.
    QSettings profile(QStr(whatsThis.Profile), QSettings::IniFormat);
    profile.setValue(QStringLiteral("TFoo/Area"), QStringLiteral("no-such-topic.html"));
  }
  // The context is the raw value of TFoo/Area; no such topic file exists, so every click below
  // ends in an error box.
  EXPECT_EQ(whatsThis.HelpContext(edit, HTCLIENT), "no-such-topic.html");

  TBoxes boxes;
  // Three rounds check that the button starts tracking again after each click and that every click
  // asks for help, not only the first.
  for (size_t use = 1; use <= 3; ++use) {
    PressHelpButton();
    EXPECT_TRUE(whatsThis.Tracking()) << "use " << use;
    EXPECT_EQ(whatsThis.ModalForm(), &form) << "use " << use;
    // Accepts takes the tracked form and refuses null.
    EXPECT_TRUE(whatsThis.Accepts(&form));
    EXPECT_FALSE(whatsThis.Accepts(nullptr));
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode()) << "use " << use; // one mechanism answers the button
    ClickOn(edit);
    // The click ends tracking as well as asking for help.
    EXPECT_FALSE(whatsThis.Tracking()) << "use " << use;
    // No help folder beside the test program: the help is tried and reports, no crash.
    ASSERT_EQ(boxes.Texts.size(), use);
    // rfind from position 0 is a prefix test: each box must begin with the help-error text.
    EXPECT_EQ(boxes.Texts.back().rfind("Ошибка справочной системы: ", 0), 0u);
  }
}

TEST(WhatsThisTest, OtherWindowsKeepQtsOwnMode) {
  TWhatsThis& whatsThis = WhatsThis(); // the hook is in place
  QWidget window;
  window.show();
  window.activateWindow();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &window);
  PressHelpButton();
  EXPECT_FALSE(whatsThis.Tracking());
  // With a plain QWidget active the request is left to Qt, which enters its own mode; leaving it
  // keeps that mode out of later tests.
  EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
  QWhatsThis::leaveWhatsThisMode();
}

// Escape sent to the tracked form stops tracking and shows nothing, so the recorder stays empty.
TEST(WhatsThisTest, EscapeEndsTrackingWithoutHelp) {
  TWhatsThis& whatsThis = WhatsThis();
  TFoo form;
  form.show();
  whatsThis.SetTracking(true);
  TBoxes boxes;
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &escape);
  EXPECT_FALSE(whatsThis.Tracking());
  EXPECT_TRUE(boxes.Texts.empty());
}

// The profile is a hand-kept INI file: each context is the text of its line, whatever characters it holds,
// and keys and sections are found ignoring case.
TEST(WhatsThisTest, ContextsAreTheTextsOfTheirProfileLines) {
  QTemporaryDir folder;
  TWhatsThis& whatsThis = WhatsThis();
  whatsThis.Profile = StdStr(folder.filePath(QStringLiteral("host.INI")));
  // CRLF lines, a comment line, spaces around the equals sign and a quoted value: the expectations
  // show outer spaces trimmed, quotes removed with the spaces inside them kept.
  WriteFile(QStr(whatsThis.Profile), "; help of the wizard\r\n[TFoo]\r\nPopup=#12 popups.txt\r\nComma = a,b.html \r\n"
                                     "Semicolon=x;y.html\r\nQuoted=\"  q.html  \"\r\nname=lower.html\r\n"
                                     "[Forms]\r\nForm(2)=caption.html\r\n");
  TFoo form;
  auto* layout = new QVBoxLayout(&form);
  const struct {
    const char* Name;
    const char* Context;
  } cases[] = {{"Popup", "#12 popups.txt"}, {"Comma", "a,b.html"}, {"Semicolon", "x;y.html"},
               {"Quoted", "  q.html  "},    {"Name", "lower.html"},  {"Missing", ""}};
  for (const auto& c : cases) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(c.Name));
    layout->addWidget(edit);
    EXPECT_EQ(whatsThis.HelpContext(edit, HTCLIENT), c.Context) << c.Name;
  }
  // The caption context is read from Forms under Form(2), the same key HelpKey gives a caption
  // hit.
  EXPECT_EQ(whatsThis.HelpContext(&form, HTCAPTION), "caption.html");
}

TEST(WhatsThisTest, DesignModeAssignsTheContextAndKeepsTracking) {
  QTemporaryDir folder;
  TWhatsThis& whatsThis = WhatsThis();
  whatsThis.Profile = StdStr(folder.filePath(QStringLiteral("host.INI")));
  // Assigning one context leaves every other line of the profile as it was.
  const QByteArray others = "; help of the wizard\r\n[Forms]\r\nForm(2)=caption.html\r\n[TFoo]\r\nComma=a,b.html\r\n"
                            "Semicolon=x;y.html\r\n\r\n[TBar]\r\nArea=bar.html\r\n";
  WriteFile(QStr(whatsThis.Profile), others);
  // In design mode a click opens the context editor instead of showing help.
  whatsThis.DesignMode = true;
  TFoo form;
  auto* layout = new QVBoxLayout(&form);
  auto* edit = new QLineEdit;
  edit->setObjectName(QStringLiteral("Area"));
  layout->addWidget(edit);
  form.show();
  whatsThis.SetTracking(true);
  // Tracking and the tracked form are set directly, without pressing the help button.
  whatsThis.SetModalForm(&form);
  std::string seen;
  // Replaces the modal run of the editor: records the form and item names it was filled with,
  // types a context and accepts as OK would.
  const TModalFormRunner before = SetModalFormRunner([&](QDialog& aForm) {
    auto& editor = dynamic_cast<THelpCtxForm&>(aForm);
    seen = StdStr(editor.FormName->text() + QStringLiteral("|") + editor.ItemName->text());
    editor.HelpCtx->setText(QStringLiteral("area.html"));
    return int(mrOk);
  });
  // Click takes a global point and a hit code; the edit's centre makes the edit the item being
  // assigned.
  whatsThis.Click(edit->mapToGlobal(edit->rect().center()), HTCLIENT);
  SetModalFormRunner(before);
  EXPECT_EQ(seen, "TFoo|Area");
  EXPECT_EQ(whatsThis.HelpContext(edit, HTCLIENT), "area.html");
  QFile profile(QStr(whatsThis.Profile));
  ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
  // The new key goes after the last key of TFoo and before its blank line; the comment and the
  // other sections keep their bytes.
  EXPECT_EQ(profile.readAll().toStdString(),
            "; help of the wizard\r\n[Forms]\r\nForm(2)=caption.html\r\n[TFoo]\r\nComma=a,b.html\r\n"
            "Semicolon=x;y.html\r\nArea=area.html\r\n\r\n[TBar]\r\nArea=bar.html\r\n");
  // Unlike a help click, an assignment leaves tracking and the tracked form as they were.
  EXPECT_TRUE(whatsThis.Tracking());
  EXPECT_EQ(whatsThis.ModalForm(), &form);
  // Reset so later tests start outside design mode with tracking off.
  whatsThis.DesignMode = false;
  whatsThis.SetTracking(false);
}

TEST(WhatsThisTest, TrackedFormFreedMeanwhileIsForgotten) {
  TWhatsThis& whatsThis = WhatsThis();
  auto* form = new TFoo;
  whatsThis.SetTracking(true);
  whatsThis.SetModalForm(form);
  // The form is deleted while it is still the tracked one; ModalForm must then give null rather
  // than the freed pointer.
  delete form;
  EXPECT_EQ(whatsThis.ModalForm(), nullptr);
  whatsThis.SetTracking(false);
}

TEST(HtmlHelpTest, TopicsStayInsideTheHelpFolder) {
  QTemporaryDir root;
  const QString help = root.filePath(QStringLiteral("host.help"));
  // The help folder is a child of the temporary root, so secret.html lies just outside it, the
  // target of the escapes tried below.
  WriteFile(help + QStringLiteral("/index.html"), "<html><head><title>Начало</title></head><body>index</body></html>");
  WriteFile(help + QStringLiteral("/import/files.html"), "<html><body>files</body></html>");
  WriteFile(root.filePath(QStringLiteral("secret.html")), "<html><body>secret</body></html>");
  WriteFile(help + QStringLiteral("/popups.txt"), ".topic 11\nFirst\n.topic 12\nВторая подсказка\n.topic 13\nThird\n");
  const std::string folder = StdStr(help);

  TBoxes boxes;
  // An empty topic opens the folder's index.html.
  EXPECT_TRUE(HtmlHelpDisplayTopic(folder, ""));
  EXPECT_TRUE(HelpWindow()->source().toLocalFile().endsWith(QStringLiteral("/index.html")));
  // A backslash path is accepted and resolved as a subfolder.
  EXPECT_TRUE(HtmlHelpDisplayTopic(folder, "import\\files.html"));
  EXPECT_TRUE(HelpWindow()->source().toLocalFile().endsWith(QStringLiteral("/import/files.html")));
  // Parent steps, an absolute path, a drive letter and a missing file are each refused with one
  // error box, five in all, and the window keeps its last good page.
  for (const char* bad : {"../secret.html", "/etc/passwd", "import/../../secret.html", "missing.html", "c:/x.html"})
    EXPECT_FALSE(HtmlHelpDisplayTopic(folder, bad)) << bad;
  EXPECT_EQ(boxes.Texts.size(), 5u);
  EXPECT_TRUE(HelpWindow()->source().toLocalFile().endsWith(QStringLiteral("/import/files.html")));

  // The popup file holds .topic blocks; number 12 gives the text under its header, up to the next
  // one.
  EXPECT_TRUE(HtmlHelpDisplayPopup(folder, "popups.txt", 12, QPoint(10, 10)));
  EXPECT_EQ(LastHelpPopup(), "Вторая подсказка");
  EXPECT_FALSE(HtmlHelpDisplayPopup(folder, "popups.txt", 99, QPoint(10, 10)));
  // An empty popup file name falls back to cshelp.txt, which this folder lacks.
  EXPECT_FALSE(HtmlHelpDisplayPopup(folder, "", 12, QPoint(10, 10))); // no cshelp.txt in this folder
  // A folder that does not exist fails even for the default topic.
  EXPECT_FALSE(HtmlHelpDisplayTopic(StdStr(root.filePath(QStringLiteral("none.help"))), ""));
}

TEST(NonModalFormTest, OwnedByTheApplicationWindowOrTheGivenOne) {
  QWidget main;
  QWidget other;
  SetApplicationWindow(&main);
  TNonModalForm byDefault;
  TNonModalForm byParent(&other);
  // With no parent the form is owned by the window given to SetApplicationWindow; a given parent
  // wins over it.
  EXPECT_EQ(byDefault.parentWidget(), &main);
  EXPECT_EQ(byParent.parentWidget(), &other);
  EXPECT_TRUE(byDefault.isWindow());
  EXPECT_FALSE(byDefault.isModal());
  byDefault.showMinimized();
  // ShowForm brings a minimized form back to a visible, normal state.
  byDefault.ShowForm();
  EXPECT_TRUE(byDefault.isVisible());
  EXPECT_FALSE(byDefault.isMinimized());
  EXPECT_EQ(TNonModalForm::WindowOfHandle(0), nullptr);
  // Cleared, the application window no longer becomes the owner of new forms.
  SetApplicationWindow(nullptr);
  TNonModalForm alone;
  EXPECT_EQ(alone.parentWidget(), nullptr);
}

TEST(WhatsThisOptionsTest, FormsCarryTheirNamedControls) {
  // Both dialogs build their named controls on construction, so these can be read without showing
  // them.
  THelpCtxForm context;
  EXPECT_EQ(context.windowTitle().toStdString(), "Изменение ContextID");
  EXPECT_EQ(context.HelpCtx->text().toStdString(), "0");
  EXPECT_TRUE(context.FormName->isReadOnly());
  TWhatsThisOptionsForm options;
  EXPECT_EQ(options.DesignMode->text().toStdString(), "Режим разработчика");
}

} // namespace

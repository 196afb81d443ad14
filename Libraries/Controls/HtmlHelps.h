#pragma once
// The module's help: a folder of HTML topics beside the running program, shown in a help window, and
// popup texts shown as tool tips.

#include <QPoint>
#include <string>

class QTextBrowser;

// The help folder: the running program's path without its extension, followed by ".help".
std::string DefaultHelpFolder();
// Shows aTopic, a path inside aFolder ("index.html" when empty), in the help window. A topic that leaves
// the folder or does not exist shows "Ошибка справочной системы: " with the reason; answers whether the
// topic is shown.
bool HtmlHelpDisplayTopic(const std::string& aFolder, const std::string& aTopic);
// Shows popup text aId of aPopupFile (a text file of ".topic <id>" blocks inside aFolder; "cshelp.txt"
// when empty) as a tool tip at aPoint. Failures as above.
bool HtmlHelpDisplayPopup(const std::string& aFolder, const std::string& aPopupFile, int aId, const QPoint& aPoint);
// The help window, created on first use; none before.
QTextBrowser* HelpWindow(bool aCreate = false);
// The popup text last shown (for the tests and the accessibility of tool tips).
const std::string& LastHelpPopup();

/*
 * Shows help taken from a folder. Every requested file passes FileInFolder, which refuses
 * absolute, drive-qualified and ".." paths. It then requires the canonical file to lie under the
 * canonical folder, so links leading out of the folder fail too. Topics open in one QTextBrowser
 * held by a QPointer, and a new window is built after the old one is closed and deleted. Popups
 * are read from a text file and shown as a tool tip. Each failure shows one message box and
 * answers false.
 */
#include "Libraries/Controls/HtmlHelps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolTip>
#include <QUrl>

#include "Libraries/Controls/FormUtils.h"

namespace {

// Function-local statics, created on first call and shared by the functions below.
QPointer<QTextBrowser>& HelpWindowRef() {
  static QPointer<QTextBrowser> window;
  return window;
}

std::string& LastPopupRef() {
  static std::string text;
  return text;
}

void HelpError(const std::string& aReason) {
  ShowAppMessageBox("Ошибка справочной системы: " + aReason, MB_OK);
}

// The file of aRelative inside aFolder, or an empty string when the path would leave the folder or the
// file does not exist. Sets aReason on failure.
QString FileInFolder(const std::string& aFolder, const std::string& aRelative, std::string& aReason) {
  const QString relative = QStr(aRelative);
  // '/' and '\' both count as separators, so "a\..\b" is refused like "a/../b". A leading
  // backslash or any ':' is refused before the file system is touched.
  if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('\\')) ||
      relative.contains(QLatin1Char(':')) || relative.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."))) {
    aReason = "недопустимый раздел справки \"" + aRelative + "\"";
    return {};
  }
  const QFileInfo folder(QStr(aFolder));
  if (!folder.isDir()) {
    aReason = "не найдена справка \"" + aFolder + "\"";
    return {};
  }
  QString path = relative;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QFileInfo file(QDir(folder.canonicalFilePath()).filePath(path));
  // canonicalFilePath resolves links and is empty for a file that does not exist, so emptiness
  // means "not found".
  const QString canonical = file.canonicalFilePath();
  if (canonical.isEmpty() || !file.isFile()) {
    aReason = "не найден раздел справки \"" + aRelative + "\"";
    return {};
  }
  // The added '/' stops a sibling such as "x.help2" from passing as inside "x.help".
  if (!canonical.startsWith(folder.canonicalFilePath() + QLatin1Char('/'))) {
    aReason = "недопустимый раздел справки \"" + aRelative + "\"";
    return {};
  }
  return canonical;
}

} // namespace

std::string DefaultHelpFolder() {
  const QFileInfo program(QCoreApplication::applicationFilePath());
  // For example, /opt/app/tool.bin gives /opt/app/tool.help. completeBaseName drops only the last
  // suffix.
  return StdStr(program.absolutePath() + QStringLiteral("/") + program.completeBaseName() + QStringLiteral(".help"));
}

QTextBrowser* HelpWindow(bool aCreate) {
  QPointer<QTextBrowser>& window = HelpWindowRef();
  if (!window && aCreate) {
    // The window is parented to the application window when there is one, and Qt::Window makes it
    // a separate top-level window. WA_DeleteOnClose frees it on close, after which the QPointer
    // reads null.
    window = new QTextBrowser(ApplicationWindow());
    window->setWindowFlag(Qt::Window, true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setOpenLinks(true);
    window->setOpenExternalLinks(false);
    window->resize(720, 540);
  }
  return window;
}

bool HtmlHelpDisplayTopic(const std::string& aFolder, const std::string& aTopic) {
  std::string reason;
  // A topic may carry an anchor after '#'.
  std::string topic = aTopic.empty() ? std::string("index.html") : aTopic;
  std::string anchor;
  // Only the first '#' splits: "a.html#b#c" gives topic "a.html" and anchor "b#c".
  if (const size_t at = topic.find('#'); at != std::string::npos) {
    anchor = topic.substr(at + 1);
    topic.erase(at);
  }
  const QString file = FileInFolder(aFolder, topic, reason);
  if (file.isEmpty()) {
    HelpError(reason);
    return false;
  }
  QTextBrowser* window = HelpWindow(true);
  // Resources looked up through search paths are found beside the topic file.
  window->setSearchPaths({QFileInfo(file).absolutePath()});
  QUrl url = QUrl::fromLocalFile(file);
  if (!anchor.empty()) url.setFragment(QStr(anchor));
  window->setSource(url);
  // The title comes from the document just loaded, falling back to the topic path without its
  // anchor.
  window->setWindowTitle(window->documentTitle().isEmpty() ? QStr(topic) : window->documentTitle());
  window->show();
  window->raise();
  return true;
}

bool HtmlHelpDisplayPopup(const std::string& aFolder, const std::string& aPopupFile, int aId, const QPoint& aPoint) {
  std::string reason;
  const QString file = FileInFolder(aFolder, aPopupFile.empty() ? std::string("cshelp.txt") : aPopupFile, reason);
  if (file.isEmpty()) {
    HelpError(reason);
    return false;
  }
  QFile input(file);
  if (!input.open(QIODevice::ReadOnly)) {
    HelpError("не удалось прочитать \"" + aPopupFile + "\"");
    return false;
  }
  // Blocks of ".topic <id>" followed by the text lines of that popup.
  QStringList lines;
  bool inTopic = false;
  const QString wanted = QString::number(aId);
  // A ".topic" line, in any case, opens a block, and the wanted block collects trimmed lines up to
  // the next ".topic" or the end of the file. The id is compared as text, so ".topic 012" does not
  // match 12.
  while (!input.atEnd()) {
    const QString line = QString::fromUtf8(input.readLine()).trimmed();
    if (line.startsWith(QStringLiteral(".topic"), Qt::CaseInsensitive)) {
      if (inTopic) break;
      inTopic = line.mid(6).trimmed() == wanted;
      continue;
    }
    if (inTopic) lines << line;
  }
  // inTopic is still set only when the wanted block was reached, since the loop breaks at the
  // block after it.
  if (!inTopic) {
    HelpError("не найден текст подсказки " + std::to_string(aId));
    return false;
  }
  // Blank lines inside the block are kept; only those at its ends are trimmed.
  LastPopupRef() = StdStr(lines.join(QLatin1Char('\n')).trimmed());
  QToolTip::showText(aPoint, QStr(LastPopupRef()));
  return true;
}

const std::string& LastHelpPopup() { return LastPopupRef(); }

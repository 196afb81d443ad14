#include "apps/korvan-host/ImportCommand.h"

#include <dirent.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "Libraries/CoordinateSystems/ContourTransformers.h"
#include "apps/korvan-host/AddonLoader.h"
#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostDatabase.h"
#include "platform/rtl/FileOpenChecks.h"
#include "platform/rtl/SystemReasons.h"
#include "platform/rtl/Utf16.h"
#include "platform/text/CodePages.h"
#include "platform/text/EscapedTexts.h"

namespace {

// The add-on whose command 0 imports agency files.
const TGUID kImportAddonClass = {0xC0EE6F5E, 0x298D, 0x4ED8, {0xAE, 0xFA, 0x32, 0x4D, 0x51, 0x68, 0xD1, 0x7E}};

// The handlers' state is set up before the program's own constructors run (InstallEarlyImportStops):
// constant-initialized, which no constructor sets again after them.
constinit std::atomic<bool> GStopRequested{false};
// Ctrl-C and SIGTERM received while the run goes.
constinit std::atomic<int> GInterrupts{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Writes all of aText to aFile with write(2) alone, as a signal handler may.
void WriteAll(int aFile, std::string_view aText) {
  for (size_t done = 0; done < aText.size();) {
    const ssize_t written = ::write(aFile, aText.data() + done, aText.size() - done);
    if (written > 0) done += static_cast<size_t>(written);
    else if (written < 0 && errno != EINTR) return;
  }
}

// Where the terminal's or the log's line stands on standard error, so that what a stop request writes
// there begins on a line of its own: at a line's start, on the progress line drawn in place (which the
// text takes the place of), or inside another line (which the text leaves with a line feed). A signal may
// come in the middle of a write: set before it to what the line holds while it goes on (inside a line,
// but for the progress line, which begins with its carriage return), and after it to where it ended.
enum TErrLine : int { elStart, elProgress, elInside };
constinit std::atomic<int> GErrLine{elStart};

// Writes aText to aFile (standard error, or standard output on the terminal standard error is on).
void WriteLineState(int aFile, std::string_view aText, TErrLine aDuring, TErrLine anEnd) {
  if (aText.empty()) return;
  GErrLine = aDuring;
  WriteAll(aFile, aText);
  GErrLine = anEnd;
}

// Writes aText to standard error.
void PrintErrText(std::string_view aText) {
  WriteLineState(STDERR_FILENO, aText, elInside, aText.empty() || aText.back() == '\n' ? elStart : elInside);
}

[[gnu::format(printf, 1, 2)]] void PrintErr(const char* aFormat, ...) {
  va_list arguments;
  va_start(arguments, aFormat);
  va_list again;
  va_copy(again, arguments);
  char small[512];
  const int length = std::vsnprintf(small, sizeof small, aFormat, arguments);
  va_end(arguments);
  if (length < 0) {
    va_end(again);
    return;
  }
  std::string text;
  if (static_cast<size_t>(length) < sizeof small) {
    text.assign(small, static_cast<size_t>(length));
  } else {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), aFormat, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  PrintErrText(text);
}

// A text the signal handler writes as it stands: it may call nothing but write(2) and _exit.
struct TPreparedText {
  char Text[2048] = {};
  size_t Length = 0;

  // Nothing here needs more than the C library.
  void Set(std::string_view aText) {
    // Cut at the start of a character where it does not fit, ending with its line feed.
    size_t length = std::min(aText.size(), sizeof Text - 1);
    if (length < aText.size())
      while (length > 0 && (static_cast<unsigned char>(aText[length]) & 0xC0) == 0x80) --length;
    std::memcpy(Text, aText.data(), length);
    if (length > 0 && Text[length - 1] != '\n') Text[length++] = '\n';
    Length = length;
  }
  // On a line of its own: the progress line drawn in place gives way to it, another line is ended first.
  void Write() const {
    const int line = GErrLine.exchange(elInside);
    if (line == elProgress) WriteAll(STDERR_FILENO, "\r\x1b[K");
    else if (line == elInside) WriteAll(STDERR_FILENO, "\n");
    WriteAll(STDERR_FILENO, std::string_view(Text, Length));
    GErrLine = elStart;
  }
};

// What the first stop request says at once, and what a second one says of what was kept as it ends the
// program: the run keeps the latter up to date in one text while the handler may write the other.
constinit TPreparedText GStoppingText;
constinit TPreparedText GKeptTexts[2];
constinit std::atomic<int> GKeptText{0};

void SetKeptText(std::string_view aText) {
  const int next = 1 - GKeptText.load();
  GKeptTexts[next].Set(aText);
  GKeptText.store(next);
}

void RequestStop(int) {
  const int error = errno;
  if (GInterrupts.fetch_add(1) == 0) {
    GStopRequested = true;
    GStoppingText.Write();
  } else {
    GKeptTexts[GKeptText.load()].Write();
    ::_exit(hieStopped);
  }
  errno = error;
}

// What a second stop request says before the run has told anything.
constexpr const char* kNothingKept = "korvan-host: импорт прерван повторным Ctrl-C. Импорт файлов не начат. Журналы импорта не сохранены.";
constexpr const char* kStopping =
    "Импорт останавливается: он прервётся после объекта, который записывается сейчас; записанное до этого "
    "останется в базе данных, итог будет напечатан. Повторный Ctrl-C завершит программу сразу.";

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
// What the signals did before the handlers took them, given back by THostImportStops::Release.
constinit struct sigaction GBefore[std::size(kStopSignals)]{};
constinit bool GStopsInstalled = false;

// Installs the handlers with the texts they write, unless they are: with the C library alone, as it may
// run before the libraries the program links are set up.
void InstallStops() {
  if (GStopsInstalled) return;
  GStopRequested = false;
  GInterrupts = 0;
  SetKeptText(kNothingKept);
  // On a terminal the progress line gives way to the text; it is drawn again below it.
  GStoppingText.Set(kStopping);
  struct sigaction action {};
  action.sa_handler = &RequestStop;
  // A read or write of the run that the signal meets goes on.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &action, &GBefore[i]);
  GStopsInstalled = true;
}

// A text of the add-on's command, its names byte for byte. What the command prints of it has its control
// characters escaped (EscapeControlCharacters), so that no name adds lines to the summary or steers the
// terminal; a message's line breaks stay line breaks, its further lines begun by a tab.
std::string FromCommand(const char16_t* aText) { return aText ? Utf16ToName(aText) : std::string(); }

// A message of the program's own (an exception's text) as printed.
std::string PrintedMessage(std::string_view aMessage) { return EscapeControlCharacters(aMessage, "\n\t"); }

// The last aCount characters of aText.
std::string_view Utf8Tail(std::string_view aText, size_t aCount) {
  size_t at = aText.size();
  for (size_t seen = 0; at > 0 && seen < aCount;) {
    --at;
    if ((static_cast<unsigned char>(aText[at]) & 0xC0) != 0x80) ++seen;
  }
  return aText.substr(at);
}

std::string Elapsed(double aSeconds) {
  const long total = static_cast<long>(aSeconds);
  return Format("%d:%.2d:%.2d", {total / 3600, total / 60 % 60, total % 60});
}

int TerminalWidth() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

struct TItem {
  std::string Path;
  int32_t Kind;
  std::string Reason;
  std::string Remark; // what the user should know of an item that is no failure
};

// What the add-on's command talks to: stop requests from Ctrl-C and SIGTERM, its progress shown on
// standard error, its log lines written to standard output, the outcome of every file and the saved logs
// kept for the summary.
class TImportSink : public TComObject, public IKorvanModuleProcessController, public IKorvanResponseWriter {
public:
  TImportSink()
      : FTerminal(::isatty(STDERR_FILENO) == 1), FSharedTerminal(FTerminal && ::isatty(STDOUT_FILENO) == 1) {
    PrepareKeptText();
  }

  QEL_COM_IUNKNOWN

  HRESULT StopRequested() override { return GStopRequested ? S_OK : S_FALSE; }

  HRESULT Progress(int32_t anItem, int32_t aCount, const char16_t* aName, int32_t aState, int32_t aShareRead,
                   int64_t anObjects) override {
    return Guarded([&] {
      if (aState == kisStarted) {
        FItemStart = std::chrono::steady_clock::now();
        FNameApart = false;
      }
      FItem = anItem;
      FCount = aCount;
      FName = EscapeControlCharacters(FromCommand(aName));
      FState = aState;
      FShareRead = aShareRead;
      FObjects = anObjects;
      FItemOpen = true;
      // Before it is shown: what is seen has been prepared.
      PrepareKeptText();
      if (FTerminal) DrawLine();
      else if (aState == kisStarted) PrintErr("%s\n", ItemTitle().c_str());
    });
  }

  HRESULT WriteLine(int32_t aKind, const char16_t* aText) override {
    return Guarded([&] {
      const std::string raw = FromCommand(aText);
      const std::string text = EscapeControlCharacters(raw);
      if (aKind == krkFileSaved) {
        FSavedFiles.push_back(text);
        PrepareKeptText();
      } else if (aKind == krkNote) {
        FNotes.push_back(text);
      } else if (aKind >= krkItemDone && aKind <= krkItemSkipped) {
        // The name, the reason (a message) and the remark, apart at their tabs.
        const size_t tab = raw.find('\t');
        TItem item{EscapeControlCharacters(raw.substr(0, tab)), aKind,
                   tab == std::string::npos ? std::string() : raw.substr(tab + 1), {}};
        if (const size_t second = item.Reason.find('\t'); second != std::string::npos) {
          item.Remark = EscapeControlCharacters(item.Reason.substr(second + 1));
          item.Reason.erase(second);
        }
        item.Reason = PrintedMessage(item.Reason);
        const bool open = FItemOpen;
        if (open) ++FItemsEnded;
        FItemOpen = false;
        PrepareKeptText();
        if (!FTerminal && open)
          PrintErr("%s: %s (объектов: %lld, %s)\n", ItemTitle().c_str(), Outcome(item).c_str(),
                   static_cast<long long>(FObjects), Elapsed(Seconds()).c_str());
        else if (!FTerminal && aKind != krkItemNotStarted)
          PrintErr("%s: %s\n", item.Path.c_str(), Outcome(item).c_str());
        FItems.push_back(std::move(item));
      } else {
        // The progress line steps aside while a line of the log goes to the same terminal. The line comes as
        // the saved logs hold it: what it took from files and paths escaped, a message's line breaks (CR LF)
        // each followed by a tab.
        const bool shown = FShown && FSharedTerminal;
        if (shown) ClearLine();
        const std::string line = EscapeControlCharacters(raw, "\n") + "\n";
        std::fflush(stdout);
        if (FSharedTerminal)
          WriteLineState(STDOUT_FILENO, line, elInside, elStart);
        else
          WriteAll(STDOUT_FILENO, line);
        if (shown) DrawLine();
      }
    });
  }

  // Takes the progress line off the terminal.
  void ClearLine() {
    if (!FShown) return;
    WriteLineState(STDERR_FILENO, "\r\x1b[K", elProgress, elStart);
    FShown = false;
  }

  const std::vector<TItem>& Items() const { return FItems; }
  const std::vector<std::string>& SavedFiles() const { return FSavedFiles; }
  const std::vector<std::string>& Notes() const { return FNotes; }

  static std::string Outcome(const TItem& anItem) {
    std::string outcome;
    switch (anItem.Kind) {
    case krkItemDone: outcome = anItem.Reason.empty() ? "импортирован" : "импортирован, " + anItem.Reason; break;
    case krkItemUnknown:
      outcome = anItem.Reason.empty() ? "пропущен, вид файла не распознан" : "пропущен: " + anItem.Reason;
      break;
    case krkItemSkipped: outcome = "пропущен: " + anItem.Reason; break;
    case krkItemNotStarted: outcome = "не начат"; break;
    default: outcome = "ошибка: " + anItem.Reason; break;
    }
    return anItem.Remark.empty() ? outcome : outcome + "; " + anItem.Remark;
  }

protected:
  void* GetInterface(REFIID anIID) override {
    if (anIID == IID_IUnknown || anIID == IID_IKorvanModuleProcessController)
      return static_cast<IKorvanModuleProcessController*>(this);
    if (anIID == IID_IKorvanResponseWriter) return static_cast<IKorvanResponseWriter*>(this);
    return nullptr;
  }

private:
  template <class F> HRESULT Guarded(F&& aBody) noexcept {
    try {
      aBody();
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

  static double SecondsSince(std::chrono::steady_clock::time_point aStart) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - aStart).count();
  }
  double Seconds() const { return SecondsSince(FStart); }

  std::string ItemTitle() const { return Format("Файл %d из %d: %s", {FItem, FCount, FName}); }

  // "Файл 3 из 10 · прочитано 45% · объектов: 1200 · 0:01:05 · осталось 0:01:20 · name.xml", cut to the
  // terminal's width. The time left is the file's, guessed from its share read once a tenth is. The name
  // keeps its end, which tells the files of a folder apart; where the line would leave it less than
  // kNameTail characters with the time left shown, the name gets a line of its own as the file starts,
  // and the line goes without it.
  void DrawLine() {
    const std::string share = FShareRead < 0 ? "?" : std::to_string(FShareRead / 10) + "%";
    std::string head = Format("Файл %d из %d · прочитано %s · объектов: %s · %s",
                              {FItem, FCount, share, std::to_string(FObjects), Elapsed(Seconds())});
    const bool timed = FState != kisEnded && FShareRead >= 100 && FShareRead < 1000;
    if (timed) head += " · осталось " + Elapsed(SecondsSince(FItemStart) * (1000 - FShareRead) / FShareRead);
    const size_t width = static_cast<size_t>(std::max(TerminalWidth() - 1, 1));
    std::string name = std::filesystem::path(FName).filename().string();
    if (FState == kisStarted && !FNameApart) {
      const size_t widest =
          Utf8Length(head) + (timed ? 0 : Utf8Length(" · осталось 0:00:00")) + Utf8Length(" · ");
      if (widest + std::min(Utf8Length(name), kNameTail) > width) {
        PrintErr("\r\x1b[K%s\n", ItemTitle().c_str());
        FNameApart = true;
      }
    }
    if (!FNameApart) {
      head += " · ";
      const size_t used = Utf8Length(head);
      if (used + Utf8Length(name) > width)
        name = used + 1 < width ? "…" + std::string(Utf8Tail(name, width - used - 1)) : "";
      head += name;
    }
    WriteLineState(STDERR_FILENO, "\r" + std::string(Utf8Left(head, width)) + "\x1b[K", elProgress, elProgress);
    FShown = true;
  }

  // What a second stop request says of what the database keeps, as the run stands now. The objects of
  // the file in progress are those of its last progress: its commit after them may have kept more.
  void PrepareKeptText() {
    if (FCount == 0 && FSavedFiles.empty()) {
      SetKeptText(kNothingKept);
      return;
    }
    std::string text = "korvan-host: импорт прерван повторным Ctrl-C. ";
    if (FCount == 0) {
      text += "Импорт файлов не начат.";
    } else {
      text += Format("В базе данных осталось записанное до этого: файлов завершено %d из %d",
                     {FItemsEnded, FCount});
      if (FItemOpen)
        text += Format("; из файла %d (%s) записано объектов: не меньше %s, импорт его не закончен",
                       {FItem, std::filesystem::path(FName).filename().string(), std::to_string(FObjects)});
      if (FItemsEnded + (FItemOpen ? 1 : 0) < FCount) text += "; остальные файлы не начаты";
      text += ".";
    }
    // The run saves its logs as it ends, which the program then does not wait for.
    if (FSavedFiles.empty()) {
      text += " Журналы импорта не сохранены.";
    } else {
      text += " Журналы импорта сохранены: ";
      for (size_t i = 0; i < FSavedFiles.size(); ++i) text += (i > 0 ? ", " : "") + FSavedFiles[i];
      text += ".";
    }
    SetKeptText(text);
  }

  // The least of a name's end that the progress line shows.
  static constexpr size_t kNameTail = 30;

  const bool FTerminal;
  const bool FSharedTerminal;
  const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point FItemStart = FStart;
  bool FShown = false;
  // The item's name was given a line of its own.
  bool FNameApart = false;
  // The item the progress is of, until its outcome arrives; items the command passes over before its run
  // have none.
  bool FItemOpen = false;
  // Items of the run whose outcome arrived.
  int32_t FItemsEnded = 0;
  int32_t FItem = 0;
  int32_t FCount = 0;
  std::string FName;
  int32_t FState = kisStarted;
  int32_t FShareRead = 0;
  int64_t FObjects = 0;
  std::vector<TItem> FItems;
  std::vector<std::string> FSavedFiles;
  std::vector<std::string> FNotes;
};

// The paths made absolute, each checked before anything is written: a file must open, a folder must be
// listed. The first that fails raises saying why.
std::vector<std::string> CheckedPaths(const std::vector<std::string>& aPaths) {
  std::vector<std::string> paths;
  for (const std::string& path : aPaths) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      DIR* folder = ::opendir(path.c_str());
      if (!folder)
        throw EKorvanHostError(Format("Папку \"%s\" не удалось прочитать: %s", {path, SystemReason(errno)}));
      ::closedir(folder);
    } else if (const std::string failure = RegularFileOpenFailure(path); !failure.empty()) {
      throw EKorvanHostError(failure);
    }
    paths.push_back(std::filesystem::absolute(path).lexically_normal().string());
  }
  return paths;
}

// The command's parameters; the names go byte for byte (NameToUtf16), the rows as given.
std::u16string CommandParameters(const std::vector<std::string>& aPaths, const THostImportRequest& aRequest) {
  const auto text = [](const std::u16string& aText) {
    return QString::fromUtf16(aText.data(), static_cast<qsizetype>(aText.size()));
  };
  QJsonArray files;
  for (const std::string& path : aPaths) files.append(text(NameToUtf16(path)));
  QJsonObject parameters{{QStringLiteral("files"), files}};
  if (!aRequest.Map.empty()) parameters.insert(QStringLiteral("map"), QString::fromStdString(aRequest.Map));
  if (aRequest.SourceSystem) parameters.insert(QStringLiteral("sourceSystem"), QString::fromStdString(*aRequest.SourceSystem));
  if (aRequest.SwapXY) parameters.insert(QStringLiteral("swapXY"), *aRequest.SwapXY == "yes");
  if (aRequest.WithoutCoordinates)
    parameters.insert(QStringLiteral("ignoreWithoutCoordinates"), *aRequest.WithoutCoordinates == "skip");
  const QString json = QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact));
  return std::u16string(reinterpret_cast<const char16_t*>(json.utf16()), static_cast<size_t>(json.size()));
}

void PrintSummary(const TImportSink& aSink) {
  int counts[krkItemSkipped - krkItemDone + 1] = {};
  // Imported files whose objects have errors are counted as their lines tell them.
  int withErrors = 0;
  for (const TItem& item : aSink.Items()) {
    ++counts[item.Kind - krkItemDone];
    if (item.Kind == krkItemDone && !item.Reason.empty()) ++withErrors;
  }
  PrintErr("Итог: импортировано %d", counts[0]);
  if (withErrors > 0) PrintErr(" (из них содержат ошибки: %d)", withErrors);
  PrintErr(", не распознано %d", counts[krkItemUnknown - krkItemDone]);
  // Files of kinds of the agency that are not imported, apart from the files not recognised.
  if (counts[krkItemSkipped - krkItemDone] > 0)
    PrintErr(", пропущено %d", counts[krkItemSkipped - krkItemDone]);
  PrintErr(", с ошибкой %d", counts[krkItemFailed - krkItemDone]);
  if (counts[krkItemNotStarted - krkItemDone] > 0)
    PrintErr(", не начато %d", counts[krkItemNotStarted - krkItemDone]);
  PrintErr("\n");
  for (const TItem& item : aSink.Items()) PrintErr("  %s: %s\n", item.Path.c_str(), TImportSink::Outcome(item).c_str());
  for (const std::string& note : aSink.Notes())
    PrintErr("%s\n", note.c_str());
  if (aSink.SavedFiles().empty()) return;
  PrintErr("Журналы импорта сохранены:\n");
  for (const std::string& file : aSink.SavedFiles()) PrintErr("  %s\n", file.c_str());
}

} // namespace

void InstallEarlyImportStops() { InstallStops(); }

void ReleaseEarlyImportStops() {
  if (!GStopsInstalled) return;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &GBefore[i], nullptr);
  GStopsInstalled = false;
}

// A stop asked for since the handlers were installed early stays asked for.
THostImportStops::THostImportStops() { InstallStops(); }

THostImportStops::~THostImportStops() { Release(); }

void THostImportStops::Release() { ReleaseEarlyImportStops(); }

std::string HostCommand(const char* anArgv0) {
  if (const char* script = std::getenv("KORVAN_HOST_COMMAND"); script && *script)
    return EscapeControlCharacters(script);
  const std::string program = anArgv0 && *anArgv0 ? anArgv0 : "korvan-host";
  // Bytes the shell takes as they stand; anything else is quoted.
  const bool plain = std::all_of(program.begin(), program.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("/._+-,:@%=").find(c) != std::string_view::npos;
  });
  std::string quoted = program;
  if (!plain) {
    quoted = "'";
    for (const char c : program) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
  }
  return EscapeControlCharacters(quoted);
}

std::string HostUsageText(const std::string& aCommand) {
  // The lines that go on a command are set under its first option.
  const std::string on(Utf8Length(aCommand) + 3, ' ');
  return "Использование:\n"
         "  " + aCommand + " [--register МОДУЛЬ]... [--coordinate-system СТРОКА] [--smoke] [БАЗА]\n"
         "  " + aCommand + " --import ПУТЬ [--import ПУТЬ]... [--map new|one|project]\n" +
         on + "[--coordinate-system СТРОКА] [--source-system СТРОКА] [--swap-xy yes|no]\n" +
         on + "[--without-coordinates keep|skip] [--register МОДУЛЬ]... [БАЗА]\n"
         "  " + aCommand + " --help\n"
         "\n"
         "Без --import открывает окно программы с базой данных БАЗА (она создаётся, если её нет, в существующей\n"
         "папке; по умолчанию ~/.local/share/korvan-host/Korvan.gpkg, её папка создаётся при необходимости).\n"
         "Относительные пути отсчитываются от текущей папки.\n"
         "\n"
         "  --import ПУТЬ      импортировать без окна файл Талмира или файлы .xml папки (по порядку имён) так же,\n"
         "                     как мастер импорта, с его настройками, сохранёнными последними\n"
         "  --map new          новая карта для каждого файла\n"
         "  --map one          одна новая карта для всех файлов\n"
         "  --map project      карта проекта: каждый файл обновляет записанное предыдущими (в проекте уже должна\n"
         "                     быть карта, например от импорта с --map one)\n"
         "  --coordinate-system СТРОКА\n"
         "                     система координат базы данных: строка, которую копирует \"Скопировать в буфер\"\n"
         "                     диалога системы координат, \"НАЗВАНИЕ\",\"ФОРМАТ\",\"ПАРАМЕТРЫ\",0 или 1 (1 - координаты\n"
         "                     X и Y поменяны местами); ФОРМАТ EPSG с кодом, PROJ4 со строкой PROJ или WKT с\n"
         "                     описанием WKT, кавычки в котором удваиваются, например\n"
         "                     '\"WGS 84 / Pseudo-Mercator\",\"EPSG\",\"3857\",0'\n"
         "                     '\"WGS 84\",\"WKT\",\"GEOGCS[\"\"WGS 84\"\",DATUM[\"\"WGS_1984\"\",SPHEROID[\"\"WGS 84\"\","
         "6378137,298.257223563]],PRIMEM[\"\"Greenwich\"\",0],UNIT[\"\"degree\"\",0.0174532925199433]]\",0'\n"
         "  --source-system СТРОКА\n"
         "                     система координат файлов в том же виде: координаты пересчитываются из неё в систему\n"
         "                     координат базы данных (метод \"По параметрам СК\"); файлы Талмира дают X на север,\n"
         "                     поэтому их системе нужна 1 в последнем поле (координаты X и Y поменяны местами),\n"
         "                     например местная система (МСК) по параметрам PROJ:\n"
         "                     '\"МСК зона 1\",\"PROJ4\",\"+proj=tmerc +lat_0=0 +lon_0=37.5 +k=1 +x_0=1300000 "
         "+y_0=-5500000 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs\",1'\n"
         "  --swap-xy yes|no   поменять местами координаты X и Y результата или нет (как \"Поменять\n"
         "                     местами координаты X и Y\" мастера импорта); без параметра - как сохранено\n"
         "                     в мастере. X файлов Талмира направлен на север: в базе данных с местной\n"
         "                     системой координат без yes другие ГИС покажут карту повёрнутой\n"
         "  --without-coordinates keep|skip\n"
         "                     импортировать объекты без координат (keep) или пропустить их (skip), как\n"
         "                     \"Игнорировать элементы без координат\" мастера импорта, только в этот раз; без\n"
         "                     параметра - как сохранено в мастере (по умолчанию пропускаются, итог\n"
         "                     называет их число)\n"
         "  --register МОДУЛЬ  зарегистрировать модуль расширения\n"
         "  --smoke            закрыть окно сразу после показа\n"
         "  --help             показать эту справку\n"
         "\n"
         "Импорт пишет журнал в стандартный вывод, ход работы и итог по файлам в стандартный поток ошибок.\n"
         "Ctrl-C (или SIGTERM) сразу сообщает об остановке и останавливает импорт после объекта, который\n"
         "записывается: записанное до этого остаётся в базе данных, файл, импорт которого прерван, в итоге\n"
         "назван с ошибкой \"Процесс принудительно остановлен\", остальные - не начатыми; сохранённый журнал\n"
         "называет их и остановку. Повторный Ctrl-C завершает программу сразу, назвав, что осталось в базе\n"
         "данных и сохранены ли журналы.\n"
         "Коды завершения: 0 - все файлы импортированы (файлы Талмира тех видов, которые не импортируются,\n"
         "пропускаются и на код не влияют); 1 - есть файлы с ошибкой, с ошибками в объектах или нераспознанные,\n"
         "либо импорт не выполнен; 2 - неверная командная строка; 3 - окну нужен дисплей, а его нет (без\n"
         "дисплея окно проверяют с QT_QPA_PLATFORM=offscreen, а импортируют с --import); 130 - импорт\n"
         "остановлен.\n";
}

int RunHostImport(const THostImportRequest& aRequest, THostImportStops& aStops) {
  TComPtr<TImportSink> sink(new TImportSink());
  const auto report = [&sink](const std::string& aCaption, const std::string& aMessage) {
    sink->ClearLine();
    PrintErr("%s: %s\n", EscapeControlCharacters(aCaption).c_str(), PrintedMessage(aMessage).c_str());
  };
  TRef<THostApplication> host;
  std::vector<std::string> paths;
  // The database's system, where the files' coordinates go: when it is not the local one and no system of
  // the files is given, the summary says that they went in untransformed.
  TCoordinateReferenceDef target;
  try {
    // Nothing is written before the paths, the rows and the database are checked.
    paths = CheckedPaths(aRequest.Paths);
    const bool defaultDatabase = aRequest.DatabaseName.empty();
    const std::string databaseName = defaultDatabase ? DefaultDatabaseFileName() : aRequest.DatabaseName;
    const std::string hostFolder = QCoreApplication::applicationDirPath().toStdString();
    std::optional<TCoordinateReferenceDef> def, source;
    std::optional<THostCoordinateSystems> systems;
    if (aRequest.CoordinateSystem || aRequest.SourceSystem) {
      systems.emplace(hostFolder);
      if (aRequest.CoordinateSystem) def = systems->ReadRow(*aRequest.CoordinateSystem);
      if (aRequest.SourceSystem)
        source = systems->ReadRow(*aRequest.SourceSystem, THostCoordinateSystems::rrSource);
    }
    const auto refuseWithoutTarget = [] {
      throw EKorvanHostError("У базы данных нет системы координат, в которую пересчитать координаты файлов: задайте её "
                             "(--coordinate-system)");
    };
    // A new database has the local system unless the row gives one.
    if (source && !def && !std::filesystem::exists(databaseName)) refuseWithoutTarget();
    // The files' system is tried on the database's before the database is made or written.
    if (source && def && !def->IsNull()) CheckSourceTransforms(systems->Catalog(), *source, *def);
    THostDatabase database = OpenOrCreateHostDatabase(databaseName, defaultDatabase);
    if (!database.ViewOnlyReason.empty()) throw EKorvanHostError(ViewOnlyRefusal(database.ViewOnlyReason));
    if (def) {
      target = *def;
    } else if (const TFunctionResult read = ReadDatabaseCoordinateReference(*database.Db, target);
               read.Fail()) {
      // The add-on would take such a database for one without a system.
      throw EKorvanHostError(
          Format("Систему координат базы данных не удалось прочитать: %s", {read.FMessage}));
    }
    if (source && target.IsNull()) refuseWithoutTarget();
    if (source && !def) CheckSourceTransforms(systems->Catalog(), *source, target);
    host = MakeRef<THostApplication>(database.Db, database.ProjectId);
    host->SetHostFolder(hostFolder);
    if (def) {
      WriteDatabaseCoordinateReference(database, *def);
      PrintErr("Система координат базы данных: %s\n",
                   EscapeControlCharacters(CoordinateSystemName(*def)).c_str());
    }
    if (source)
      PrintErr("Система координат файлов: %s\n",
                   EscapeControlCharacters(CoordinateSystemName(*source)).c_str());
  } catch (const std::exception& e) {
    PrintErr("korvan-host: %s\n", PrintedMessage(e.what()).c_str());
    return hieIncomplete;
  }

  TComPtr<THostAddonManager> manager(new THostAddonManager(host));
  manager->SetOnError(report);
  THostAddons addons(manager.Get(), report);
  for (const std::string& module : aRequest.Modules) addons.RegisterModule(module);
  addons.LoadRegistered();
  THostAddon* importer = nullptr;
  for (const auto& addon : addons.Addons())
    if (addon->Initialized && addon->Attrs.ClassID() == kImportAddonClass) importer = addon.get();
  TComPtr<IM2AddOnEx> command = importer ? TComPtr<IM2AddOnEx>::Query(importer->AddOn.Get(), IID_IM2AddOnEx) : TComPtr<IM2AddOnEx>();
  if (!command) {
    PrintErr("korvan-host: расширение \"Импорт файлов Талмира\" не подключено: импорт невозможен\n");
    return hieIncomplete;
  }

  // A stop asked for before the run begins stops it before its first file.
  const HRESULT result =
      command->ExecuteCommand(0, CommandParameters(paths, aRequest).c_str(), sink.Get(), sink.Get());
  const bool stopped = GStopRequested;
  // After a stop, a second Ctrl-C ends the program at once, saying what was kept, until the program ends;
  // otherwise Ctrl-C ends it as any program.
  if (!stopped) aStops.Release();
  sink->ClearLine();
  // What the store met in the database and went past (a geometry another program wrote that it cannot read).
  for (const std::string& warning : host->HostDb()->TakeWarnings())
    report("Предупреждение", warning);
  PrintSummary(*sink.Get());
  addons.UninitializeAll();
  const auto& items = sink->Items();
  if (!aRequest.SourceSystem && !target.IsNull() &&
      std::any_of(items.begin(), items.end(), [](const TItem& anItem) { return anItem.Kind == krkItemDone; }))
    PrintErr(
        "Координаты записаны такими, как они даны в файлах, без пересчёта в систему координат базы данных "
        "\"%s\"; чтобы пересчитать их, укажите систему координат файлов: --source-system СТРОКА.\n",
        EscapeControlCharacters(CoordinateSystemName(target)).c_str());
  if (FAILED(result) && stopped) {
    PrintErr("Импорт остановлен; записанное до остановки осталось в базе данных.\n");
    return hieStopped;
  }
  if (FAILED(result)) return hieIncomplete;
  if (items.empty()) {
    PrintErr("korvan-host: в указанных путях нет файлов для импорта\n");
    return hieIncomplete;
  }
  // A file imported with errors of its objects counts as one with an error; a file of a kind of the agency
  // that is not imported, told in the summary, does not.
  for (const TItem& item : items)
    if (item.Kind != krkItemSkipped && (item.Kind != krkItemDone || !item.Reason.empty())) return hieIncomplete;
  return hieImported;
}

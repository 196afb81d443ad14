// The stand-in host program:
//   korvan-host [--register MODULE]... [--coordinate-system ROW] [--smoke] [DATABASE]
// opens DATABASE (created when missing), or the default database of the user, registers the given add-on
// modules, loads the add-ons of the registry and shows the main window. --coordinate-system stores the
// database's coordinate system before the add-ons load: ROW is the CSV row that the coordinate-system
// dialog copies ("caption","format","parameters",swapXY), for instance
// "WGS 84 / Pseudo-Mercator","EPSG","3857",0. --smoke quits as soon as the window is shown. Where no
// display can be opened the program says so in Russian and ends with hieNoDisplay.
//   korvan-host --import PATH [--import PATH]... [--map new|one|project] [--source-system ROW]
//               [--swap-xy yes|no] [--without-coordinates keep|skip] ... [DATABASE]
// imports agency files without a window (ImportCommand.h); --help prints the usage. The usage and the
// message without a display name the command the user started the program with (HostCommand).

#include <QApplication>
#include <QTimer>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostDatabase.h"
#include "apps/korvan-host/HostTranslations.h"
#include "apps/korvan-host/HostWindow.h"
#include "apps/korvan-host/ImportCommand.h"
#include "platform/gdal_bridge/KorvanGdal.h"
#include "platform/host/HostApplication.h"
#include "platform/host/HostMemory.h"
#include "platform/text/EscapedTexts.h"

namespace {

// How the user started the program, for the commands its texts suggest.
std::string GCommand = "korvan-host";

int Usage(const std::string& aProblem) {
  std::fprintf(stderr, "korvan-host: %s\n\n%s", aProblem.c_str(), HostUsageText(GCommand).c_str());
  return hieUsage;
}

bool EnvironmentSet(const char* aName) {
  const char* value = std::getenv(aName);
  return value && *value;
}

// Whether Qt may find a display for the window: a platform that needs none is named in QT_QPA_PLATFORM
// (offscreen, minimal, ...: Qt tries the entries of the list in turn, each with its options after ':'), or
// the display of the ones that need it is given.
bool DisplayGiven() {
  const std::string platforms = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
  if (platforms.empty()) return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
  for (size_t begin = 0; begin <= platforms.size();) {
    const size_t end = std::min(platforms.find(';', begin), platforms.size());
    const std::string entry = platforms.substr(begin, end - begin);
    const std::string name = entry.substr(0, entry.find(':'));
    if (name == "xcb") {
      if (EnvironmentSet("DISPLAY")) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      if (EnvironmentSet("WAYLAND_DISPLAY")) return true;
    } else if (!name.empty()) {
      return true;
    }
    begin = end + 1;
  }
  return false;
}

// The variables that gave the display Qt failed to open: of the platforms it tries (the list in
// QT_QPA_PLATFORM, else Wayland, then X), the variables set, "WAYLAND_DISPLAY=wayland-1, DISPLAY=:0"; or
// QT_QPA_PLATFORM itself where its list names another platform (one Qt lacks) or none of them is set.
std::string FailedDisplayVariables() {
  const auto named = [](const char* aName) {
    return std::string(aName) + "=" + EscapeControlCharacters(qEnvironmentVariable(aName).toStdString());
  };
  std::string platforms = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
  const bool chosen = !platforms.empty();
  if (!chosen) platforms = "wayland;xcb";
  std::vector<const char*> variables;
  bool other = false;
  for (size_t begin = 0; begin <= platforms.size();) {
    const size_t end = std::min(platforms.find(';', begin), platforms.size());
    const std::string entry = platforms.substr(begin, end - begin);
    const std::string name = entry.substr(0, entry.find(':'));
    const char* variable = name == "xcb"                   ? "DISPLAY"
                           : name.rfind("wayland", 0) == 0 ? "WAYLAND_DISPLAY"
                                                           : nullptr;
    if (!variable)
      other = other || !name.empty();
    else if (EnvironmentSet(variable) && std::find(variables.begin(), variables.end(), variable) == variables.end())
      variables.push_back(variable);
    begin = end + 1;
  }
  if (chosen && (other || variables.empty())) return named("QT_QPA_PLATFORM");
  std::string text;
  for (const char* variable : variables) text += (text.empty() ? "" : ", ") + named(variable);
  return text;
}

// What the user is told where the window has no display, before Qt would abort with a text of its own.
int NoDisplay(const std::string& aWhy) {
  std::fprintf(
      stderr,
      "korvan-host: окну программы нужен дисплей, а %s. Без дисплея окно проверяют с "
      "QT_QPA_PLATFORM=offscreen (QT_QPA_PLATFORM=offscreen %s --smoke [БАЗА]), а файлы Талмира "
      "импортируют без окна: %s --import ПУТЬ [БАЗА].\n",
      aWhy.c_str(), GCommand.c_str(), GCommand.c_str());
  std::fflush(stderr);
  return hieNoDisplay;
}

// True while Qt starts: a fatal error then is its platform plugin failing to open the display given.
bool GStartingQt = false;
QtMessageHandler GQtHandler = nullptr;

// Qt's own notices (a missing XDG_RUNTIME_DIR, what a platform plugin cannot do) tell the user nothing
// and would break into the progress of an import without a window; only its errors are printed, unless
// its logging rules ask for more.
void QtMessages(QtMsgType aType, const QMessageLogContext& aContext, const QString& aMessage) {
  if (aType == QtFatalMsg && GStartingQt)
    std::_Exit(NoDisplay("открыть его не удалось (" + FailedDisplayVariables() + ")"));
  if (GQtHandler)
    GQtHandler(aType, aContext, aMessage);
  else if (aType == QtCriticalMsg || aType == QtFatalMsg)
    std::fprintf(stderr, "%s\n", aMessage.toLocal8Bit().constData());
}

// The coordinate bridge of the host folder pulls in GDAL and its hundred libraries, whose mapping took a
// good part of the start: they are mapped on a thread of their own while Qt starts, so that the add-on that
// loads the bridge finds them loaded. Nothing is reported here; the add-on's own load says what fails.
class TBridgePreload {
public:
  TBridgePreload() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return;
    const std::string path = (program.parent_path() / "GDAL" / KORVANGDAL_FILE_NAME).string();
    FThread = std::thread([this, path] { FHandle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); });
  }
  ~TBridgePreload() {
    if (FThread.joinable()) FThread.join();
    if (FHandle) ::dlclose(FHandle);
  }
  TBridgePreload(const TBridgePreload&) = delete;
  TBridgePreload& operator=(const TBridgePreload&) = delete;

private:
  void* FHandle = nullptr;
  std::thread FThread;
};

// The options that take the argument after them as their value.
bool TakesValue(std::string_view anArgument) {
  for (const std::string_view option : {"--register", "--coordinate-system", "--source-system", "--import", "--map",
                                        "--swap-xy", "--without-coordinates"})
    if (anArgument == option) return true;
  return false;
}

// Whether the command line asks for an import, read as main reads it.
bool AsksForImport(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--import") return i + 1 < argc;
    if (TakesValue(argument)) ++i;
  }
  return false;
}

// Ctrl-C and SIGTERM of an import are answered from the program's first code, before the constructors of
// the libraries it links run (some milliseconds; the system's loader mapping and linking those libraries,
// 20 to 30 ms, comes before any code of the program). Not under AddressSanitizer, whose run time
// is set up in that same array; main installs the handlers there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(QEL_ADDRESS_SANITIZER)
void EarlyImportStops(int argc, char** argv, char**) {
  if (AsksForImport(argc, argv)) InstallEarlyImportStops();
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const GEarlyImportStops)(int, char**, char**) = &EarlyImportStops;
#endif

} // namespace

int main(int argc, char** argv) {
  KeepLargeBlocksMapped();
  GCommand = HostCommand(argc > 0 ? argv[0] : nullptr);
  // The command line is read before Qt starts, so that a wrong one needs no display.
  std::vector<std::string> modules;
  std::string databaseName;
  std::optional<std::string> coordinateSystem;
  bool smoke = false, help = false;
  THostImportRequest import;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool valued = TakesValue(argument);
    if (valued && i + 1 >= argc) return Usage("у параметра " + argument + " нет значения");
    if (argument == "--register") modules.push_back(argv[++i]);
    else if (argument == "--coordinate-system") coordinateSystem = argv[++i];
    else if (argument == "--import") import.Paths.push_back(argv[++i]);
    else if (argument == "--map") import.Map = argv[++i];
    else if (argument == "--source-system") import.SourceSystem = argv[++i];
    else if (argument == "--swap-xy") import.SwapXY = argv[++i];
    else if (argument == "--without-coordinates") import.WithoutCoordinates = argv[++i];
    else if (argument == "--smoke") smoke = true;
    else if (argument == "--help") help = true;
    else if (argument.rfind("--", 0) == 0) return Usage("неизвестный параметр " + argument);
    else if (!databaseName.empty()) return Usage("база данных указана дважды: " + databaseName + " и " + argument);
    else databaseName = argument;
  }
  if (help) {
    std::fputs(HostUsageText(GCommand).c_str(), stdout);
    return 0;
  }
  const bool importing = !import.Paths.empty();
  if (importing && smoke) return Usage("--smoke не сочетается с --import");
  if (!import.Map.empty() && !importing) return Usage("--map действует только вместе с --import");
  if (import.SourceSystem && !importing) return Usage("--source-system действует только вместе с --import");
  if (!import.Map.empty() && import.Map != "new" && import.Map != "one" && import.Map != "project")
    return Usage("--map принимает new, one или project, а не " + import.Map);
  if (import.SwapXY && !importing) return Usage("--swap-xy действует только вместе с --import");
  // An empty value is a wrong one, not the option left out.
  if (import.SwapXY && *import.SwapXY != "yes" && *import.SwapXY != "no")
    return Usage("--swap-xy принимает yes или no, а не " +
                 (import.SwapXY->empty() ? std::string("пустое значение") : *import.SwapXY));
  if (import.WithoutCoordinates && !importing) return Usage("--without-coordinates действует только вместе с --import");
  if (import.WithoutCoordinates && *import.WithoutCoordinates != "keep" && *import.WithoutCoordinates != "skip")
    return Usage("--without-coordinates принимает keep или skip, а не " +
                 (import.WithoutCoordinates->empty() ? std::string("пустое значение") : *import.WithoutCoordinates));
  // Ctrl-C is answered from here on: what follows may take seconds before the run begins.
  std::optional<THostImportStops> stops;
  if (importing) stops.emplace();
  else ReleaseEarlyImportStops();
  // The import shows no window and needs no display.
  if (importing) qputenv("QT_QPA_PLATFORM", "offscreen");
  else if (!DisplayGiven())
    return NoDisplay("его нет (не заданы ни DISPLAY, ни WAYLAND_DISPLAY)");
  TBridgePreload bridgePreload;
  const QtMessageHandler qtHandler = qInstallMessageHandler(&QtMessages);
  // Qt's notices reach the terminal when its logging rules ask for them.
  if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) GQtHandler = qtHandler;
  GStartingQt = true;
  QApplication application(argc, argv);
  GStartingQt = false;
  application.setApplicationName("korvan-host");
  // The host program loads Qt's translations once for the whole process; the add-ons never do.
  InstallHostQtTranslations();
  if (importing) {
    import.DatabaseName = databaseName;
    import.CoordinateSystem = coordinateSystem;
    import.Modules = modules;
    return RunHostImport(import, *stops);
  }

  TRef<THostApplication> host;
  std::string viewOnlyReason;
  try {
    const bool defaultDatabase = databaseName.empty();
    if (defaultDatabase) databaseName = DefaultDatabaseFileName();
    const std::string hostFolder = QCoreApplication::applicationDirPath().toStdString();
    // The row is read before the database is opened, so that a row that fails makes no file.
    std::optional<TCoordinateReferenceDef> def;
    if (coordinateSystem) def = THostCoordinateSystems(hostFolder).ReadRow(*coordinateSystem);
    THostDatabase database = OpenOrCreateHostDatabase(databaseName, defaultDatabase);
    viewOnlyReason = database.ViewOnlyReason;
    host = MakeRef<THostApplication>(database.Db, database.ProjectId);
    host->SetHostFolder(hostFolder);
    if (def) {
      WriteDatabaseCoordinateReference(database, *def);
      std::printf("korvan-host: система координат базы данных: %s\n",
                  EscapeControlCharacters(CoordinateSystemName(*def)).c_str());
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    // The message's line breaks stay, its further lines begun by a tab.
    std::fprintf(stderr, "korvan-host: %s\n", EscapeControlCharacters(e.what(), "\n\t").c_str());
    return 1;
  }

  int result;
  {
    THostWindow window(host);
    window.setWindowTitle(QString::fromStdString("Korvan - " + databaseName +
                                                 (viewOnlyReason.empty() ? "" : " (только просмотр)")));
    window.show();
    if (!viewOnlyReason.empty()) {
      window.SetViewOnly(viewOnlyReason);
      window.ShowError("Korvan", viewOnlyReason + ". База данных открыта только для просмотра.");
    }
    for (const std::string& module : modules) window.RegisterModule(module);
    window.LoadAddons();
    if (smoke) {
      QTimer::singleShot(0, &window, [&window] {
        std::printf("korvan-host: окно показано, загружено расширений: %d, нарисовано фигур: %d\n",
                    static_cast<int>(window.Addons().Addons().size()), window.MapView().ShapeCount());
        std::fflush(stdout);
        window.close();
      });
    }
    result = QApplication::exec();
    window.UnloadAddons();
  }
  return result;
}

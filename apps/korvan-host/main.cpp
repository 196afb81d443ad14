// The stand-in host program:
//   korvan-host [--register MODULE]... [--coordinate-system ROW] [--smoke] [DATABASE]
// opens DATABASE (created when missing), or the default database of the user, registers the given add-on
// modules, loads the add-ons of the registry and shows the main window. --coordinate-system stores the
// database's coordinate system before the add-ons load: ROW is the CSV row that the coordinate-system
// dialog copies ("caption","format","parameters",swapXY), for instance
// "WGS 84 / Pseudo-Mercator","EPSG","3857",0. --smoke quits as soon as the window is shown.
//   korvan-host --import PATH [--import PATH]... [--map new|one|project] [--source-system ROW] ... [DATABASE]
// imports agency files without a window (ImportCommand.h); --help prints the usage.

#include <QApplication>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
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

int Usage(const std::string& aProblem) {
  std::fprintf(stderr, "korvan-host: %s\n\n%s", aProblem.c_str(), HostUsageText());
  return hieUsage;
}

// Qt's own notices (a missing XDG_RUNTIME_DIR, what a platform plugin cannot do) tell the user nothing
// and would break into the progress of an import without a window; only its errors are printed.
void QuietQtNotices(QtMsgType aType, const QMessageLogContext&, const QString& aMessage) {
  if (aType == QtCriticalMsg || aType == QtFatalMsg) std::fprintf(stderr, "%s\n", aMessage.toLocal8Bit().constData());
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

} // namespace

int main(int argc, char** argv) {
  KeepLargeBlocksMapped();
  // The command line is read before Qt starts, so that a wrong one needs no display.
  std::vector<std::string> modules;
  std::string databaseName;
  std::optional<std::string> coordinateSystem;
  bool smoke = false, help = false;
  THostImportRequest import;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool valued = argument == "--register" || argument == "--coordinate-system" || argument == "--source-system" ||
                        argument == "--import" || argument == "--map";
    if (valued && i + 1 >= argc) return Usage("у параметра " + argument + " нет значения");
    if (argument == "--register") modules.push_back(argv[++i]);
    else if (argument == "--coordinate-system") coordinateSystem = argv[++i];
    else if (argument == "--import") import.Paths.push_back(argv[++i]);
    else if (argument == "--map") import.Map = argv[++i];
    else if (argument == "--source-system") import.SourceSystem = argv[++i];
    else if (argument == "--smoke") smoke = true;
    else if (argument == "--help") help = true;
    else if (argument.rfind("--", 0) == 0) return Usage("неизвестный параметр " + argument);
    else if (!databaseName.empty()) return Usage("база данных указана дважды: " + databaseName + " и " + argument);
    else databaseName = argument;
  }
  if (help) {
    std::fputs(HostUsageText(), stdout);
    return 0;
  }
  const bool importing = !import.Paths.empty();
  if (importing && smoke) return Usage("--smoke не сочетается с --import");
  if (!import.Map.empty() && !importing) return Usage("--map действует только вместе с --import");
  if (import.SourceSystem && !importing) return Usage("--source-system действует только вместе с --import");
  if (!import.Map.empty() && import.Map != "new" && import.Map != "one" && import.Map != "project")
    return Usage("--map принимает new, one или project, а не " + import.Map);
  TBridgePreload bridgePreload;
  // The import shows no window and needs no display.
  if (importing) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's notices reach the terminal when its logging rules ask for them.
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qInstallMessageHandler(&QuietQtNotices);
  QApplication application(argc, argv);
  application.setApplicationName("korvan-host");
  // The host program loads Qt's translations once for the whole process; the add-ons never do.
  InstallHostQtTranslations();
  if (importing) {
    import.DatabaseName = databaseName;
    import.CoordinateSystem = coordinateSystem;
    import.Modules = modules;
    return RunHostImport(import);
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
    std::fprintf(stderr, "korvan-host: %s\n", EscapeControlCharacters(e.what()).c_str());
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

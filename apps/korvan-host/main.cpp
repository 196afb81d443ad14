// The stand-in host program:
//   korvan-host [--register MODULE]... [--coordinate-system ROW] [--smoke] [DATABASE]
// opens DATABASE (created when missing), or the default database of the user, registers the given add-on
// modules, loads the add-ons of the registry and shows the main window. --coordinate-system stores the
// database's coordinate system before the add-ons load: ROW is the CSV row that the coordinate-system
// dialog copies ("caption","format","parameters",swapXY), for instance
// "WGS 84 / Pseudo-Mercator","EPSG","3857",0. --smoke quits as soon as the window is shown.

#include <QApplication>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostDatabase.h"
#include "apps/korvan-host/HostTranslations.h"
#include "apps/korvan-host/HostWindow.h"
#include "platform/host/HostApplication.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("korvan-host");
  // The host program loads Qt's translations once for the whole process; the add-ons never do.
  InstallQtTranslations(QLocale::system());
  std::vector<std::string> modules;
  std::string databaseName;
  std::optional<std::string> coordinateSystem;
  bool smoke = false;
  // The arguments as their bytes (Qt has taken its own out of argv): Qt's list would have replaced bytes
  // that are not UTF-8, and a row's caption in another encoding would be stored so.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--register" && i + 1 < argc) modules.push_back(argv[++i]);
    else if (argument == "--coordinate-system" && i + 1 < argc) coordinateSystem = argv[++i];
    else if (argument == "--smoke") smoke = true;
    else if (argument.rfind("--", 0) == 0) {
      std::fprintf(stderr, "korvan-host: unknown option %s\n", argument.c_str());
      return 2;
    } else databaseName = argument;
  }

  TRef<THostApplication> host;
  std::string viewOnlyReason;
  try {
    if (databaseName.empty()) databaseName = DefaultDatabaseFileName();
    const std::string hostFolder = QCoreApplication::applicationDirPath().toStdString();
    // The row is read before the database is opened, so that a row that fails makes no file.
    std::optional<TCoordinateReferenceDef> def;
    if (coordinateSystem) def = THostCoordinateSystems(hostFolder).ReadRow(*coordinateSystem);
    THostDatabase database = OpenOrCreateHostDatabase(databaseName);
    viewOnlyReason = database.ViewOnlyReason;
    host = MakeRef<THostApplication>(database.Db, database.ProjectId);
    host->SetHostFolder(hostFolder);
    if (def) {
      WriteDatabaseCoordinateReference(database, *def);
      std::printf("korvan-host: coordinate system of the database: %s\n", CoordinateSystemName(*def).c_str());
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvan-host: %s\n", e.what());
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
        std::printf("korvan-host: window shown, %d add-on(s) loaded, %d shape(s) drawn\n",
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

/*
 * Finds or makes the host's database file and opens it, falling back to viewing only when it
 * cannot be written. A new file is seeded with one area and one project, and the first project's
 * id is returned in every case.
 */
#include "apps/korvan-host/HostDatabase.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host/model/HostMapScan.h"
#include "platform/host/model/HostMetadata.h"
#include "platform/rtl/SystemReasons.h"

namespace {

// Any successful stat counts, a folder included.
bool FileExists(const std::string& aFileName) {
  struct stat info;
  return ::stat(aFileName.c_str(), &info) == 0;
}

// Each prefix ending before a slash, and then the whole path, is made in turn, parents first. For
// example, "/a/b" makes "/a" and then "/a/b". Starting at 1 skips the empty prefix before a
// leading slash, and folders that already exist pass through EEXIST.
void MakeFolders(const std::string& aFolder) {
  for (size_t pos = 1; pos <= aFolder.size(); ++pos) {
    if (pos != aFolder.size() && aFolder[pos] != '/') continue;
    const std::string part = aFolder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw EKorvanHostError(Format("Папку \"%s\" не удалось создать: %s", {part, SystemReason(errno)}));
  }
}

} // namespace

std::string DefaultDatabaseFileName() {
  std::string data;
  // XDG_DATA_HOME is used only when it is an absolute path; otherwise the function falls back to
  // HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') data = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) data = std::string(home) + "/.local/share";
  else throw EKorvanHostError("Ни XDG_DATA_HOME, ни HOME не указывают папку данных");
  return data + "/korvan-host/Korvan.gpkg";
}

std::string ViewOnlyRefusal(const std::string& aReason) {
  return Format("Недоступно: база данных открыта только для просмотра (%s)", {aReason});
}

// A database that refuses writing is reopened for viewing, and the refusal's message becomes the
// reason shown on blocked actions.
THostDatabase OpenOrCreateHostDatabase(const std::string& aFileName, bool aMakeFolder) {
  THostDatabase result;
  if (FileExists(aFileName)) {
    try {
      result.Db = THostDb::Open(aFileName);
    } catch (const EHostDbReadOnly& e) {
      result.Db = THostDb::OpenForViewing(aFileName);
      result.ViewOnlyReason = e.Message();
    }
  } else {
    const size_t slash = aFileName.rfind('/');
    // For example, "x.gpkg" gives ".", "/x.gpkg" gives "/", and "/a/x.gpkg" gives "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : aFileName.substr(0, slash);
    struct stat info;
    // Without aMakeFolder, a folder that is missing (ENOENT, ENOTDIR) or is not a directory is
    // refused. Any other stat error is left for Create to report.
    if (aMakeFolder) MakeFolders(folder);
    else if (::stat(folder.c_str(), &info) != 0 ? errno == ENOENT || errno == ENOTDIR : !S_ISDIR(info.st_mode))
      throw EKorvanHostError(Format("Базу данных \"%s\" не удалось создать: папки \"%s\" нет", {aFileName, folder}));
    result.Db = THostDb::Create(aFileName);
    TRef<IKorvanArea> area = result.Db->Areas()->Add();
    area->SetName("Территория");
    area->Save();
    TRef<IKorvanProject> project = AddHostProject(result.Db, area->Id());
    project->SetName("Проект");
    project->Save();
  }
  // This runs for both opened and created files, so ProjectId is empty only when an existing
  // database has no project.
  result.ProjectId = FirstHostProject(*result.Db);
  return result;
}

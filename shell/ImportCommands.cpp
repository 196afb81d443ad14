#include "shell/ImportCommands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf16.h"

namespace {

void WriteLine(IKorvanResponseWriter* aWriter, int32_t aKind, const std::string& aText) {
  if (aWriter) aWriter->WriteLine(aKind, Utf8ToUtf16(aText).c_str());
}

// Passes the run on to the host: lines and outcomes to the writer, progress and stop requests to and
// from the controller.
class TCommandObserver : public TImportRunObserver {
public:
  TCommandObserver(IKorvanModuleProcessController* aController, IKorvanResponseWriter* aWriter)
      : FController(aController), FWriter(aWriter) {}

  void LineAdded(const std::string& aLine, TLogLineKind aKind) override { WriteLine(FWriter, aKind, aLine); }

  void FileStarted(int anIndex, int aCount, const std::string& aPath) override {
    FItem = anIndex + 1;
    FCount = aCount;
    FPath = aPath;
    FName = Utf8ToUtf16(aPath);
    FReadSeen = false;
    FLastReport = {};
    Report(kisStarted, 0);
  }

  void FileProgress(int64_t anObjectsWritten) override {
    if (FItem == 0) return;
    // The host redraws its line; ten times a second is enough, and the look at the file's reading costs.
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastReport < std::chrono::milliseconds(100)) return;
    FLastReport = now;
    Report(kisWorking, anObjectsWritten);
  }

  void FileEnded(TListedFileOutcome anOutcome, const std::string& aReason, int64_t anObjectsWritten) override {
    Report(kisEnded, anObjectsWritten);
    const int32_t kind = anOutcome == lfoImported ? krkItemDone : anOutcome == lfoUnknown ? krkItemUnknown : krkItemFailed;
    WriteLine(FWriter, kind, aReason.empty() ? FPath : FPath + "\t" + aReason);
    FItem = 0;
  }

  void LogSaved(const std::string& aPath) override { WriteLine(FWriter, krkFileSaved, aPath); }

  bool StopRequested() override { return FController && FController->StopRequested() == S_OK; }

private:
  void Report(TKorvanItemState aState, int64_t anObjects) {
    if (!FController) return;
    int32_t share = aState == kisStarted ? 0 : OpenFileShareRead(FPath);
    if (share >= 0) FReadSeen = true;
    // Not open (any more): read whole once it was seen open or objects are being written from it.
    else if (aState == kisEnded || FReadSeen || anObjects > 0) share = 1000;
    else share = 0;
    FController->Progress(FItem, FCount, FName.c_str(), aState, share, anObjects);
  }

  IKorvanModuleProcessController* FController;
  IKorvanResponseWriter* FWriter;
  int FItem = 0;
  int FCount = 0;
  std::string FPath;
  std::u16string FName;
  bool FReadSeen = false;
  std::chrono::steady_clock::time_point FLastReport;
};

} // namespace

TImportCommandParameters TImportCommandParameters::Parse(const std::u16string& aText) {
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QString::fromUtf16(aText.data(), static_cast<qsizetype>(aText.size())).toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw Exception(Format("Параметры команды импорта не читаются: %s", {error.errorString().toStdString()}));
  const QJsonObject object = document.object();
  TImportCommandParameters result;
  for (const QJsonValue& path : object.value(QStringLiteral("files")).toArray()) {
    if (!path.isString() || path.toString().isEmpty()) throw Exception("Параметры команды импорта: путь не задан");
    result.Paths.push_back(path.toString().toStdString());
  }
  const QJsonValue map = object.value(QStringLiteral("map"));
  if (map.isUndefined()) return result;
  if (map == QStringLiteral("new")) result.Map = TImportForm::meNewForEachFile;
  else if (map == QStringLiteral("one")) result.Map = TImportForm::meNewForAllFiles;
  else if (map == QStringLiteral("project")) result.Map = TImportForm::meProjectMap;
  else throw Exception(Format("Параметры команды импорта: неизвестная карта \"%s\"", {map.toVariant().toString().toStdString()}));
  return result;
}

std::vector<std::string> ImportCommandFiles(const std::vector<std::string>& aPaths, IKorvanResponseWriter* aWriter) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& path : aPaths) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      if (TImportForm::AcceptsFileName(path)) files.push_back(path);
      else WriteLine(aWriter, krkItemUnknown, path + "\tмастер импорта принимает только файлы .xml");
      continue;
    }
    std::vector<std::string> named;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind;
      if (it->is_regular_file(kind) && TImportForm::AcceptsFileName(it->path().string())) named.push_back(it->path().string());
    }
    if (error) throw Exception(Format("Папку \"%s\" не удалось прочитать: %s", {path, error.message()}));
    std::sort(named.begin(), named.end());
    files.insert(files.end(), named.begin(), named.end());
  }
  return files;
}

void RunImportCommand(TImportForm& aForm, const std::u16string& aParameters, IKorvanModuleProcessController* aController,
                      IKorvanResponseWriter* aWriter) {
  const TImportCommandParameters parameters = TImportCommandParameters::Parse(aParameters);
  const std::vector<std::string> files = ImportCommandFiles(parameters.Paths, aWriter);
  TCommandObserver observer(aController, aWriter);
  aForm.ImportWithoutWindow(files, parameters.Map, observer);
}

int32_t OpenFileShareRead(const std::string& aPath) {
  struct stat file {};
  if (::stat(aPath.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return -1;
  struct TCloseDir {
    void operator()(DIR* aDir) const { ::closedir(aDir); }
  };
  std::unique_ptr<DIR, TCloseDir> descriptors(::opendir("/proc/self/fd"));
  if (!descriptors) return -1;
  int64_t read = -1;
  while (const dirent* entry = ::readdir(descriptors.get())) {
    struct stat opened {};
    if (entry->d_name[0] == '.' || ::fstatat(::dirfd(descriptors.get()), entry->d_name, &opened, 0) != 0) continue;
    if (opened.st_dev != file.st_dev || opened.st_ino != file.st_ino) continue;
    // The descriptor's offset: how far the reading has gone.
    std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
    std::string key;
    int64_t position = 0;
    if (info >> key >> position && key == "pos:") read = std::max(read, position);
  }
  if (read < 0) return -1;
  if (file.st_size <= 0) return 1000;
  return static_cast<int32_t>(std::min<int64_t>(1000, read * 1000 / file.st_size));
}

#include "shell/ImportCommands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Libraries/QelLib/foundation/TaskExecutions.h"
#include "formats/recognition/TalmirFile.h"
#include "platform/rtl/FileOpenChecks.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SystemReasons.h"
#include "platform/rtl/Utf16.h"

namespace {

// Texts carry paths, whose bytes go to the host as they are.
void WriteLine(IKorvanResponseWriter* aWriter, int32_t aKind, const std::string& aText) {
  if (aWriter) aWriter->WriteLine(aKind, NameToUtf16(aText).c_str());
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
    FStarted = FItem;
    FCount = aCount;
    FPath = aPath;
    FName = NameToUtf16(aPath);
    FReadSeen = false;
    FShareRead = 0;
    FLeftOut = 0;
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

  void FileLeftOutObjectsWithoutGeometry(int64_t aCount) override { FLeftOut = aCount; }

  void FileEnded(TListedFileOutcome anOutcome, const std::string& aReason, int64_t anObjectsWritten) override {
    // A file that failed (a stop among them) was read as far as its readers went.
    Report(kisEnded, anObjectsWritten, anOutcome != lfoFailed);
    ++FEnded[anOutcome];
    const int32_t kind = anOutcome == lfoImported  ? krkItemDone
                         : anOutcome == lfoUnknown ? krkItemUnknown
                         : anOutcome == lfoSkipped ? krkItemSkipped
                                                   : krkItemFailed;
    std::string text = aReason.empty() ? FPath : FPath + "\t" + aReason;
    if (FLeftOut > 0)
      text += (aReason.empty() ? "\t\t" : "\t") +
              Format("не импортировано объектов без координат: %d (чтобы импортировать их, укажите "
                     "--without-coordinates keep)",
                     {FLeftOut});
    WriteLine(FWriter, kind, text);
    FItem = 0;
  }

  void LogSaved(const std::string& aPath) override { WriteLine(FWriter, krkFileSaved, aPath); }

  bool StopRequested() override { return FController && FController->StopRequested() == S_OK; }

  // The rows of the run that have started, from the first.
  int Started() const { return FStarted; }
  // The rows that ended so.
  int Ended(TListedFileOutcome anOutcome) const { return FEnded[anOutcome]; }

private:
  // aWhole: the file ended read whole.
  void Report(TKorvanItemState aState, int64_t anObjects, bool aWhole = false) {
    if (!FController) return;
    int32_t share = aState == kisStarted ? 0 : OpenFileShareRead(FPath);
    if (share >= 0) FReadSeen = true;
    // Not open (any more) while it is imported: read whole once it was seen open or objects are being
    // written from it. Of a file that ended before its end, what was last seen.
    else if (aState != kisEnded && (FReadSeen || anObjects > 0)) share = 1000;
    else share = 0;
    // The readers come and go at places of their own: what is shown only grows.
    FShareRead = aState == kisEnded && aWhole ? 1000 : std::max(FShareRead, share);
    FController->Progress(FItem, FCount, FName.c_str(), aState, FShareRead, anObjects);
  }

  IKorvanModuleProcessController* FController;
  IKorvanResponseWriter* FWriter;
  int FItem = 0;
  int FStarted = 0;
  int FEnded[lfoSkipped + 1] = {};
  int64_t FLeftOut = 0;
  int FCount = 0;
  int32_t FShareRead = 0;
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
    const QString text = path.toString();
    result.Paths.push_back(Utf16ToName(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()))));
  }
  const QJsonValue map = object.value(QStringLiteral("map"));
  if (map.isUndefined()) {
  } else if (map == QStringLiteral("new")) {
    result.Map = TImportForm::meNewForEachFile;
  } else if (map == QStringLiteral("one")) {
    result.Map = TImportForm::meNewForAllFiles;
  } else if (map == QStringLiteral("project")) {
    result.Map = TImportForm::meProjectMap;
  } else {
    throw Exception(Format("Параметры команды импорта: неизвестная карта \"%s\"", {map.toVariant().toString().toStdString()}));
  }
  const QJsonValue swap = object.value(QStringLiteral("swapXY"));
  if (swap.isBool())
    result.ChangeCoordinatesXY = swap.toBool();
  else if (!swap.isUndefined())
    throw Exception("Параметры команды импорта: swapXY не true и не false");
  const QJsonValue ignore = object.value(QStringLiteral("ignoreWithoutCoordinates"));
  if (ignore.isBool())
    result.IgnoreObjectsWithoutGeometry = ignore.toBool();
  else if (!ignore.isUndefined())
    throw Exception("Параметры команды импорта: ignoreWithoutCoordinates не true и не false");
  const QJsonValue source = object.value(QStringLiteral("sourceSystem"));
  if (source.isUndefined()) return result;
  if (!source.isString()) throw Exception("Параметры команды импорта: система координат файлов не строка");
  result.SourceSystem.emplace().FromCSV(source.toString().toStdString());
  return result;
}

std::vector<std::string> ImportCommandFiles(const std::vector<std::string>& aPaths,
                                            IKorvanResponseWriter* aWriter, int* aNotTaken) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  // A file that will not open is told now, with the reason, and left out of the run.
  const auto take = [&](const std::string& aFile) {
    const std::string failure = RegularFileOpenFailure(aFile);
    if (failure.empty()) files.push_back(aFile);
    else WriteLine(aWriter, krkItemFailed, aFile + "\t" + failure);
  };
  for (const std::string& path : aPaths) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
      if (TImportForm::AcceptsFileName(path)) {
        take(path);
      } else {
        WriteLine(aWriter, krkItemUnknown, path + "\tмастер импорта принимает только файлы .xml");
        if (aNotTaken) ++*aNotTaken;
      }
      continue;
    }
    std::vector<std::string> named;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().string();
      struct stat info {};
      // Folders are passed over; anything else of the name is a file to import or a failure to tell.
      if (!TImportForm::AcceptsFileName(name) || (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) continue;
      named.push_back(name);
    }
    if (error)
      throw Exception(Format("Папку \"%s\" не удалось прочитать: %s", {path, SystemReason(error.value())}));
    std::sort(named.begin(), named.end());
    for (const std::string& file : named) take(file);
  }
  return files;
}

void RunImportCommand(TImportForm& aForm, const std::u16string& aParameters, IKorvanModuleProcessController* aController,
                      IKorvanResponseWriter* aWriter) {
  const TImportCommandParameters parameters = TImportCommandParameters::Parse(aParameters);
  int notTaken = 0;
  const std::vector<std::string> files = ImportCommandFiles(parameters.Paths, aWriter, &notTaken);
  TCommandObserver observer(aController, aWriter);
  const auto writeNotes = [&] {
    if (notTaken + observer.Ended(lfoUnknown) + observer.Ended(lfoSkipped) > 0)
      WriteLine(aWriter, krkNote, "Импортируются файлы Талмира видов: " + ImportedKindsText() + ".");
    // The agency's X is the northing; written first, as the x of a system with no axes of its own, it puts
    // the map on its side for any program that takes x as the easting.
    if (observer.Ended(lfoImported) > 0 && aForm.DatabaseCoordinateReference().IsNull() &&
        !aForm.ChangeCoordinatesXYCheckBox->isChecked())
      WriteLine(
          aWriter, krkNote,
          "Система координат базы данных местная, и X файлов (на север) записан первой координатой: в другой "
          "ГИС карта будет выглядеть повёрнутой, отражённой относительно диагонали. Чтобы поменять X и Y "
          "местами, импортируйте с --swap-xy yes (в мастере импорта - \"Поменять местами координаты X и "
          "Y\").");
  };
  try {
    aForm.ImportWithoutWindow(files, parameters.Map,
                              parameters.SourceSystem ? &*parameters.SourceSystem : nullptr,
                              parameters.ChangeCoordinatesXY, observer, parameters.IgnoreObjectsWithoutGeometry);
  } catch (const ENoProjectMap& e) {
    for (const std::string& file : files)
      WriteLine(aWriter, krkItemFailed, file + "\t" + e.what() + ": сначала импортируйте файлы в новую карту (--map one)");
  } catch (const EExecutionTerminated&) {
    for (size_t i = static_cast<size_t>(observer.Started()); i < files.size(); ++i) WriteLine(aWriter, krkItemNotStarted, files[i]);
    writeNotes();
    throw;
  } catch (const std::exception& e) {
    // A run that fails before its first file (a transformation that cannot be prepared) names every file
    // with the reason, as the outcome of each.
    if (observer.Started() > 0 || files.empty()) throw;
    for (const std::string& file : files)
      WriteLine(aWriter, krkItemFailed, file + "\t" + e.what());
  }
  writeNotes();
}

int32_t OpenFileShareRead(const std::string& aPath) {
  struct stat file {};
  if (::stat(aPath.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return -1;
  struct TCloseDir {
    void operator()(DIR* aDir) const { ::closedir(aDir); }
  };
  std::unique_ptr<DIR, TCloseDir> descriptors(::opendir("/proc/self/fd"));
  if (!descriptors) return -1;
  std::vector<int64_t> places;
  while (const dirent* entry = ::readdir(descriptors.get())) {
    struct stat opened {};
    if (entry->d_name[0] == '.' || ::fstatat(::dirfd(descriptors.get()), entry->d_name, &opened, 0) != 0) continue;
    if (opened.st_dev != file.st_dev || opened.st_ino != file.st_ino) continue;
    // The descriptor's offset: how far the reading has gone.
    std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
    std::string key;
    int64_t position = 0;
    if (info >> key >> position && key == "pos:") places.push_back(position);
  }
  if (places.empty()) return -1;
  if (file.st_size <= 0) return 1000;
  // A plan's readers hold the file open at once: one runs through to the header at its end, one reads a
  // block ahead, and the item readers, which the writing follows, lie between them. The lower middle
  // place is theirs, or the only reader's.
  std::nth_element(places.begin(), places.begin() + static_cast<ptrdiff_t>((places.size() - 1) / 2), places.end());
  const int64_t read = places[(places.size() - 1) / 2];
  return static_cast<int32_t>(std::min<int64_t>(1000, read * 1000 / file.st_size));
}

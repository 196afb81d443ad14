#include "import/TalmirImporter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <utility>

#include "Libraries/QelLib/foundation/ExceptionUtils.h"
#include "Libraries/QelLib/foundation/TaskExecutions.h"
#include "formats/documents/EKptFile.h"
#include "formats/evbase/EVBaseFile.h"
#include "formats/documents/KPTFile.h"
#include "formats/documents/KpzuFile.h"
#include "formats/documents/KvzuFile.h"
#include "formats/documents/ListForRatingFile.h"
#include "formats/documents/PlanStream.h"
#include "formats/documents/SchemaParcelsFile.h"
#include "formats/recognition/TalmirFile.h"
#include "import/IdManagers.h"
#include "import/MifMidToEntityImporter.h"
#include "import/TParvekSettings.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.Extracts.h"
#include "import/TalmirImporter.LandPlots.h"
#include "import/TalmirImporter.ListForRating.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.Plans.h"
#include "import/TalmirImporter.Structure.h"
#include "platform/text/UserLocale.h"

using namespace EVBaseFile;

namespace {

// The document class the file's kind promises; a file object of another class raises.
template <class T> T& FileAs(TTalmirFile& aFile) {
  if (auto* file = dynamic_cast<T*>(&aFile)) return *file;
  throw EInvalidCast(Format("Файл \"%s\" вида \"%s\" не загружен как документ этого вида",
                            {aFile.FFilename, FileTypeCaption(aFile.FFileType)}));
}

// One import routine: the call that hands a file of its document class to it.
struct TRoutine {
  TTalmirImportRoutine Id;
  void (*Call)(TTalmirImporter& anImporter, TTalmirFile& aFile, IKorvanVectorMap& aMap);
};

template <class T, void (TTalmirImporter::*Routine)(T&, IKorvanVectorMap&)>
void CallRoutine(TTalmirImporter& anImporter, TTalmirFile& aFile, IKorvanVectorMap& aMap) {
  (anImporter.*Routine)(FileAs<T>(aFile), aMap);
}

double ExtendSide(double aValue, double anOther, bool aMinimum) {
  if (std::isnan(aValue)) return anOther;
  if (std::isnan(anOther)) return aValue;
  return aMinimum ? std::fmin(aValue, anOther) : std::fmax(aValue, anOther);
}

// The first character of a date or time pattern that is no field letter, digit, blank or quoted text;
// aDefault when there is none.
std::string PatternSeparator(const icu::UnicodeString& aPattern, const char* aDefault) {
  bool quoted = false;
  for (int32_t i = 0; i < aPattern.length(); i = aPattern.moveIndex32(i, 1)) {
    const UChar32 c = aPattern.char32At(i);
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted || u_isalnum(c) || u_isUWhiteSpace(c)) continue;
    std::string separator;
    return icu::UnicodeString(c).toUTF8String(separator);
  }
  return aDefault;
}

std::string FormatSeparator(icu::DateFormat* aFormat, const char* aDefault) {
  auto* format = dynamic_cast<icu::SimpleDateFormat*>(aFormat);
  std::unique_ptr<icu::DateFormat> owner(aFormat);
  if (!format) return aDefault;
  icu::UnicodeString pattern;
  return PatternSeparator(format->toPattern(pattern), aDefault);
}

struct TStampSeparators {
  std::string Date = "/";
  std::string Time = ":";
};

// The date and time separators of the user's locale for dates and times, taken from its short date and
// its time with seconds, so that the importer's lines and the wizard's agree. "/" and ":" without one.
const TStampSeparators& LocaleStampSeparators() {
  const std::string id = UserLocaleId(ulcTime);
  // Finding the separators costs more than the lines that use them: they are kept per locale id.
  thread_local std::string lastId = "\x01";
  thread_local TStampSeparators last;
  if (id == lastId) return last;
  lastId = id;
  last = TStampSeparators();
  if (id.empty()) return last;
  const icu::Locale locale(id.c_str());
  last.Date = FormatSeparator(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale), "/");
  last.Time = FormatSeparator(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale), ":");
  return last;
}

} // namespace

std::string ImportLogTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const TStampSeparators& separators = LocaleStampSeparators();
  const std::string& d = separators.Date;
  const std::string& t = separators.Time;
  return Format("%.2d%s%.2d%s%.4d %.2d%s%.2d%s%.2d", {local.tm_mday, d, local.tm_mon + 1, d, local.tm_year + 1900,
                                                      local.tm_hour, t, local.tm_min, t, local.tm_sec});
}

TTalmirImporter::TTalmirImporter(TRef<IKorvanApplication> aKorvan, TTableStructure* aTableStructure,
                                 TRunContext* aRunContext)
    : FKorvan(std::move(aKorvan)), FTableStructure(aTableStructure),
      FRunContext(aRunContext ? aRunContext : &CurrentRunContext()) {
  QEL_ASSERT(FKorvan, "no host application");
  TRef<IKorvanDb> db = ActiveDb();
  FKorvanMapObjects = db->MapObjects();
  FKorvanMapObjectsForDelete = db->MapObjects();
  FImportSettings = MakeRef<TImportSettings>();
  FStopCheckTimer.Init(kStopCheckMilliseconds);
  IDManager(*FRunContext).Init(db.Get());
  FRunContext->Activity()->ClearTerminated();
  DRectClear(FImportedObjectsBounds);
}

TTalmirImporter::~TTalmirImporter() {
  try {
    FinishCommit();
  } catch (...) {
    // Nobody is left to be told.
  }
  AbandonWriteBatch();
}

TRef<IKorvanDb> TTalmirImporter::ActiveDb() const {
  TRef<IKorvanDb> db = FKorvan->ActiveDb();
  if (!db) throw ENonDideveException("Нет открытой базы данных");
  return db;
}

void TTalmirImporter::Clear() {
  ForgetSemFields();
  FGeometryFolderNames.reset();
  FErrors.clear();
  FWarnings.clear();
  FObjectsWithoutGeometry.clear();
  FKeyLookups.clear();
  FFileObjects.Clear();
  DRectClear(FImportedObjectsBounds);
  FTransformedShapes = 0;
  FUntransformedShapes = 0;
  FObjectsWithShapesKept = 0;
  FObjectShapes = TObjectShapes();
  FKeptObjects.Clear();
}

std::string TTalmirImporter::GetFileMapName(const TTalmirFile& aTalmirFile) {
  const TTalmirFileInfoData* info = aTalmirFile.FInfoData.Get();
  if (!info) return "Формат не поддерживается";
  return Format("%s (№%s от %s)",
                {info->FCadastralNumber, info->FCertificationDocNumber, info->FCertificationDocDate});
}

void TTalmirImporter::ImportFile(TTalmirFile& aTalmirFile, const std::string& aMapGuid) {
  ImportFile(aTalmirFile, aMapGuid, false);
}

void TTalmirImporter::ReadAndImportFile(TTalmirFile& aTalmirFile, const std::string& aMapGuid) {
  ImportFile(aTalmirFile, aMapGuid, true);
}

void TTalmirImporter::ReadAndImportFile(TTalmirFile& aTalmirFile, const std::string& aMapGuid,
                                        std::unique_ptr<TPlanStream> aStarted) {
  ImportFile(aTalmirFile, aMapGuid, true, std::move(aStarted));
}

void TTalmirImporter::ImportFile(TTalmirFile& aTalmirFile, const std::string& aMapGuid, bool aRead,
                                 std::unique_ptr<TPlanStream> aStarted) {
  TRunContextScope scope(*FRunContext);
  ForgetSemFields();
  FPreparedLayers.clear();
  FObjectBroken = false;
  // The object whose semantic data is kept is not held past the file.
  struct TSemDataRelease {
    TTalmirImporter& Importer;
    ~TSemDataRelease() {
      Importer.FSemDataObject = nullptr;
      Importer.FSemData = nullptr;
    }
  } semDataRelease{*this};
  FGeometryFolderNames.reset();
  // The plan's readers stop with the file, however it ends.
  struct TStreamRelease {
    std::unique_ptr<TPlanStream>& Stream;
    ~TStreamRelease() { Stream.reset(); }
  } streamRelease{FPlanStream};
  if (aRead) ReadFile(aTalmirFile, std::move(aStarted));
  FFileMapId.clear();
  TRef<IKorvanVectorMap> map = GetTargetMap(aTalmirFile, aMapGuid);
  // The routine of each id the kinds table names; the routines are protected, so the table is built here.
  static constexpr TRoutine kRoutines[] = {
      {tirKpt, &CallRoutine<TKptFile, &TTalmirImporter::ImportKptFile>},
      {tirEKpt, &CallRoutine<TEKptFile, &TTalmirImporter::ImportEKptFile>},
      {tirKvzu, &CallRoutine<TKvzuFile, &TTalmirImporter::ImportKvzuFile>},
      {tirKpzu, &CallRoutine<TKpzuFile, &TTalmirImporter::ImportKpzuFile>},
      {tirSchemaParcels, &CallRoutine<TSchemaParcelsFile, &TTalmirImporter::ImportSchemaParcelsFile>},
      {tirAboutPropertyLand,
       &CallRoutine<TExtractAboutPropertyLandFile, &TTalmirImporter::ImportAboutPropertyLandFile>},
      {tirAboutPropertyBuild,
       &CallRoutine<TExtractAboutPropertyBuildFile, &TTalmirImporter::ImportAboutPropertyBuildFile>},
      {tirAboutPropertyConstruction, &CallRoutine<TExtractAboutPropertyConstructionFile,
                                                  &TTalmirImporter::ImportAboutPropertyConstructionFile>},
      {tirBaseParamsLand,
       &CallRoutine<TExtractBaseParamsLandFile, &TTalmirImporter::ImportBaseParamsLandFile>},
      {tirBaseParamsBuild,
       &CallRoutine<TExtractBaseParamsBuildFile, &TTalmirImporter::ImportBaseParamsBuildFile>},
      {tirBaseParamsConstruction,
       &CallRoutine<TExtractBaseParamsConstructionFile, &TTalmirImporter::ImportBaseParamsConstructionFile>},
      {tirListForRating, &CallRoutine<TListForRatingFile, &TTalmirImporter::ImportListForRatingFile>},
  };
  const TTalmirFileKind* kind = FindTalmirFileKind(aTalmirFile.FFileType, aTalmirFile.FFileVersion);
  if (!kind) return;
  for (const TRoutine& routine : kRoutines) {
    if (routine.Id != kind->FImportRoutine) continue;
    try {
      routine.Call(*this, aTalmirFile, *map);
      FinishCommit();
    } catch (...) {
      // A commit still being written fails first: waited for, it would have ended the file before this.
      std::exception_ptr failure = std::current_exception();
      try {
        FinishCommit();
      } catch (...) {
        failure = std::current_exception();
      }
      // Extracts read their coordinates only now.
      DescribeValueError(aTalmirFile.FFilename);
      CommitAfterFailure();
      std::rethrow_exception(failure);
    }
    return;
  }
}

std::unique_ptr<TPlanStream> TTalmirImporter::StartReading(const TTalmirFile& aTalmirFile, const TImportSettings& aSettings) {
  if (!TPlanStream::CanRead(aTalmirFile.FFileType, aTalmirFile.FFileVersion)) return nullptr;
  return std::make_unique<TPlanStream>(aTalmirFile.FFilename, aTalmirFile.FFileType, aTalmirFile.FFileVersion,
                                       aSettings.FImportParсels, aSettings.FImportRealtyObjects);
}

void TTalmirImporter::ReadFile(TTalmirFile& aTalmirFile, std::unique_ptr<TPlanStream> aStarted) {
  FPlanStream.reset();
  const bool recognise = aTalmirFile.FFileType == tmftNone;
  if (recognise) aTalmirFile.DetectFileType();
  std::unique_ptr<TPlanStream> stream = aStarted ? std::move(aStarted) : StartReading(aTalmirFile, *FImportSettings);
  if (stream) stream->SetWhileWaiting([this] { CheckStopped(); });
  // The header is read while the plan's readers go through the file, unless it came with the file.
  const TTalmirFileKind* kind = FindTalmirFileKind(aTalmirFile.FFileType, aTalmirFile.FFileVersion);
  if (recognise || (!aTalmirFile.FInfoData && kind && kind->FCreateInfoData)) aTalmirFile.ReadInfoData();
  if (stream) {
    try {
      // The first block is taken once the plan is read through the block after it, or through its end.
      stream->Block(0);
      FPlanStream = std::move(stream);
      return;
    } catch (const EExecutionTerminated&) {
      throw;
    } catch (const std::exception&) {
      // Read whole, the file raises what it raised before anything was written, or loads after all.
    }
    stream.reset();
  }
  aTalmirFile.Scan();
}

TRef<IKorvanVectorMap> TTalmirImporter::GetTargetMap(const TTalmirFile& aTalmirFile,
                                                     const std::string& aMapGuid) {
  if (aMapGuid == kNewMapForEachFile) return CreateNewMap(GetFileMapName(aTalmirFile));
  if (aMapGuid == kNewMapForAllFiles) return GetCommonNewMap();
  const std::string localId = IDManager(*FRunContext).ToLocalId(aMapGuid);
  return KorvanCast<IKorvanVectorMap>(ActiveDb()->GetMap(localId));
}

TRef<IKorvanVectorMap> TTalmirImporter::CreateNewMap(const std::string& aName) {
  TRef<IKorvanProjectView> view = FKorvan->ActiveProjectView();
  if (!view) throw ENonDideveException("Нет открытого проекта");
  TRef<IKorvanProject> project = view->Project();
  TRef<IKorvanMap> map = project->Area()->Maps()->Add();
  map->SetName(aName);
  map->Save();
  project->MapList()->AddMap(map->Id());
  project->Save();
  FFileMapId = map->Id();
  return KorvanCast<IKorvanVectorMap>(map);
}

TRef<IKorvanVectorMap> TTalmirImporter::GetCommonNewMap() {
  if (!FKorvanMap) FKorvanMap = CreateNewMap(FImportSettings->FNewMapName);
  return FKorvanMap;
}

void TTalmirImporter::AddError(const std::string& aText) {
  FErrors.push_back(Format("%s\tОшибка: %s", {ImportLogTimeStamp(), aText}));
}

void TTalmirImporter::AddWarning(const std::string& aText) {
  FWarnings.push_back(Format("%s\tПредупреждение: %s", {ImportLogTimeStamp(), aText}));
}

void TTalmirImporter::SetTerminated(bool aTerminated) {
  TTaskActivity& activity = *FRunContext->Activity();
  if (aTerminated)
    activity.Terminate();
  else
    activity.ClearTerminated();
}

void TTalmirImporter::CheckStopped() {
  if (FStopCheckTimer.Elapsed()) FRunContext->Pump().Process(true);
  TTaskActivity& activity = *FRunContext->Activity();
  if (FObjectsWritten > 0 || !activity.Terminated()) return;
  activity.ClearTerminated();
  // The request is the run's (the wizard's Close sets it too), so it ends the run, not only this file.
  throw EExecutionTerminated("Процесс принудительно остановлен");
}

TTalmirImporter::TWholeObject::TWholeObject(TTalmirImporter& anImporter)
    : FImporter(anImporter), FUncaught(std::uncaught_exceptions()) {
  if (FImporter.FObjectsWritten++ > 0) return;
  FImporter.FObjectIds.clear();
  FImporter.FObjectBegun = FImporter.Shown();
}

TTalmirImporter::TWholeObject::~TWholeObject() {
  if (--FImporter.FObjectsWritten == 0 && std::uncaught_exceptions() > FUncaught) FImporter.FObjectBroken = true;
}

void TTalmirImporter::CommitBatch(int32_t anIndex) {
  if (anIndex == 0 || anIndex % kCommitBatchSize != 0) return;
  CommitChanges();
  if (anIndex % kRecreateBatchSize != 0) return;
  ActiveDb()->Flush();
  RecreateMapObjects();
}

void TTalmirImporter::CommitChanges() {
  // A commit inside an object would make it durable half written, for a kill or a full disk to keep.
  QEL_ASSERT(!WritingObject(), "a commit inside an object being written");
  FinishMapObject(*this);
  FinishCommit(kCommitsInFlight - 1);
  try {
    TRef<IKorvanDb> db = ActiveDb();
    // The commit before waits for what was handed on to its database until now: a failure of it (the
    // write batch begun after it included) ends the file with what the run showed when it was handed on.
    if (!FCommits.empty()) FCommits.back().Through = FCommits.back().Db->BackgroundMark();
    FKorvanMapObjectsForDelete->CommitInBackground();
    FKorvanMapObjects->CommitInBackground();
    if (FWriteDb) {
      const TRef<IKorvanDb> write = std::move(FWriteDb);
      write->CommitTransactionInBackground();
    }
    const uint64_t own = db->BackgroundMark();
    FCommits.push_back(
        {std::move(db), std::numeric_limits<uint64_t>::max(), own, Shown(), std::exchange(FUncommitted, 0)});
    CheckStopped();
  } catch (const EExecutionTerminated& e) {
    const std::string message = e.what();
    FinishCommit();
    RecreateMapObjects();
    throw EExecutionTerminated(Format("Критическая ошибка: %s", {message}));
  } catch (const std::exception& e) {
    std::string message = e.what();
    // A commit handed on before this one fails first, as it would have had it been waited for before.
    FinishCommit();
    // A collection committed at once failed; the failure of one written before it comes first.
    try {
      ActiveDb()->WaitForBackground();
    } catch (const std::exception& before) {
      message = before.what();
    }
    // What the batch committed before the failure (the deletes) stays, as it would have without it.
    AbandonWriteBatch();
    RecreateMapObjects();
    throw ENonDideveException(Format("Критическая ошибка: %s", {message}));
  }
}

void TTalmirImporter::FinishCommit(size_t aLeft) {
  while (FCommits.size() > aLeft) {
    const TCommitInFlight& commit = FCommits.front();
    std::string failure;
    bool locked = false;
    try {
      // The commit's own work first: its objects are counted once they are kept, whatever fails after it.
      commit.Db->WaitForBackgroundBefore(commit.Own);
      if (commit.Held > 0) FRunContext->Activity()->OperationIterate({}, commit.Held);
      commit.Db->WaitForBackgroundBefore(commit.Through);
      FCommits.pop_front();
      continue;
    } catch (const EKorvanTransactionNotStarted& e) {
      failure = e.what();
      locked = true;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Nothing after the commit was reached: the run shows what it showed then. The host left out what
    // was handed on after it.
    const TShown shown = commit.Shown;
    for (const TCommitInFlight& later : FCommits) {
      try {
        later.Db->WaitForBackground();
      } catch (...) {
        // Left out after the failure reported.
      }
    }
    FCommits.clear();
    TakeBack(shown);
    AbandonWriteBatch();
    RecreateMapObjects();
    if (locked)
      throw ENonDideveException(Format("Критическая ошибка: База данных недоступна для записи: %s", {failure}));
    throw ENonDideveException(Format("Критическая ошибка: %s", {failure}));
  }
}

void TTalmirImporter::CountWrittenObject(const std::string& anId) {
  ++FUncommitted;
  FObjectIds.push_back(anId);
}

TTalmirImporter::TShown TTalmirImporter::Shown() const {
  return {FErrors.size(),     FWarnings.size(),     FObjectsWithoutGeometry.size(), FImportedObjectsBounds,
          FTransformedShapes, FUntransformedShapes, FObjectsWithShapesKept};
}

void TTalmirImporter::TakeBack(const TShown& aShown) {
  FErrors.resize(aShown.Errors);
  FWarnings.resize(aShown.Warnings);
  FObjectsWithoutGeometry.resize(aShown.WithoutGeometry);
  FImportedObjectsBounds = aShown.Bounds;
  FTransformedShapes = aShown.Transformed;
  FUntransformedShapes = aShown.Untransformed;
  FObjectsWithShapesKept = aShown.ShapesKept;
}

void TTalmirImporter::CancelBrokenObject() {
  if (!std::exchange(FObjectBroken, false)) return;
  TakeBack(FObjectBegun);
  FUncommitted -= static_cast<int32_t>(FObjectIds.size());
  FSemDataObject = nullptr;
  FSemData = nullptr;
  for (const std::string& id : FObjectIds) {
    if (FObjectShapes.Object && FObjectShapes.Object->Id() == id) FObjectShapes = TObjectShapes();
    FKorvanMapObjects->CancelObject(id);
  }
  FObjectIds.clear();
}

TRef<IKorvanDb> TTalmirImporter::StartWriteTransaction() {
  FinishCommit();
  return BeginTransaction(false);
}

TRef<IKorvanDb> TTalmirImporter::BeginTransaction(bool anAfterCommit) {
  TRef<IKorvanDb> db = ActiveDb();
  try {
    if (anAfterCommit)
      db->StartTransactionInBackground();
    else
      db->StartTransaction();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    throw ENonDideveException(
        Format("Критическая ошибка: База данных недоступна для записи: %s", {e.what()}));
  }
  return db;
}

void TTalmirImporter::BeginWriteBatch() {
  if (FWriteDb) return;
  // Begun by the host after the commit it writes: whatever the batch reads of the database waits for
  // that, and reads inside this transaction.
  FWriteDb = BeginTransaction(true);
  ++FWriteBatch;
}

void TTalmirImporter::CommitWriteTransaction(IKorvanDb& aDb) {
  try {
    aDb.CommitTransaction();
  } catch (...) {
    try {
      aDb.RollbackTransaction();
    } catch (...) {
      // The commit's failure is the one to report.
    }
    throw;
  }
}

void TTalmirImporter::EndWriteBatch() {
  if (!FWriteDb) return;
  TRef<IKorvanDb> db = std::move(FWriteDb);
  CommitWriteTransaction(*db);
}

void TTalmirImporter::AbandonWriteBatch() noexcept {
  try {
    EndWriteBatch();
  } catch (...) {
    // Reported by the failure that led here.
  }
}

void TTalmirImporter::CommitAfterFailure() noexcept {
  try {
    CancelBrokenObject();
    FinishMapObject(*this);
    FKorvanMapObjectsForDelete->Commit();
    FKorvanMapObjects->Commit();
    EndWriteBatch();
    if (FUncommitted > 0) FRunContext->Activity()->OperationIterate({}, std::exchange(FUncommitted, 0));
  } catch (...) {
    // The file's own failure is the one reported; what could not be committed is dropped.
    try {
      RecreateMapObjects();
    } catch (...) {
    }
    AbandonWriteBatch();
  }
}

void TTalmirImporter::RecreateMapObjects() {
  // What the collections hold and no commit was handed is dropped with them, an object cut short included.
  FUncommitted = 0;
  FObjectIds.clear();
  FObjectBroken = false;
  FObjectShapes = TObjectShapes();
  FSemDataObject = nullptr;
  FSemData = nullptr;
  FKorvanMapObjects = nullptr;
  FKorvanMapObjectsForDelete = nullptr;
  TRef<IKorvanDb> db = ActiveDb();
  FKorvanMapObjects = db->MapObjects();
  FKorvanMapObjectsForDelete = db->MapObjects();
}

TFolderNames& TTalmirImporter::GeometryFolderNames() {
  if (!FGeometryFolderNames) FGeometryFolderNames = std::make_unique<TFolderNames>();
  return *FGeometryFolderNames;
}

void TTalmirImporter::ForgetSemFields() {
  FSemFieldSlots.clear();
  FSchemaFields.clear();
  FSemDataObject = nullptr;
  FSemData = nullptr;
}

const TTalmirImporter::TSemField& TTalmirImporter::SemField(std::string_view aTableCaption,
                                                            std::string_view aFieldName) {
  constexpr int kSlotBits = 10;
  if (FSemFieldSlots.empty()) FSemFieldSlots.resize(size_t(1) << kSlotBits);
  const uint64_t hash = (reinterpret_cast<uintptr_t>(aTableCaption.data()) * 0x9E3779B97F4A7C15ULL ^
                         reinterpret_cast<uintptr_t>(aFieldName.data())) *
                        0xC2B2AE3D27D4EB4FULL;
  // Two slots for each pair of texts, the first free one taken: two pairs a parcel asks for in turn that
  // share a slot do not push each other out for every value.
  TSemFieldSlot& first = FSemFieldSlots[static_cast<size_t>(hash >> (64 - kSlotBits))];
  TSemFieldSlot& second = FSemFieldSlots[static_cast<size_t>(hash >> (64 - 2 * kSlotBits)) & (FSemFieldSlots.size() - 1)];
  const auto holds = [&](const TSemFieldSlot& aSlot) {
    return aSlot.Table == aTableCaption.data() && aSlot.Name == aFieldName.data() &&
           aSlot.Field->Table == aTableCaption && aSlot.Field->Name == aFieldName;
  };
  if (holds(first)) return *first.Field;
  if (holds(second)) return *second.Field;
  auto table = FSchemaFields.find(aTableCaption);
  if (table == FSchemaFields.end()) table = FSchemaFields.emplace(std::string(aTableCaption), TNameMap<TSemField>()).first;
  auto field = table->second.find(aFieldName);
  if (field == table->second.end()) {
    TSemField made{FTableStructure ? FTableStructure->FindField(aTableCaption, aFieldName) : nullptr,
                   std::string(aTableCaption), std::string(aFieldName)};
    if (made.Field) {
      const std::string& guid = made.Field->FRefBookLink->FGuid;
      if (guid.empty()) {
        made.MaxLength = made.Field->FDataSize;
      } else if (const TRefBook* book = FTableStructure->RefBooks().Find(guid)) {
        const TField* name = book->FFields.FindField("NAME", true);
        made.MaxLength = name ? name->FDataSize : -1;
        if (book->FFields.Count() >= 2) made.RefBook = book;
      }
    }
    field = table->second.emplace(std::string(aFieldName), std::move(made)).first;
  }
  TSemFieldSlot& free = !first.Field || second.Field ? first : second;
  free = TSemFieldSlot{aTableCaption.data(), aFieldName.data(), &field->second};
  return field->second;
}

const TField* TTalmirImporter::SchemaField(std::string_view aTableCaption, std::string_view aFieldName) {
  ImportSchema(*this);
  return SemField(aTableCaption, aFieldName).Field;
}

IKorvanSemData& TTalmirImporter::SemDataOf(IKorvanMapObject& anObject) {
  if (FSemDataObject.Get() != &anObject) {
    FSemData = anObject.SemData();
    FSemDataObject = TRef<IKorvanMapObject>(&anObject);
  }
  return *FSemData;
}

void TTalmirImporter::ExtendImportedObjectsBounds(IKorvanContour& aContour) {
  TDRect bounds;
  aContour.Bounds(bounds.X1, bounds.Y1, bounds.X2, bounds.Y2);
  TDRect& r = FImportedObjectsBounds;
  r.X1 = ExtendSide(r.X1, bounds.X1, true);
  r.Y1 = ExtendSide(r.Y1, bounds.Y1, true);
  r.X2 = ExtendSide(r.X2, bounds.X2, false);
  r.Y2 = ExtendSide(r.Y2, bounds.Y2, false);
}

// The imports of each kind.

void TTalmirImporter::ImportKptFile(TKptFile& aFile, IKorvanVectorMap& aMap) {
  if (FPlanStream)
    ImportCadastralPlan(*this, aMap, aFile.FFilename, *FPlanStream);
  else
    ImportCadastralPlan(*this, aMap, aFile.FFilename, aFile.FCadastralBlocks);
}

void TTalmirImporter::ImportEKptFile(TEKptFile& aFile, IKorvanVectorMap& aMap) {
  if (FPlanStream)
    ImportCadastralPlan(*this, aMap, aFile.FFilename, *FPlanStream);
  else
    ImportCadastralPlan(*this, aMap, aFile.FFilename, aFile.FCadastralBlocks);
}

void TTalmirImporter::ImportKvzuFile(TKvzuFile& aFile, IKorvanVectorMap& aMap) {
  ImportExtractParcels(*this, aMap, aFile.FParcels, true);
  ImportOffspringParcels(*this, aMap, aFile.FOffspringParcels);
}

void TTalmirImporter::ImportKpzuFile(TKpzuFile& aFile, IKorvanVectorMap& aMap) {
  TParcelList parcels;
  parcels.Add(aFile.FParcel.Get());
  ImportExtractParcels(*this, aMap, parcels, true);
}

void TTalmirImporter::ImportSchemaParcelsFile(TSchemaParcelsFile& aFile, IKorvanVectorMap& aMap) {
  ImportFormingParcels(*this, aMap, aFile.FParcels);
}

void TTalmirImporter::ImportAboutPropertyLandFile(TExtractAboutPropertyLandFile& aFile,
                                                  IKorvanVectorMap& aMap) {
  ImportAboutPropertyLand(*this, aMap, aFile);
}

void TTalmirImporter::ImportAboutPropertyBuildFile(TExtractAboutPropertyBuildFile& aFile,
                                                   IKorvanVectorMap& aMap) {
  ImportAboutPropertyBuild(*this, aMap, aFile);
}

void TTalmirImporter::ImportAboutPropertyConstructionFile(TExtractAboutPropertyConstructionFile& aFile,
                                                          IKorvanVectorMap& aMap) {
  ImportAboutPropertyConstruction(*this, aMap, aFile);
}

void TTalmirImporter::ImportBaseParamsLandFile(TExtractBaseParamsLandFile& aFile, IKorvanVectorMap& aMap) {
  ImportBaseParamsLand(*this, aMap, aFile);
}

void TTalmirImporter::ImportBaseParamsBuildFile(TExtractBaseParamsBuildFile& aFile, IKorvanVectorMap& aMap) {
  ImportBaseParamsBuild(*this, aMap, aFile);
}

void TTalmirImporter::ImportBaseParamsConstructionFile(TExtractBaseParamsConstructionFile& aFile,
                                                       IKorvanVectorMap& aMap) {
  ImportBaseParamsConstruction(*this, aMap, aFile);
}

void TTalmirImporter::ImportListForRatingFile(TListForRatingFile& aFile, IKorvanVectorMap& aMap) {
  ImportListForRating(*this, aMap, aFile);
}

#include "platform/host/HostApplication.h"

#include <algorithm>

#include "platform/host/HostMetadata.h"
#include "platform/host/HostPainters.h"

namespace {

class THostMapView : public TRefObject, public IKorvanMapView {
public:
  THostMapView(TRef<THostDb> aDb, THostKey aMap) : FDb(std::move(aDb)), FMap(aMap) {}
  TRef<IKorvanMap> Map() override { return LoadHostMap(FDb, FMap); }

private:
  TRef<THostDb> FDb;
  THostKey FMap;
};

class THostMapViews : public TRefObject, public IKorvanMapViews {
public:
  THostMapViews(TRef<THostDb> aDb, std::vector<THostKey> aMaps) : FDb(std::move(aDb)), FMaps(std::move(aMaps)) {}

  int32_t Count() override { return static_cast<int32_t>(FMaps.size()); }
  TRef<IKorvanMapView> Item(int32_t anIndex) override {
    if (anIndex < 0 || anIndex >= Count())
      throw EKorvanHostError(Format("Index %d is out of bounds (0..%d)", {anIndex, Count() - 1}));
    return MakeRef<THostMapView>(FDb, FMaps[static_cast<size_t>(anIndex)]);
  }

private:
  TRef<THostDb> FDb;
  std::vector<THostKey> FMaps;
};

class THostProjectView : public TRefObject, public IKorvanProjectView {
public:
  THostProjectView(TRef<THostDb> aDb, THostKey aProject) : FDb(std::move(aDb)), FProject(aProject) {}

  TRef<IKorvanProject> Project() override { return LoadHostProject(FDb, FProject); }
  TRef<IKorvanMapViews> MapViews() override {
    TRef<IKorvanMapList> list = Project()->MapList();
    std::vector<THostKey> maps;
    for (int32_t i = 0; i < list->Count(); ++i) {
      THostKey key;
      if (TryParseLocalId(list->Item(i), key)) maps.push_back(key);
    }
    return MakeRef<THostMapViews>(FDb, std::move(maps));
  }

private:
  TRef<THostDb> FDb;
  THostKey FProject;
};

} // namespace

// ---- preferences ----

TVariant THostPreferences::ReadPreference(int32_t aSection, int32_t aScope, const std::string& aKey,
                                          const TVariant& aDefault) {
  std::string value;
  if (FDb) {
    if (FDb->ReadPreference(aSection, aScope, aKey, value)) return TVariant(value, VT_BSTR);
    return aDefault;
  }
  auto it = FMemory.find({aSection, aScope, aKey});
  return it == FMemory.end() ? aDefault : TVariant(it->second, VT_BSTR);
}

void THostPreferences::WritePreference(int32_t aSection, int32_t aScope, const std::string& aKey,
                                       const TVariant& aValue) {
  if (aKey.empty()) throw EKorvanHostError("A preference needs a key");
  std::string text;
  try {
    text = VarToStr(aValue);
  } catch (const EVariantError& e) {
    throw EKorvanHostError(Format("The preference \"%s\" cannot be stored: %s", {aKey, e.Message()}));
  }
  if (FDb) FDb->WritePreference(aSection, aScope, aKey, text);
  else FMemory[{aSection, aScope, aKey}] = text;
}

// ---- selection ----

std::string THostSelection::Item(int32_t anIndex) {
  if (anIndex < 0 || anIndex >= Count())
    throw EKorvanHostError(Format("Index %d is out of bounds (0..%d)", {anIndex, Count() - 1}));
  return FItems[static_cast<size_t>(anIndex)].first;
}

void THostSelection::Add(const std::string& anObjectId, int32_t aShapeIndex) {
  THostKey key;
  if (!TryParseLocalId(anObjectId, key)) throw EKorvanHostError(Format("\"%s\" is not an object id", {anObjectId}));
  std::pair<std::string, int32_t> item(anObjectId, aShapeIndex);
  if (std::find(FItems.begin(), FItems.end(), item) == FItems.end()) FItems.push_back(item);
}

void THostSelection::SelectOne(const std::string& anObjectId, int32_t aShapeIndex) {
  THostKey key;
  if (!TryParseLocalId(anObjectId, key)) throw EKorvanHostError(Format("\"%s\" is not an object id", {anObjectId}));
  FItems.assign(1, {anObjectId, aShapeIndex});
}

void THostSelection::EndUpdate() {
  if (FUpdating == 0) throw EKorvanHostError("EndUpdate without BeginUpdate");
  --FUpdating;
}

// ---- application ----

TRef<IInterface> THostApplication::CreateObject(int32_t aClass, const TVariant& aParam) {
  return CreateHostObject(aClass, aParam);
}

THostApplication::THostApplication(TRef<THostDb> aDb, const std::string& aProjectId) {
  SetActiveDb(std::move(aDb));
  SetActiveProject(aProjectId);
}

TRef<IKorvanDb> THostApplication::ActiveDb() { return FDb; }

TRef<IKorvanProjectView> THostApplication::ActiveProjectView() {
  if (!FDb || FProject == 0) return nullptr;
  return MakeRef<THostProjectView>(FDb, FProject);
}

void THostApplication::SetActiveDb(TRef<THostDb> aDb) {
  FDb = std::move(aDb);
  FProject = 0;
  FPreferences = MakeRef<THostPreferences>(FDb);
}

void THostApplication::SetActiveProject(const std::string& aProjectId) {
  if (aProjectId.empty()) {
    FProject = 0;
    return;
  }
  if (!FDb) throw EKorvanHostError("No database is open");
  THostKey key = FDb->FindRow("korvan_projects", aProjectId);
  if (!key) throw EKorvanHostError(Format("The project \"%s\" does not exist", {aProjectId}));
  FProject = key;
}

void THostApplication::SetHostFolder(const std::string& aFolder) {
  FHostFolder = aFolder;
  if (FHostFolder.empty() || FHostFolder.back() != '/') FHostFolder += '/';
}

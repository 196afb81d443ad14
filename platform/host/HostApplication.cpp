#include "platform/host/HostApplication.h"

#include <algorithm>

#include "platform/host/model/HostDbTables.h"
#include "platform/host/model/HostMapObjects.h"
#include "platform/host/model/HostMetadata.h"
#include "platform/host/model/HostPainters.h"

namespace {

class THostMapView : public TRefObject, public IKorvanMapView {
public:
  THostMapView(TRef<THostDb> aDb, THostKey aMap) : FDb(std::move(aDb)), FMap(aMap) {}
  // Loads the map from the database on each call, so it reflects the stored row at that moment
  // rather than when the view was made.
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
    // An empty list rejects every index; the message then shows the range as 0..-1.
    if (anIndex < 0 || anIndex >= Count())
      throw EKorvanHostError(Format("Индекс %d вне границ (0..%d)", {anIndex, Count() - 1}));
    // Each call makes a new view over the same key; callers get no shared instance.
    return MakeRef<THostMapView>(FDb, FMaps[static_cast<size_t>(anIndex)]);
  }

private:
  TRef<THostDb> FDb;
  std::vector<THostKey> FMaps;
};

class THostLayerView : public TRefObject, public IKorvanLayerView {
public:
  THostLayerView(TRef<THostDb> aDb, THostKey aLayer) : FDb(std::move(aDb)), FLayer(aLayer) {}
  TRef<IKorvanLayer> Layer() override { return LoadHostLayer(FDb, FLayer); }

private:
  TRef<THostDb> FDb;
  THostKey FLayer;
};

class THostStyleView : public TRefObject, public IKorvanStyleView {
public:
  THostStyleView(TRef<THostDb> aDb, THostKey aStyle) : FDb(std::move(aDb)), FStyle(aStyle) {}
  TRef<IKorvanStyle> Style() override { return LoadHostStyle(FDb, FStyle); }

private:
  TRef<THostDb> FDb;
  THostKey FStyle;
};

// A view of the application's project as it is when asked; objects deleted since they were chosen are
// no longer active or selected.
class THostProjectView : public TRefObject, public IKorvanProjectView {
public:
  THostProjectView(TRef<THostApplication> anApp, TRef<THostDb> aDb, THostKey aProject)
      : FApp(std::move(anApp)), FDb(std::move(aDb)), FProject(aProject) {}

  TRef<IKorvanProject> Project() override { return LoadHostProject(FDb, FProject); }
  TRef<IKorvanMapViews> MapViews() override { return MakeRef<THostMapViews>(FDb, ProjectMaps()); }
  TRef<IKorvanLayerView> LayerView() override { return LayerViewOf(FApp->ActiveLayerKey()); }
  TRef<IKorvanMapView> ActiveMap() override {
    // With no active map set, the first entry of the project's map list that parses as a local id
    // is used. For example, a list of "x" and the id of map 7, where "x" does not parse, gives map
    // 7.
    THostKey map = FApp->ActiveMapKey();
    if (map == 0) {
      std::vector<THostKey> maps = ProjectMaps();
      if (!maps.empty()) map = maps.front();
    }
    // Covers both a key of zero (no active map and an empty list) and a map deleted since it was
    // chosen; either answers null.
    if (!Exists("korvan_maps", map)) return nullptr;
    return MakeRef<THostMapView>(FDb, map);
  }
  TRef<IKorvanLayerView> SelectedLayer() override { return LayerViewOf(FApp->SelectedLayerKey()); }
  TRef<IKorvanStyleView> SelectedStyleView() override {
    THostKey style = FApp->SelectedStyleKey();
    if (!Exists("korvan_styles", style)) return nullptr;
    return MakeRef<THostStyleView>(FDb, style);
  }

private:
  // Entries that TryParseLocalId rejects are skipped, and the order of the project's map list is
  // kept.
  std::vector<THostKey> ProjectMaps() {
    TRef<IKorvanMapList> list = Project()->MapList();
    std::vector<THostKey> maps;
    for (int32_t i = 0; i < list->Count(); ++i) {
      THostKey key;
      if (TryParseLocalId(list->Item(i), key)) maps.push_back(key);
    }
    return maps;
  }
  // A key of zero counts as absent without querying the database.
  bool Exists(const char* aTable, THostKey aKey) { return aKey != 0 && FDb->FindRow(aTable, LocalIdText(aKey)) != 0; }
  TRef<IKorvanLayerView> LayerViewOf(THostKey aLayer) {
    if (!Exists("korvan_layers", aLayer)) return nullptr;
    return MakeRef<THostLayerView>(FDb, aLayer);
  }

  TRef<THostApplication> FApp;
  TRef<THostDb> FDb;
  THostKey FProject;
};

// A contour whose state is marked Free, made for CreateObject's contour kind.
TRef<IKorvanContour> MakeHostFreeContour() {
  auto state = MakeRef<THostObjectState>();
  state->Free = true;
  return MakeRef<THostContour>(state);
}

// The objects the application creates that the stand-in has no other use for.
class THostContextCard : public TRefObject, public IQelContextCard {};
class THostIDF : public TRefObject, public IKorvanIDF {};

} // namespace

// ---- preferences ----

TVariant THostPreferences::ReadPreference(int32_t aSection, int32_t aScope, const std::string& aKey,
                                          const TVariant& aDefault) {
  std::string value;
  // With a database open, only the database is read and the in-memory map is ignored. Either way a
  // found value comes back as a string variant, whatever variant type was written.
  if (FDb) {
    if (FDb->ReadPreference(aSection, aScope, aKey, value)) return TVariant(value, VT_BSTR);
    return aDefault;
  }
  auto it = FMemory.find({aSection, aScope, aKey});
  return it == FMemory.end() ? aDefault : TVariant(it->second, VT_BSTR);
}

void THostPreferences::WritePreference(int32_t aSection, int32_t aScope, const std::string& aKey,
                                       const TVariant& aValue) {
  // An empty key is refused before the value is converted, so nothing is stored.
  if (aKey.empty()) throw EKorvanHostError("Для настройки нужен ключ");
  std::string text;
  try {
    text = VarToStr(aValue);
  } catch (const EVariantError& e) {
    throw EKorvanHostError(Format("Настройку \"%s\" не удалось сохранить: %s", {aKey, e.Message()}));
  }
  if (FDb) FDb->WritePreference(aSection, aScope, aKey, text);
  else FMemory[{aSection, aScope, aKey}] = text;
}

// ---- map window ----

void THostMapWindowView::NavigateTo(double anX1, double anY1, double anX2, double anY2, int32_t aMode) {
  // An unknown mode raises before anything is recorded, so neither ShownRects nor the listener
  // sees the rejected call.
  if (aMode < knmNoScale || aMode > knmAlwaysScale)
    throw EKorvanHostError(Format("Неизвестный режим навигации %d", {aMode}));
  FShownRects.push_back({anX1, anY1, anX2, anY2, aMode});
  if (FOnNavigate) FOnNavigate(anX1, anY1, anX2, anY2, aMode);
}

void THostMainWindow::Invalidate() {
  // The count rises even when no listener is set, so tests can read it afterwards.
  ++FWholeInvalidations;
  if (FOnInvalidate) FOnInvalidate(nullptr);
}

void THostMainWindow::InvalidateRect(double anX1, double anY1, double anX2, double anY2, int32_t aFlags) {
  // Only flags of 0 are accepted. The rectangle is stored with Mode 0, and the listener gets a
  // pointer to the stored element, which is valid only until the next rectangle is pushed.
  if (aFlags != 0) throw EKorvanHostError(Format("Неизвестные флаги перерисовки %d", {aFlags}));
  FInvalidatedRects.push_back({anX1, anY1, anX2, anY2, 0});
  if (FOnInvalidate) FOnInvalidate(&FInvalidatedRects.back());
}

// ---- selection ----

std::string THostSelection::Item(int32_t anIndex) {
  if (anIndex < 0 || anIndex >= Count())
    throw EKorvanHostError(Format("Индекс %d вне границ (0..%d)", {anIndex, Count() - 1}));
  return FItems[static_cast<size_t>(anIndex)].first;
}

// The id only has to parse as a local id and is not looked up in the database. An entry equal in
// both id and shape index is ignored, but the same id with another shape index adds a second
// entry.
void THostSelection::Add(const std::string& anObjectId, int32_t aShapeIndex) {
  THostKey key;
  if (!TryParseLocalId(anObjectId, key)) throw EKorvanHostError(Format("\"%s\" не является идентификатором объекта", {anObjectId}));
  std::pair<std::string, int32_t> item(anObjectId, aShapeIndex);
  if (std::find(FItems.begin(), FItems.end(), item) == FItems.end()) FItems.push_back(item);
}

void THostSelection::SelectOne(const std::string& anObjectId, int32_t aShapeIndex) {
  THostKey key;
  // The id is checked before the entries are replaced, so an invalid id leaves the current
  // selection as it was.
  if (!TryParseLocalId(anObjectId, key)) throw EKorvanHostError(Format("\"%s\" не является идентификатором объекта", {anObjectId}));
  FItems.assign(1, {anObjectId, aShapeIndex});
}

void THostSelection::EndUpdate() {
  // An unbalanced call raises instead of letting the counter drop below zero.
  if (FUpdating == 0) throw EKorvanHostError("EndUpdate без BeginUpdate");
  --FUpdating;
}

// ---- application ----

THostApplication::THostApplication(TRef<THostDb> aDb, const std::string& aProjectId) {
  // The database must be set first, since SetActiveProject looks the project id up in it;
  // SetActiveDb also leaves FProject at 0 when the id is empty.
  SetActiveDb(std::move(aDb));
  SetActiveProject(aProjectId);
}

TRef<IKorvanDb> THostApplication::ActiveDb() { return FDb; }

TRef<IKorvanProjectView> THostApplication::ActiveProjectView() {
  if (!FDb || FProject == 0) return nullptr;
  // The view keeps a reference to the application and reads its current keys on each call, so
  // later SetActive or SetSelected calls show through an existing view.
  return MakeRef<THostProjectView>(TRef<THostApplication>(this), FDb, FProject);
}

TRef<IInterface> THostApplication::CreateObject(int32_t aKind, const TVariant& aParameter) {
  switch (aKind) {
  case kokContour:
    return MakeHostFreeContour();
  case kokContextCard:
    return MakeRef<THostContextCard>();
  case kokPainter:
    // A painter needs a parameter that is neither empty nor null, read as an integer; otherwise
    // the case breaks out to the final raise, as every unknown kind does.
    if (aParameter.IsEmpty() || aParameter.IsNull()) break;
    return NewHostPainter(aParameter.AsInteger());
  case kokIDF:
    return MakeRef<THostIDF>();
  }
  throw EKorvanHostError(Format("Объекты вида %d нельзя создать", {aKind}));
}

void THostApplication::SetActiveDb(TRef<THostDb> aDb) {
  FDb = std::move(aDb);
  FProject = 0;
  ClearViewState();
  // A new store is bound to the new database, so values kept in memory while no database was open
  // are dropped.
  FPreferences = MakeRef<THostPreferences>(FDb);
}

void THostApplication::SetActiveProject(const std::string& aProjectId) {
  // View keys are cleared before the lookup, so an id that raises leaves the previous project
  // active but with its view keys already cleared.
  ClearViewState();
  if (aProjectId.empty()) {
    FProject = 0;
    return;
  }
  FProject = CheckedKey("korvan_projects", aProjectId);
}

THostKey THostApplication::CheckedKey(const char* aTable, const std::string& anId) const {
  // An empty id gives 0 even with no database open; any other id needs an open database and an
  // existing row in aTable.
  if (anId.empty()) return 0;
  if (!FDb) throw EKorvanHostError("Нет открытой базы данных");
  THostKey key = FDb->FindRow(aTable, anId);
  if (!key) throw EKorvanHostError(Format("Объект \"%s\" не существует", {anId}));
  return key;
}

void THostApplication::SetHostFolder(const std::string& aFolder) {
  FHostFolder = aFolder;
  // For example "data" becomes "data/", an empty folder becomes "/", and "data/" stays as it is.
  if (FHostFolder.empty() || FHostFolder.back() != '/') FHostFolder += '/';
}

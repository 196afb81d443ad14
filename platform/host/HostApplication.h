#pragma once
// The stand-in host application: the open database and project, the main window with its map view,
// the preference store and the selection.

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host/model/HostDb.h"

// The map view of the main window; it remembers the rectangles it was sent to, with the way it was to
// follow them, and passes each on to the window that draws the map, when there is one.
class THostMapWindowView : public TRefObject, public IKorvanMapWindowView {
public:
  using TNavigateEvent = std::function<void(double anX1, double anY1, double anX2, double anY2, int32_t aMode)>;

  // Fits the view to the rectangle.
  void ShowRect(double anX1, double anY1, double anX2, double anY2) override {
    NavigateTo(anX1, anY1, anX2, anY2, knmAlwaysScale);
  }
  void NavigateTo(double anX1, double anY1, double anX2, double anY2, int32_t aMode) override;
  void SetOnNavigate(TNavigateEvent anEvent) { FOnNavigate = std::move(anEvent); }
  struct TRect {
    double X1, Y1, X2, Y2;
    int32_t Mode;
  };
  const std::vector<TRect>& ShownRects() const { return FShownRects; }

private:
  std::vector<TRect> FShownRects;
  TNavigateEvent FOnNavigate;
};

// The main window and its map window; redrawing requests are remembered and passed on to the window
// that draws the map, when there is one.
class THostMainWindow : public TRefObject, public IKorvanMainWindow, public IKorvanMapWindow {
public:
  // Called with the world rectangle to draw anew, or with nil for the whole window.
  using TInvalidateEvent = std::function<void(const THostMapWindowView::TRect* aRect)>;

  intptr_t Handle() override { return FHandle; }
  TRef<IKorvanMapWindow> MapWindow() override { return TRef<IKorvanMapWindow>(this); }
  TRef<IKorvanMapWindowView> View() override { return FView; }
  void Invalidate() override;
  void InvalidateRect(double anX1, double anY1, double anX2, double anY2, int32_t aFlags) override;

  void SetHandle(intptr_t aHandle) { FHandle = aHandle; }
  THostMapWindowView& HostView() { return *FView; }
  void SetOnInvalidate(TInvalidateEvent anEvent) { FOnInvalidate = std::move(anEvent); }
  // How often the whole window was to be drawn anew, and the rectangles that were (Mode 0).
  int WholeInvalidations() const { return FWholeInvalidations; }
  const std::vector<THostMapWindowView::TRect>& InvalidatedRects() const { return FInvalidatedRects; }

private:
  intptr_t FHandle = 0;
  TRef<THostMapWindowView> FView = MakeRef<THostMapWindowView>();
  TInvalidateEvent FOnInvalidate;
  int FWholeInvalidations = 0;
  std::vector<THostMapWindowView::TRect> FInvalidatedRects;
};

// Preferences kept in the open database, or in memory while none is open.
class THostPreferences : public TRefObject, public IKorvanPreferences {
public:
  explicit THostPreferences(TRef<THostDb> aDb) : FDb(std::move(aDb)) {}

  TVariant ReadPreference(int32_t aSection, int32_t aScope, const std::string& aKey,
                          const TVariant& aDefault) override;
  void WritePreference(int32_t aSection, int32_t aScope, const std::string& aKey, const TVariant& aValue) override;

private:
  TRef<THostDb> FDb;
  std::map<std::tuple<int32_t, int32_t, std::string>, std::string> FMemory;
};

class THostSelection : public TRefObject, public IKorvanSelection {
public:
  int32_t Count() override { return static_cast<int32_t>(FItems.size()); }
  std::string Item(int32_t anIndex) override;
  void Add(const std::string& anObjectId, int32_t aShapeIndex) override;
  void SelectOne(const std::string& anObjectId, int32_t aShapeIndex) override;
  void Clear() override { FItems.clear(); }
  void BeginUpdate() override { ++FUpdating; }
  void EndUpdate() override;

  // The shape index of an entry.
  int32_t ShapeIndex(int32_t anIndex) const { return FItems.at(static_cast<size_t>(anIndex)).second; }
  bool Updating() const { return FUpdating > 0; }

private:
  std::vector<std::pair<std::string, int32_t>> FItems;
  int FUpdating = 0;
};

class THostApplication : public TRefObject, public IKorvanApplication {
public:
  // An application with aDb open (nil: none) and the project of aProjectId active (empty: none).
  THostApplication(TRef<THostDb> aDb, const std::string& aProjectId);

  TRef<IKorvanDb> ActiveDb() override;
  TRef<IKorvanProjectView> ActiveProjectView() override;
  std::string Version() override { return FVersion; }
  std::string HostFolder() override { return FHostFolder; }
  TRef<IKorvanMainWindow> MainWindow() override { return FMainWindow; }
  TRef<IKorvanPreferences> Preferences() override { return FPreferences; }
  TRef<IKorvanSelection> Selection() override { return FSelection; }
  TRef<IInterface> CreateObject(int32_t aKind, const TVariant& aParameter) override;

  // Closes the database and the project (nil and empty) or opens others.
  void SetActiveDb(TRef<THostDb> aDb);
  void SetActiveProject(const std::string& aProjectId);
  void SetVersion(const std::string& aVersion) { FVersion = aVersion; }
  // The folder is kept with a trailing '/'.
  void SetHostFolder(const std::string& aFolder);
  // The layer new objects go to, the active map and the layer and style selected in the legend of the
  // project view (empty: none; the active map is then the first of the project's map list). An id
  // that names no such object of the open database raises.
  void SetActiveLayer(const std::string& aLayerId) { FActiveLayer = CheckedKey("korvan_layers", aLayerId); }
  void SetActiveMap(const std::string& aMapId) { FActiveMap = CheckedKey("korvan_maps", aMapId); }
  void SetSelectedLayer(const std::string& aLayerId) { FSelectedLayer = CheckedKey("korvan_layers", aLayerId); }
  void SetSelectedStyle(const std::string& aStyleId) { FSelectedStyle = CheckedKey("korvan_styles", aStyleId); }
  THostKey ActiveLayerKey() const { return FActiveLayer; }
  THostKey ActiveMapKey() const { return FActiveMap; }
  THostKey SelectedLayerKey() const { return FSelectedLayer; }
  THostKey SelectedStyleKey() const { return FSelectedStyle; }
  THostDb* HostDb() const { return FDb.Get(); }
  THostMainWindow& HostMainWindow() { return *FMainWindow; }
  THostSelection& HostSelection() { return *FSelection; }

private:
  THostKey CheckedKey(const char* aTable, const std::string& anId) const;
  void ClearViewState() { FActiveLayer = FActiveMap = FSelectedLayer = FSelectedStyle = 0; }

  TRef<THostDb> FDb;
  THostKey FProject = 0;
  THostKey FActiveLayer = 0;
  THostKey FActiveMap = 0;
  THostKey FSelectedLayer = 0;
  THostKey FSelectedStyle = 0;
  std::string FVersion = "5.0.0.0";
  std::string FHostFolder = "./";
  TRef<THostMainWindow> FMainWindow = MakeRef<THostMainWindow>();
  TRef<THostPreferences> FPreferences;
  TRef<THostSelection> FSelection = MakeRef<THostSelection>();
};

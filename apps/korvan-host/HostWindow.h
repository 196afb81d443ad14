#pragma once
// The main window of the stand-in host: the map view, a log panel, the host's own menu and the menu
// items and toolbar buttons of the loaded add-ons. Errors that add-ons report appear in a message box
// and in the log. The status bar shows the database's coordinate system, which the user may change.

#include <QMainWindow>
#include <QRectF>

#include <memory>
#include <string>
#include <vector>

#include "apps/korvan-host/AddonLoader.h"
#include "apps/korvan-host/HostAddonServices.h"
#include "apps/korvan-host/MapView.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QTimer;
class THostCoordinateSystems;
struct TCoordinateReferenceDef;

class THostWindow : public QMainWindow {
public:
  explicit THostWindow(TRef<THostApplication> anApplication);
  ~THostWindow() override;

  // Registers an add-on module (as M2DllRegisterAddOn and the server registration do).
  bool RegisterModule(const std::string& aFileName);
  // Makes every action that would write the database unavailable from now on, each saying why (aReason:
  // why the database is open for viewing only): the database's coordinate system and the add-ons'
  // commands. Add-ons loaded afterwards are not connected, since connecting lets an add-on write.
  void SetViewOnly(const std::string& aReason);
  // Loads the add-ons of the registry and adds their commands.
  void LoadAddons();
  // Disconnects every add-on; runs on close as well.
  void UnloadAddons();
  // Re-reads the map of the open project and repaints the view, or only its part over a world rectangle.
  void RefreshMap(const QRectF& aWorldRect = QRectF());
  // Redraws when the database changed and has been quiet since the last look (a timer looks regularly).
  void CheckForChanges();
  // Shows an error: a message box that does not block, and a line in the log.
  void ShowError(const std::string& aCaption, const std::string& aMessage);
  // Lets the user choose the database's coordinate system in the coordinate-system dialog.
  void ChooseDatabaseCoordinateSystem();
  // Stores the database's coordinate system and, when it changed, connects the add-ons again, since
  // they read it when they connect. Raises when it cannot be stored, and before anything is written on
  // a database open for viewing only.
  void SetDatabaseCoordinateSystem(const TCoordinateReferenceDef& aDef);
  // Shows the stored coordinate system in the status bar.
  void ShowDatabaseCoordinateSystem();

  TMapView& MapView() { return *FMapView; }
  THostAddons& Addons() { return *FAddons; }
  QPlainTextEdit& Log() { return *FLog; }
  // The menu item of a command path as the add-on gives it ("&A\&B\C"); nil when none.
  QAction* FindCommand(const std::string& aMenuPath) const;

protected:
  void closeEvent(QCloseEvent* anEvent) override;
  void changeEvent(QEvent* anEvent) override;

private:
  void AddCommand(THostAddon& anAddon, const TM2MacroAttrs& aMacro);
  // Makes an action that would write unavailable, its tips saying why.
  void DisableForViewing(QAction* anAction) const;
  // Raises when the database is open for viewing only.
  void CheckWritable() const;
  void RunCommand(THostAddon* anAddon, int32_t aCommand);
  THostCoordinateSystems& CoordinateSystems();

  TRef<THostApplication> FApplication;
  TComPtr<THostAddonManager> FManager;
  std::unique_ptr<THostAddons> FAddons;
  TMapView* FMapView;
  QPlainTextEdit* FLog;
  QLabel* FCoordinateSystemLabel;
  QAction* FChooseCoordinateSystem;
  // Why the database is open for viewing only; empty while it may be written.
  std::string FViewOnlyReason;
  QTimer* FChangeTimer;
  // The menu items of the add-ons' commands, which go with their add-ons.
  std::vector<QAction*> FAddonActions;
  // Made when the dialog first needs it.
  std::unique_ptr<THostCoordinateSystems> FCoordinateSystems;
  int64_t FLastChanges = -1;
  int64_t FSeenChanges = -1;
};

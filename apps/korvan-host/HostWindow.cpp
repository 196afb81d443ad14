/*
 * The host's main window holds the map view, a log panel, the File menu, a status-bar label for
 * the database's coordinate system, and the menu items and toolbar buttons built from add-on
 * commands. Errors from the manager and from the loader both go to ShowError, which logs them and
 * opens a non-modal box. The map refreshes on navigation and invalidation callbacks, after each
 * command, and when a 700 ms timer sees SQLite's total_changes() settle at a new value. On a
 * database open for viewing only, writing actions are greyed with the refusal as their tip, and
 * CheckWritable refuses them again at run time.
 */
#include "apps/korvan-host/HostWindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"
#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostDatabase.h"

namespace {

QString Text(const std::string& aText) { return QString::fromStdString(aText); }

// Splits at backslashes and drops empty parts, so "A\\\\B\\" gives {"A", "B"}. The loop runs while
// start <= size so that the part after the last backslash is taken.
std::vector<std::string> SplitMenuPath(const std::string& aPath) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= aPath.size()) {
    size_t end = aPath.find('\\', start);
    if (end == std::string::npos) end = aPath.size();
    if (end > start) parts.push_back(aPath.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Qt shows the tips of a menu's entries only when asked: a greyed entry says why by its tip.
QMenu* WithTips(QMenu* aMenu) {
  aMenu->setToolTipsVisible(true);
  return aMenu;
}

// Only entries with a submenu match, and only by exact text, mnemonic ampersand included.
QMenu* FindMenu(const QList<QAction*>& anActions, const QString& aText) {
  for (QAction* action : anActions)
    if (action->menu() && action->text() == aText) return action->menu();
  return nullptr;
}

} // namespace

// FManager is built here, before FAddons is made from it in the body.
THostWindow::THostWindow(TRef<THostApplication> anApplication)
    : FApplication(std::move(anApplication)), FManager(new THostAddonManager(FApplication)) {
  setObjectName("KorvanHostWindow");
  setWindowTitle("Korvan");
  resize(1000, 700);
  FMapView = new TMapView(this);
  setCentralWidget(FMapView);

  auto* dock = new QDockWidget(QString::fromUtf8("Журнал"), this);
  dock->setObjectName("LogPanel");
  FLog = new QPlainTextEdit(dock);
  FLog->setReadOnly(true);
  dock->setWidget(FLog);
  addDockWidget(Qt::BottomDockWidgetArea, dock);

  QMenu* file = WithTips(menuBar()->addMenu(QString::fromUtf8("&Файл")));
  file->addAction(QString::fromUtf8("О&бновить карту"), QKeySequence::Refresh, this, [this] { RefreshMap(); });
  FChooseCoordinateSystem = file->addAction(QString::fromUtf8("&Система координат базы данных..."), this,
                                            [this] { ChooseDatabaseCoordinateSystem(); });
  file->addSeparator();
  file->addAction(QString::fromUtf8("В&ыход"), this, [this] { close(); });

  FManager->SetOnError([this](const std::string& aCaption, const std::string& aMessage) { ShowError(aCaption, aMessage); });
  FAddons = std::make_unique<THostAddons>(FManager.Get(), [this](const std::string& aCaption, const std::string& aMessage) {
    ShowError(aCaption, aMessage);
  });

  // The application receives the window's native id, and its map view and invalidation callbacks
  // are routed to this window.
  FApplication->HostMainWindow().SetHandle(static_cast<intptr_t>(winId()));
  FApplication->HostMainWindow().HostView().SetOnNavigate(
      [this](double anX1, double anY1, double anX2, double anY2, int32_t aMode) {
        RefreshMap();
        FMapView->NavigateTo(anX1, anY1, anX2, anY2, aMode);
      });
  FApplication->HostMainWindow().SetOnInvalidate([this](const THostMapWindowView::TRect* aRect) {
    // A null rectangle means the whole map is reloaded.
    if (aRect) RefreshMap(QRectF(QPointF(aRect->X1, aRect->Y1), QPointF(aRect->X2, aRect->Y2)));
    else RefreshMap();
  });

  FCoordinateSystemLabel = new QLabel(this);
  FCoordinateSystemLabel->setObjectName("DatabaseCoordinateSystem");
  statusBar()->addPermanentWidget(FCoordinateSystemLabel);
  ShowDatabaseCoordinateSystem();

  FChangeTimer = new QTimer(this);
  connect(FChangeTimer, &QTimer::timeout, this, [this] { CheckForChanges(); });
  FChangeTimer->start(700);
  RefreshMap();
}

// Add-ons are disconnected while their callbacks still lead to a live window. Then the callbacks
// held by the application and the manager are cleared, so nothing calls into the destroyed window.
THostWindow::~THostWindow() {
  UnloadAddons();
  FApplication->HostMainWindow().HostView().SetOnNavigate(nullptr);
  FApplication->HostMainWindow().SetOnInvalidate(nullptr);
  FManager->SetOnError(nullptr);
}

bool THostWindow::RegisterModule(const std::string& aFileName) { return FAddons->RegisterModule(aFileName); }

// Items added after this call are greyed by AddCommand, which checks FViewOnlyReason.
void THostWindow::SetViewOnly(const std::string& aReason) {
  FViewOnlyReason = aReason;
  DisableForViewing(FChooseCoordinateSystem);
  for (QAction* action : FAddonActions) DisableForViewing(action);
}

// A status tip equal to the refusal marks an action already greyed, so the refusal is never
// appended twice. For example, a tip "Import" becomes "Import" plus a line with the refusal.
void THostWindow::DisableForViewing(QAction* anAction) const {
  const QString refusal = Text(ViewOnlyRefusal(FViewOnlyReason));
  if (anAction->statusTip() == refusal) return;
  const QString hint = anAction->toolTip();
  anAction->setEnabled(false);
  anAction->setToolTip(hint.isEmpty() ? refusal : hint + "\n" + refusal);
  anAction->setStatusTip(refusal);
}

void THostWindow::CheckWritable() const {
  if (!FViewOnlyReason.empty()) throw EKorvanHostError(ViewOnlyRefusal(FViewOnlyReason));
}

// Only add-ons appended by this load get menu items, counted from the size beforehand. A view-only
// window loads them without connecting.
void THostWindow::LoadAddons() {
  const size_t before = FAddons->Addons().size();
  FAddons->LoadRegistered(FViewOnlyReason.empty());
  for (size_t i = before; i < FAddons->Addons().size(); ++i) {
    THostAddon& addon = *FAddons->Addons()[i];
    for (const TM2MacroAttrs& macro : addon.Macros) AddCommand(addon, macro);
    // In a window for viewing only the add-on is loaded for its commands but not connected.
    FLog->appendPlainText(QString::fromUtf8(addon.Initialized ? "Загружено расширение: "
                                                              : "Расширение не подключено, база данных открыта "
                                                                "только для просмотра: ") +
                          Text(HostShortString(addon.Attrs.Hint)));
  }
}

void THostWindow::UnloadAddons() {
  // The items call into their add-ons, which are gone afterwards.
  for (QAction* action : FAddonActions) delete action;
  FAddonActions.clear();
  // Failures while disconnecting are swallowed so that closing and destruction go on.
  try {
    FAddons->UninitializeAll();
  } catch (...) {
  }
}

// All parts of the menu path but the last are submenus, found or made in turn from the menu bar,
// and the last part becomes the item. For example, "Tools\\Import" puts "Import" under "Tools". An
// empty path yields an item captioned with the hint that sits in no menu, reachable only through a
// toolbar.
void THostWindow::AddCommand(THostAddon& anAddon, const TM2MacroAttrs& aMacro) {
  const std::vector<std::string> parts = SplitMenuPath(HostShortString(aMacro.MenuPath));
  const QString hint = Text(HostShortString(aMacro.Hint));
  QAction* action = nullptr;
  if (!parts.empty()) {
    QList<QAction*> level = menuBar()->actions();
    QMenu* menu = nullptr;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      QMenu* next = FindMenu(level, Text(parts[i]));
      if (!next) next = WithTips(menu ? menu->addMenu(Text(parts[i])) : menuBar()->addMenu(Text(parts[i])));
      menu = next;
      level = menu->actions();
    }
    action = new QAction(Text(parts.back()), this);
    if (menu) menu->addAction(action);
    else menuBar()->addAction(action);
  } else {
    action = new QAction(hint, this);
  }
  FAddonActions.push_back(action);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  const int32_t command = aMacro.Command;
  // The add-on is captured as a raw pointer. UnloadAddons deletes every action before the add-ons
  // are released, so the pointer does not outlive its add-on.
  THostAddon* addon = &anAddon;
  connect(action, &QAction::triggered, this, [this, addon, command] { RunCommand(addon, command); });
  if (!FViewOnlyReason.empty()) DisableForViewing(action);

  std::vector<uint8_t> image;
  // A Bitmap of zero means the command has none. An image Qt cannot decode as BMP leaves the
  // action without an icon.
  if (aMacro.Bitmap && FAddons->Bitmap(anAddon, aMacro.Bitmap, image)) {
    QImage bitmap = QImage::fromData(image.data(), static_cast<int>(image.size()), "BMP");
    if (!bitmap.isNull()) action->setIcon(QIcon(QPixmap::fromImage(bitmap)));
  }
  const std::string toolbarName = HostShortString(aMacro.ToolbarName);
  if (!toolbarName.empty()) {
    // Toolbars are found by the object name "Toolbar:" plus their name, so commands naming the
    // same toolbar share one.
    QToolBar* toolbar = findChild<QToolBar*>(Text("Toolbar:" + toolbarName));
    if (!toolbar) {
      toolbar = addToolBar(Text(toolbarName));
      toolbar->setObjectName(Text("Toolbar:" + toolbarName));
    }
    toolbar->addAction(action);
  }
}

// Walks the same path as AddCommand and answers null when any level is missing or when the last
// entry is a submenu.
QAction* THostWindow::FindCommand(const std::string& aMenuPath) const {
  const std::vector<std::string> parts = SplitMenuPath(aMenuPath);
  if (parts.empty()) return nullptr;
  QList<QAction*> level = menuBar()->actions();
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    QMenu* menu = FindMenu(level, Text(parts[i]));
    if (!menu) return nullptr;
    level = menu->actions();
  }
  for (QAction* action : level)
    if (!action->menu() && action->text() == Text(parts.back())) return action;
  return nullptr;
}

void THostWindow::RunCommand(THostAddon* anAddon, int32_t aCommand) {
  try {
    // The view-only check comes first, so a command on such a database never reaches its add-on.
    CheckWritable();
    const HRESULT result = FAddons->Execute(*anAddon, aCommand);
    if (FAILED(result))
      statusBar()->showMessage(QString::fromUtf8("Команда не выполнена (0x%1)").arg(static_cast<uint32_t>(result), 8, 16, QChar('0')));
    // The map is reloaded after every run, including failed ones.
    RefreshMap();
  } catch (const std::exception& e) {
    ShowError("Korvan", e.what());
  } catch (...) {
    ShowError("Korvan", "Неизвестная ошибка");
  }
}

void THostWindow::ShowError(const std::string& aCaption, const std::string& aMessage) {
  FLog->appendPlainText(Text("[" + aCaption + "] " + aMessage));
  // The box is opened non-modally and deletes itself when closed, so several errors can stack up
  // without blocking.
  auto* box = new QMessageBox(QMessageBox::Critical, Text(aCaption), Text(aMessage), QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

THostCoordinateSystems& THostWindow::CoordinateSystems() {
  // The catalog is built on first use, so its cost and any failure to start appear only when a
  // coordinate system is chosen.
  if (!FCoordinateSystems) FCoordinateSystems = std::make_unique<THostCoordinateSystems>(FApplication->HostFolder());
  return *FCoordinateSystems;
}

void THostWindow::ChooseDatabaseCoordinateSystem() {
  try {
    CheckWritable();
    THostDb* db = FApplication->HostDb();
    if (!db) throw EKorvanHostError("Нет открытой базы данных");
    TCoordinateReferenceDef def;
    // The read result is ignored: a configuration that cannot be read simply starts the dialog at
    // the local system.
    ReadDatabaseCoordinateReference(*db, def);
    if (!ShowCoordinateSystemEditor(this, &CoordinateSystems().Catalog(), {}, def)) return;
    // The dialog tests what is entered, not what is picked from its list.
    CoordinateSystems().Test(def);
    SetDatabaseCoordinateSystem(def);
  } catch (const std::exception& e) {
    ShowError("Korvan", e.what());
  }
}

// The old system is read first for comparison. Add-ons are reloaded only when the CSV form changed
// and some are loaded, since they read the system when they connect.
void THostWindow::SetDatabaseCoordinateSystem(const TCoordinateReferenceDef& aDef) {
  CheckWritable();
  THostDb* db = FApplication->HostDb();
  if (!db) throw EKorvanHostError("Нет открытой базы данных");
  TCoordinateReferenceDef before;
  ReadDatabaseCoordinateReference(*db, before);
  WriteDatabaseCoordinateReference(*db, aDef);
  ShowDatabaseCoordinateSystem();
  FLog->appendPlainText(QString::fromUtf8("Система координат базы данных: ") + Text(CoordinateSystemName(aDef)));
  if (before.ToCSV() == aDef.ToCSV() || FAddons->Addons().empty()) return;
  UnloadAddons();
  LoadAddons();
}

void THostWindow::ShowDatabaseCoordinateSystem() {
  // If reading fails, the label still shows the local system and the reason goes to the log.
  TCoordinateReferenceDef def = CoordinateReferenceDefFromCaption(LocalCoordinateSystemName);
  try {
    if (THostDb* db = FApplication->HostDb()) {
      const TFunctionResult read = ReadDatabaseCoordinateReference(*db, def);
      if (read.Fail()) FLog->appendPlainText(Text("[Korvan] Конфигурация базы данных не читается: " + read.FMessage));
    }
  } catch (const std::exception& e) {
    FLog->appendPlainText(Text(std::string("[Korvan] ") + e.what()));
  }
  FCoordinateSystemLabel->setText(Text("Система координат: " + CoordinateSystemName(def)));
  FCoordinateSystemLabel->setToolTip(Text(def.ToText(LocalCoordinateSystemName)));
}

void THostWindow::RefreshMap(const QRectF& aWorldRect) {
  try {
    FMapView->Reload(*FApplication, FApplication->HostDb(), aWorldRect);
    // Both counters take the current total, so the timer does not count this refresh's own state
    // as a change.
    if (THostDb* db = FApplication->HostDb()) FSeenChanges = FLastChanges = db->Sql().QueryInt64("SELECT total_changes()", 0);
  } catch (const std::exception& e) {
    FLog->appendPlainText(Text(std::string("[Korvan] ") + e.what()));
  }
}

void THostWindow::CheckForChanges() {
  try {
    THostDb* db = FApplication->HostDb();
    if (!db) return;
    const int64_t changes = db->Sql().QueryInt64("SELECT total_changes()", 0);
    // The map refreshes only when the count differs from the last refresh and has held since the
    // previous tick. For example, with 10 seen and ticks reading 12, 15, 15, the refresh comes on
    // the third tick, after the writes settle.
    if (changes != FSeenChanges && changes == FLastChanges) RefreshMap();
    FLastChanges = changes;
  } catch (const std::exception&) {
  }
}

void THostWindow::closeEvent(QCloseEvent* anEvent) {
  // Add-ons are disconnected before the window closes, while it can still take their callbacks.
  UnloadAddons();
  QMainWindow::closeEvent(anEvent);
}

void THostWindow::changeEvent(QEvent* anEvent) {
  QMainWindow::changeEvent(anEvent);
  // Changes made while the window was inactive are picked up as soon as it is active again.
  if (anEvent->type() == QEvent::ActivationChange && isActiveWindow()) CheckForChanges();
}

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolTip>
#include <QWheelEvent>

#include "KorvanLib/Helpers/KorvanAPIHelpers.h"
#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostWindow.h"
#include "tests/shell/module/ModuleFixture.h"
#include "tests/support/StoreWriteRefusal.h"

namespace {

const char* const CommandPath = "&Сервис\\&Импорт\\Талмир...";

QWidget* ImportForm() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "ImportForm") return widget;
  return nullptr;
}

// The menu that holds an entry.
QMenu* MenuOf(QAction& anAction) {
  for (QObject* widget : anAction.associatedObjects())
    if (auto* menu = qobject_cast<QMenu*>(widget)) return menu;
  return nullptr;
}

// The tip a menu shows while the pointer rests on an entry, the menu open.
QString MenuTipAt(QMenu& aMenu, QAction& anAction) {
  QToolTip::hideText();
  aMenu.popup(QPoint(0, 0));
  const QPoint at = aMenu.actionGeometry(&anAction).center();
  QHelpEvent event(QEvent::ToolTip, at, aMenu.mapToGlobal(at));
  QApplication::sendEvent(&aMenu, &event);
  const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
  QToolTip::hideText();
  aMenu.hide();
  return tip;
}

class HostWindowTest : public ModuleFixture {
protected:
  // The host's window with the add-on registered and loaded.
  std::unique_ptr<THostWindow> StartHost() {
    auto window = std::make_unique<THostWindow>(Host.App);
    window->show();
    EXPECT_TRUE(window->RegisterModule(ModuleFile()));
    window->LoadAddons();
    return window;
  }
};

TEST_F(HostWindowTest, LoadsTheAddonShowsItsCommandAndRunsIt) {
  WriteConfig();
  auto window = StartHost();
  ASSERT_EQ(window->Addons().Addons().size(), 1u);
  QAction* command = window->FindCommand(CommandPath);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->toolTip(), QString::fromUtf8("Импорт файлов Талмира"));
  EXPECT_NE(window->Log().toPlainText().indexOf(QString::fromUtf8("Загружено расширение: Импорт файлов Талмира")), -1)
      << window->Log().toPlainText().toStdString();
  QToolBar* toolbar = window->findChild<QToolBar*>(QString::fromUtf8("Toolbar:Импорт"));
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(toolbar->actions().contains(command));
  EXPECT_FALSE(command->icon().isNull());

  // Without "Parvek.cfg" the add-on's error reaches the message box and the log.
  std::filesystem::remove(ConfigFile());
  command->trigger();
  EXPECT_NE(window->Log().toPlainText().indexOf(QString::fromStdString(ConfigFile())), -1)
      << window->Log().toPlainText().toStdString();
  EXPECT_FALSE(window->findChildren<QMessageBox*>().isEmpty());
  EXPECT_FALSE(ImportForm()->isVisible());

  WriteConfig();
  command->trigger();
  ASSERT_NE(ImportForm(), nullptr);
  EXPECT_TRUE(ImportForm()->isVisible());
  // The add-on's window belongs to the host's main window.
  EXPECT_EQ(ImportForm()->parentWidget(), window.get());

  window->close();
  EXPECT_EQ(ImportForm(), nullptr);
  EXPECT_TRUE(window->Addons().Addons().empty());
}

// A database open for viewing only: every action that would write it is unavailable from the start and
// says why, and nothing tries to write it, neither in a fresh store nor in one an import has used (its
// id spaces and the tables of map-object collections there already).
TEST_F(HostWindowTest, ADatabaseOpenForViewingOffersNoActionThatWrites) {
  const std::string file = Folder() + "/host.gpkg", project = Host.ProjectId;
  const std::string reason = "База данных \"" + file + "\" недоступна для записи: нет прав на запись";
  WriteConfig();
  const auto checkWindow = [&](TRef<THostDb> aView) {
    THostWindow window(MakeRef<THostApplication>(aView, project));
    window.SetViewOnly(reason);
    window.show();
    ASSERT_TRUE(window.RegisterModule(ModuleFile()));
    window.LoadAddons();
    QAction* import = window.FindCommand(CommandPath);
    QAction* system = window.FindCommand("&Файл\\&Система координат базы данных...");
    ASSERT_NE(import, nullptr) << window.Log().toPlainText().toStdString();
    ASSERT_NE(system, nullptr);
    QToolBar* toolbar = window.findChild<QToolBar*>(QString::fromUtf8("Toolbar:Импорт"));
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->actions().contains(import));
    for (QAction* action : {import, system}) {
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
      EXPECT_NE(action->toolTip().indexOf(QString::fromStdString(reason)), -1) << action->toolTip().toStdString();
      EXPECT_NE(action->statusTip().indexOf(QString::fromUtf8("только для просмотра")), -1);
    }
    EXPECT_NE(import->toolTip().indexOf(QString::fromUtf8("Импорт файлов Талмира")), -1);
    // The greyed entries show their tips in their menus.
    for (QAction* action : {import, system}) {
      QMenu* menu = MenuOf(*action);
      ASSERT_NE(menu, nullptr) << action->text().toStdString();
      EXPECT_EQ(MenuTipAt(*menu, *action).toStdString(), action->toolTip().toStdString());
    }
    // The add-on was not connected, and the journal says so.
    const QString log = window.Log().toPlainText();
    EXPECT_EQ(log.indexOf(QString::fromUtf8("Загружено расширение")), -1) << log.toStdString();
    EXPECT_NE(log.indexOf(QString::fromUtf8("Расширение не подключено, база данных открыта только для просмотра: "
                                            "Импорт файлов Талмира")),
              -1)
        << log.toStdString();
    import->trigger();
    // No wizard is made, so nothing it would write on closing is tried either.
    EXPECT_EQ(ImportForm(), nullptr);
    try {
      window.SetDatabaseCoordinateSystem(CoordinateReferenceDefFromDatum("EPSG", "3857"));
      ADD_FAILURE() << "the coordinate system was stored";
    } catch (const EKorvanHostError& e) {
      EXPECT_NE(e.Message().find("только для просмотра"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(window.Log().toPlainText().indexOf("Ошибка"), -1) << window.Log().toPlainText().toStdString();
  };
  for (const bool used : {false, true}) {
    SCOPED_TRACE(used ? "a store an import has used" : "a fresh store");
    if (used) {
      Host.Db = THostDb::Open(file);
      Host.Db->MapObjects();
      Host.Db->RegisterIdSpace("{3F6A2C18-9B4E-4D7A-A1C5-62E0F9B7D403}");
    }
    Host = TTestHost();
    TRef<THostDb> view = THostDb::OpenForViewing(file);
    TStoreWriteRefusal refusal(*view);
    checkWindow(view);
    EXPECT_TRUE(refusal.Tried().empty()) << refusal.Tried().front();
  }
}

TEST_F(HostWindowTest, DrawsAParcelWithItsArcBulgingOutward) {
  // A square parcel whose right edge is a quarter-circle arc bulging to the right.
  TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Host.Db->GetMap(Host.MapId));
  TRef<IKorvanLayer> layer = map->Layers()->Add();
  layer->SetName("Участки");
  layer->Save();
  TRef<IKorvanStyle> style = layer->Styles()->Add();
  style->SetName("Участок");
  TRef<IKorvanStdPainter> painter = KorvanCast<IKorvanStdPainter>(style->Painters()->Add(kpkStandard));
  painter->Pen()->SetColor(0x0000FF);
  painter->Brush()->SetStyle(0);
  painter->Brush()->SetBackColor(0x00C000);
  style->Save();
  TRef<IKorvanMapObjects> objects = Host.Db->MapObjects();
  TRef<IKorvanMapObject> parcel = objects->AddObject(layer->Id());
  TRef<IKorvanContourPart> part = parcel->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
  part->AddVertex(-1, 0, 0, 0);
  part->AddVertex(-1, 10, 0, 0);
  part->AddVertex(-1, 10, 10, std::tan(3.14159265358979 / 8)); // a quarter circle, counter-clockwise
  part->AddVertex(-1, 0, 10, 0);
  part->SetClosed(KorvanTrue);
  objects->Commit();

  auto window = StartHost();
  TMapView& view = window->MapView();
  view.resize(200, 200);
  window->RefreshMap();
  view.ZoomAll();
  ASSERT_EQ(view.ShapeCount(), 1);
  const QImage image = view.Render();
  auto filled = [&](double anX, double anY) {
    const QColor color = image.pixelColor(view.ToScreen(QPointF(anX, anY)).toPoint());
    return color.green() > 150 && color.red() < 100 && color.blue() < 100;
  };
  auto blank = [&](double anX, double anY) {
    return image.pixelColor(view.ToScreen(QPointF(anX, anY)).toPoint()) == QColor(Qt::white);
  };
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) drawn += image.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(drawn, 1000);
  EXPECT_TRUE(filled(5, 5));
  // The arc reaches 2.07 beyond the chord at mid-height, and only on the right.
  EXPECT_TRUE(filled(11.5, 5));
  EXPECT_TRUE(blank(12.6, 5));
  EXPECT_TRUE(blank(-1.0, 5));
  // Near the corners the arc runs close to the chord: a box around the arc would be filled there.
  EXPECT_TRUE(blank(11.5, 0.4));
  EXPECT_TRUE(blank(11.5, 9.6));

  // "Show rectangle" of the host's map window moves the view onto the rectangle.
  Host.App->MainWindow()->MapWindow()->View()->ShowRect(0, 0, 2, 2);
  const QPointF centre = view.ToScreen(QPointF(1, 1));
  EXPECT_NEAR(centre.x(), view.width() / 2.0, 1);
  EXPECT_NEAR(centre.y(), view.height() / 2.0, 1);
}

TEST_F(HostWindowTest, TheMapViewZoomsAtTheCursorAndPansWithTheMouse) {
  auto window = StartHost();
  TMapView& view = window->MapView();
  view.resize(200, 200);
  view.ShowRect(0, 0, 10, 10);
  const double unit = view.ToScreen(QPointF(1, 0)).x() - view.ToScreen(QPointF(0, 0)).x();
  const QPointF cursor(50, 60);
  const QPointF underCursor = view.ToWorld(cursor);
  QWheelEvent wheel(cursor, view.mapToGlobal(cursor), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view, &wheel);
  EXPECT_NEAR(view.ToScreen(QPointF(1, 0)).x() - view.ToScreen(QPointF(0, 0)).x(), unit * 1.2, 1e-9);
  EXPECT_NEAR(view.ToWorld(cursor).x(), underCursor.x(), 1e-9);
  EXPECT_NEAR(view.ToWorld(cursor).y(), underCursor.y(), 1e-9);

  const QPointF start(100, 100), end(130, 80);
  const QPointF grabbed = view.ToWorld(start);
  QMouseEvent press(QEvent::MouseButtonPress, start, view.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent move(QEvent::MouseMove, end, view.mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, end, view.mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &press);
  QCoreApplication::sendEvent(&view, &move);
  QCoreApplication::sendEvent(&view, &release);
  EXPECT_NEAR(view.ToScreen(grabbed).x(), end.x(), 1e-6);
  EXPECT_NEAR(view.ToScreen(grabbed).y(), end.y(), 1e-6);
}

TEST_F(HostWindowTest, RedrawsWhenAnImportHasCommittedObjects) {
  auto window = StartHost();
  TRef<IKorvanVectorMap> map = KorvanCast<IKorvanVectorMap>(Host.Db->GetMap(Host.MapId));
  TRef<IKorvanLayer> layer = map->Layers()->Add();
  layer->SetName("Точки");
  layer->Save();
  TRef<IKorvanStyle> style = layer->Styles()->Add();
  style->Save();
  window->RefreshMap();
  EXPECT_EQ(window->MapView().ShapeCount(), 0);

  TRef<IKorvanMapObjects> objects = Host.Db->MapObjects();
  objects->AddObject(layer->Id())->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1)->AddVertex(-1, 5, 5, 0);
  objects->Commit();
  // The first look sees the change, the next one finds the database quiet and redraws.
  window->CheckForChanges();
  window->CheckForChanges();
  EXPECT_EQ(window->MapView().ShapeCount(), 1);
}

TEST_F(HostWindowTest, SelectingObjectsThroughTheFacadeMovesTheMapViewOntoThem) {
  auto window = StartHost();
  TMapView& view = window->MapView();
  view.resize(200, 200);
  TRef<IKorvanLayer> layer = KorvanCast<IKorvanVectorMap>(Host.Db->GetMap(Host.MapId))->Layers()->Add();
  layer->SetName("Участки");
  layer->Save();
  TRef<IKorvanStyle> style = layer->Styles()->Add();
  style->Save();
  TRef<IKorvanMapObjects> objects = Host.Db->MapObjects();
  auto addRect = [&](double x1, double y1, double x2, double y2) {
    TRef<IKorvanMapObject> object = objects->AddObject(layer->Id());
    TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, style->Id())->Contour()->AddPart(-1);
    for (const auto& [x, y] : {std::pair{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}) part->AddVertex(-1, x, y, 0);
    part->SetClosed(KorvanTrue);
    return object->Id();
  };
  const std::string small = addRect(0, 0, 10, 5), far = addRect(100, 100, 102, 101), large = addRect(0, 0, 1000, 1000);
  objects->Commit();
  auto expectView = [&](double anX, double anY, double aScale) {
    EXPECT_NEAR(view.Center().x(), anX, 1e-9);
    EXPECT_NEAR(view.Center().y(), anY, 1e-9);
    EXPECT_NEAR(view.Scale(), aScale, 1e-9);
  };

  TKorvanAPIHelper helper(Host.App);
  helper.SelectAloneObject(small, monmAlwaysScale);
  const double fitted = 200 / (10 * 1.2);
  expectView(5, 2.5, fitted);
  EXPECT_EQ(helper.GetSelectOneObjectId("Выберите один объект"), small);
  // Centred at the present scale.
  helper.SelectObject(far, monmNoScale);
  expectView(101, 100.5, fitted);
  // Fits at the present scale: only centred; does not fit: the view zooms out to it.
  helper.SelectObject(small, monmScaleIfNeed);
  expectView(5, 2.5, fitted);
  helper.SelectObject(large, monmScaleIfNeed);
  expectView(500, 500, 200 / 1200.0);
  helper.SelectObject(far, monmNone);
  expectView(500, 500, 200 / 1200.0);
  EXPECT_EQ(helper.GetSelectObjectIds(), (std::vector<std::string>{small, far, large}));
  EXPECT_EQ(window->MapView().ShapeCount(), 3);

  // A redraw asked for by an add-on reads what the database holds now.
  addRect(20, 20, 30, 30);
  objects->Commit();
  helper.InvalidateMapObjectRect(small);
  EXPECT_EQ(window->MapView().ShapeCount(), 4);
  addRect(40, 40, 50, 50);
  objects->Commit();
  helper.InvalidateMapWindow();
  EXPECT_EQ(window->MapView().ShapeCount(), 5);
}

} // namespace

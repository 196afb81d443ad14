// The database's coordinate system in the stand-in host: chosen in the host window or given on the
// command line, stored in the configuration block that the add-on reads when it connects, and the
// target of an import by coordinate systems.

#include <gtest/gtest.h>
#include <proj.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>

#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"
#include "apps/korvan-host/HostCoordinateSystems.h"
#include "apps/korvan-host/HostWindow.h"
#include "platform/host/store/SqliteDb.h"
#include "tests/host/OgrLayers.h"
#include "tests/shell/module/ModuleFixture.h"
#include "apps/korvan-host/HostDatabase.h"
#include "tests/support/StoreWriteRefusal.h"
#include "tests/support/TestFifo.h"

namespace {

const char* const Mercator = "WGS 84 / Pseudo-Mercator (EPSG:3857)";
const char* const Utm37 = "WGS 84 / UTM zone 37N (EPSG:32637)";

QString Q(const std::string& aText) { return QString::fromStdString(aText); }

template <class T> T* Child(QWidget* aParent, const char* aName) {
  T* child = aParent->findChild<T*>(QString::fromLatin1(aName));
  if (!child) throw std::runtime_error(std::string("no control ") + aName);
  return child;
}

QWidget* ImportForm() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "ImportForm") return widget;
  return nullptr;
}

// Answers the modal dialog that comes up next: the coordinate-system dialog gets the list entry of
// aCaption chosen and confirmed, the open dialog the file names.
void AnswerNextDialog(std::function<void(QDialog&)> anAnswer) {
  QTimer::singleShot(0, [anAnswer] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return ADD_FAILURE() << "no dialog came up";
    anAnswer(*dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog stayed open";
      dialog->reject();
    }
  });
}

void PickCoordinateSystem(QDialog& aDialog, const char* aCaption) {
  QTreeWidget* list = Child<QTreeWidget>(&aDialog, "ListView");
  const QList<QTreeWidgetItem*> found = list->findItems(QString::fromUtf8(aCaption), Qt::MatchExactly);
  if (found.size() != 1) return ADD_FAILURE() << "no single list entry " << aCaption;
  Child<QTabWidget>(&aDialog, "PageControl")->setCurrentIndex(0);
  list->setCurrentItem(found[0]);
  Child<QPushButton>(&aDialog, "OkButton")->click();
}

TCoordinateReferenceDef StoredSystem(THostDb& aDb) {
  TCoordinateReferenceDef def;
  const TFunctionResult read = ReadDatabaseCoordinateReference(aDb, def);
  EXPECT_TRUE(read.Success()) << read.FMessage;
  return def;
}

// The vertices of every part of every stored shape.
std::vector<std::vector<PJ_XY>> StoredParts(THostDb& aDb) {
  std::vector<std::string> tables;
  {
    TSqliteStatement& st = aDb.Sql().Cached("SELECT feature_table FROM korvan_layers");
    TStatementReset reset(st);
    while (st.Step()) tables.emplace_back(st.ColumnText(0));
  }
  std::vector<std::vector<PJ_XY>> parts;
  TRef<IKorvanMapObjects> objects = aDb.MapObjects();
  for (const std::string& table : tables) {
    std::vector<std::pair<std::string, int>> rows;
    {
      TSqliteStatement& st = aDb.Sql().Cached("SELECT object_id, shape_index FROM \"" + table + "\"");
      TStatementReset reset(st);
      while (st.Step()) rows.emplace_back(st.ColumnText(0), static_cast<int>(st.ColumnInt64(1)));
    }
    for (const auto& [id, index] : rows) {
      TRef<IKorvanContour> contour = objects->GetObject(id)->Shapes()->Item(index)->Contour();
      for (int32_t p = 0; p < contour->PartCount(); ++p) {
        TRef<IKorvanContourPart> part = contour->Part(p);
        auto& vertices = parts.emplace_back();
        for (int32_t v = 0; v < part->VertexCount(); ++v) {
          double x, y, convexity;
          part->Vertex(v, x, y, convexity);
          vertices.push_back({x, y});
        }
      }
    }
  }
  return parts;
}

class HostCoordinateSystemsTest : public ModuleFixture {
protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    // The host folder of the build tree, whose "GDAL" folder holds the coordinate-system bridge.
    Host.App->SetHostFolder(QEL_HOST_FOLDER);
    // A message box that comes up is noted and closed, so that a failing run ends.
    FBoxes.setInterval(20);
    QObject::connect(&FBoxes, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
          BoxTexts.push_back(box->text().toStdString());
          box->reject();
        }
    });
    FBoxes.start();
  }

  std::vector<std::string> BoxTexts;

private:
  QTimer FBoxes;
};

TEST_F(HostCoordinateSystemsTest, APlanImportedByCoordinateSystemsLandsInTheSystemChosenInTheHostWindow) {
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Folder() + "/config"));
  WriteConfig();
  std::filesystem::copy(std::string(QEL_TEST_DATA_DIR) + "/../../data/RefBooks", Folder() + "/module/RefBooks",
                        std::filesystem::copy_options::recursive);
  THostWindow window(Host.App);
  window.show();
  ASSERT_TRUE(window.RegisterModule(ModuleFile()));
  window.LoadAddons();
  QLabel* shown = Child<QLabel>(&window, "DatabaseCoordinateSystem");
  EXPECT_EQ(shown->text().toStdString(), "Система координат: <Локальная система координат>");

  QAction* choose = window.FindCommand("&Файл\\&Система координат базы данных...");
  ASSERT_NE(choose, nullptr);
  AnswerNextDialog([](QDialog& aDialog) { PickCoordinateSystem(aDialog, Mercator); });
  choose->trigger();
  EXPECT_EQ(shown->text().toStdString(), std::string("Система координат: ") + Mercator);
  const TCoordinateReferenceDef stored = StoredSystem(*Host.Db);
  EXPECT_EQ(stored.FFormat, "EPSG");
  EXPECT_EQ(stored.FParameters, "3857");

  // The add-on, connected again, has the new system as its target and, until the user changes it, as
  // the source.
  QAction* import = window.FindCommand("&Сервис\\&Импорт\\Талмир...");
  ASSERT_NE(import, nullptr);
  import->trigger();
  QWidget* form = ImportForm();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->isVisible()) << window.Log().toPlainText().toStdString();
  EXPECT_EQ(Child<QLineEdit>(form, "CsEdit")->text().toStdString(), Mercator);

  const std::string plan = QEL_TEST_DATA_DIR "/shell/wizard/PlanWest.xml";
  AnswerNextDialog([&plan](QDialog& aDialog) {
    Child<QLineEdit>(&aDialog, "fileNameEdit")->setText(Q("\"" + plan + "\""));
    QMetaObject::invokeMethod(&aDialog, "accept");
  });
  Child<QPushButton>(form, "AddFileToListBitBtn")->click();
  QPushButton* next = Child<QPushButton>(form, "btnNext");
  next->click();
  next->click();
  Child<QComboBox>(form, "TransformationTypeComboBox")->setCurrentIndex(1);
  AnswerNextDialog([](QDialog& aDialog) { PickCoordinateSystem(aDialog, Utm37); });
  Child<QPushButton>(form, "CsEditButton")->click();
  EXPECT_EQ(Child<QLineEdit>(form, "CsEdit")->text().toStdString(), Utm37);
  next->click(); // "Импорт"
  const std::string log = Child<QTextBrowser>(form, "LogRichEdit")->toPlainText().toStdString();
  EXPECT_NE(log.find(plan + "  файл импортирован"), std::string::npos) << log;
  EXPECT_EQ(log.find("с ошибками"), std::string::npos) << log;
  EXPECT_TRUE(BoxTexts.empty()) << BoxTexts.front();

  // The parcel's vertices go from the file (its X and Y as they stand) through PROJ into the
  // database's system, and must be where the import put them.
  PJ* crs = proj_create_crs_to_crs(PJ_DEFAULT_CTX, "EPSG:32637", "EPSG:3857", nullptr);
  ASSERT_NE(crs, nullptr);
  std::unique_ptr<PJ, decltype(&proj_destroy)> projection(proj_normalize_for_visualization(PJ_DEFAULT_CTX, crs), &proj_destroy);
  proj_destroy(crs);
  ASSERT_NE(projection, nullptr);
  std::vector<PJ_XY> expected;
  for (const auto& [x, y] : {std::pair{10.0, 20.0}, {10.0, 30.0}, {20.0, 30.0}})
    expected.push_back(proj_trans(projection.get(), PJ_FWD, proj_coord(x, y, 0, 0)).xy);
  ASSERT_GT(std::abs(expected[0].x - 10), 1e5); // far from where an untransformed vertex would lie
  bool found = false;
  for (const std::vector<PJ_XY>& part : StoredParts(*Host.Db)) {
    if (part.size() < expected.size() || std::abs(part[0].x - expected[0].x) > 1e-3) continue;
    found = true;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(part[i].x, expected[i].x, 1e-3) << i;
      EXPECT_NEAR(part[i].y, expected[i].y, 1e-3) << i;
    }
  }
  EXPECT_TRUE(found) << "no stored part begins at " << expected[0].x << " " << expected[0].y;
}

// The host window with the add-on loaded, and its wizard opened from the menu.
class HostGpkgTest : public HostCoordinateSystemsTest {
protected:
  void OpenWizard() {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Folder() + "/config"));
    WriteConfig();
    std::filesystem::copy(std::string(QEL_TEST_DATA_DIR) + "/../../data/RefBooks",
                          Folder() + "/module/RefBooks", std::filesystem::copy_options::recursive);
    Window = std::make_unique<THostWindow>(Host.App);
    Window->show();
    ASSERT_TRUE(Window->RegisterModule(ModuleFile()));
    Window->LoadAddons();
    Window->FindCommand("&Сервис\\&Импорт\\Талмир...")->trigger();
    Form = ImportForm();
    ASSERT_NE(Form, nullptr);
  }
  // Imports the plan with the wizard's settings as they come, but for the file's X and Y exchanged: the
  // agency's X is the northing.
  void ImportPlan(const std::string& aPlan) {
    AnswerNextDialog([&aPlan](QDialog& aDialog) {
      Child<QLineEdit>(&aDialog, "fileNameEdit")->setText(Q("\"" + aPlan + "\""));
      QMetaObject::invokeMethod(&aDialog, "accept");
    });
    Child<QPushButton>(Form, "AddFileToListBitBtn")->click();
    Child<QCheckBox>(Form, "ChangeCoordinatesXYCheckBox")->setChecked(true);
    for (int page = 0; page < 3; ++page)
      Child<QPushButton>(Form, "btnNext")->click();
    const std::string log = Child<QTextBrowser>(Form, "LogRichEdit")->toPlainText().toStdString();
    EXPECT_NE(log.find(aPlan + "  файл импортирован"), std::string::npos) << log;
    EXPECT_EQ(log.find("с ошибками"), std::string::npos) << log;
  }
  // The views of the layers, from the store's list of them.
  std::vector<std::string> Views() {
    std::vector<std::string> views;
    TSqliteStatement& st = Host.Db->Sql().Cached("SELECT view_name FROM korvan_gpkg_views ORDER BY layer_id");
    TStatementReset reset(st);
    while (st.Step())
      views.emplace_back(st.ColumnText(0));
    return views;
  }

  std::unique_ptr<THostWindow> Window;
  QWidget* Form = nullptr;
};

// A plan imported into a database in UTM zone 37, read by GDAL: each layer is a view in EPSG:32637 of
// polygons with the fields of its attribute table; the parcel with a hole measures the file's area, its
// date reads as a date.
TEST_F(HostGpkgTest, APlanImportedIntoUtmZone37IsReadByGdalLayerByLayer) {
  WriteDatabaseCoordinateReference(*Host.Db, CoordinateReferenceDefFromDatum("EPSG", "32637"));
  OpenWizard();
  ImportPlan(QEL_TEST_DATA_DIR "/apps/korvan-host/PlanZone37.xml");

  const auto layers = OgrLayers(Host.Db->FileName());
  int parcels = 0, filled = 0;
  for (const std::string& view : Views()) {
    SCOPED_TRACE(view);
    ASSERT_TRUE(layers.count(view));
    const TOgrLayer& layer = layers.at(view);
    EXPECT_EQ(layer.Srs, "EPSG:32637");
    // Layers the plan leaves empty have no shapes to give them a kind of geometry.
    if (layer.Features == 0) continue;
    ++filled;
    EXPECT_TRUE(layer.Geometry == wkbPolygon || layer.Geometry == wkbMultiPolygon) << layer.Geometry;
    EXPECT_EQ(layer.FidColumn, "fid");
    EXPECT_EQ(layer.Fields.at("CadastralNumber"), OFTString);
    ForEachOgrFeature(Host.Db->FileName(), view, [&](OGRFeatureH aFeature) {
      if (std::string(OGR_F_GetFieldAsString(aFeature, OGR_F_GetFieldIndex(aFeature, "CadastralNumber"))) !=
          "37:05:0102003:7")
        return;
      ++parcels;
      const double area = OGR_F_GetFieldAsDouble(aFeature, OGR_F_GetFieldIndex(aFeature, "Area"));
      EXPECT_EQ(area, 7800);
      EXPECT_NEAR(OGR_G_Area(OGR_F_GetGeometryRef(aFeature)), area, 1);
      EXPECT_EQ(layer.Fields.at("DateCreated"), OFTDate);
      EXPECT_EQ(OgrDate(aFeature, "DateCreated"), "2015-06-17");
      // Easting first, as GDAL takes a GeoPackage's coordinates.
      OGREnvelope envelope;
      OGR_G_GetEnvelope(OGR_F_GetGeometryRef(aFeature), &envelope);
      EXPECT_EQ(envelope.MinX, 400000);
      EXPECT_EQ(envelope.MinY, 6180000);
    });
  }
  EXPECT_EQ(filled, 2); // the blocks and the parcels
  EXPECT_EQ(parcels, 1);
}

// The system changed through the host's menu declares every layer in the new one.
TEST_F(HostGpkgTest, ChangingTheDatabasesSystemRedeclaresEveryLayer) {
  OpenWizard();
  ImportPlan(QEL_TEST_DATA_DIR "/apps/korvan-host/PlanZone37.xml");
  Form->close();
  AnswerNextDialog([](QDialog& aDialog) { PickCoordinateSystem(aDialog, Mercator); });
  Window->FindCommand("&Файл\\&Система координат базы данных...")->trigger();
  EXPECT_EQ(StoredSystem(*Host.Db).FParameters, "3857");

  size_t spatial = 0;
  for (const auto& [name, layer] : OgrLayers(Host.Db->FileName())) {
    if (layer.Geometry == wkbNone) continue; // GDAL lists the tables of values too
    ++spatial;
    EXPECT_EQ(layer.Srs, "EPSG:3857") << name;
  }
  EXPECT_GE(spatial, 2u);
  EXPECT_EQ(spatial, Views().size());
  EXPECT_EQ(Host.Db->Sql().QueryInt64("SELECT COUNT(*) FROM gpkg_geometry_columns WHERE srs_id <> 3857", -1),
            0);
}

// The configuration block keeps what else it holds, and one that cannot be read is never replaced.
TEST_F(HostCoordinateSystemsTest, StoringKeepsTheBlocksOtherParametersAndLeavesAnUnreadableBlockAlone) {
  TCoordinateReferenceDef def;
  EXPECT_TRUE(ReadDatabaseCoordinateReference(*Host.Db, def).Success());
  EXPECT_TRUE(def.IsNull());
  EXPECT_EQ(CoordinateSystemName(def), "<Локальная система координат>");

  TGisDatabaseConfiguration configuration;
  configuration.AxisParameters()->SetXAngle(2);
  Host.Db->WriteAddonData(DatabaseConfigurationKey, configuration.ToBytes());
  def = CoordinateReferenceDefFromDatum("EPSG", "32637");
  def.FCaption = "Зона 37";
  WriteDatabaseCoordinateReference(*Host.Db, def);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Host.Db->ReadAddonData(DatabaseConfigurationKey, bytes));
  ASSERT_TRUE(configuration.TryLoad(bytes, true).Success());
  EXPECT_TRUE(configuration.CoordinateReferenceDef().IsEqual(def));
  EXPECT_EQ(configuration.AxisParameters()->XAngle(), 2);
  EXPECT_EQ(CoordinateSystemName(StoredSystem(*Host.Db)), "Зона 37");

  const std::vector<uint8_t> broken = {'<', 'n', 'o', 't', ' ', 'x', 'm', 'l'};
  Host.Db->WriteAddonData(DatabaseConfigurationKey, broken);
  EXPECT_THROW(WriteDatabaseCoordinateReference(*Host.Db, def), EKorvanHostError);
  ASSERT_TRUE(Host.Db->ReadAddonData(DatabaseConfigurationKey, bytes));
  EXPECT_EQ(bytes, broken);
  EXPECT_TRUE(ReadDatabaseCoordinateReference(*Host.Db, def).Fail());
  EXPECT_TRUE(def.IsNull());
}

// The option on a database open for viewing only is refused with the reason, and nothing is tried.
TEST_F(HostCoordinateSystemsTest, ADatabaseOpenForViewingKeepsItsSystem) {
  const std::string file = Folder() + "/host.gpkg";
  THostDatabase database{nullptr, Host.ProjectId, "База данных недоступна для записи: нет прав на запись"};
  Host = TTestHost();
  database.Db = THostDb::OpenForViewing(file);
  TStoreWriteRefusal refusal(*database.Db);
  try {
    WriteDatabaseCoordinateReference(database, CoordinateReferenceDefFromDatum("EPSG", "3857"));
    ADD_FAILURE() << "the coordinate system was stored";
  } catch (const EKorvanHostError& e) {
    EXPECT_EQ(e.Message(), "Недоступно: база данных открыта только для просмотра (База данных недоступна для записи: "
                           "нет прав на запись)");
  }
  EXPECT_TRUE(refusal.Tried().empty()) << refusal.Tried().front();
}

// The dialog's list holds, besides the bridge's systems, those of the lists in the host's "GDAL" folder,
// which anyone may edit. An entry picked from it is tested as a system typed in: one the catalog refuses
// (a code of no system, a definition that names a file for PROJ to open) is refused with the catalog's
// message and the stored system stays.
TEST_F(HostCoordinateSystemsTest, AnEntryPickedFromTheListIsTestedBeforeItIsStored) {
  const std::string host = Folder() + "/host";
  std::filesystem::create_directories(host + "/GDAL/PredefinedCS");
  std::filesystem::create_symlink(std::string(QEL_HOST_FOLDER) + "/GDAL/libKorvanGdal.so", host + "/GDAL/libKorvanGdal.so");
  TTestFifo fifo(Folder() + "/init.pipe");
  ASSERT_TRUE(fifo.Made());
  {
    std::ofstream list(host + "/GDAL/PredefinedCS/PredefinedCS.korvancs", std::ios::binary);
    list << "\"Нет такой\",\"EPSG\",\"999999\",0\r\n"
         << "\"Из файла\",\"PROJ4\",\"+proj=merc +init=" << fifo.FileName() << ":x\",0\r\n"
         << "\"Зона по PROJ\",\"PROJ4\",\"+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs\",0\r\n";
  }
  Host.App->SetHostFolder(host);
  WriteDatabaseCoordinateReference(*Host.Db, CoordinateReferenceDefFromDatum("EPSG", "32637"));
  THostWindow window(Host.App);
  QAction* choose = window.FindCommand("&Файл\\&Система координат базы данных...");
  ASSERT_NE(choose, nullptr);
  TTestFifoWatch watch(fifo);
  for (const char* entry : {"Нет такой", "Из файла"}) {
    SCOPED_TRACE(entry);
    window.Log().clear();
    AnswerNextDialog([entry](QDialog& aDialog) { PickCoordinateSystem(aDialog, entry); });
    choose->trigger();
    const std::string log = window.Log().toPlainText().toStdString();
    EXPECT_NE(log.find("[Korvan] Координатная система заданная следующими параметрами"), std::string::npos) << log;
    EXPECT_NE(log.find("не поддерживается"), std::string::npos) << log;
    EXPECT_EQ(StoredSystem(*Host.Db).FParameters, "32637");
  }
  EXPECT_FALSE(watch.Opened()) << "PROJ opened the file the entry names";
  AnswerNextDialog([](QDialog& aDialog) { PickCoordinateSystem(aDialog, "Зона по PROJ"); });
  choose->trigger();
  EXPECT_EQ(StoredSystem(*Host.Db).FFormat, "PROJ4");
}

// A row whose bytes are not UTF-8 (a caption in code page 1251, as a shell passes it on) is refused with
// the catalog's message: it was stored with its caption turned into replacement characters.
TEST_F(HostCoordinateSystemsTest, ARowThatIsNotUtf8IsRefused) {
  const std::string database = Folder() + "/script.gpkg", output = Folder() + "/output.txt";
  const std::string row = "\"\xCC\xE5\xF0\xEA\xE0\xF2\xEE\xF0\",\"EPSG\",\"3857\",0";
  const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + QEL_KORVAN_HOST + "' --smoke '" + database +
                              "' --coordinate-system '" + row + "' >'" + output + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream file(output, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 1) << text;
  EXPECT_NE(text.find("korvan-host: Ошибка при получении данных о системе координат: Неверный формат описания "
                      "системы координат"),
            std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(database));
}

// A system the host takes is stored and read back whatever its texts hold; one holding a character the
// database's configuration cannot keep is refused, naming it and where it stands, and the stored system
// stays.
TEST_F(HostCoordinateSystemsTest, ASystemTakenReadsBackOrIsRefused) {
  THostCoordinateSystems systems(QEL_HOST_FOLDER);
  WriteDatabaseCoordinateReference(*Host.Db, CoordinateReferenceDefFromDatum("EPSG", "3857"));
  const std::string zone37 = "+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs";
  struct TCase {
    std::string Caption;
    std::string Format;
    std::string Parameters;
    const char* Refusal; // nil: stored and read back
  } cases[] = {
      {"Зона 37\nИтог: импортировано 9", "EPSG", "32637", nullptr},
      {"Зона\t37\r\n\x7f\xc2\x85", "PROJ4", zone37, nullptr},
      {"red\x1b[31mRED", "EPSG", "32637", "в её названии есть символ U+001B"},
      {"Зона 37", "PROJ4", zone37 + " \x01", "в её параметрах есть символ U+0001"},
      {"Зона 37 \xef\xbf\xbe", "EPSG", "32637", "в её названии есть символ U+FFFE"},
      {"Зона 37 \xef\xbf\xbf", "EPSG", "32637", "в её названии есть символ U+FFFF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum(c.Format, c.Parameters);
    def.FCaption = c.Caption;
    const TCoordinateReferenceDef before = StoredSystem(*Host.Db);
    try {
      const TCoordinateReferenceDef read = systems.ReadRow(def.ToCSV());
      WriteDatabaseCoordinateReference(*Host.Db, read);
      EXPECT_EQ(c.Refusal, nullptr);
      const TCoordinateReferenceDef stored = StoredSystem(*Host.Db);
      EXPECT_EQ(stored.FCaption, c.Caption);
      EXPECT_EQ(stored.FParameters, c.Parameters);
    } catch (const Exception& e) {
      ASSERT_NE(c.Refusal, nullptr) << e.Message();
      EXPECT_EQ(e.Message(), std::string("Система координат не сохраняется в базе данных: ") + c.Refusal +
                                 ", которого конфигурация базы данных не допускает");
      EXPECT_TRUE(StoredSystem(*Host.Db).IsEqual(before));
    }
  }
}

TEST(HostCoordinateSystemName, ANullSystemIsTheLocalOneWhateverItsCaption) {
  struct TCase {
    const char* Caption;
    const char* Format;
    const char* Parameters;
    const char* Name;
  } cases[] = {
      {"Меркатор", "EPSG", "3857", "Меркатор"},
      {"", "EPSG", "3857", "EPSG:3857"},
      {"Меркатор", "", "3857", "<Локальная система координат>"},
      {"", "", "", "<Локальная система координат>"},
  };
  for (const TCase& c : cases) {
    TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum(c.Format, c.Parameters);
    def.FCaption = c.Caption;
    EXPECT_EQ(CoordinateSystemName(def), c.Name) << c.Caption << "|" << c.Format;
  }
}

// The option of the host program, for scripts: the row is tested as the dialog tests it, and a row that
// fails leaves the stored system as it was. A row that is not one of the dialog's is refused (a definition
// given without its row is told the form expected), and so is a definition that would have PROJ open a file
// named in it (a pipe there would hold the host forever).
TEST_F(HostCoordinateSystemsTest, TheCommandLineStoresTheSystemForScripts) {
  const std::string database = Folder() + "/script.gpkg";
  TTestFifo fifo(Folder() + "/init.pipe");
  ASSERT_TRUE(fifo.Made());
  const std::string fileNamed = "\"p\",\"PROJ4\",\"+init=" + fifo.FileName() + ":x\",0";
  const char* const formExpected =
      "Неверный формат описания системы координат: ожидается строка \"НАЗВАНИЕ\",\"ФОРМАТ\",\"ПАРАМЕТРЫ\",0 или 1 с "
      "форматом EPSG, PROJ4 или WKT, например \"WGS 84 / UTM zone 37N\",\"EPSG\",\"32637\",0";
  struct TCase {
    const char* Row; // nil: the option without its value
    int ExitCode;
    const char* Output;
    const char* Format;
    const char* Parameters;
  } cases[] = {
      {"\"Меркатор\",\"EPSG\",\"3857\",0", 0, "korvan-host: система координат базы данных: Меркатор", "EPSG", "3857"},
      {"\"Нет такой\",\"EPSG\",\"999999\",0", 1, "не поддерживается", "EPSG", "3857"},
      {"одно поле", 1, "Неверный формат описания системы координат", "EPSG", "3857"},
      {"EPSG:32637", 1, formExpected, "EPSG", "3857"},
      {"\"WGS 84\",\"EPSG\"", 1, formExpected, "EPSG", "3857"},
      // A definition pasted without its row: its commas are no fields.
      {"+proj=tmerc +lat_0=0 +lon_0=37.5 +k=1 +x_0=1300000 +y_0=-5500000 +ellps=krass "
       "+towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22 +units=m +no_defs",
       1, formExpected, "EPSG", "3857"},
      {"GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
       "UNIT[\"degree\",0.0174532925199433]]",
       1, formExpected, "EPSG", "3857"},
      {" projcrs [\"Зона\",BASEGEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\"]]]", 1, formExpected, "EPSG",
       "3857"},
      // A row whose format the catalog does not know is told so by the catalog.
      {"\"x\",\"NOSUCH\",\"1\",0", 1, "Параметры системы координат заданы неверно. Не известный формат: NOSUCH\n",
       "EPSG", "3857"},
      {nullptr, 2, "у параметра --coordinate-system нет значения", "EPSG", "3857"},
      {fileNamed.c_str(), 1, "не поддерживается", "EPSG", "3857"},
      {"\"Меркатор\",\"EPSG\",\"3857\",2", 1, "Неверный формат описания системы координат", "EPSG", "3857"},
      {"\"Меркатор\",\"EPSG\",\"3857", 1, "Неверный формат описания системы координат", "EPSG", "3857"},
      {",,,", 1, "Данные пустые", "EPSG", "3857"},
      {"\"Зона 37\",\"EPSG\",\"32637\",-1", 0, "korvan-host: система координат базы данных: Зона 37", "EPSG", "32637"},
      {"\"<Локальная система координат>\",\"\",\"\",0", 0, "korvan-host: система координат базы данных: <Локальная система координат>", "", ""},
      // A row of bare fields is a row, whatever its caption and parameters hold.
      {"EPSG:32637 Зона,PROJ4,+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs,0", 0,
       "korvan-host: система координат базы данных: EPSG:32637 Зона", "PROJ4",
       "+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs"},
  };
  const auto run = [](const QStringList& anArguments, std::string& anOutput) {
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(environment);
    host.start(QEL_KORVAN_HOST, anArguments);
    const bool finished = host.waitForFinished(60000);
    anOutput = (host.readAllStandardOutput() + host.readAllStandardError()).toStdString();
    return finished ? host.exitCode() : -1;
  };
  for (const TCase& c : cases) {
    QStringList arguments{"--smoke", Q(database), "--coordinate-system"};
    if (c.Row) arguments << QString::fromUtf8(c.Row);
    std::string output;
    EXPECT_EQ(run(arguments, output), c.ExitCode) << (c.Row ? c.Row : "") << ": " << output;
    EXPECT_NE(output.find(c.Output), std::string::npos) << output;
    TRef<THostDb> db = THostDb::Open(database);
    const TCoordinateReferenceDef stored = StoredSystem(*db);
    EXPECT_EQ(stored.FFormat, c.Format) << output;
    EXPECT_EQ(stored.FParameters, c.Parameters) << output;
  }
  // Every row the usage shows as an example is taken as it stands, the system named by its caption.
  std::string usage;
  ASSERT_EQ(run({"--help"}, usage), 0);
  const std::regex example("\n +'(\"([^\"]+)\",\"[A-Z0-9]+\",[^\n]*,[01])'");
  int examples = 0;
  for (std::sregex_iterator it(usage.begin(), usage.end(), example), end; it != end; ++it, ++examples) {
    std::string output;
    EXPECT_EQ(run({"--smoke", Q(database), "--coordinate-system", QString::fromStdString((*it)[1])}, output), 0) << output;
    EXPECT_NE(output.find("korvan-host: система координат базы данных: " + (*it)[2].str() + "\n"), std::string::npos)
        << output;
  }
  EXPECT_EQ(examples, 3) << usage;
  // A row that fails makes neither the database nor its folder.
  const std::string folder = Folder() + "/new";
  std::string output;
  EXPECT_EQ(run({"--smoke", Q(folder + "/script.gpkg"), "--coordinate-system", "\"Нет такой\",\"EPSG\",\"999999\",0"}, output), 1)
      << output;
  EXPECT_FALSE(std::filesystem::exists(folder)) << output;
}

} // namespace

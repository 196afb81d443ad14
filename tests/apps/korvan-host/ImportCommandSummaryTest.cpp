// The import without a window as its summary tells the files: objects left out for want of coordinates,
// and the switch that keeps them for one run; files of kinds of the agency that are not imported, counted
// apart from those not recognised; a declared encoding the reader does not support, named; a byte-order
// mark that contradicts the declared encoding.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/PlanGenerator.h"
#include "platform/host/model/HostDb.h"
#include "tests/apps/korvan-host/HostProcess.h"
#include "tests/apps/korvan-host/ImportCommandFixture.h"

namespace {

// The objects of the parcels' layers of every map.
int64_t StoredParcels(const std::string& aDatabase) {
  return CountRows(aDatabase, "SELECT COUNT(*) FROM korvan_objects o JOIN korvan_layers l ON l.id = o.layer_id "
                              "WHERE l.name = 'Земельные участки'");
}

// The wizard's saved choice "Игнорировать элементы без координат"; "" when none is saved.
std::string SavedIgnoreChoice(const std::string& aDatabase) {
  std::string value;
  THostDb::Open(aDatabase)->ReadPreference(1, 0, "ImportKPT.IgnoreObjectsWithoutGeometryCheck", value);
  return value;
}

// A plan's parcels without coordinates are left out as the wizard's setting says (on by default): the
// file's line of the summary says how many and how to keep them. --without-coordinates keeps or leaves
// them out for one run; the saved setting stays as it was.
TEST_F(ImportCommandTest, ObjectsLeftOutForWantOfCoordinatesAreCountedAndCanBeKeptForOneRun) {
  const std::string plan = Folder() + "/unsurveyed.xml";
  TPlanGenerator::Write(plan, {.FBlocks = 1, .FParcels = 5, .FVertices = 0});
  const std::string leftOut = "  " + plan +
                              ": импортирован; не импортировано объектов без координат: 5 (чтобы импортировать "
                              "их, укажите --without-coordinates keep)\n";
  const std::string imported = "  " + plan + ": импортирован\n";
  const struct {
    const char* Saved;  // the choice saved before the run; nil: none
    const char* Switch; // the value of --without-coordinates; nil: left out
    bool Kept;
  } runs[] = {{nullptr, nullptr, false}, {nullptr, "keep", true}, {nullptr, nullptr, false},
              {"0", "skip", false},      {"0", nullptr, true},    {"-1", "keep", true}};
  int64_t parcels = 0;
  for (const auto& r : runs) {
    SCOPED_TRACE(std::string(r.Saved ? r.Saved : "-") + " " + (r.Switch ? r.Switch : "-"));
    if (r.Saved) THostDb::Open(Database())->WritePreference(1, 0, "ImportKPT.IgnoreObjectsWithoutGeometryCheck", r.Saved);
    std::vector<std::string> arguments{"--import", plan, "--map", "new"};
    if (r.Switch) arguments.insert(arguments.end(), {"--without-coordinates", r.Switch});
    arguments.push_back(Database());
    const THostRun run = RunHost(Command(arguments));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Err.find(r.Kept ? imported : leftOut), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Итог: импортировано 1, не распознано 0, с ошибкой 0\n"), std::string::npos) << run.Err;
    parcels += r.Kept ? 5 : 0;
    EXPECT_EQ(StoredParcels(Database()), parcels);
    EXPECT_EQ(SavedIgnoreChoice(Database()), r.Saved ? r.Saved : "");
  }
}

// Files of kinds of the agency that the add-on does not import are counted apart from the files not
// recognised, and alone leave the exit code at 0; a file not recognised still makes it 1.
TEST_F(ImportCommandTest, KindsNotImportedAreCountedApartAndLeaveTheExitCodeAlone) {
  const std::string oldRoom = Folder() + "/old-room.xml", other = Folder() + "/other.xml";
  std::ofstream(oldRoom, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KPOKS><Realty><Flat CadastralNumber=\"77:02:0021010:1044:12\">"
         "<Area>41.5</Area></Flat></Realty></KPOKS>\n";
  std::ofstream(other, std::ios::binary) << "<?xml version=\"1.0\"?>\n<Sklad><Item/></Sklad>\n";
  const std::string folder = AgencyFolder(
      {{kWest, "west.xml"}, {kData + "/formats/Kvoks03.xml", "old-building.xml"}, {oldRoom, "old-room.xml"}});
  const std::string kinds = "Импортируются файлы Талмира видов: " + ImportedKindsText() + ".\n";
  THostRun run = RunHost(Command({"--import", folder, Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("Итог: импортировано 1, не распознано 0, пропущено 2, с ошибкой 0\n"), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find("  " + folder + "/old-room.xml: пропущен: вид файла Талмира не импортируется (KPOKS)\n"),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find(kinds), std::string::npos) << run.Err;

  std::filesystem::copy_file(other, folder + "/other.xml");
  run = RunHost(Command({"--import", folder, Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  EXPECT_NE(run.Err.find("Итог: импортировано 1, не распознано 1, пропущено 2, с ошибкой 0\n"), std::string::npos)
      << run.Err;
}

// A file whose declaration names an encoding the XML reader does not know is told so, with the name, and
// counts as not recognised; so is one that begins with a byte-order mark.
TEST_F(ImportCommandTest, AnEncodingTheReaderDoesNotKnowIsNamed) {
  const std::string odd = Folder() + "/odd.xml", marked = Folder() + "/odd-marked.xml";
  const std::string text = "<?xml version=\"1.0\" encoding=\"X-UNKNOWN\"?>\n<KPT><CadastralBlocks/></KPT>\n";
  std::ofstream(odd, std::ios::binary) << text;
  std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF" + text;
  const THostRun run = RunHost(Command({"--import", kWest, "--import", odd, "--import", marked, Database()}));
  EXPECT_EQ(run.Exit, 1) << run.Err;
  for (const std::string& file : {odd, marked})
    EXPECT_NE(run.Err.find("  " + file + ": пропущен: кодировка файла не поддерживается (X-UNKNOWN)\n"),
              std::string::npos)
        << run.Err;
  EXPECT_NE(run.Err.find("Итог: импортировано 1, не распознано 2, с ошибкой 0\n"), std::string::npos) << run.Err;
}

// A plan saved with a UTF-8 byte-order mark that still declares windows-1251 is read as the mark says:
// the zone's description is stored as the file writes it.
TEST_F(ImportCommandTest, APlanWhoseByteOrderMarkContradictsItsDeclarationIsReadAsTheMarkSays) {
  std::string text = ReadText(kWest);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  ASSERT_EQ(text.rfind(declaration, 0), 0u);
  text.replace(0, declaration.size(), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
  const size_t blockEnd = text.find("</CadastralBlock>");
  ASSERT_NE(blockEnd, std::string::npos);
  text.insert(blockEnd, R"(<Zones><Zone><AccountNumber>77.01.2.7</AccountNumber><Description>зона</Description>
        <EntitySpatial><sx:SpatialElement>
          <sx:SpelementUnit TypeUnit="Точка"><sx:Ordinate X="40" Y="40"/></sx:SpelementUnit>
          <sx:SpelementUnit TypeUnit="Точка"><sx:Ordinate X="40" Y="60"/></sx:SpelementUnit>
          <sx:SpelementUnit TypeUnit="Точка"><sx:Ordinate X="60" Y="60"/></sx:SpelementUnit>
          <sx:SpelementUnit TypeUnit="Точка"><sx:Ordinate X="40" Y="40"/></sx:SpelementUnit>
        </sx:SpatialElement></EntitySpatial></Zone></Zones>
    )");
  const std::string plan = Folder() + "/marked.xml";
  std::ofstream(plan, std::ios::binary) << text;
  const THostRun run = RunHost(Command({"--import", plan, Database()}));
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_NE(run.Err.find("Итог: импортировано 1, не распознано 0, с ошибкой 0\n"), std::string::npos) << run.Err;
  std::vector<std::string> descriptions;
  for (const auto& layer : OgrLayers(Database()))
    if (layer.first.rfind("Зоны - ", 0) == 0)
      ForEachOgrFeature(Database(), layer.first, [&](OGRFeatureH aFeature) {
        descriptions.emplace_back(OGR_F_GetFieldAsString(aFeature, OGR_F_GetFieldIndex(aFeature, "Description")));
      });
  EXPECT_EQ(descriptions, std::vector<std::string>{"зона"});
}

} // namespace

// Rows another program added to a layer's table of object geometries for objects the layer does not have
// are deleted at the layer's next commit, with one warning naming the table, the layer and their count:
// the layer's view then gives exactly its objects, and its index and extent theirs.

#include "tests/host/GpkgPublicationFixture.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

using GpkgRowsOfNoObject = GpkgPublication;

TEST_F(GpkgRowsOfNoObject, AreDeletedAtTheLayersNextCommitWithOneWarning) {
  // An object of another layer, whose key a row of the layer's table may take.
  TRef<IKorvanMapObject> stranger = Add(100, 100, 110, 110);
  FObjects->Commit();
  const std::string strangerTable = ObjectTable(), strangerFid = Fid(*stranger);
  const std::string farPoint = HexText(TForeignBlob().Header(0, {}).Type(1).Number(500).Number(900).Bytes());
  const std::string copies = "INSERT INTO %t (fid, geom) SELECT fid + 1000000, geom FROM %t";
  struct TCase {
    const char* What;
    std::string Statement;
    bool ThroughGdal, Renamed;
    int Strays;
  };
  const TCase cases[] = {
      {"copies of the rows, by a program that fires no triggers", copies, false, false, 3},
      {"rows without geometry", "INSERT INTO %t (fid) VALUES (7), (8)", false, false, 2},
      {"copies of the rows through GDAL, whose triggers index them", copies, true, false, 3},
      // The view made again under the new name takes the point into its index and its extent.
      {"a point far off through GDAL, the layer renamed before the commit",
       "INSERT INTO %t (fid, geom) VALUES (7, X'" + farPoint + "')", true, true, 1},
      {"the row of an object of another layer",
       "INSERT INTO %t (fid, geom) SELECT fid, geom FROM " + strangerTable + " WHERE fid = " + strangerFid, false,
       false, 1},
      // Of a layer made after the layer: its key above the layer's, the objects it holds its own alone.
      {"the row of an object of a layer made later", "INSERT INTO %t (fid, geom) SELECT fid, geom FROM %later", false,
       false, 1},
      // As many rows as objects.
      {"a row of no object in place of an object's row", "DELETE FROM %t WHERE fid = %low; INSERT INTO %t (fid) VALUES (7)",
       false, false, 1},
  };
  int layer = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = "Участки " + std::to_string(++layer);
    auto [low, top] = ThreeObjects(name);
    AddSemTable(*FLayer, "Сведения", "Notes" + std::to_string(layer), 0, {{"Note", kftString}});
    std::vector<std::string> ids = Found(-1e6, -1e6, 1e6, 1e6);
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 3u);
    std::string statement = c.Statement;
    if (const size_t at = statement.find("%later"); at != std::string::npos) {
      const auto layer = std::tuple{FLayer, FStyle, FView, FIndex};
      UseLayer(name + " (позже)");
      TRef<IKorvanMapObject> later = Add(70, 70, 80, 80);
      FObjects->Commit();
      ASSERT_GT(std::stoull(FLayer->Id(), nullptr, 16), std::stoull(std::get<0>(layer)->Id(), nullptr, 16));
      statement.replace(at, 6, ObjectTable() + " WHERE fid = " + Fid(*later));
      std::tie(FLayer, FStyle, FView, FIndex) = layer;
    }
    for (const auto& [mark, value] : {std::pair{std::string("%t"), ObjectTable()}, {std::string("%low"), Fid(*low)}})
      for (size_t at; (at = statement.find(mark)) != std::string::npos;) statement.replace(at, mark.size(), value);
    if (c.ThroughGdal)
      ThroughGdal(statement);
    else
      Elsewhere(statement, false);
    if (c.Renamed) {
      FLayer->SetName(name + " (план)");
      FLayer->Save();
      FView = name + " (план) - Карта";
      FIndex = "rtree_" + FView + "_geom";
    }
    Db->TakeWarnings();
    low->SemData()->SetValue("Сведения", "Note", TVariant("Проверено"), 0);
    FObjects->Commit();
    EXPECT_EQ(Db->TakeWarnings(),
              std::vector<std::string>{"Из таблицы " + ObjectTable() + " удалено строк объектов, которых нет в слое \"" +
                                       FLayer->Name() + "\": " + std::to_string(c.Strays) + "; вид \"" + FView +
                                       "\" показывает только объекты слоя"});
    EXPECT_EQ(OgrLayers(FileName())[FView].Features, 3);
    std::vector<std::string> found = Found(-1e6, -1e6, 1e6, 1e6);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, ids);
    EXPECT_EQ(Query("SELECT count(*) FROM \"" + FIndex + "\""), "3");
    EXPECT_EQ(Extent(), "0.0 0.0 60.0 60.0");
    top->SemData()->SetValue("Сведения", "Note", TVariant("Проверено"), 0);
    FObjects->Commit();
    EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
  }
}

} // namespace

// What each commit keeps in step of a layer's view: its extent and its spatial index where an object on
// the extent's edge goes or grows, and the view and its index themselves where another program dropped,
// emptied, damaged or replaced them.

#include "tests/host/GpkgPublicationFixture.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The extent's top edge: the extent shrinks when the object on it goes, and an object whose top rises
// is found there through the index.
TEST_F(GpkgPublication, AnObjectOnTheTopEdgeThatGoesOrRisesIsFollowed) {
  TRef<IKorvanMapObject> low = Add(0, 0, 10, 10);
  Add(100, 0, 110, 10);
  TRef<IKorvanMapObject> top = Add(50, 50, 60, 60);
  FObjects->Commit();
  EXPECT_EQ(Extent(), "0.0 0.0 110.0 60.0");
  FObjects->DeleteObject(top->Id());
  FObjects->Commit();
  EXPECT_EQ(Extent(), "0.0 0.0 110.0 10.0");

  Reshape(*low, 0, 0, 10, 20);
  FObjects->Commit();
  EXPECT_EQ(Extent(), "0.0 0.0 110.0 20.0");
  EXPECT_EQ(Found(1, 15, 2, 16), std::vector<std::string>{low->Id()});
}

// A geometry of megabytes, written into its row in pieces, is the geometry made whole, added and then
// replaced by a larger one; GDAL finds the object through the index.
TEST_F(GpkgPublication, AHugeGeometryIsStoredAsItIsMadeWhole) {
  TRef<IKorvanMapObject> object = FObjects->AddObject(FLayer->Id());
  for (const int count : {70001, 140003}) {
    object->Shapes()->Clear();
    TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, FStyle)->Contour()->AddPart(-1);
    part->SetClosed(KorvanTrue);
    THostParts expected(1);
    expected[0].Closed = true;
    for (int i = 0; i < count; ++i) {
      const double angle = 2 * M_PI * i / count;
      const THostVertex v{1000 + 500 * std::cos(angle), 2000 + 500 * std::sin(angle), 0};
      part->AddVertex(-1, v.X, v.Y, v.C);
      expected[0].Vertices.push_back(v);
    }
    FObjects->Commit();
    TSqliteStatement& stored = Db->Sql().Cached("SELECT geom FROM \"korvan_gpkg_layer_" + FLayer->Id() + "\"");
    TStatementReset reset(stored);
    ASSERT_TRUE(stored.Step());
    const std::string_view geometry = stored.ColumnBlob(0);
    ASSERT_GT(geometry.size(), 8u);
    int32_t srs = 0;
    std::memcpy(&srs, geometry.data() + 4, sizeof srs);
    std::string whole;
    ASSERT_TRUE(EncodeGpkgGeometry(expected, srs, whole));
    ASSERT_GT(whole.size(), size_t{1} << 20);
    EXPECT_EQ(geometry.size(), whole.size()) << count;
    EXPECT_TRUE(geometry == whole) << count << " vertices: the stored geometry differs";
    EXPECT_FALSE(stored.Step());
  }
  EXPECT_EQ(Found(999, 1499, 1001, 1501), std::vector<std::string>{object->Id()});
}

// Another program dropped the layer's view: the next commit that writes the layer's objects, even in
// place, makes it again, and GDAL lists it with all its objects.
TEST_F(GpkgPublication, AViewAnotherProgramDroppedIsMadeAgain) {
  TRef<IKorvanMapObject> first = Add(0, 0, 10, 10);
  Add(20, 0, 30, 10);
  FObjects->Commit();
  Elsewhere("DROP VIEW \"" + FView + "\"");
  Reshape(*first, 0, 0, 10, 10);
  FObjects->Commit();
  const auto layers = OgrLayers(FileName());
  ASSERT_TRUE(layers.count(FView));
  EXPECT_EQ(layers.at(FView).Features, 2);
  EXPECT_EQ(Found(21, 1, 22, 2).size(), 1u);
}

// Another program emptied the view's index, made it again empty or of another shape, or damaged its tree
// as SQLite's check refuses it: the next commit to the layer makes it again from the objects, so that
// GDAL finds every object, the ones the commit did not touch too.
TEST_F(GpkgPublication, AnIndexAnotherProgramEmptiedDamagedOrReplacedIsMadeAgain) {
  // Each on a layer of its own, by the names of the view's index (%1) and of its table of nodes (%2).
  const std::string remade = "DROP TABLE %1; CREATE VIRTUAL TABLE %1 USING ";
  const std::string damages[] = {
      "DELETE FROM %1",
      remade + "rtree(id, minx, maxx, miny, maxy)",
      remade + "rtree_i32(id, minx, maxx, miny, maxy)",
      remade + "rtree(id, minx, maxx, miny, maxy, minz, maxz)",
      remade + "rtree(id, minx, maxx, miny, maxy, +note)",
      // The root's depth one less than the tree's.
      "UPDATE %2 SET data = CAST(X'0000' || substr(data, 3) AS BLOB) WHERE nodeno = 1",
      // The root's second cell leads to the leaf of its first: that leaf under two parents.
      "UPDATE %2 SET data = CAST(substr(data, 1, 28) || substr(data, 5, 8) || substr(data, 37) AS BLOB) "
      "WHERE nodeno = 1",
      "DELETE FROM %3 WHERE rowid = (SELECT max(rowid) FROM %3)",
      "DELETE FROM %4 WHERE nodeno = (SELECT max(nodeno) FROM %4)",
      "DELETE FROM %2 WHERE nodeno > 1",
      // Counts and tree as they were, boxes or ids not the objects'.
      "UPDATE %1 SET minx = minx + 1e6, maxx = maxx + 1e6 WHERE id % 2 = 0",
      "UPDATE %1 SET miny = miny - 50, maxy = maxy - 50",
      "UPDATE %1 SET id = -id WHERE id IN (SELECT id FROM %1 ORDER BY id DESC LIMIT 100)",
  };
  int layer = 0;
  for (const std::string& damage : damages) {
    SCOPED_TRACE(damage);
    UseLayer("Участки " + std::to_string(++layer));
    // 200 objects: a root above leaves.
    std::vector<TRef<IKorvanMapObject>> placed;
    for (int i = 0; i < 200; ++i) placed.push_back(Add(i * 20, 0, i * 20 + 10, 10));
    FObjects->Commit();
    ASSERT_GE(std::stoi(Query("SELECT count(*) FROM \"" + FIndex + "_parent\"")), 2);
    DamageIndex(damage);
    // One object moved up, one added.
    Reshape(*placed[1], 20, 100, 30, 110);
    placed.push_back(Add(-100, 0, -90, 10));
    if (!CommitOrRecordFailure()) continue;
    EXPECT_EQ(Query("SELECT rtreecheck('" + FIndex + "')"), "ok");
    EXPECT_EQ(Found(-1e6, -1e6, 1e6, 1e6).size(), placed.size());
    EXPECT_EQ(Found(21, 101, 22, 102), std::vector<std::string>{placed[1]->Id()});
    EXPECT_EQ(Found(2001, 1, 2002, 2), std::vector<std::string>{placed[100]->Id()});
  }
}

// Another program cut the root of the view's index short, or gave it a depth beyond SQLite's bound, and
// the next run opens the store: SQLite can neither read nor drop that index. The run's first commit to the
// layer, or a table added to the layer before it (its view is made again), makes the index again from the
// objects all the same, so that GDAL finds every object and the file stays sound.
TEST_F(GpkgPublication, AnIndexSQLiteCannotOpenIsMadeAgainByTheNextRun) {
  const std::string damages[] = {
      "UPDATE %2 SET data = substr(data, 1, 100) WHERE nodeno = 1",
      "UPDATE %2 SET data = CAST(X'00FF' || substr(data, 3) AS BLOB) WHERE nodeno = 1",
  };
  int layer = 0;
  for (const std::string& damage : damages)
    for (const bool tableFirst : {false, true}) {
      SCOPED_TRACE(damage + (tableFirst ? ", a table added first" : ""));
      UseLayer("Участки " + std::to_string(++layer));
      std::vector<std::string> placed;
      for (int i = 0; i < 200; ++i) placed.push_back(Add(i * 20, 0, i * 20 + 10, 10)->Id());
      FObjects->Commit();
      DamageIndex(damage);
      ReopenWithTheLayer();
      try {
        if (tableFirst) AddSemTable(*FLayer, "Сведения", "Notes" + std::to_string(layer), 0, {{"Note", kftString}});
        Reshape(*FObjects->GetObject(placed[1]), 20, 100, 30, 110);
        placed.push_back(Add(-100, 0, -90, 10)->Id());
        FObjects->Commit();
      } catch (const EKorvanHostError& e) {
        ADD_FAILURE() << e.Message();
        FObjects->Cancel();
        FObjects = Db->MapObjects();
        continue;
      }
      EXPECT_EQ(Query("SELECT rtreecheck('" + FIndex + "')"), "ok");
      EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(Found(-1e6, -1e6, 1e6, 1e6).size(), placed.size());
      EXPECT_EQ(Found(21, 101, 22, 102), std::vector<std::string>{placed[1]});
      EXPECT_EQ(Found(2001, 1, 2002, 2), std::vector<std::string>{placed[100]});
    }
}

// An index that holds the objects is kept as it is, node for node, by the next run: 200 objects at
// coordinates a float cannot hold exactly, one moved away and back, the store opened again, one object
// written again where it is.
TEST_F(GpkgPublication, AnIntactIndexIsKeptByTheNextRun) {
  std::vector<std::string> placed;
  for (int i = 0; i < 200; ++i) placed.push_back(Add(i * 20 + 0.1, 0.1, i * 20 + 10.1, 10.1)->Id());
  FObjects->Commit();
  for (double y : {500.1, 0.1}) {
    Reshape(*FObjects->GetObject(placed[7]), 140.1, y, 150.1, y + 10);
    FObjects->Commit();
  }
  const std::string before = IndexBytes();
  ASSERT_NE(before, "");
  ReopenWithTheLayer();
  Reshape(*FObjects->GetObject(placed[50]), 1000.1, 0.1, 1010.1, 10.1);
  FObjects->Commit();
  EXPECT_EQ(IndexBytes(), before);
}

// A table of the index that another program dropped or replaced by a view cannot be made again through
// SQLite's module: the commit is refused, naming it in Russian.
TEST_F(GpkgPublication, ATableOfTheIndexDroppedOrReplacedIsNamed) {
  struct TCase {
    std::string Layer, Damage, Named;
  };
  const std::string rowid = "rtree_Дороги - Карта_geom_rowid", parent = "rtree_Реки - Карта_geom_parent";
  const TCase cases[] = {
      {"Дороги", "DROP TABLE \"" + rowid + "\"", "нет таблицы \"" + rowid + "\""},
      {"Реки", "DROP TABLE \"" + parent + "\"; CREATE VIEW \"" + parent + "\" AS SELECT 1 AS nodeno, 1 AS parentnode",
       "\"" + parent + "\" — представление, а не таблица"},
  };
  std::vector<std::pair<TRef<IKorvanLayer>, std::string>> layers;
  for (const TCase& c : cases) {
    UseLayer(c.Layer);
    layers.emplace_back(FLayer, FStyle);
    Add(0, 0, 10, 10);
    FObjects->Commit();
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Damage);
    Elsewhere(c.Damage);
    FObjects = Db->MapObjects();
    std::tie(FLayer, FStyle) = layers[i];
    Add(20, 0, 30, 10);
    EXPECT_HOST_ERROR(FObjects->Commit(), "Ошибка базы данных: " + c.Named + " (");
  }
}

// Another program rewrote the geometry of the topmost object with an envelope of another kind, none, or
// one its geometry contradicts; an update then moves the lowest object: the extent the view registers,
// and GDAL's, covers the rewritten object where its geometry lies, and GDAL's spatial filter finds it
// there.
TEST_F(GpkgPublication, TheExtentCoversAGeometryAnotherProgramWroteWithAnyEnvelope) {
  const double nan = std::nan("");
  // The topmost object rewritten as the square (50 100, 60 110).
  const auto square = [](TForeignBlob aHead, uint32_t aType, int aDims) {
    return aHead.Type(aType)
        .Word(1)
        .Points({{50, 100}, {60, 100}, {60, 110}, {50, 110}, {50, 100}}, aDims)
        .Bytes();
  };
  const std::pair<const char*, std::string> rewrites[] = {
      {"no envelope", square(TForeignBlob().Header(0, {}), 3, 2)},
      {"XYZ", square(TForeignBlob().Header(2, {50, 60, 100, 110, 7, 7}), 1003, 3)},
      {"XYM", square(TForeignBlob().Header(3, {50, 60, 100, 110, 9, 9}), 2003, 3)},
      {"XYZM", square(TForeignBlob().Header(4, {50, 60, 100, 110, 7, 7, 9, 9}), 3003, 4)},
      {"big-endian", square(TForeignBlob(false).Header(1, {50, 60, 100, 110}), 3, 2)},
      {"NaN envelope", square(TForeignBlob().Header(1, {nan, nan, nan, nan}), 3, 2)},
      {"envelope (0, 1, 0, 1)", square(TForeignBlob().Header(1, {0, 1, 0, 1}), 3, 2)},
  };
  int layer = 0;
  for (const auto& [what, blob] : rewrites) {
    SCOPED_TRACE(what);
    const auto [low, top] = ThreeObjects("Участки " + std::to_string(++layer));
    ThroughGdal("UPDATE " + ObjectTable() + " SET geom = X'" + HexText(blob) + "' WHERE fid = " + Fid(*top));
    Reshape(*low, 0, 5, 10, 15);
    FObjects->Commit();
    EXPECT_EQ(Extent(), "0.0 5.0 60.0 110.0");
    GDALDatasetH dataset = OpenOgr(FileName());
    ASSERT_NE(dataset, nullptr);
    OGREnvelope extent;
    EXPECT_EQ(OGR_L_GetExtent(GDALDatasetGetLayerByName(dataset, FView.c_str()), &extent, FALSE),
              OGRERR_NONE);
    GDALClose(dataset);
    EXPECT_TRUE(extent.MinX <= 50 && extent.MaxX >= 60 && extent.MinY <= 100 && extent.MaxY >= 110)
        << extent.MinX << " " << extent.MinY << " " << extent.MaxX << " " << extent.MaxY;
    EXPECT_EQ(Found(51, 101, 52, 102), std::vector<std::string>{top->Id()});
  }
  EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
}

// A geometry another program left that cannot be read (no bytes, a few, zeros) is left out of the
// extent and of the view's index, and named in the store's warnings, once.
TEST_F(GpkgPublication, AGeometryThatCannotBeReadIsNamedInAWarning) {
  const std::pair<const char*, std::string> rewrites[] = {
      {"no bytes", ""},
      {"a short header", "47500001"},
      {"zeros", std::string(120, '0')},
  };
  int layer = 0;
  for (const auto& [what, hex] : rewrites) {
    SCOPED_TRACE(what);
    const auto [low, top] = ThreeObjects("Участки " + std::to_string(++layer));
    Elsewhere("UPDATE " + ObjectTable() + " SET geom = X'" + hex + "' WHERE fid = " + Fid(*top), false);
    for (double y : {5.0, 6.0}) {
      Reshape(*low, 0, y, 10, y + 10);
      FObjects->Commit();
    }
    EXPECT_EQ(Extent(), "0.0 6.0 30.0 40.0");
    EXPECT_EQ(Query("SELECT count(*) FROM \"" + FIndex + "\" WHERE id = " + Fid(*top)), "0");
    EXPECT_EQ(Db->TakeWarnings(),
              std::vector<std::string>{"Геометрия объекта " + top->Id() + " в таблице " + ObjectTable() +
                                       " не читается как геометрия GeoPackage: объект не учтён в охвате и "
                                       "пространственном индексе \"" +
                                       FView + "\""});
  }
}

// Many geometries of a layer another program made unreadable: one warning for the table, of how many
// and the least of their ids; each object only once.
TEST_F(GpkgPublication, GeometriesThatCannotBeReadAreCountedInOneWarningPerTable) {
  for (const int unreadable : {3, 21}) {
    SCOPED_TRACE(unreadable);
    UseLayer("Участки " + std::to_string(unreadable));
    std::vector<TRef<IKorvanMapObject>> placed;
    for (int i = 0; i < 30; ++i) placed.push_back(Add(i * 20, 0, i * 20 + 10, 10));
    FObjects->Commit();
    // The objects from the fifth on.
    std::string fids, ids;
    for (int i = 4; i < 4 + unreadable; ++i) fids += (fids.empty() ? "" : ", ") + Fid(*placed[i]);
    for (int i = 4; i < 4 + std::min(unreadable, 5); ++i) ids += (ids.empty() ? "" : ", ") + placed[i]->Id();
    Elsewhere("UPDATE " + ObjectTable() + " SET geom = zeroblob(60) WHERE fid IN (" + fids + ")", false);
    Reshape(*placed[0], 0, 5, 10, 15);
    FObjects->Commit();
    const std::string tail = " в таблице " + ObjectTable() +
                             " не читаются как геометрия GeoPackage%s: объекты не учтены в охвате и "
                             "пространственном индексе \"" + FView + "\"";
    const std::string expected = unreadable == 3
                                     ? "Геометрии объектов " + ids + Format(tail, {""})
                                     : "Геометрии 21 объекта" + Format(tail, {" (первые: " + ids + ")"});
    EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{expected});
    Reshape(*placed[0], 0, 6, 10, 16);
    FObjects->Commit();
    EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
  }
}

// The store's own connection made the geometry of the topmost object an integer, which SQLite gives no
// handle of a blob for; moving the lowest object computes the extent again: the object on its edge is
// read all the same, and named.
TEST_F(GpkgPublication, AGeometryThatIsNoBlobOnTheEdgeIsNamed) {
  const auto [low, top] = ThreeObjects("Дороги");
  Db->Sql().Exec("UPDATE " + ObjectTable() + " SET geom = 42 WHERE fid = " + Fid(*top));
  Reshape(*low, 0, 5, 10, 15);
  FObjects->Commit();
  EXPECT_EQ(Extent(), "0.0 5.0 30.0 40.0");
  EXPECT_EQ(Db->TakeWarnings(),
            std::vector<std::string>{"Геометрия объекта " + top->Id() + " в таблице " + ObjectTable() +
                                     " не читается как геометрия GeoPackage: объект не учтён в охвате и "
                                     "пространственном индексе \"" + FView + "\""});
}

// The index another program emptied is made again at a commit inside the store's transaction and found
// whole at the next; the transaction is rolled back, and with it the index made again: the next commit
// checks the index again and makes it again, so that it holds every object.
TEST_F(GpkgPublication, TheIndexIsCheckedAgainAfterTheTransactionThatCheckedItIsRolledBack) {
  const std::vector<TRef<IKorvanMapObject>> placed = RowWithItsIndexEmptied();
  Db->StartTransaction();
  for (int i : {0, 1}) {
    Reshape(*placed[i], i * 20, 0, i * 20 + 10, 10);
    FObjects->Commit();
  }
  Db->RollbackTransaction();
  FObjects = Db->MapObjects();
  ExpectTheNextCommitIndexesAll(placed);
}

// The index another program emptied is made again by a commit that then fails: undone with the commit,
// the index is the emptied one again, and the next commit makes it again.
TEST_F(GpkgPublication, AnIndexMadeAgainByACommitThatFailedIsCheckedAgain) {
  const std::vector<TRef<IKorvanMapObject>> placed = RowWithItsIndexEmptied();
  Reshape(*placed[0], 0, 0, 10, 10);
  // An arc between vertices near the largest numbers: its envelope is not finite, and the commit fails.
  TRef<IKorvanMapObject> refused = FObjects->AddObject(FLayer->Id());
  TRef<IKorvanContourPart> part = refused->Shapes()->Add(-1, FStyle)->Contour()->AddPart(-1);
  part->AddVertex(-1, -1e308, 0, 0);
  part->AddVertex(-1, 1e308, 0, 1);
  EXPECT_HOST_ERROR(FObjects->Commit(), "Границы фигуры не конечны");
  FObjects->Cancel();
  FObjects = Db->MapObjects();
  ExpectTheNextCommitIndexesAll(placed);
}

} // namespace

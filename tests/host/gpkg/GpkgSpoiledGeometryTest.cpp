// A geometry of the object table that another program spoiled is written again from the object's own
// shapes wherever the object is written, also when its shapes did not change.

#include "tests/host/GpkgPublicationFixture.h"

#include <string>
#include <vector>

namespace {

using GpkgSpoiledGeometry = GpkgPublication;

// Another program spoiled the geometry of the topmost of three objects (zeros, a cut header, no bytes, an
// empty geometry, none, its row gone); the object is then written again with the shape it has, or with
// only a value changed. The commit writes its geometry again: GDAL finds it in its place through the
// view's index, the extent covers it, and the next commit finds nothing to name.
TEST_F(GpkgSpoiledGeometry, IsWrittenAgainWhereItsObjectIsWrittenUnchanged) {
  const std::pair<const char*, std::string> spoils[] = {
      {"zeros", "UPDATE %t SET geom = zeroblob(60) WHERE fid = %f"},
      {"a cut header", "UPDATE %t SET geom = X'47500001' WHERE fid = %f"},
      {"no bytes", "UPDATE %t SET geom = X'' WHERE fid = %f"},
      {"an empty geometry",
       "UPDATE %t SET geom = X'" + HexText(TForeignBlob().Header(0, {}, 0x10).Type(3).Word(0).Bytes()) +
           "' WHERE fid = %f"},
      {"none", "UPDATE %t SET geom = NULL WHERE fid = %f"},
      {"its row gone", "DELETE FROM %t WHERE fid = %f"},
  };
  int layer = 0;
  for (const auto& [what, spoil] : spoils)
    for (const bool valuesOnly : {false, true}) {
      SCOPED_TRACE(std::string(what) + (valuesOnly ? ", a value written" : ", the shape written again"));
      UseLayer("Участки " + std::to_string(++layer));
      AddSemTable(*FLayer, "Сведения", "Notes" + std::to_string(layer), 0, {{"Note", kftString}});
      TRef<IKorvanMapObject> low = Add(0, 0, 10, 10);
      Add(20, 30, 30, 40);
      TRef<IKorvanMapObject> top = Add(50, 50, 60, 60);
      FObjects->Commit();
      std::string statement = spoil;
      statement.replace(statement.find("%t"), 2, ObjectTable());
      statement.replace(statement.find("%f"), 2, Fid(*top));
      Elsewhere(statement, false);
      if (valuesOnly)
        top->SemData()->SetValue("Сведения", "Note", TVariant("Проверено"), 0);
      else
        Reshape(*top, 50, 50, 60, 60);
      FObjects->Commit();
      Db->TakeWarnings();
      EXPECT_EQ(Found(51, 51, 52, 52), std::vector<std::string>{top->Id()});
      EXPECT_EQ(Extent(), "0.0 0.0 60.0 60.0");
      EXPECT_EQ(Query("SELECT count(*) FROM \"" + FIndex + "\" WHERE id = " + Fid(*top)), "1");
      Reshape(*low, 0, 5, 10, 15);
      FObjects->Commit();
      EXPECT_EQ(Extent(), "0.0 5.0 60.0 60.0");
      EXPECT_EQ(Db->TakeWarnings(), std::vector<std::string>{});
    }
}

// An object without geometry whose row another program filled with zeros, or deleted, is written again
// as a row without geometry.
TEST_F(GpkgSpoiledGeometry, AnObjectWithoutGeometryIsWrittenAgainWithout) {
  const char* const spoils[] = {"UPDATE %t SET geom = zeroblob(60) WHERE fid = %f", "DELETE FROM %t WHERE fid = %f"};
  int layer = 0;
  for (const char* spoil : spoils) {
    SCOPED_TRACE(spoil);
    UseLayer("Дороги " + std::to_string(++layer));
    Add(0, 0, 10, 10);
    TRef<IKorvanMapObject> bare = FObjects->AddObject(FLayer->Id());
    FObjects->Commit();
    std::string statement = spoil;
    for (size_t at; (at = statement.find("%t")) != std::string::npos;) statement.replace(at, 2, ObjectTable());
    for (size_t at; (at = statement.find("%f")) != std::string::npos;) statement.replace(at, 2, Fid(*bare));
    Elsewhere(statement, false);
    bare->Shapes()->Clear();
    FObjects->Commit();
    EXPECT_EQ(Query("SELECT count(*) FROM " + ObjectTable() + " WHERE fid = " + Fid(*bare) + " AND geom IS NULL"), "1");
    EXPECT_EQ(Found(-1e6, -1e6, 1e6, 1e6).size(), 1u);
  }
}

} // namespace

/*
 * Exercises the host's map-object collections against a real store file. Each test takes a
 * collection from Db; adds, changes, cancels or deletes objects, shapes, semantic records or
 * topology links; commits; then checks the collection's answers and the SQL tables read directly
 * through Query. Changes stay pending in the collection that made them until Commit writes them in
 * one transaction, and releasing or cancelling the collection drops them. Some tests reach below
 * the interfaces to the vertex container, its storage encoding and the heap counters.
 */
#include "tests/host/HostFixture.h"

#include <malloc.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <tuple>

#include "platform/host/model/HostMapObjects.h"

namespace {

// Fixture giving every test one layer with two styles, a one-record table and a multi-record
// table, plus helpers that add a standard parcel and count an object's stored shape rows.
class HostMapObjects : public HostFixture {
protected:
  void SetUp() override {
    // The base set-up runs first so that Db exists before any layer is added to it.
    HostFixture::SetUp();
    Layer = AddLayer("Земельные участки");
    Style = AddStyle(*Layer, "Земельный участок");
    Caption = AddStyle(*Layer, "Подпись ЗУ");
    // Passing 0 after the database table name makes a table of one record per object, as
    // AddRecord's refusal in the conversion test shows. The three fields cover text, number and
    // date conversion.
    Main = AddSemTable(*Layer, "Данные земельного участка", "Parcels", 0,
                       {{"CadastralNumber", kftString}, {"Area", kftFloat}, {"DateCreated", kftDate}});
    // Passing 1 here makes a table that takes any number of records per object, as the rights
    // tests add three and delete them again.
    Rights = AddSemTable(*Layer, "Сведения о правах", "InformationOfRights", 1, {{"RightType", kftString}});
  }

  // A new object with one closed square shape and a cadastral number.
  TRef<IKorvanMapObject> AddParcel(IKorvanMapObjects& aObjects, const std::string& aNumber) {
    // The object is pending in aObjects only; nothing reaches the store until that collection
    // commits.
    TRef<IKorvanMapObject> object = aObjects.AddObject(Layer->Id());
    // Index -1 appends both the shape and its part. The square's bounds, 0 to 10 on both axes, are
    // the layer extent the finiteness test expects after its first commit.
    TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, Style->Id())->Contour()->AddPart(-1);
    part->SetClosed(KorvanTrue);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) part->AddVertex(-1, x, y, 0);
    // Record 0 is the one record the table keeps per object, so no AddRecord is needed before
    // writing to it.
    object->SemData()->SetValue("Данные земельного участка", "CadastralNumber", TVariant(aNumber), 0);
    return object;
  }
  // A one-record table "Широкая" of 300 text fields W0 to W299: past 255 fields a field's number takes
  // more than one byte.
  void AddWideTable() {
    TRef<IKorvanSemTable> wide = Layer->SemTables()->Add();
    wide->SetName("Широкая");
    // UniqueTableName derives the database table's name from "Wide". Tests that must query it read
    // the name back through the layer instead of assuming it.
    wide->SetDbTableName(Db->DbTables()->UniqueTableName("Wide"));
    wide->SetLinkType(0);
    for (int i = 0; i < 300; ++i) {
      const std::string name = "W" + std::to_string(i);
      wide->Fields()->Add(name, name, "", "", "");
      // Each field is declared twice, once in the semantic table's field list and once as a
      // database column, before ApplyStructure creates the columns and Save stores the table.
      wide->DbTable()->Fields()->AddField(name, kftString, 50, 0, 0);
    }
    wide->DbTable()->ApplyStructure();
    wide->Save();
  }
  // Counts the object's rows in the layer's feature table, one per shape, as the tests show with
  // "1" for a parcel and "2" once a caption shape is added. The id is spliced into the SQL text as
  // it stands.
  std::string FeatureRows(const std::string& anObjectId) {
    return Query("SELECT COUNT(*) FROM \"layer_" + Layer->Id() + "\" WHERE object_id = '" + anObjectId + "'");
  }

  // Handles set by SetUp and shared by every test. The finiteness test and the view test later
  // clear Layer and Db themselves.
  TRef<IKorvanLayer> Layer;
  TRef<IKorvanStyle> Style;
  TRef<IKorvanStyle> Caption;
  TRef<IKorvanSemTable> Main;
  TRef<IKorvanSemTable> Rights;
};

TEST_F(HostMapObjects, PendingObjectsAreSeenOnlyByTheirCollectionUntilCommit) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObjects> others = Db->MapObjects();
  // The handle returned belongs to objects. The second collection, others, stands for any other
  // reader of the same store.
  TRef<IKorvanMapObject> object = AddParcel(*objects, "77:01:0001001:5");
  const std::string id = object->Id();
  // An object id is 12 characters. The topology-links test reads one as a hexadecimal number.
  ASSERT_EQ(id.size(), 12u);
  EXPECT_EQ(object->LayerId(), Layer->Id());
  EXPECT_TRUE(objects->ObjectExists(id));
  EXPECT_EQ(objects->GetObject(id).Get(), object.Get()); // one object per id and collection
  EXPECT_FALSE(others->ObjectExists(id));
  // The uncommitted object is unknown to other collections both to ObjectExists and to GetObject,
  // which fails with a "does not exist" message.
  EXPECT_HOST_ERROR(others->GetObject(id), "не существует");
  // Zero rows shows that adding shapes writes nothing before Commit.
  EXPECT_EQ(FeatureRows(id), "0");

  // After the commit, every collection sees the object, and its one square shape is one feature
  // row.
  objects->Commit();
  EXPECT_TRUE(others->ObjectExists(id));
  EXPECT_EQ(FeatureRows(id), "1");
  TRef<IKorvanMapObject> seen = others->GetObject(id);
  EXPECT_EQ(seen->SemData()->GetValue("Данные земельного участка", "CadastralNumber", 0).AsString(), "77:01:0001001:5");
  // The committed object can be changed again and committed again.
  object->SemData()->SetValue("Parcels", "Area", TVariant("12.5"), 0);
  objects->Commit();
  EXPECT_EQ(Query("SELECT Area FROM Parcels WHERE ID = '" + id + "'"), "12.5");
  // Still one row: the second commit updated the object's record instead of inserting another.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Parcels"), "1");
}

TEST_F(HostMapObjects, DeletionIsPendingAndRemovesShapesAndRecords) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
  const std::string id = object->Id();
  int32_t record = object->SemData()->AddRecord("Сведения о правах");
  object->SemData()->SetValue("Сведения о правах", "RightType", TVariant("001001"), record);
  objects->Commit();
  // Dropping the handle lets the deleting collection below load the object from the store instead
  // of sharing this instance.
  object = nullptr;

  TRef<IKorvanMapObjects> deleter = Db->MapObjects();
  deleter->DeleteObject(id);
  EXPECT_FALSE(deleter->ObjectExists(id));
  EXPECT_HOST_ERROR(deleter->GetObject(id), "не существует");
  // A second delete of the same id in the same collection fails, since the object is already gone
  // from that collection's view.
  EXPECT_HOST_ERROR(deleter->DeleteObject(id), "не существует");
  // The deletion is pending in deleter only, so the first collection and the feature table still
  // hold the object.
  EXPECT_TRUE(objects->ObjectExists(id));
  EXPECT_EQ(FeatureRows(id), "1");
  // The commit removes the feature row and the records of both semantic tables, including the
  // multi-record rights table.
  deleter->Commit();
  EXPECT_FALSE(objects->ObjectExists(id));
  EXPECT_EQ(FeatureRows(id), "0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Parcels"), "0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM InformationOfRights"), "0");

  // A new object deleted before its commit is simply never written.
  TRef<IKorvanMapObject> fresh = AddParcel(*objects, "B");
  objects->DeleteObject(fresh->Id());
  // The deleted object's handle refuses changes with a message about deletion.
  EXPECT_HOST_ERROR(fresh->Shapes()->Clear(), "удалён");
  objects->Commit();
  // No object row exists: the first parcel was deleted and committed, and the fresh one never
  // reached the store.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "0");
  // An id that was never used fails the delete as unknown.
  EXPECT_HOST_ERROR(objects->DeleteObject("000100ABCDEF"), "не существует");
}

TEST_F(HostMapObjects, ReleasedOrCancelledCollectionsDropWhatWasNotCommitted) {
  TRef<IKorvanMapObject> kept;
  std::string id;
  {
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    kept = AddParcel(*objects, "A");
    id = kept->Id();
  }
  // Releasing the collection dropped the uncommitted object, so a new collection does not find it.
  EXPECT_FALSE(Db->MapObjects()->ObjectExists(id));
  // A handle outliving its collection refuses both shape and semantic changes with a "released or
  // cancelled" message.
  EXPECT_HOST_ERROR(kept->Shapes()->Add(-1, Style->Id()), "освобождена или отменена");
  EXPECT_HOST_ERROR(kept->SemData()->SetValue("Parcels", "Area", TVariant(1.0), 0), "освобождена или отменена");

  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> cancelled = AddParcel(*objects, "B");
  // Cancel drops all pending changes of the collection at once; the commit that follows has
  // nothing to write.
  objects->Cancel();
  EXPECT_FALSE(objects->ObjectExists(cancelled->Id()));
  objects->Commit();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "0");
  // The collection works on after Cancel.
  AddParcel(*objects, "C");
  objects->Commit();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "1");
}

// One object's changes cancelled: a new one is never written, a stored one is read afresh as the store
// holds it (shapes and records), the rest of the collection is committed, and a handle to the cancelled
// object refuses further changes.
TEST_F(HostMapObjects, AnObjectsChangesCancelledLeaveItAsStoredAndTheRestIsCommitted) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> stored = AddParcel(*objects, "A");
  const std::string storedId = stored->Id();
  const int32_t right = stored->SemData()->AddRecord("Сведения о правах");
  stored->SemData()->SetValue("Сведения о правах", "RightType", TVariant("001001"), right);
  // After this commit, "A" with one rights record and a closed square is what the store holds for
  // stored.
  objects->Commit();

  // Each of these changes is pending: new shapes, a new cadastral number and a deleted rights
  // record, all of which CancelObject must undo.
  stored->Shapes()->Clear();
  stored->Shapes()->Add(-1, Style->Id())->Contour()->AddPart(-1)->AddVertex(-1, 50, 50, 0);
  stored->SemData()->SetValue("Данные земельного участка", "CadastralNumber", TVariant("A2"), 0);
  stored->SemData()->DeleteRecord("Сведения о правах", 0);
  TRef<IKorvanMapObject> fresh = AddParcel(*objects, "B");
  TRef<IKorvanMapObject> kept = AddParcel(*objects, "C");
  // Cancelling the stored object drops its pending changes only. The new object fresh is removed
  // as if it had never been added.
  objects->CancelObject(storedId);
  objects->CancelObject(fresh->Id());
  // Cancelling an id that the collection no longer holds, but did hold, is accepted without error.
  // An id it never held is rejected, as the next checks show.
  objects->CancelObject(fresh->Id()); // nothing is left to cancel
  EXPECT_FALSE(objects->ObjectExists(fresh->Id()));
  EXPECT_HOST_ERROR(stored->Shapes()->Add(-1, Style->Id()), "освобождена или отменена");
  EXPECT_HOST_ERROR(stored->SemData()->SetValue("Parcels", "Area", TVariant(1.0), 0), "освобождена или отменена");
  EXPECT_HOST_ERROR(objects->CancelObject("no id"), "не существует");
  objects->Commit();

  // Only the stored object's original "A" and the kept "C" are written; "A2" was cancelled and "B"
  // never written.
  EXPECT_EQ(Query("SELECT group_concat(CadastralNumber) FROM (SELECT CadastralNumber FROM Parcels ORDER BY 1)"), "A,C");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "2");
  TRef<IKorvanMapObject> again = objects->GetObject(storedId);
  // GetObject returns a new instance read from the store, not the cancelled handle.
  EXPECT_NE(again.Get(), stored.Get());
  ASSERT_EQ(again->Shapes()->Count(), 1);
  // Four vertices are the original square, not the one-vertex shape added before the cancel.
  EXPECT_EQ(again->Shapes()->Item(0)->Contour()->Part(0)->VertexCount(), 4);
  EXPECT_EQ(again->SemData()->RecordCount("Сведения о правах"), 1);
  EXPECT_EQ(FeatureRows(kept->Id()), "1");
}

TEST_F(HostMapObjects, CommitIsOneTransaction) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> first = AddParcel(*objects, "A");
  TRef<IKorvanLayer> other = AddLayer("Зоны");
  TRef<IKorvanStyle> zone = AddStyle(*other, "Зона");
  AddSemTable(*other, "Данные зоны", "Zones", 0, {{"Description", kftString}});
  TRef<IKorvanMapObject> second = objects->AddObject(other->Id());
  // The second object lives in another layer with its own one-record table, so its commit writes
  // to a different table from the first.
  second->Shapes()->Add(-1, zone->Id());
  second->SemData()->SetValue("Данные зоны", "Description", TVariant("x"), 0);
  // The second object's table disappears behind the host's back: its write fails.
  Db->Sql().Exec("DROP TABLE Zones");
  // The failure message comes from SQLite through the commit.
  EXPECT_HOST_ERROR(objects->Commit(), "no such table");
  // Nothing of the first object was written either: the whole commit is rolled back together.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "0");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Parcels"), "0");
  EXPECT_EQ(FeatureRows(first->Id()), "0");
  // The changes stay pending: once the obstacle is gone they commit.
  objects->DeleteObject(second->Id());
  objects->Commit();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), "1");
  EXPECT_EQ(FeatureRows(first->Id()), "1");
}

// A shape takes no vertex that is not finite, and a commit whose shape would have an envelope that is
// not finite stores nothing: a layer's extent, which commits only widen, stays as it was.
TEST_F(HostMapObjects, NothingThatIsNotFiniteReachesAShapeOrTheLayersExtent) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  AddParcel(*objects, "A");
  objects->Commit();
  // Reads the layer's extent from the GeoPackage contents table as one text line of the four
  // bounds.
  const std::string extent = "SELECT min_x || ' ' || min_y || ' ' || max_x || ' ' || max_y FROM gpkg_contents "
                             "WHERE table_name = 'Земельные участки - Карта'";
  // 0 to 10 on both axes is the bounds of the one committed square.
  ASSERT_EQ(Query(extent), "0.0 0.0 10.0 10.0");

  TRef<IKorvanMapObject> object = objects->AddObject(Layer->Id());
  TRef<IKorvanContourPart> part = object->Shapes()->Add(-1, Style->Id())->Contour()->AddPart(-1);
  // HUGE_VAL is positive infinity for doubles with IEEE arithmetic.
  const double inf = HUGE_VAL, nan = std::nan("");
  // Each case puts one non-finite value in x, y or the third coordinate, c. A part rejects each
  // with a "not finite numbers" message.
  for (auto [x, y, c] : {std::tuple{inf, 0.0, 0.0}, {0.0, -inf, 0.0}, {nan, 0.0, 0.0}, {0.0, 0.0, nan}}) {
    SCOPED_TRACE(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(c));
    EXPECT_HOST_ERROR(part->AddVertex(-1, x, y, c), "не конечными числами");
  }
  // The rejected vertices left the part empty.
  EXPECT_EQ(part->VertexCount(), 0);
  // Each coordinate is finite, but their span of 2e308 is more than the largest double, about
  // 1.8e308. The part is accepted, and the commit then rejects the shape because its bounds are
  // not finite.
  part->AddVertex(-1, -1e308, 0, 0);
  part->AddVertex(-1, 1e308, 0, 1);
  EXPECT_HOST_ERROR(objects->Commit(), "Границы фигуры не конечны");
  // Neither the rejected object nor its shape row was stored, and the extent is untouched.
  EXPECT_EQ(FeatureRows(object->Id()), "0");
  EXPECT_EQ(Query(extent), "0.0 0.0 10.0 10.0");
}

TEST_F(HostMapObjects, ShapesKeepStylesPartsAndConvexities) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = objects->AddObject(Layer->Id());
  TRef<IKorvanShapes> shapes = object->Shapes();
  // Style ids are checked when a shape is added: an empty id, an unknown id, and a style of
  // another layer are each refused.
  EXPECT_HOST_ERROR(shapes->Add(-1, ""), "Стиль \"\" не существует");
  EXPECT_HOST_ERROR(shapes->Add(-1, "000100FFFFFF"), "не существует");
  TRef<IKorvanLayer> other = AddLayer("Зоны");
  EXPECT_HOST_ERROR(shapes->Add(-1, AddStyle(*other, "Зона")->Id()), "не принадлежит слою");
  // Index 5 is past the end of an empty list; only -1 or an existing position is accepted.
  EXPECT_HOST_ERROR(shapes->Add(5, Style->Id()), "вне границ");

  TRef<IKorvanContour> contour = shapes->Add(-1, Style->Id())->Contour();
  TRef<IKorvanContourPart> outer = contour->AddPart(-1);
  outer->SetClosed(KorvanTrue);
  outer->AddVertex(-1, 1, 0, 0);
  outer->AddVertex(-1, -1, 0, 1); // half circle over the top
  // AddPart(0) inserts before the closed outer part. After the reload below, the open part is
  // Part(0) and the closed one Part(1).
  TRef<IKorvanContourPart> first = contour->AddPart(0);
  first->AddVertex(-1, 5, 5, 0);
  // Inserting at 0 puts (4, 4) before (5, 5), which the reload checks as Vertex(0) with x 4.
  first->AddVertex(0, 4, 4, 0);
  // The caption shape inserted at 0 shifts the styled shape to index 1, and both report their new
  // positions.
  TRef<IKorvanShape> label = shapes->Add(0, Caption->Id());
  label->Contour()->AddPart(-1)->AddVertex(-1, 0, 0.5, 0);
  EXPECT_EQ(label->Index(), 0);
  EXPECT_EQ(shapes->Item(1)->Index(), 1);
  double x1, y1, x2, y2;
  // The bounds cover both parts: x from -1 to 5 and y from 0 to 5. The half circle from (1, 0) to
  // (-1, 0) reaches only y = 1, so (5, 5) sets the maxima.
  contour->Bounds(x1, y1, x2, y2);
  EXPECT_DOUBLE_EQ(x1, -1);
  EXPECT_DOUBLE_EQ(y1, 0);
  EXPECT_DOUBLE_EQ(x2, 5);
  EXPECT_DOUBLE_EQ(y2, 5);
  // A shape with no parts has no bounds, reported as four NaNs. This empty object is committed
  // with the rest.
  objects->AddObject(Layer->Id())->Shapes()->Add(-1, Style->Id())->Contour()->Bounds(x1, y1, x2, y2);
  EXPECT_TRUE(std::isnan(x1) && std::isnan(y1) && std::isnan(x2) && std::isnan(y2));
  objects->Commit();

  TRef<IKorvanMapObject> back = Db->MapObjects()->GetObject(object->Id());
  TRef<IKorvanShapes> backShapes = back->Shapes();
  ASSERT_EQ(backShapes->Count(), 2);
  EXPECT_EQ(backShapes->Item(0)->StyleId(), Caption->Id());
  TRef<IKorvanContour> backContour = backShapes->Item(1)->Contour();
  ASSERT_EQ(backContour->PartCount(), 2);
  // Part order, closing and insertion positions survive the round trip through the store.
  EXPECT_EQ(backContour->Part(0)->Closed(), KorvanFalse);
  EXPECT_EQ(backContour->Part(1)->Closed(), KorvanTrue);
  double x, y, c;
  backContour->Part(0)->Vertex(0, x, y, c);
  EXPECT_EQ(x, 4);
  // Vertex 1 of the closed part is (-1, 0) with third coordinate 1, the value given when it was
  // added.
  backContour->Part(1)->Vertex(1, x, y, c);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(c, 1);
  // The closed part has two vertices, so index 2 is out of range.
  EXPECT_HOST_ERROR(backContour->Part(1)->Vertex(2, x, y, c), "вне границ");
  // The layer extent's top, 5, comes from the open part's (5, 5).
  EXPECT_EQ(Query("SELECT max_y FROM gpkg_contents WHERE table_name = 'Земельные участки - Карта'"), "5.0");
}

// The heap in use, the blocks the allocator maps on their own included; 0 where a sanitizer keeps it.
size_t HeapInUse() {
  // mallinfo2 is the glibc call. uordblks counts bytes in ordinary allocated chunks, and hblkhd
  // counts bytes in separately mapped blocks.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A commit of a huge shape keeps neither of its storage forms (the scratch they were made in, the copies
// bound to the statements) nor the room its part grew into vertex by vertex; a small part keeps its room.
TEST_F(HostMapObjects, ACommitKeepsNoCopyOfAHugeShape) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanContour> contour = objects->AddObject(Layer->Id())->Shapes()->Add(-1, Style->Id())->Contour();
  // The huge part of 300,000 vertices on a circle of radius 1000 is committed together with a
  // three-vertex part. The commit must trim the first and leave the second as it is.
  TRef<IKorvanContourPart> huge = contour->AddPart(-1), small = contour->AddPart(-1);
  constexpr int kVertices = 300000;
  for (int i = 0; i < kVertices; ++i) {
    const double angle = 2 * M_PI * i / kVertices;
    huge->AddVertex(-1, 1000 * std::cos(angle), 1000 * std::sin(angle), 0);
  }
  for (int i = 0; i < 3; ++i)
    small->AddVertex(-1, i, i, 0);
  huge->SetClosed(KorvanTrue);
  // The cast reaches the host's own part type so that the test can watch the vertex storage that
  // the interface hides.
  const THostVertices& vertices = dynamic_cast<THostContourPart&>(*huge).Data().Vertices;
  const THostVertices& few = dynamic_cast<THostContourPart&>(*small).Data().Vertices;
  // Precondition: growing vertex by vertex has left spare room, so the trim after the commit is
  // observable.
  ASSERT_GT(vertices.capacity(), vertices.size());
  const size_t smallRoom = few.capacity();
  // The data pointer is kept so that the check after the commit can tell an in-place trim from a
  // move to a new block.
  const THostVertex* const at = vertices.data();
  // Heap use is sampled around the commit only, so the encoded forms and bound copies the commit
  // makes are counted if they outlive it.
  const size_t before = HeapInUse();
  objects->Commit();
  const size_t after = HeapInUse();
  // After the commit the huge part holds exactly its vertices, with no spare room.
  EXPECT_EQ(vertices.capacity(), vertices.size());
  // With the system's allocator (not a checker's), the room is given back where the vertices are.
  if (before > 0) EXPECT_EQ(vertices.data(), at) << "the vertices were copied to give back their room";
  // The three-vertex part's room is unchanged: only large parts are trimmed.
  EXPECT_EQ(few.capacity(), smallRoom);
  // The part gave back more than the page cache took; the forms, 7.2 and 4.8 MB, are gone.
  if (before > 0) EXPECT_LT(after, before) << "before " << before << ", after " << after;
  // The expected length counts 4 bytes, then 5 for each of the two parts, then 24 for each of the
  // 300,003 vertices: 7,200,086 bytes in all.
  EXPECT_EQ(Query("SELECT length(contour) FROM \"layer_" + Layer->Id() + "\""),
            std::to_string(4 + 2 * 5 + (kVertices + 3) * 24));
}

// A part's vertices keep the order and values std::vector would give them through the same calls.
TEST(HostShapes, VerticesChangeAsAVectorWould) {
  // THostVertices is compared step by step against std::vector fed the same calls. The lambda
  // below checks size, room and each field.
  THostVertices vertices;
  std::vector<THostVertex> expected;
  const auto same = [&](const char* aStep) {
    SCOPED_TRACE(aStep);
    ASSERT_EQ(vertices.size(), expected.size());
    EXPECT_GE(vertices.capacity(), vertices.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(vertices[i].X, expected[i].X) << i;
      EXPECT_EQ(vertices[i].Y, expected[i].Y) << i;
      EXPECT_EQ(vertices[i].C, expected[i].C) << i;
    }
  };
  for (int i = 0; i < 1000; ++i) {
    // Every seventh vertex gets 0.5 as its third value and the rest 0, so a misplaced vertex shows
    // up in C as well as in X and Y.
    vertices.push_back({double(i), -double(i), i % 7 == 0 ? 0.5 : 0});
    expected.push_back({double(i), -double(i), i % 7 == 0 ? 0.5 : 0});
  }
  same("appended");
  // Before the first, in the middle, at the end, and a copy of a vertex the insertion moves.
  for (const size_t at : {size_t{0}, size_t{500}, expected.size()}) {
    // vertices[1] is a reference into the same container that the insert may move. The copy must
    // be taken before the move, as std::vector does. The three inserts and the push_back bring the
    // size to 1,004.
    vertices.insert(vertices.begin() + at, vertices[1]);
    expected.insert(expected.begin() + static_cast<ptrdiff_t>(at), expected[1]);
  }
  vertices.push_back(vertices.back());
  expected.push_back(expected.back());
  same("inserted");
  // Shrinking to 10 and then calling shrink_to_fit must leave exactly 10 slots of room.
  vertices.resize(10);
  expected.resize(10);
  vertices.shrink_to_fit();
  EXPECT_EQ(vertices.capacity(), 10u);
  // Growing back to 12 value-initialises the two new vertices, so moved[11].X is 0 below.
  vertices.resize(12);
  expected.resize(12);
  same("resized");
  const THostVertices copy = vertices;
  // The moved-from container is then assigned a one-vertex list and must work as a fresh
  // container.
  THostVertices moved = std::move(vertices);
  vertices = {{1, 2, 3}};
  EXPECT_EQ(copy.size(), 12u);
  EXPECT_EQ(moved.size(), 12u);
  EXPECT_EQ(moved[11].X, 0);
  EXPECT_EQ(moved[9].X, copy[9].X);
  ASSERT_EQ(vertices.size(), 1u);
  EXPECT_EQ(vertices.front().C, 3);
  vertices.clear();
  EXPECT_TRUE(vertices.empty());
}

// The storage form made in pieces is the form made whole, wherever the pieces end: inside a part's head,
// between vertices, between parts.
TEST(HostShapes, TheStorageFormInPiecesIsTheFormMadeWhole) {
  // Three parts of 7, 47 and 87 vertices (7 + 40p). The middle one is open, so the encoded heads
  // differ between parts.
  THostParts parts(3);
  for (int p = 0; p < 3; ++p) {
    parts[p].Closed = p != 1;
    for (int i = 0; i < 7 + 40 * p; ++i)
      parts[p].Vertices.push_back({p * 100.0 + i, -i / 3.0, i % 5 == 0 ? 0.25 : 0});
  }
  std::string whole;
  // The whole form is the reference. EncodedPartsSize must predict its length exactly, since
  // piecewise writers rely on the size before the bytes exist.
  EncodeParts(parts, whole);
  ASSERT_EQ(whole.size(), EncodedPartsSize(HostPartRefs(parts)));
  // Piece sizes run from 1 byte, through 23 and 24 and 100, to the whole length and 1 MiB, so
  // pieces end at many different offsets.
  for (const size_t piece :
       {size_t{1}, size_t{4}, size_t{23}, size_t{24}, size_t{100}, whole.size(), size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    std::string joined, scratch;
    size_t pieces = 0;
    // The callback receives each piece as a view. Joining them must give the whole form whatever
    // the piece size.
    EncodePartsInPieces(HostPartRefs(parts), piece, scratch, [&](std::string_view aPiece) {
      joined += aPiece;
      ++pieces;
    });
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(scratch.size(), whole.size() - (joined.size() - scratch.size())) << "the last piece stays";
    // A piece holds at least the size asked, but for the last, and at most one vertex more.
    EXPECT_LE(pieces, whole.size() / piece + 1);
  }
}

// A huge shape's storage form is written into its row in pieces, as it would be whole.
TEST_F(HostMapObjects, AHugeShapeIsStoredAsItsFormMadeWhole) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanContour> contour = objects->AddObject(Layer->Id())->Shapes()->Add(-1, Style->Id())->Contour();
  // Parts of sizes around the pieces, the first open: a piece may end inside a part or between them.
  THostParts expected;
  // Part sizes 7, 200,000 and 10,923; the first part is open. The radius grows with the count, 100
  // × count, so the three parts have distinct coordinates.
  for (const int count : {7, 200000, 10923}) {
    TRef<IKorvanContourPart> part = contour->AddPart(-1);
    for (int i = 0; i < count; ++i) {
      const double angle = 2 * M_PI * i / count;
      part->AddVertex(-1, 100 * count * std::cos(angle), 100 * count * std::sin(angle),
                      i % 5 == 0 ? 0.25 : 0);
    }
    part->SetClosed(count == 7 ? KorvanFalse : KorvanTrue);
    // A copy of each part's host data, not its handle, is kept, so the expected form is encoded
    // from the same vertices the commit stored.
    expected.push_back(dynamic_cast<THostContourPart&>(*part).Data());
  }
  objects->Commit();
  std::string form;
  EncodeParts(expected, form);
  TSqliteStatement& stored = Db->Sql().Cached("SELECT contour FROM \"layer_" + Layer->Id() + "\"");
  // The reset guard returns the cached statement to its start when the scope ends, so later users
  // of the cache are not left mid-step.
  TStatementReset reset(stored);
  ASSERT_TRUE(stored.Step());
  // The size is compared first so that a length mismatch is reported plainly before the byte
  // comparison.
  EXPECT_EQ(stored.ColumnBlob(0).size(), form.size());
  EXPECT_TRUE(stored.ColumnBlob(0) == form) << "the stored form differs";
}

TEST_F(HostMapObjects, UpdatingAnObjectReplacesItsShapes) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
  object->Shapes()->Add(-1, Caption->Id())->Contour()->AddPart(-1)->AddVertex(-1, 5, 5, 0);
  const std::string id = object->Id();
  objects->Commit();
  // Two rows, one per shape: the square and the one-vertex caption shape.
  EXPECT_EQ(FeatureRows(id), "2");

  TRef<IKorvanMapObjects> again = Db->MapObjects();
  TRef<IKorvanMapObject> loaded = again->GetObject(id);
  // Clear followed by Add replaces the stored shapes. The commit leaves one row where there were
  // two.
  loaded->Shapes()->Clear();
  TRef<IKorvanContourPart> part = loaded->Shapes()->Add(-1, Style->Id())->Contour()->AddPart(-1);
  part->AddVertex(-1, 100, 100, 0);
  part->AddVertex(-1, 200, 100, 0);
  again->Commit();
  EXPECT_EQ(FeatureRows(id), "1");
  TRef<IKorvanMapObject> back = Db->MapObjects()->GetObject(id);
  ASSERT_EQ(back->Shapes()->Count(), 1);
  double x, y, c;
  back->Shapes()->Item(0)->Contour()->Part(0)->Vertex(1, x, y, c);
  EXPECT_EQ(x, 200);
  // Values not touched by the update are kept.
  EXPECT_EQ(back->SemData()->GetValue("Parcels", "CadastralNumber", 0).AsString(), "A");
}

// An update that writes an object's shapes again exactly as they are stored leaves their rows alone; any
// difference (a style, a vertex, a part's closing, the count, the order) writes them anew.
TEST_F(HostMapObjects, ShapesWrittenAgainUnchangedKeepTheirRows) {
  // Each case rewrites the object's shapes after Clear. Same says whether the stored rows must
  // come out identical, rowid and contour bytes alike.
  struct TCase {
    const char* Name;
    bool Same;
    std::function<void(IKorvanMapObject&)> Write;
  };
  // Adds one closed or open square with its x coordinates shifted by aShift.
  const auto square = [this](IKorvanMapObject& anObject, double aShift, const std::string& aStyle, bool aClosed) {
    TRef<IKorvanContourPart> part = anObject.Shapes()->Add(-1, aStyle)->Contour()->AddPart(-1);
    part->SetClosed(aClosed ? KorvanTrue : KorvanFalse);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
      part->AddVertex(-1, x + aShift, y, 0);
  };
  const auto both = [&](IKorvanMapObject& anObject) {
    square(anObject, 0, Style->Id(), true);
    square(anObject, 20, Caption->Id(), true);
  };
  const TCase cases[] = {
      {"unchanged", true, both},
      {"another style", false, [&](IKorvanMapObject& o) { square(o, 0, Style->Id(), true), square(o, 20, Style->Id(), true); }},
      {"a vertex moved", false, [&](IKorvanMapObject& o) { square(o, 1e-9, Style->Id(), true), square(o, 20, Caption->Id(), true); }},
      {"a part not closed", false, [&](IKorvanMapObject& o) { square(o, 0, Style->Id(), false), square(o, 20, Caption->Id(), true); }},
      {"one shape fewer", false, [&](IKorvanMapObject& o) { square(o, 0, Style->Id(), true); }},
      {"one shape more", false, [&](IKorvanMapObject& o) { both(o), square(o, 40, Style->Id(), true); }},
      {"in another order", false, [&](IKorvanMapObject& o) { square(o, 20, Caption->Id(), true), square(o, 0, Style->Id(), true); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    TRef<IKorvanMapObject> object = objects->AddObject(Layer->Id());
    both(*object);
    const std::string id = object->Id();
    // Rows written anew come after the rows of an object added later.
    AddParcel(*objects, "Б");
    objects->Commit();
    // Lists the object's rows in shape order as rowid, a colon and the contour in hexadecimal, so
    // both a rewrite and a content change alter the text.
    const std::string rows = "SELECT group_concat(r || ':' || hex(contour), ' ') FROM (SELECT rowid AS r, contour FROM \"layer_" +
                             Layer->Id() + "\" WHERE object_id = '" + id + "' ORDER BY shape_index)";
    const std::string before = Query(rows);

    TRef<IKorvanMapObjects> again = Db->MapObjects();
    TRef<IKorvanMapObject> loaded = again->GetObject(id);
    loaded->Shapes()->Clear();
    c.Write(*loaded);
    again->Commit();
    // Guards against an empty before text, which would make an unchanged comparison meaningless.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Query(rows) == before, c.Same) << before << "\n" << Query(rows);

    // What reads back is what was written last, either way.
    TRef<IKorvanMapObjects> fresh = Db->MapObjects();
    // The expected object is built in a separate collection by the same Write and is never
    // committed; Cancel drops it at the end of each case.
    TRef<IKorvanMapObject> expected = fresh->AddObject(Layer->Id());
    c.Write(*expected);
    TRef<IKorvanMapObject> back = Db->MapObjects()->GetObject(id);
    ASSERT_EQ(back->Shapes()->Count(), expected->Shapes()->Count());
    for (int32_t i = 0; i < back->Shapes()->Count(); ++i) {
      EXPECT_EQ(back->Shapes()->Item(i)->StyleId(), expected->Shapes()->Item(i)->StyleId());
      double x1, y1, c1, x2, y2, c2;
      // Only the first vertex of the first part, the style and the closing are compared per shape.
      // That is enough to tell the cases apart.
      back->Shapes()->Item(i)->Contour()->Part(0)->Vertex(0, x1, y1, c1);
      expected->Shapes()->Item(i)->Contour()->Part(0)->Vertex(0, x2, y2, c2);
      EXPECT_EQ(x1, x2);
      EXPECT_EQ(back->Shapes()->Item(i)->Contour()->Part(0)->Closed(), expected->Shapes()->Item(i)->Contour()->Part(0)->Closed());
    }
    fresh->Cancel();
  }
}

TEST_F(HostMapObjects, SemanticValuesConvertAndFailWithoutLosingTheOldValue) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
  TRef<IKorvanSemData> data = object->SemData();
  const std::string table = "Данные земельного участка";
  // Text is converted to the field's type on SetValue: "1234.5" becomes a double and "15.03.2019"
  // a date in day.month.year order.
  data->SetValue(table, "Area", TVariant("1234.5"), 0);
  data->SetValue(table, "DateCreated", TVariant("15.03.2019"), 0);
  EXPECT_EQ(data->GetValue(table, "Area", 0).VarType(), VT_R8);
  // A failed conversion is an error and leaves the earlier value, as the Area check after it
  // shows.
  EXPECT_HOST_ERROR(data->SetValue(table, "Area", TVariant("много"), 0), "Значение поля \"Area\" не удалось преобразовать");
  EXPECT_HOST_ERROR(data->SetValue(table, "DateCreated", TVariant("32.13.2019"), 0), "не удалось преобразовать");
  EXPECT_EQ(data->GetValue(table, "Area", 0).AsDouble(), 1234.5);
  data->SetValue(table, "CadastralNumber", TVariant::Null(), 0);
  EXPECT_TRUE(data->GetValue(table, "CadastralNumber", 0).IsNull());
  // ID holds the object's id and SIMID a 12-character record id, both filled without being
  // written. ID itself is refused as a key field.
  EXPECT_EQ(data->GetValue(table, "ID", 0).AsString(), object->Id());
  EXPECT_EQ(data->GetValue(table, "SIMID", 0).AsString().size(), 12u);
  EXPECT_HOST_ERROR(data->SetValue(table, "ID", TVariant("x"), 0), "Ключевое поле");
  EXPECT_HOST_ERROR(data->SetValue(table, "Missing", TVariant("x"), 0), "нет поля \"Missing\"");
  EXPECT_HOST_ERROR(data->SetValue("Нет такой", "Area", TVariant("x"), 0), "нет семантической таблицы \"Нет такой\"");
  // Record 1 is out of range for a one-record table, which also refuses AddRecord.
  EXPECT_HOST_ERROR(data->SetValue(table, "Area", TVariant(1.0), 1), "вне границ");
  EXPECT_EQ(data->RecordCount(table), 1);
  EXPECT_HOST_ERROR(data->AddRecord(table), "одну запись на объект");
  objects->Commit();

  TRef<IKorvanSemData> back = Db->MapObjects()->GetObject(object->Id())->SemData();
  // The table and field are found by database name written in lower case, so lookup ignores case.
  EXPECT_EQ(back->GetValue("parcels", "area", 0).AsDouble(), 1234.5);
  EXPECT_EQ(back->GetValue(table, "DateCreated", 0).VarType(), VT_DATE);
  // A date reads back as VT_DATE and prints in the same day.month.year form it was written in.
  EXPECT_EQ(back->GetValue(table, "DateCreated", 0).AsString(), "15.03.2019");
  EXPECT_TRUE(back->GetValue(table, "CadastralNumber", 0).IsNull());
}

// A column of a semantic table that another program renamed is named, in Russian, by the write that
// needs it: an update of a record and an insert of one.
TEST_F(HostMapObjects, AColumnAnotherProgramRenamedIsNamed) {
  const std::string table = "Данные земельного участка";
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> stored = AddParcel(*objects, "A");
  objects->Commit();
  sqlite3* other = nullptr;
  // A second SQLite connection alters the file outside the host, so the host's statements still
  // name the old column.
  ASSERT_EQ(sqlite3_open_v2(FileName().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "ALTER TABLE Parcels RENAME COLUMN CadastralNumber TO Number", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  // The committed object's update of the renamed column fails at commit with a message naming the
  // missing column.
  stored->SemData()->SetValue(table, "CadastralNumber", TVariant("B"), 0);
  EXPECT_HOST_ERROR(objects->Commit(), "нет столбца \"CadastralNumber\" (");
  // A new collection replaces the failed one, dropping its pending update. The insert for a new
  // object then fails naming both the table and the column.
  objects = Db->MapObjects();
  AddParcel(*objects, "C");
  EXPECT_HOST_ERROR(objects->Commit(), "в таблице \"Parcels\" нет столбца \"CadastralNumber\" (");
}

// A new record's insert leaves out the fields it has no value for; a NULL written to one stays NULL
// where the column has a default, whether or not the table has defaults.
TEST_F(HostMapObjects, ANullWrittenToANewRecordIsStoredEvenWhereTheColumnHasADefault) {
  const std::string table = "Данные земельного участка";
  for (const bool defaults : {false, true}) {
    SCOPED_TRACE(defaults ? "columns with defaults" : "no defaults");
    if (defaults) {
      // The table is recreated with defaults on Area (7.5) and DateCreated (1.5). Reopen makes the
      // host read the store again after the change.
      Db->Sql().Exec("DROP TABLE Parcels");
      Db->Sql().Exec("CREATE TABLE Parcels (ID TEXT NOT NULL PRIMARY KEY, SIMID TEXT, CadastralNumber TEXT, "
                     "Area REAL DEFAULT 7.5, DateCreated REAL DEFAULT 1.5)");
      Reopen();
    }
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
    TRef<IKorvanSemData> data = object->SemData();
    // Area is written as NULL directly; CadastralNumber was written by AddParcel and set back to
    // NULL.
    data->SetValue(table, "Area", TVariant::Null(), 0);
    // Written, then NULL again.
    data->SetValue(table, "CadastralNumber", TVariant::Null(), 0);
    EXPECT_TRUE(data->GetValue(table, "Area", 0).IsNull());
    EXPECT_TRUE(data->GetValue(table, "CadastralNumber", 0).IsNull());
    objects->Commit();
    // With defaults, DateCreated, never written, takes its default of 1.5, while both fields
    // written as NULL stay NULL instead of falling back to their defaults.
    EXPECT_EQ(Query("SELECT quote(CadastralNumber) || ' ' || quote(Area) || ' ' || quote(DateCreated) FROM Parcels "
                    "WHERE ID = '" + object->Id() + "'"),
              defaults ? "NULL NULL 1.5" : "NULL NULL NULL");
  }
}

TEST_F(HostMapObjects, ADatabaseTableNameNamesItsTableBeforeAnotherTablesName) {
  // One table is named as the other's database table: the database table name decides.
  TRef<IKorvanSemTable> first = AddSemTable(*Layer, "zone_b", "zone_a", 0, {{"V", kftString}});
  TRef<IKorvanSemTable> second = AddSemTable(*Layer, "Вторая", "zone_b", 0, {{"V", kftString}});
  ASSERT_EQ(first->DbTableName(), "zone_a");
  ASSERT_EQ(second->DbTableName(), "zone_b");
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
  TRef<IKorvanSemData> data = object->SemData();
  data->SetValue("zone_a", "V", TVariant("первая"), 0);
  data->SetValue("zone_b", "V", TVariant("вторая"), 0);
  // The value written through "zone_b" reads back through the second table's display name, showing
  // which table the name resolved to.
  EXPECT_EQ(data->GetValue("Вторая", "V", 0).AsString(), "вторая");
  objects->Commit();
  EXPECT_EQ(Query("SELECT V FROM zone_a"), "первая");
  EXPECT_EQ(Query("SELECT V FROM zone_b"), "вторая");
  TRef<IKorvanSemData> back = Db->MapObjects()->GetObject(object->Id())->SemData();
  EXPECT_EQ(back->GetValue("zone_b", "V", 0).AsString(), "вторая");
  // "ZONE_A" finds the first table by its database name regardless of case.
  EXPECT_EQ(back->GetValue("ZONE_A", "V", 0).AsString(), "первая");
}

TEST_F(HostMapObjects, MultiRecordTablesAddCountAndDelete) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
  TRef<IKorvanSemData> data = object->SemData();
  const std::string table = "Сведения о правах";
  EXPECT_EQ(data->RecordCount(table), 0);
  for (const char* right : {"001001", "001002", "001003"})
    data->SetValue(table, "RightType", TVariant(right), data->AddRecord(table));
  objects->Commit();

  TRef<IKorvanMapObjects> again = Db->MapObjects();
  TRef<IKorvanSemData> stored = again->GetObject(object->Id())->SemData();
  // The multi-record table is counted by its database name after the reload: three records.
  ASSERT_EQ(stored->RecordCount("InformationOfRights"), 3);
  EXPECT_EQ(stored->GetValue(table, "RightType", 2).AsString(), "001003");
  // Emptied from the last record down, then one new record: as the import rewrites a sub-table.
  for (int32_t r = stored->RecordCount(table) - 1; r >= 0; --r) stored->DeleteRecord(table, r);
  EXPECT_EQ(stored->RecordCount(table), 0);
  stored->SetValue(table, "RightType", TVariant("009"), stored->AddRecord(table));
  // Only one record exists now, so index 3 is out of range.
  EXPECT_HOST_ERROR(stored->DeleteRecord(table, 3), "вне границ");
  stored->SetValue(table, "RightType", TVariant("010"), 0);
  again->Commit();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM InformationOfRights"), "1");
  EXPECT_EQ(Query("SELECT RightType FROM InformationOfRights"), "010");
}

TEST_F(HostMapObjects, RecordsKeepEveryKindOfValueThroughInterleavedWritesAndAReload) {
  // Table of one field per value kind, with link type 1 so that it holds several records per
  // object.
  AddSemTable(*Layer, "Показатели", "Measures", 1,
              {{"T", kftString}, {"N", kftInteger}, {"B", kftInt64}, {"F", kftFloat}, {"C", kftCurrency},
               {"D", kftDate}, {"L", kftBoolean}, {"G", kftBlob}});
  AddWideTable();

  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
  TRef<IKorvanSemData> data = object->SemData();
  const std::string table = "Показатели";
  const unsigned char bytes[] = {0, 1, 255};
  const int32_t first = data->AddRecord(table), second = data->AddRecord(table), third = data->AddRecord(table);
  // Each record is written while others follow it, and fields are written again.
  data->SetValue(table, "T", TVariant("первый"), first);
  data->SetValue(table, "T", TVariant("второй"), second);
  data->SetValue(table, "N", TVariant("42"), first);
  data->SetValue(table, "T", TVariant("первый, снова"), first);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the value must pass
  // through as a 64-bit integer to read back unchanged.
  data->SetValue(table, "B", TVariant("9007199254740993"), second);
  data->SetValue(table, "F", TVariant(2.5), third);
  // A currency value is kept scaled by 10,000: 12.34567 becomes 123456.7, rounded to 123457.
  data->SetValue(table, "C", TVariant(12.34567), second);
  data->SetValue(table, "D", TVariant("15.03.2019"), first);
  data->SetValue(table, "L", TVariant("True"), third);
  data->SetValue(table, "G", TVariant::ByteArray(bytes, 3), second);
  data->SetValue(table, "N", TVariant::Null(), third);
  // The 300-character value is overwritten later, so the last field of the wide table is written
  // twice, with a shorter value the second time.
  data->SetValue("Широкая", "W299", TVariant(std::string(300, 'x')), 0);
  data->SetValue("Широкая", "W0", TVariant("нулевое"), 0);
  data->SetValue("Широкая", "W299", TVariant("последнее"), 0);
  std::vector<std::string> simIds;
  // The record ids are kept so that they can be checked unchanged after the commit and the reload.
  // They are indexed by record number, 0 to 2.
  for (int32_t r : {first, second, third}) simIds.push_back(data->GetValue(table, "SIMID", r).AsString());

  // Runs the same checks on pending data, on the same data after the commit, and on a fresh read
  // from the store.
  const auto check = [&](IKorvanSemData& aData, const char* aWhen) {
    SCOPED_TRACE(aWhen);
    const auto value = [&](const char* aField, int32_t aRecord) { return aData.GetValue(table, aField, aRecord); };
    EXPECT_EQ(value("T", first).AsString(), "первый, снова");
    EXPECT_EQ(value("N", first).VarType(), VT_I4);
    EXPECT_EQ(value("N", first).AsInteger(), 42);
    EXPECT_EQ(value("D", first).VarType(), VT_DATE);
    EXPECT_EQ(value("D", first).AsString(), "15.03.2019");
    EXPECT_EQ(value("T", second).AsString(), "второй");
    EXPECT_EQ(value("B", second).VarType(), VT_I8);
    EXPECT_EQ(value("B", second).AsInt64(), 9007199254740993LL);
    EXPECT_EQ(value("C", second).VarType(), VT_CY);
    EXPECT_EQ(value("C", second).AsCurrencyScaled(), 123457);
    ASSERT_TRUE(value("G", second).IsByteArray());
    EXPECT_EQ(value("G", second).ArrayElementCount(), 3);
    EXPECT_EQ(value("G", second).ArrayData()[2], 255);
    EXPECT_TRUE(value("T", third).IsNull());
    EXPECT_TRUE(value("N", third).IsNull());
    EXPECT_EQ(value("F", third).VarType(), VT_R8);
    EXPECT_EQ(value("F", third).AsDouble(), 2.5);
    EXPECT_EQ(value("L", third).VarType(), VT_BOOL);
    EXPECT_TRUE(value("L", third).AsBoolean());
    for (int32_t r : {first, second, third})
      EXPECT_EQ(aData.GetValue(table, "SIMID", r).AsString(), simIds[static_cast<size_t>(r)]);
    EXPECT_EQ(aData.GetValue("Широкая", "W0", 0).AsString(), "нулевое");
    EXPECT_EQ(aData.GetValue("Широкая", "W299", 0).AsString(), "последнее");
    EXPECT_TRUE(aData.GetValue("Широкая", "W1", 0).IsNull());
  };
  check(*data, "pending");
  objects->Commit();
  check(*data, "committed");
  TRef<IKorvanMapObjects> again = Db->MapObjects();
  TRef<IKorvanSemData> stored = again->GetObject(object->Id())->SemData();
  check(*stored, "read back");

  // A record whose id is no local id text keeps it, and is changed and deleted by it.
  Db->Sql().Exec("INSERT INTO Measures (ID, SIMID, T) VALUES ('" + object->Id() + "', 'чужой-1', 'чужая')");
  TRef<IKorvanMapObjects> later = Db->MapObjects();
  TRef<IKorvanSemData> mixed = later->GetObject(object->Id())->SemData();
  ASSERT_EQ(mixed->RecordCount(table), 4);
  EXPECT_EQ(mixed->GetValue(table, "SIMID", 3).AsString(), "чужой-1");
  mixed->SetValue(table, "T", TVariant("изменена"), 3);
  later->Commit();
  EXPECT_EQ(Query("SELECT T FROM Measures WHERE SIMID = 'чужой-1'"), "изменена");
  mixed->DeleteRecord(table, 3);
  later->Commit();
  // Deleting it leaves the three records written through the host.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Measures"), "3");
}

TEST_F(HostMapObjects, EveryFieldNumberOfAWideTableReadsBackWhatWasWritten) {
  AddWideTable();
  // Field numbers on both sides of 255 and 256, where a field's number takes more than one byte,
  // plus the first and the last field.
  const int fields[] = {0, 1, 253, 254, 255, 256, 257, 298, 299};
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
  TRef<IKorvanSemData> data = object->SemData();
  // Neighbouring numbers in both orders, so that each entry lies before and after another.
  const auto name = [](int aField) { return "W" + std::to_string(aField); };
  for (int field : fields) data->SetValue("Широкая", name(field), TVariant("v" + std::to_string(field)), 0);
  // The second pass writes the same fields in reverse order, so each pending entry is overwritten
  // both before and after its neighbours.
  for (auto it = std::rbegin(fields); it != std::rend(fields); ++it)
    data->SetValue("Широкая", name(*it), TVariant("значение " + std::to_string(*it)), 0);
  const auto check = [&](IKorvanSemData& aData, const char* aWhen) {
    SCOPED_TRACE(aWhen);
    for (int field : fields) {
      const TVariant value = aData.GetValue("Широкая", name(field), 0);
      EXPECT_EQ(value.IsNull() ? "<null>" : value.AsString(), "значение " + std::to_string(field));
    }
    // W2 was never written and reads NULL, so unwritten fields in between are not disturbed.
    EXPECT_TRUE(aData.GetValue("Широкая", "W2", 0).IsNull());
  };
  check(*data, "pending");
  objects->Commit();
  check(*data, "committed");
  // Item(2) is the third semantic table of the layer: the fixture's two tables come first, then
  // the wide one.
  const std::string table = Db->GetLayer(Layer->Id())->SemTables()->Item(2)->DbTableName();
  EXPECT_EQ(Query("SELECT W255 FROM " + table), "значение 255");
  check(*Db->MapObjects()->GetObject(object->Id())->SemData(), "read back");
}

TEST_F(HostMapObjects, AnUpdateAfterAnInsertOfTheSameFieldsUpdatesItsRow) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> stored = AddParcel(*objects, "A");
  objects->Commit();
  // The same field written for a new object, then for a stored one, in one commit.
  TRef<IKorvanMapObject> added = AddParcel(*objects, "B");
  stored->SemData()->SetValue("Parcels", "CadastralNumber", TVariant("A2"), 0);
  objects->Commit();
  EXPECT_EQ(Query("SELECT COUNT(*) FROM Parcels"), "2");
  EXPECT_EQ(Query("SELECT CadastralNumber FROM Parcels WHERE ID = '" + stored->Id() + "'"), "A2");
  EXPECT_EQ(Query("SELECT CadastralNumber FROM Parcels WHERE ID = '" + added->Id() + "'"), "B");
}

TEST_F(HostMapObjects, ARecordDeletedAndAddedAgainUnderItsIdStaysThroughLaterCommits) {
  const std::string table = "Сведения о правах";
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "A");
  TRef<IKorvanSemData> data = object->SemData();
  data->SetValue(table, "RightType", TVariant("001001"), data->AddRecord(table));
  objects->Commit();
  const std::string simId = data->GetValue(table, "SIMID", 0).AsString();
  // The record is deleted and added again under its old SIMID in the same commit, so the row keeps
  // its id.
  data->DeleteRecord(table, 0);
  data->SetValue(table, "RightType", TVariant("001002"), data->AddRecordWithId(table, simId));
  objects->Commit();
  // Later commits of the same table, by the same object.
  data->SetValue(table, "RightType", TVariant("001003"), data->AddRecord(table));
  objects->Commit();
  data->SetValue(table, "RightType", TVariant("001004"), 0);
  objects->Commit();
  EXPECT_EQ(Query("SELECT RightType FROM InformationOfRights WHERE SIMID = '" + simId + "'"), "001004");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM InformationOfRights"), "2");
  TRef<IKorvanSemData> stored = Db->MapObjects()->GetObject(object->Id())->SemData();
  ASSERT_EQ(stored->RecordCount(table), 2);
  // The re-added record keeps index 0 after a reload from the store.
  EXPECT_EQ(stored->GetValue(table, "SIMID", 0).AsString(), simId);
}

// As the import writes: a commit every 500 objects, and every 5,000 the statement cache emptied and a
// fresh collection taken; the statements the semantic tables keep are then made again.
TEST_F(HostMapObjects, AnImportPastAnEmptiedStatementCacheWritesEveryObject) {
  constexpr int kObjects = 5300;
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  // Every 500 objects are committed. At 5,000, Flush empties the statement cache and a fresh
  // collection is taken; the last 300 are committed after the loop.
  for (int i = 1; i <= kObjects; ++i) {
    TRef<IKorvanMapObject> object = AddParcel(*objects, std::to_string(i));
    object->SemData()->SetValue("Parcels", "Area", TVariant(static_cast<double>(i)), 0);
    if (i % 500 != 0) continue;
    objects->Commit();
    if (i % 5000 != 0) continue;
    Db->Flush();
    objects = Db->MapObjects();
  }
  objects->Commit();
  const std::string count = std::to_string(kObjects);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_objects"), count);
  // Each parcel's Area was set to its number, so all 5,300 distinct numbers must match their area.
  EXPECT_EQ(Query("SELECT COUNT(DISTINCT CadastralNumber) FROM Parcels WHERE CAST(Area AS INTEGER) = "
                  "CAST(CadastralNumber AS INTEGER)"),
            count);
  EXPECT_EQ(Query("SELECT COUNT(*) FROM \"layer_" + Layer->Id() + "\""), count);
}

TEST_F(HostMapObjects, ObjectsAreFoundByTheirKeyValue) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  std::vector<std::string> ids;
  for (const char* number : {"77:01:0001001:5", "77:01:0001001:6", "77:01:0001001:5"})
    ids.push_back(AddParcel(*objects, number)->Id());
  objects->Commit();
  std::vector<std::string> found;
  // Select takes the columns, a condition with ? placeholders and an array of values. It walks the
  // rows of the committed table directly.
  for (TRef<IKorvanSemDbDataSet> rows = Main->DbTable()->Select(
           "[ID]", "[CadastralNumber]=?", TVariant::ArrayOf({TVariant("77:01:0001001:5")}));
       !rows->Eof(); rows->Next())
    found.push_back(rows->Fields("ID").AsString());
  std::sort(found.begin(), found.end());
  // The two parcels sharing a number are both found, and only those; sorting makes the order
  // irrelevant.
  EXPECT_EQ(found, (std::vector<std::string>{ids[0], ids[2]}));
  EXPECT_TRUE(objects->ObjectExists(found[0]));
}

// The ids a query walks.
std::vector<std::string> QueryIds(IKorvanMapObjectsQuery& aQuery) {
  std::vector<std::string> ids;
  // After the last row CurrentId is empty, which the check below relies on.
  for (; !aQuery.Eof(); aQuery.Next()) ids.push_back(aQuery.CurrentId());
  EXPECT_EQ(aQuery.CurrentId(), "");
  return ids;
}

TEST_F(HostMapObjects, QueriesListTheLayerOrStyleWithThePendingAdditionsAndDeletions) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  std::string a = AddParcel(*objects, "1")->Id(), b = AddParcel(*objects, "2")->Id();
  TRef<IKorvanMapObject> labelled = AddParcel(*objects, "3");
  labelled->Shapes()->Add(-1, Caption->Id())->Contour()->AddPart(-1)->AddVertex(-1, 1, 1, 0);
  objects->Commit();
  const std::string c = labelled->Id();
  std::string d = AddParcel(*objects, "4")->Id(); // pending
  objects->DeleteObject(b);
  // The layer query merges the store with the collection's pending changes: b, deleted but not
  // committed, is left out, and the pending d is added at the end.
  EXPECT_EQ(QueryIds(*objects->QueryByLayer(Layer->Id())), (std::vector<std::string>{a, c, d}));
  // Only c has a shape in the caption style, so only c is listed.
  EXPECT_EQ(QueryIds(*objects->QueryByStyle(Caption->Id(), 0)), (std::vector<std::string>{c}));
  // A fresh collection sees only the store: a, b and c, without the pending changes.
  EXPECT_EQ(QueryIds(*Db->MapObjects()->QueryByLayer(Layer->Id())), (std::vector<std::string>{a, b, c}));
  // A style id passed as a layer, or a layer id passed as a style, is refused as unknown.
  EXPECT_HOST_ERROR(objects->QueryByLayer(Style->Id()), "не существует");
  EXPECT_HOST_ERROR(objects->QueryByStyle(Layer->Id(), 0), "не существует");
}

TEST_F(HostMapObjects, ObjectsAndRecordsUnderGivenIdsRefuseIdsInUse) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  const std::string id = Db->NewId();
  TRef<IKorvanMapObject> object = objects->AddObjectWithId(Layer->Id(), id);
  EXPECT_EQ(object->Id(), id);
  EXPECT_HOST_ERROR(objects->AddObjectWithId(Layer->Id(), id), "уже существует");
  // A layer's id is refused as an object id because it is already in use, so object ids share one
  // space with layer ids.
  EXPECT_HOST_ERROR(objects->AddObjectWithId(Layer->Id(), Layer->Id()), "уже существует");
  EXPECT_HOST_ERROR(objects->AddObjectWithId(Layer->Id(), "7FFF00000001"), "не зарегистрировано");
  EXPECT_HOST_ERROR(objects->AddObjectWithId(Layer->Id(), "12'; DROP"), "не является идентификатором объекта");
  const std::string record = Db->NewId();
  // AddRecordWithId returns the new record's index, 0 here.
  EXPECT_EQ(object->SemData()->AddRecordWithId("InformationOfRights", record), 0);
  object->SemData()->SetValue("InformationOfRights", "RightType", TVariant("001"), 0);
  EXPECT_HOST_ERROR(object->SemData()->AddRecordWithId("InformationOfRights", record), "уже");
  // A one-record table refuses a second record even under a new id.
  EXPECT_HOST_ERROR(object->SemData()->AddRecordWithId("Parcels", Db->NewId()), "одну запись на объект");
  objects->Commit();
  EXPECT_EQ(Query("SELECT SIMID FROM InformationOfRights WHERE ID = '" + id + "'"), record);
  TRef<IKorvanMapObject> other = objects->AddObject(Layer->Id());
  // The record id stays taken after the commit, even for a different object.
  EXPECT_HOST_ERROR(other->SemData()->AddRecordWithId("InformationOfRights", record), "уже");
}

TEST_F(HostMapObjects, ShapesAreDeletedAndLinksKeptInOrderUntilTheObjectGoes) {
  TRef<IKorvanMapObjects> objects = Db->MapObjects();
  TRef<IKorvanMapObject> object = AddParcel(*objects, "1");
  object->Shapes()->Add(-1, Caption->Id());
  object->Shapes()->Add(-1, Style->Id());
  TRef<IKorvanShape> middle = object->Shapes()->Item(1);
  TRef<IKorvanTopoLinks> links = object->TopoLinks();
  // Three links are added. The second is lowercase hexadecimal and comes back uppercase, as the
  // later check of expected[1] shows.
  for (const std::string& link : {Db->NewId(), std::string("0001000000aa"), Db->NewId()}) links->Add(link);
  // The same id in uppercase counts as already present, so the link count stays three.
  links->Add("0001000000AA"); // present already
  EXPECT_HOST_ERROR(links->Add("not an id"), "не является идентификатором объекта");
  // A deleted shape reports index -1 and refuses a second Delete. The shape after it moves down to
  // index 1.
  middle->Delete();
  EXPECT_EQ(middle->Index(), -1);
  EXPECT_HOST_ERROR(middle->Delete(), "удалена");
  ASSERT_EQ(object->Shapes()->Count(), 2);
  EXPECT_EQ(object->Shapes()->Item(1)->Index(), 1);
  objects->Commit();
  const std::string id = object->Id();
  std::vector<std::string> expected;
  for (int32_t i = 0; i < links->Count(); ++i) expected.push_back(links->Item(i));
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[1], "0001000000AA");

  // Reopen drops all handles and reads the store again, so the links below come from disk, in the
  // order they were added.
  Reopen();
  objects = Db->MapObjects();
  object = objects->GetObject(id);
  EXPECT_EQ(object->Shapes()->Count(), 2);
  std::vector<std::string> read;
  for (int32_t i = 0; i < object->TopoLinks()->Count(); ++i) read.push_back(object->TopoLinks()->Item(i));
  EXPECT_EQ(read, expected);
  object->TopoLinks()->Clear();
  object->Shapes()->Item(0)->Delete();
  objects->Commit();
  // The links table keys objects by the id's value as an integer, so the test converts the
  // hexadecimal id text.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_topo_links WHERE object_id = " +
                  std::to_string(std::stoull(id, nullptr, 16))), "0");
  object->TopoLinks()->Add(expected[0]);
  objects->Commit();
  objects->DeleteObject(id);
  objects->Commit();
  // Deleting the object removes its remaining link as well.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM korvan_topo_links"), "0");
}

TEST_F(HostMapObjects, TopologyRelationsNameTwoLayersAndTheirReactions) {
  TRef<IKorvanLayer> roads = AddLayer("Дороги");
  TRef<IKorvanLayer> rivers = AddLayer("Реки");
  TRef<IKorvanTopoRelationManager> manager = Db->TopoRelations();
  // A relation names two layers in order and gives each a reaction, 3 until it is set.
  TRef<IKorvanTopoRelation> relation = manager->Add(roads->Id(), Layer->Id());
  EXPECT_EQ(relation->Layer1Id(), roads->Id());
  EXPECT_EQ(relation->Layer2Id(), Layer->Id());
  EXPECT_EQ(relation->Reaction(roads->Id()), 3);
  relation->SetReaction(Layer->Id(), 1);
  EXPECT_EQ(relation->Reaction(Layer->Id()), 1);
  EXPECT_EQ(relation->Reaction(roads->Id()), 3);
  EXPECT_HOST_ERROR(relation->SetReaction(rivers->Id(), 1), "не входит в топологическое отношение");
  // A reaction of 4 is refused as unknown, and a layer outside the relation is refused too.
  EXPECT_HOST_ERROR(relation->SetReaction(roads->Id(), 4), "Неизвестная топологическая реакция");
  EXPECT_HOST_ERROR(manager->Add(roads->Id(), Style->Id()), "не существует");
  // A relation may name the same layer twice; it then has one reaction to set.
  TRef<IKorvanTopoRelation> self = manager->Add(rivers->Id(), rivers->Id());
  self->SetReaction(rivers->Id(), 2);
  EXPECT_EQ(self->Reaction(rivers->Id()), 2);

  EXPECT_EQ(manager->ForLayer(TVariant(Layer->Id()))->Count(), 1);
  EXPECT_EQ(manager->ForLayer(TVariant(rivers->Id()))->Count(), 1);
  // The deletion is made inside a transaction that is rolled back, so the relation returns with
  // its reaction of 1.
  Db->StartTransaction();
  manager->ForLayer(TVariant(roads->Id()))->Item(0)->Delete();
  EXPECT_EQ(manager->ForLayer(TVariant(Layer->Id()))->Count(), 0);
  Db->RollbackTransaction();
  TRef<IKorvanTopoRelationList> list = manager->ForLayer(TVariant(Layer->Id()));
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Item(0)->Reaction(Layer->Id()), 1);
  list->Item(0)->Delete();
  // A deleted relation's handle refuses further changes with a message about deletion.
  EXPECT_HOST_ERROR(relation->SetReaction(roads->Id(), 0), "удалено");
}

// The tables of topology links are looked for once, not by each collection: one taken while the store's
// thread works does not wait for it. Tables made in a unit that is undone are made again.
TEST_F(HostMapObjects, TopologyTablesAreLookedForOnceAndMadeAgainAfterAnUndoneUnit) {
  // Counts the store's tables whose names start with korvan_topo, the tables of topology links.
  const auto topologyTables = [this] { return Query("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'korvan_topo%'"); };
  ASSERT_EQ(topologyTables(), "0");
  Db->StartTransaction();
  // The first collection taken makes the two tables inside the open transaction, so the rollback
  // removes them.
  Db->MapObjects();
  EXPECT_EQ(topologyTables(), "2");
  Db->RollbackTransaction();
  ASSERT_EQ(topologyTables(), "0");
  // After the rollback the next collection makes the tables again instead of trusting an earlier
  // lookup.
  Db->MapObjects();
  EXPECT_EQ(topologyTables(), "2");
  // While the store's thread is kept busy, taking a collection must not wait for it.
  TBusyStoreThread busy(*Db);
  Db->MapObjects();
  EXPECT_FALSE(busy.Ended()) << "the collection waited for the store's thread";
}

// A store whose map objects were never taken has no tables of topology links; a view of it reads
// objects and relations all the same, without trying to make them.
TEST_F(HostMapObjects, AViewOfAStoreWithoutTopologyTablesReadsObjectsAndRelations) {
  const std::string layerId = Layer->Id();
  // Replacing the host and clearing the handles closes the store, so the file can be opened afresh
  // below.
  Host = TTestHost();
  Db = nullptr;
  Layer = nullptr;
  const auto topologyTables = [this] {
    // Opened only to count tables; -1 is the fallback given to QueryInt64.
    return THostDb::Open(FileName())->Sql().QueryInt64("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'korvan_topo%'", -1);
  };
  ASSERT_EQ(topologyTables(), 0);
  {
    // A view of the store reads objects and relations without making the missing topology tables,
    // as the count after the block confirms.
    TRef<THostDb> view = THostDb::OpenForViewing(FileName());
    TRef<IKorvanMapObjects> objects = view->MapObjects();
    EXPECT_FALSE(objects->ObjectExists("000100000001"));
    EXPECT_EQ(view->TopoRelations()->ForLayer(TVariant(layerId))->Count(), 0);
  }
  EXPECT_EQ(topologyTables(), 0);
}

} // namespace

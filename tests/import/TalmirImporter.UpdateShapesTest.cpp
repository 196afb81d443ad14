// Update mode over objects stored before: an object whose new shapes do not all transform keeps the shapes
// it had, whole, whatever kind of shape failed (a contour, a caption, a placeholder at its block's centre, a
// survey point); one whose new shapes all transform has them in place of the old ones. One met twice in a
// file keeps what it had before the file while the store still holds it, else what the file wrote for it,
// and its error line says which; one without a geometry is not told it kept one. And the error line of a
// zone or bound whose block's centre does not transform names the zone or bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KindImportFixture.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "formats/documents/KPTFile.h"
#include "formats/elements/Bound.h"
#include "formats/elements/CadastralBlock.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/elements/OMSPoint.h"
#include "formats/elements/Parcel.h"
#include "formats/elements/Zone.h"
#include "import/ParvekTransformations.h"
#include "import/TalmirImporter.Structure.h"

namespace {

const std::string kParcels = "Земельные участки";
const std::string kBounds = "Границы";
const std::string kZones = "Зоны";
const std::string kPoints = "Пункты опорной межевой сети";
const std::string kBlocks = "Кадастровые кварталы";

// Moves every point by 1000 in X; a point whose X lies in [500, 600) does not transform.
class TBandFailing : public TParvekTransformation {
public:
  TDPoint Transform(const TDPoint& aPoint) override {
    if (aPoint.X >= 500 && aPoint.X < 600) {
      FLastError = Format("Не удается трансформировать точку (%s, %s)",
                          {FloatToStrInv(aPoint.X), FloatToStrInv(aPoint.Y)});
      return aPoint;
    }
    return TDPoint{aPoint.X + 1000, aPoint.Y};
  }
  TDRect Transform(const TDRect& aBounds) override { return aBounds; }
};

TRef<TEntitySpatial> Square(double anX, double anY, double aSize, const std::string& aNumber = {}) {
  TRef<TEntitySpatial> contour = MakeRef<TKptEntitySpatial10>();
  contour->FContourNumber = aNumber;
  TContourPart* part = contour->Add();
  part->AddVertex(anX, anY, 0);
  part->AddVertex(anX, anY + aSize, 0);
  part->AddVertex(anX + aSize, anY + aSize, 0);
  part->AddVertex(anX + aSize, anY, 0);
  part->SetClosed(true);
  return contour;
}

TRef<TEntitySpatial> Line(double anX1, double anY1, double anX2, double anY2) {
  TRef<TEntitySpatial> contour = MakeRef<TKptEntitySpatial10>();
  TContourPart* part = contour->Add();
  part->AddVertex(anX1, anY1, 0);
  part->AddVertex(anX2, anY2, 0);
  return contour;
}

TRef<TEntitySpatial> Empty() { return MakeRef<TKptEntitySpatial10>(); }

// Where the objects of the plan lie. The plan has one block, one parcel of two numbered contours (one
// object with a shape and a caption for each), one bound of a line and an empty boundary (a placeholder at
// the block's centre), one zone of an empty contour (the same) and one survey point.
struct TLayout {
  double Shift = 0;                 // added to every X below
  double BlockX = 0, BlockSize = 100;
  double FirstX = 10, FirstSize = 20;
  double SecondX = 40;
  double PointX = 30;
};

class UpdateShapesTest : public KindImportFixture {
protected:
  TRef<TKptFile> MakePlan(const TLayout& aLayout, bool aTwoBlocks = false) {
    const double s = aLayout.Shift;
    TRef<TKptFile> plan = MakeRef<TKptFile>(kTestImportDir + "plan.xml");
    plan->FFileType = tmftKpt;
    plan->FFileVersion = TalmirVersions::k10;
    TRef<TCadastralBlock> block = MakeRef<TCadastralBlock10>();
    block->FCadastralNumber = "50:01:0000001";
    block->FSpatialData = Square(aLayout.BlockX + s, 0, aLayout.BlockSize);
    plan->FCadastralBlocks.Add(block.Get());

    TRef<TParcel> parcel = MakeRef<TKptParcel10>();
    parcel->FCadastralNumber = kParcel;
    parcel->FEntitySpatials.Add(Square(aLayout.FirstX + s, 10, aLayout.FirstSize, "1").Get());
    if (!aTwoBlocks) parcel->FEntitySpatials.Add(Square(aLayout.SecondX + s, 10, 20, "2").Get());
    block->FParcels.Add(parcel.Get());

    TRef<TBound> bound = MakeRef<TBound10>();
    bound->FAccountNumber = kBound;
    bound->FBoundaries.Add(Line(10 + s, 80, 90 + s, 80).Get());
    bound->FBoundaries.Add(Empty().Get());
    block->FBounds.Add(bound.Get());

    TRef<TZone> zone = MakeRef<TZone10>();
    zone->FAccountNumber = kZone;
    zone->FEntitySpatials.Add(Empty().Get());
    block->FZones.Add(zone.Get());

    TRef<TOMSPoint> point = MakeRef<TOMSPoint>();
    point->FNumber = kPoint;
    point->FPoint = {aLayout.PointX + s, 30};
    block->FOMSPoints.Add(point.Get());

    if (aTwoBlocks) {
      // The parcel met again in a block of its own, which the import writes in a batch after the first.
      TRef<TCadastralBlock> next = MakeRef<TCadastralBlock10>();
      next->FCadastralNumber = "50:01:0000002";
      next->FSpatialData = Square(200, 0, 100);
      TRef<TParcel> again = MakeRef<TKptParcel10>();
      again->FCadastralNumber = kParcel;
      again->FEntitySpatials.Add(Square(aLayout.SecondX + s, 10, 20, "2").Get());
      next->FParcels.Add(again.Get());
      plan->FCadastralBlocks.Add(next.Get());
    }
    return plan;
  }

  // A plan of one block whose parcels are kParcel (one contour at aFirstX), another parcel and, when
  // aRepeatX is given, kParcel again (one contour at aRepeatX): in the same block, or in a block of its own,
  // which the import writes in a batch after the first one's. With aThirdX, the repeat's block goes on with
  // a third parcel and kParcel once more (one contour at aThirdX).
  TRef<TKptFile> RepeatPlan(double aFirstX, std::optional<double> aRepeatX = {}, bool aLaterBlock = false,
                            std::optional<double> aThirdX = {}) {
    TRef<TKptFile> plan = MakeRef<TKptFile>(kTestImportDir + "plan.xml");
    plan->FFileType = tmftKpt;
    plan->FFileVersion = TalmirVersions::k10;
    const auto parcel = [](const char* aNumber, double anX) {
      TRef<TParcel> made = MakeRef<TKptParcel10>();
      made->FCadastralNumber = aNumber;
      made->FEntitySpatials.Add(Square(anX, 10, 20).Get());
      return made;
    };
    TRef<TCadastralBlock> block = MakeRef<TCadastralBlock10>();
    block->FCadastralNumber = "50:01:0000001";
    block->FSpatialData = Square(0, 0, 100);
    block->FParcels.Add(parcel(kParcel, aFirstX).Get());
    block->FParcels.Add(parcel("50:01:0000001:2", 60).Get());
    plan->FCadastralBlocks.Add(block.Get());
    if (!aRepeatX) return plan;
    if (aLaterBlock) {
      block = MakeRef<TCadastralBlock10>();
      block->FCadastralNumber = "50:01:0000002";
      block->FSpatialData = Square(200, 0, 100);
      plan->FCadastralBlocks.Add(block.Get());
    }
    block->FParcels.Add(parcel(kParcel, *aRepeatX).Get());
    if (aThirdX) {
      block->FParcels.Add(parcel("50:01:0000001:3", 260).Get());
      block->FParcels.Add(parcel(kParcel, *aThirdX).Get());
    }
    return plan;
  }

  void ImportPlan(TKptFile& aPlan) {
    AllKinds(true);
    Importer->ImportSettings().FAddCaption = actAddShortCadNumber;
    Importer->ImportSettings().FTransformer = &FTransformation;
    Import(aPlan);
  }

  struct TObjectOf {
    const std::string* Layer;
    std::string_view Table;
    const char* Field;
    const char* Key;
  };
  static const std::vector<TObjectOf>& Objects() {
    static const std::vector<TObjectOf> objects = {
        {&kParcels, kTableParcels, "CadastralNumber", kParcel}, {&kBounds, kTableBounds, "AccountNumber", kBound},
        {&kZones, kTableZones, "AccountNumber", kZone},         {&kPoints, kTableOMSPoints, "Number", kPoint},
        {&kBlocks, kTableCadastralBlocks, "CadastralNumber", "50:01:0000001"}};
    return objects;
  }

  // Every stored shape of each object, by its key: the style's name and each part's vertices.
  std::map<std::string, std::string> StoredShapes() {
    std::map<std::string, std::string> shapes;
    for (const TObjectOf& of : Objects()) {
      std::vector<TRef<IKorvanMapObject>> found = ObjectsOf(*of.Layer, std::string(of.Table), of.Field, of.Key);
      std::string& text = shapes[of.Key];
      text = std::to_string(found.size()) + " object(s)";
      if (found.size() != 1) continue;
      TRef<IKorvanShapes> list = found[0]->Shapes();
      for (int32_t i = 0; i < list->Count(); ++i) {
        text += " | " + Db->GetStyle(list->Item(i)->StyleId())->Name() + ":";
        TRef<IKorvanContour> contour = list->Item(i)->Contour();
        for (int32_t p = 0; p < contour->PartCount(); ++p) {
          TRef<IKorvanContourPart> part = contour->Part(p);
          text += " [";
          for (int32_t v = 0; v < part->VertexCount(); ++v) {
            double x, y, c;
            part->Vertex(v, x, y, c);
            text += (v ? ", " : "") + FloatToStrGeneral(x) + " " + FloatToStrGeneral(y);
          }
          text += "]";
        }
      }
    }
    return shapes;
  }

  // Takes every shape of the stored kParcel away, as another program might.
  void DeleteParcelShapes() {
    TRef<IKorvanMapObjects> objects = Db->MapObjects();
    objects->GetObject(ObjectOf(kParcels, std::string(kTableParcels), "CadastralNumber", kParcel)->Id())
        ->Shapes()
        ->Clear();
    objects->Commit();
  }

  // The importer's error lines from the object's name on (without their time stamps).
  std::vector<std::string> ObjectErrors() const {
    std::vector<std::string> errors;
    for (const std::string& line : Importer->Errors()) errors.push_back(line.substr(line.find("Объект")));
    return errors;
  }
  // The error lines of kParcel's point failures, one for each tail ("(540, 10); объект сохранил ...").
  static std::vector<std::string> ParcelPointErrors(const std::vector<std::string>& aTails) {
    std::vector<std::string> lines;
    for (const std::string& tail : aTails)
      lines.push_back(std::string("Объект \"") + kParcel + "\": Не удается трансформировать точку " + tail);
    return lines;
  }

  static constexpr const char* kParcel = "50:01:0000001:1";
  static constexpr const char* kBound = "50.01.2.1";
  static constexpr const char* kZone = "50.01.2.2";
  static constexpr const char* kPoint = "17";
  TBandFailing FTransformation;
};

// Everything moved by 5; in each case but the first one kind of shape of one object (or two) does not
// transform. The objects it fails for keep every shape they had, their error line says so; the others
// have their new shapes only.
TEST_F(UpdateShapesTest, AnObjectWhoseNewShapesDoNotAllTransformKeepsItsStoredShapesWhole) {
  struct TCase {
    const char* Name;
    TLayout Layout;
    std::vector<std::string> Kept;
  };
  const TCase cases[] = {
      {"every shape transforms", {.Shift = 5}, {}},
      // The parcel's first contour and its caption transform, its second contour does not.
      {"second contour", {.Shift = 5, .SecondX = 540}, {kParcel}},
      // Every vertex of the first contour transforms, the label point of its caption (550, 110) does not.
      {"caption", {.Shift = 5, .FirstX = 445, .FirstSize = 200}, {kParcel}},
      // The block's vertices transform, its centre (550, 100), where the bound's empty boundary and the
      // zone stand, does not: the bound's line transforms, its placeholder does not.
      {"block centre", {.Shift = 5, .BlockX = 445, .BlockSize = 200}, {kBound, kZone}},
      {"survey point", {.Shift = 5, .PointX = 545}, {kPoint}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    TRef<TKptFile> first = MakePlan({});
    ImportPlan(*first);
    ASSERT_EQ(Importer->Errors(), std::vector<std::string>{});
    const std::map<std::string, std::string> before = StoredShapes();

    TRef<TKptFile> second = MakePlan(c.Layout);
    ImportPlan(*second);
    const std::map<std::string, std::string> after = StoredShapes();
    for (const auto& [key, shapes] : after) {
      EXPECT_EQ(shapes.rfind("1 object(s) | ", 0), 0u) << key << ": " << shapes;
      const bool kept = std::find(c.Kept.begin(), c.Kept.end(), key) != c.Kept.end();
      if (kept)
        EXPECT_EQ(shapes, before.at(key)) << key;
      else
        EXPECT_NE(shapes, before.at(key)) << key;
    }
    // One error line per object that kept its shapes, naming it and saying so; the importer counts them.
    EXPECT_EQ(Importer->ObjectsWithShapesKept(), static_cast<int64_t>(c.Kept.size()));
    EXPECT_EQ(Importer->Errors().size(), c.Kept.size()) << testing::PrintToString(Importer->Errors());
    for (size_t i = 0; i < std::min(c.Kept.size(), Importer->Errors().size()); ++i) {
      const std::string& line = Importer->Errors()[i];
      EXPECT_NE(line.find(std::string("Ошибка: Объект \"") + c.Kept[i] + "\": Не удается трансформировать точку ("),
                std::string::npos)
          << line;
      EXPECT_NE(line.find("; объект сохранил прежнюю геометрию"), std::string::npos) << line;
    }
  }
}

// A parcel met again in a later block (its first batch committed in between) whose shapes in the first
// block do not transform keeps the shapes stored before the file: the shapes of the later block, which
// transform, are not added to them.
TEST_F(UpdateShapesTest, AnObjectThatKeptItsStoredShapesTakesNoShapeOfALaterBatch) {
  TRef<TKptFile> first = MakePlan({}, true);
  ImportPlan(*first);
  ASSERT_EQ(Importer->Errors(), std::vector<std::string>{});
  const std::map<std::string, std::string> before = StoredShapes();
  // Stored: the first block's contour with its caption, then the second block's with its caption.
  ASSERT_EQ(before.at(kParcel),
            "1 object(s) | Земельный участок: [1010 10, 1010 30, 1030 30, 1030 10] | Подпись ЗУ - короткий "
            "кад.номер: [1020 20] | Земельный участок: [1040 10, 1040 30, 1060 30, 1060 10] | Подпись ЗУ - "
            "короткий кад.номер: [1050 20]");

  TRef<TKptFile> second = MakePlan({.Shift = 5, .FirstX = 540}, true);
  ImportPlan(*second);
  EXPECT_EQ(StoredShapes().at(kParcel), before.at(kParcel));
  ASSERT_EQ(Importer->Errors().size(), 1u);
  EXPECT_NE(Importer->Errors()[0].find(std::string("Объект \"") + kParcel + "\""), std::string::npos);
}

// A stored parcel met twice in one file, the second time (or both times) with a contour that does not
// transform. While the batch that met it first is not committed, the store still holds its shapes as they
// were before the file: it ends with those, and its error lines say it kept its former geometry. Met again
// in a later batch, after the commit wrote what its first contour made of it, it keeps that, and its error
// line says so. Counted once, among the objects that kept the geometry they had, only when it did.
TEST_F(UpdateShapesTest, AParcelMetTwiceWhoseRepeatDoesNotTransformIsToldWhatItKept) {
  const std::string former = "; объект сохранил прежнюю геометрию";
  const std::string written = "; объект сохранил геометрию, записанную для него ранее из этого файла";
  const std::string firstWritten =
      "1 object(s) | Земельный участок: [1015 10, 1015 30, 1035 30, 1035 10] | Подпись "
      "ЗУ - короткий кад.номер: [1025 20]";
  struct TCase {
    const char* Name;
    double FirstX;
    bool LaterBlock;
    bool KeepsStored; // else the first contour's shape
    std::vector<std::string> Errors;
    int64_t Kept;
  };
  const TCase cases[] = {
      {"same batch", 15, false, true, {"(540, 10)" + former}, 1},
      {"later batch", 15, true, false, {"(540, 10)" + written}, 0},
      {"same batch, both fail", 510, false, true, {"(510, 10)" + former, "(540, 10)" + former}, 1},
      {"later batch, both fail", 510, true, true, {"(510, 10)" + former, "(540, 10)" + former}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    TRef<TKptFile> first = RepeatPlan(10);
    ImportPlan(*first);
    ASSERT_EQ(Importer->Errors(), std::vector<std::string>{});
    const std::string before = StoredShapes().at(kParcel);

    TRef<TKptFile> second = RepeatPlan(c.FirstX, 540, c.LaterBlock);
    ImportPlan(*second);
    EXPECT_EQ(StoredShapes().at(kParcel), c.KeepsStored ? before : firstWritten);
    EXPECT_EQ(ObjectErrors(), ParcelPointErrors(c.Errors));
    EXPECT_EQ(Importer->ObjectsWithShapesKept(), c.Kept);
  }
}

// A parcel the file wrote in its first batch, met twice in a later one (another parcel between), the second
// time with a contour that does not transform. After the first batch's commit the store holds what the file
// wrote, not what was there before the file: the parcel keeps the shapes the file wrote for it (the first
// batch's and the later batch's first), its error line says so, and it is not counted among the objects that
// kept the geometry they had. So whether it was stored before the file or added by it.
TEST_F(UpdateShapesTest, AParcelTheFileWroteInAnEarlierBatchIsToldItKeptWhatTheFileWrote) {
  for (const bool storedBefore : {true, false}) {
    SCOPED_TRACE(storedBefore ? "stored before the file" : "added by the file");
    TearDown();
    SetUp();
    if (storedBefore) {
      TRef<TKptFile> first = RepeatPlan(10);
      ImportPlan(*first);
      ASSERT_EQ(Importer->Errors(), std::vector<std::string>{});
    }
    TRef<TKptFile> second = RepeatPlan(15, 70, true, 540);
    ImportPlan(*second);
    EXPECT_EQ(ObjectErrors(),
              ParcelPointErrors({"(540, 10); объект сохранил геометрию, записанную для него ранее из этого файла"}));
    EXPECT_EQ(Importer->ObjectsWithShapesKept(), 0);
    EXPECT_EQ(StoredShapes().at(kParcel),
              "1 object(s) | Земельный участок: [1015 10, 1015 30, 1035 30, 1035 10] | Подпись ЗУ - короткий "
              "кад.номер: [1025 20] | Земельный участок: [1070 10, 1070 30, 1090 30, 1090 10] | Подпись ЗУ - "
              "короткий кад.номер: [1080 20]");
  }
}

// A stored object without a geometry (its shapes deleted by hand, or shapes none of which has a vertex, as an
// import stores a new object on whose every shape the transformation failed) has none to keep when a new
// shape does not transform: its error line does not say it kept one, the importer does not count it, and it
// takes its new shapes that transformed.
TEST_F(UpdateShapesTest, AStoredObjectWithoutAGeometryIsNotToldThatItKeptOne) {
  struct TCase {
    const char* Name;
    TLayout First;
    bool DeleteShapes;
  };
  const TCase cases[] = {
      {"no shape at all", {}, true},
      {"shapes without a vertex", {.FirstX = 510, .SecondX = 540}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    TRef<TKptFile> first = MakePlan(c.First);
    ImportPlan(*first);
    if (c.DeleteShapes) DeleteParcelShapes();
    ASSERT_EQ(StoredShapes().at(kParcel).find('['), std::string::npos) << StoredShapes().at(kParcel);

    // The parcel's first contour transforms, its second does not.
    TRef<TKptFile> second = MakePlan({.Shift = 5, .SecondX = 540});
    ImportPlan(*second);
    ASSERT_EQ(Importer->Errors().size(), 1u) << testing::PrintToString(Importer->Errors());
    const std::string& line = Importer->Errors()[0];
    EXPECT_EQ(line.substr(line.find("Объект")),
              std::string("Объект \"") + kParcel + "\": Не удается трансформировать точку (545, 10)");
    EXPECT_EQ(Importer->ObjectsWithShapesKept(), 0);
    EXPECT_EQ(StoredShapes().at(kParcel),
              "1 object(s) | Земельный участок: [1015 10, 1015 30, 1035 30, 1035 10] | Подпись ЗУ - короткий "
              "кад.номер: [1025 20] | Земельный участок: | Подпись ЗУ - короткий кад.номер:");
  }
}

// A stored parcel without a geometry (its shapes deleted by hand, or shapes without a vertex) met twice in
// one block, another parcel between, the repeat's contour not transforming. Its first contour's shapes,
// written in this batch, are what it keeps when they hold a geometry, and its error line says so; it is not
// counted among the objects that kept the geometry they had. When the first contour did not transform
// either, there is nothing to keep: no remark, and both contours' empty shapes stay as the file gives them.
TEST_F(UpdateShapesTest, AStoredParcelWithoutAGeometryMetTwiceKeepsOnlyWhatTheFileWroteForIt) {
  const std::string empty = " | Земельный участок: | Подпись ЗУ - короткий кад.номер:";
  const std::string firstWritten = " | Земельный участок: [1015 10, 1015 30, 1035 30, 1035 10] | Подпись ЗУ "
                                   "- короткий кад.номер: [1025 20]";
  struct TCase {
    const char* Name;
    double FirstX;
    std::vector<std::string> Errors;
    std::string Shapes;
  };
  const TCase cases[] = {
      {"the first contour transforms",
       15,
       {"(540, 10); объект сохранил геометрию, записанную для него ранее из этого файла"},
       "1 object(s)" + firstWritten},
      {"neither transforms", 510, {"(510, 10)", "(540, 10)"}, "1 object(s)" + empty + empty},
  };
  for (const TCase& c : cases)
    for (const bool deleteShapes : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (deleteShapes ? ", shapes deleted" : ", shapes without a vertex"));
      TearDown();
      SetUp();
      TRef<TKptFile> first = RepeatPlan(deleteShapes ? 10 : 510);
      ImportPlan(*first);
      if (deleteShapes) DeleteParcelShapes();
      ASSERT_EQ(StoredShapes().at(kParcel).find('['), std::string::npos) << StoredShapes().at(kParcel);

      TRef<TKptFile> second = RepeatPlan(c.FirstX, 540);
      ImportPlan(*second);
      EXPECT_EQ(ObjectErrors(), ParcelPointErrors(c.Errors));
      EXPECT_EQ(Importer->ObjectsWithShapesKept(), 0);
      EXPECT_EQ(StoredShapes().at(kParcel), c.Shapes);
    }
}

// The error line of a zone or a bound placed at its block's centre, when the centre does not transform,
// names the zone or the bound (by its account number), not the block.
TEST_F(UpdateShapesTest, AZoneOrBoundAtItsBlocksCentreThatDoesNotTransformIsNamedByItsNumber) {
  AllKinds();
  Importer->ImportSettings().FImportCadastralBlocks = false;
  Importer->ImportSettings().FTransformer = &FTransformation;
  TRef<TKptFile> plan = MakePlan({.BlockX = 450, .BlockSize = 200});
  Import(*plan);
  std::vector<std::string> named;
  for (const std::string& line : Importer->Errors())
    named.push_back(line.substr(line.find("Объект")));
  EXPECT_EQ(named, (std::vector<std::string>{
                       std::string("Объект \"") + kBound + "\": Не удается трансформировать точку (550, 100)",
                       std::string("Объект \"") + kZone + "\": Не удается трансформировать точку (550, 100)"}));
}

} // namespace

/*
 * Checks that metadata objects and painters survive a round trip through the host's system objects
 * and host painters. Each data class is turned into BSON, then base64 text, stored in a host
 * system object, read back with KorvanSysObjectToData and compared with IsEqual. Painters are
 * turned into host painters of the matching kind and read back into fresh painters. Fake classes
 * cover input the host itself does not produce: an arbitrary type code or text, an undefined
 * painter kind, and painter data of none of the three types. HostExchangeTest makes the host
 * objects in the fixture's database, with one layer shared within a test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"
#include "KorvanLib/Bson/KorvanData.HelperBSONSerializers.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "Libraries/QelLib/serial/BSON.h"
#include "platform/host/model/HostPainters.h"
#include "tests/host/HostFixture.h"

namespace {

// A system object that only answers with a type code and a text.
class TFakeSysObject : public TRefObject, public IKorvanSysObjectInfo {
public:
  // GetData ignores its two arguments and returns whatever text was given or last set, so the
  // serializer reads exactly the text the test chose.
  TFakeSysObject(int32_t aTypeCode, std::string aData) : FTypeCode(aTypeCode), FData(std::move(aData)) {}
  std::string Id() override { return "000100000001"; }
  std::string OwnerId() override { return ""; }
  int32_t TypeCode() override { return FTypeCode; }
  std::string Name() override { return "fake"; }
  TRef<IKorvanSysObjectInfo> Owner() override { return nullptr; }
  TRef<IKorvanSysObjects> Children(int32_t, int32_t) override { return nullptr; }
  std::string Guid() override { return ""; }
  std::string Identity() override { return ""; }
  std::string GetData(int32_t, int32_t) override { return FData; }
  void SetData(const std::string& aData, int32_t, int32_t) override { FData = aData; }

private:
  int32_t FTypeCode;
  std::string FData;
};

// A painter of a kind the host does not define.
class TOddPainter : public TRefObject, public IKorvanPainter {
public:
  int32_t PainterKind() override { return 5; }
  std::string GetData(int32_t) override { return "AAAA"; }
  void SetData(const std::string&, int32_t) override {}
};

// A painter whose type is none of the three kinds.
class TUntypedPainter : public TPainterData {
public:
  TUntypedPainter() : TPainterData(0) {}
  std::string PainterType() const override { return "untyped"; }
  TRef<TPainterData> Clone() const override { return MakeRef<TUntypedPainter>(); }
  // Visits no fields, so the painter has nothing to write or read.
  void Visit(TMetaObjectDataVisitor&) override {}
};

class HostExchangeTest : public HostFixture {
protected:
  // The host object of each kind, made in the test's database.
  std::string ObjectOfKind(int32_t aKind) {
    // Area and vector map come from the fixture. Each call for a raster map adds and saves a new
    // one. Style and semantic table are made on the shared layer. Any kind not listed, such as
    // ksoRefBook, gets a new saved reference book.
    switch (aKind) {
    case ksoArea: return Host.AreaId;
    case ksoVectorMap: return Host.MapId;
    case ksoRasterMap: {
      TRef<IKorvanMap> map = Db->GetArea(Host.AreaId)->Maps()->AddRaster();
      map->Save();
      return map->Id();
    }
    case ksoLayer: return Layer()->Id();
    case ksoStyle: return AddStyle(*Layer(), "Граница")->Id();
    case ksoSemTable: return AddSemTable(*Layer(), "Сведения", "sved", 0, {{"CN", kftString}})->Id();
    default: {
      TRef<IKorvanRefBook> book = Db->RefBooks()->Add();
      book->SetDbTableName("ct_kinds");
      book->Save();
      return book->Id();
    }
    }
  }
  // Made on first use and then reused, so the layer, style and semantic-table cases in one test
  // use the same layer.
  TRef<IKorvanLayer> Layer() {
    if (!FLayer) FLayer = AddLayer("Участки");
    return FLayer;
  }

private:
  TRef<IKorvanLayer> FLayer;
};

struct TDataCase {
  int32_t Kind;
  std::function<TRef<TMetaObjectData>()> Make;
  std::function<TRef<IBSONObject>(TMetaObjectData&)> ToBSON;
};

// The name includes sizeof(T), so each class gets its own name value. The static_cast in ToBSON
// picks the overload for the concrete class, and it is valid only because Make built a T.
template <class T> TDataCase Case(int32_t aKind) {
  return {aKind,
          [] {
            TRef<T> data = MakeRef<T>();
            data->SetName("Объект " + std::to_string(static_cast<int>(sizeof(T))));
            data->SetIdentity("ident");
            return TRef<TMetaObjectData>(data.Get());
          },
          [](TMetaObjectData& aData) { return TKorvanMetaDataBSONSerializer::ToBSON(static_cast<T&>(aData)); }};
}

TEST_F(HostExchangeTest, EveryClassRoundTripsThroughTheHostsText) {
  const TDataCase cases[] = {Case<TAreaData>(ksoArea),           Case<TRefBookData>(ksoRefBook),
                             Case<TRasterMapData>(ksoRasterMap), Case<TVectorMapData>(ksoVectorMap),
                             Case<TLayerData>(ksoLayer),         Case<TStyleData>(ksoStyle),
                             Case<TSemTableData>(ksoSemTable)};
  // On failure, SCOPED_TRACE shows the kind and RefClassName shows the class that was actually
  // read back.
  for (const TDataCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    TRef<TMetaObjectData> data = c.Make();
    TRef<IKorvanSysObjectInfo> object = Db->GetSysObject(ObjectOfKind(c.Kind));
    ASSERT_TRUE(object);
    object->SetData(TKorvanMetaDataBSONSerializer::BSONToBase64(c.ToBSON(*data)), 1, 0);
    TRef<TObjectData> read = TKorvanMetaDataBSONSerializer::KorvanSysObjectToData(*object, nullptr);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsEqual(data.Get())) << RefClassName(read.Get());
  }
}

TEST(HostExchange, EmptyDocumentAndBrokenLines) {
  // Five bytes are the smallest BSON document: a little-endian length of 5 and the closing zero.
  // Five bytes encode to eight base64 characters with one padding sign.
  const TRef<IBSONObject> empty = TBSON::BSONObjectFromBytes(TBytes{5, 0, 0, 0, 0});
  EXPECT_EQ(TKorvanMetaDataBSONSerializer::BSONToBase64(empty), "BQAAAAA=");

  TRef<TAreaData> area = MakeRef<TAreaData>();
  area->SetName("Округ");
  std::string text = TKorvanMetaDataBSONSerializer::BSONToBase64(TKorvanMetaDataBSONSerializer::ToBSON(*area));
  // Inserts CR, LF and a space after the first two four-character groups, so the reader must skip
  // line breaks and blanks in the text.
  text.insert(8, "\r\n ");
  TFakeSysObject object(ksoArea, text);
  TRef<TObjectData> read = TKorvanMetaDataBSONSerializer::KorvanSysObjectToData(object, nullptr);
  EXPECT_TRUE(read->IsEqual(area.Get()));
}

TEST(HostExchange, RefusedSystemObjects) {
  const std::string empty = "BQAAAAA=";
  // Type code 7 matches no handled kind, so the reader must fail with this exact message and not
  // return an object.
  TFakeSysObject unknown(7, empty);
  try {
    TKorvanMetaDataBSONSerializer::KorvanSysObjectToData(unknown, nullptr);
    ADD_FAILURE() << "type 7 accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TKorvanBase.KorvanSysObjectToData not implemented for type 7");
  }
  // a document too long for its bytes
  TFakeSysObject cut(ksoArea, BytesToBase64(TBytes{9, 0, 0, 0, 0}));
  EXPECT_THROW(TKorvanMetaDataBSONSerializer::KorvanSysObjectToData(cut, nullptr), Exception);
  // a document without the keys of its class
  TFakeSysObject layer(ksoLayer, empty);
  // This error is the BSON-specific exception, not just the general Exception.
  EXPECT_THROW(TKorvanMetaDataBSONSerializer::KorvanSysObjectToData(layer, nullptr), EKorvanBsonError);
}

// ---- painters

TRef<TPainterData> SamplePainter(int16_t aType) {
  // Types 1 to 3 are the ones the tests treat as the three painter kinds.
  TRef<TPainterData> painter = TPainterDataList::CreatePainter(aType);
  // what the binary form carries: name, scale range and the fields of its kind
  painter->SetName("Подпись");
  painter->SetVisibleMin(0.001);
  painter->SetVisibleMax(0.5);
  return painter;
}

TEST_F(HostExchangeTest, PaintersOfEveryTypeRoundTripThroughHostPainters) {
  // A host painter's kind is its type minus one. For example, type 2 gives kind 1. The text must
  // not be empty, and reading it into a new painter of the same type must give back an equal
  // painter.
  for (int16_t type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    TRef<TPainterData> painter = SamplePainter(type);
    TRef<IKorvanPainter> hostPainter = TKorvanMetaDataBSONSerializer::PainterDataAsKorvanPainter(*painter, *Host.App);
    ASSERT_TRUE(hostPainter);
    EXPECT_EQ(hostPainter->PainterKind(), type - 1);
    EXPECT_FALSE(TKorvanMetaDataBSONSerializer::KorvanPainterToBase64(*hostPainter).empty());
    TRef<TPainterData> read = TPainterDataList::CreatePainter(type);
    TKorvanMetaDataBSONSerializer::KorvanPainterToPainterData(*hostPainter, *read);
    EXPECT_TRUE(read->IsEqual(painter.Get()));
  }
}

// A host painter of another kind than the painter fails the cast to the painter's interface, both ways,
// and nothing changes.
TEST_F(HostExchangeTest, PainterKindsMustMatch) {
  TRef<TPainterData> standard = SamplePainter(1);
  TRef<IKorvanPainter> textPainter = TKorvanMetaDataBSONSerializer::PainterDataAsKorvanPainter(*SamplePainter(2), *Host.App);
  // Snapshot of the text painter's data, used to prove that a failed cast leaves it unchanged.
  const std::string before = textPainter->GetData(0);
  EXPECT_THROW(TKorvanMetaDataBSONSerializer::PainterDataToKorvanPainter(*standard, *textPainter), EIntfCastError);
  EXPECT_EQ(textPainter->GetData(0), before);
  EXPECT_THROW(TKorvanMetaDataBSONSerializer::KorvanPainterToPainterData(*textPainter, *standard), EIntfCastError);
  EXPECT_TRUE(standard->IsEqual(SamplePainter(1).Get()));

  TRef<TOddPainter> odd = MakeRef<TOddPainter>();
  // An undefined kind gives empty text instead of an error, while both conversions below throw.
  EXPECT_EQ(TKorvanMetaDataBSONSerializer::KorvanPainterToBase64(*odd), "");
  EXPECT_THROW(TKorvanMetaDataBSONSerializer::PainterDataToKorvanPainter(*standard, *odd), EIntfCastError);
  EXPECT_THROW(TKorvanMetaDataBSONSerializer::KorvanPainterToPainterData(*odd, *standard), EIntfCastError);

  // a new host painter holds no data to read
  TRef<IKorvanPainter> fresh = NewHostPainter(kpkStandard);
  // A host painter that has never had data set cannot be read, and the reader throws the host's
  // exception rather than a cast error.
  EXPECT_THROW(TKorvanMetaDataBSONSerializer::KorvanPainterToPainterData(*fresh, *standard), EKorvanException);
}

// A painter of another type makes no host painter and hands nothing to one.
TEST_F(HostExchangeTest, PaintersOfAnotherTypeMakeAndChangeNothing) {
  TRef<TUntypedPainter> untyped = MakeRef<TUntypedPainter>();
  // No host painter exists for an untyped painter, so the result is null.
  EXPECT_FALSE(TKorvanMetaDataBSONSerializer::PainterDataAsKorvanPainter(*untyped, *Host.App));
  TRef<IKorvanPainter> textPainter =
      TKorvanMetaDataBSONSerializer::PainterDataAsKorvanPainter(*SamplePainter(2), *Host.App);
  const std::string before = textPainter->GetData(0);
  // Writing the untyped painter into a host painter does not throw and does not change its data.
  TKorvanMetaDataBSONSerializer::PainterDataToKorvanPainter(*untyped, *textPainter);
  EXPECT_EQ(textPainter->GetData(0), before);
  // reading one into it is the binary reader's failure
  try {
    TKorvanMetaDataBSONSerializer::KorvanPainterToPainterData(*textPainter, *untyped);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // The failure comes from the binary reader, which finds no painter type matching the target.
    EXPECT_EQ(e.Message(), "Не найден соответствующий тип PainterData");
  }
}

} // namespace

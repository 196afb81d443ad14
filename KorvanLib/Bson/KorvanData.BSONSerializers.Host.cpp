// Exchange of metadata and painters with the host: system-object data as the Base64 text of a BSON
// document, painter data as the Base64 text of the painter's binary form.
#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"

#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Serial/Serializers/KorvanData.BinarySerializers.h"
#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "Libraries/QelLib/serial/BSON.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int32_t kNoPainterKind = -1;

// The host painter kind of a painter type (1 standard, 2 text, 3 symbol), kNoPainterKind for another.
int32_t PainterKindOf(int16_t aTypeID) {
  switch (aTypeID) {
  case 1: return kpkStandard;
  case 2: return kpkText;
  case 3: return kpkSymbol;
  default:
    return kNoPainterKind;
  }
}

// The host painter as the interface of the painter type; a host painter of another kind raises the
// interface-cast error. Nil for a type that is none of the three.
TRef<IKorvanPainter> PainterInterfaceOf(IKorvanPainter& aPainter, int16_t aTypeID) {
  const TRef<IKorvanPainter> painter(&aPainter);
  switch (aTypeID) {
  case 1: return TRef<IKorvanPainter>(KorvanCast<IKorvanStdPainter>(painter).Get());
  case 2: return TRef<IKorvanPainter>(KorvanCast<IKorvanTextPainter>(painter).Get());
  case 3: return TRef<IKorvanPainter>(KorvanCast<IKorvanSymbolPainter>(painter).Get());
  default: return nullptr;
  }
}

// A new object of the class, filled from the document; a failed fill releases it.
template <class T> TRef<TObjectData> ReadAs(const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  TRef<T> data = MakeRef<T>();
  TKorvanMetaDataBSONSerializer::FromBSON(*data, aDoc, aConvertor);
  return TRef<TObjectData>(data.Get());
}

} // namespace

TRef<IBSONObject> TKorvanMetaDataBSONSerializer::KorvanSysObjectToBSON(IKorvanSysObjectInfo& anObject) {
  return TBSON::BSONObjectFromBytes(Base64Decode(anObject.GetData(1, 0)));
}

TRef<TObjectData> TKorvanMetaDataBSONSerializer::KorvanSysObjectToData(IKorvanSysObjectInfo& anObject,
                                                                      IKorvanIDConvertor* aConvertor) {
  const TRef<IBSONObject> doc = KorvanSysObjectToBSON(anObject);
  const int32_t typeCode = anObject.TypeCode();
  switch (typeCode) {
  case ksoArea: return ReadAs<TAreaData>(doc, aConvertor);
  case ksoRefBook: return ReadAs<TRefBookData>(doc, aConvertor);
  case ksoRasterMap: return ReadAs<TRasterMapData>(doc, aConvertor);
  case ksoVectorMap: return ReadAs<TVectorMapData>(doc, aConvertor);
  case ksoLayer: return ReadAs<TLayerData>(doc, aConvertor);
  case ksoStyle: return ReadAs<TStyleData>(doc, aConvertor);
  case ksoSemTable: return ReadAs<TSemTableData>(doc, aConvertor);
  default:
    throw EKorvanException(Format("TKorvanBase.KorvanSysObjectToData not implemented for type %d", {typeCode}));
  }
}

std::string TKorvanMetaDataBSONSerializer::BSONToBase64(const TRef<IBSONObject>& aDoc) {
  return BytesToBase64(TBSON::BSONObjectToBytes(aDoc));
}

void TKorvanMetaDataBSONSerializer::PainterDataToKorvanPainter(const TPainterData& aData, IKorvanPainter& aPainter) {
  if (PainterKindOf(aData.TypeID()) == kNoPainterKind) return;
  TMemoryStream stream;
  TKorvanDataBinarySerializer().SaveToStream(stream, aData);
  PainterInterfaceOf(aPainter, aData.TypeID())->SetData(BytesToBase64(stream.Bytes()), 0);
}

TRef<IKorvanPainter> TKorvanMetaDataBSONSerializer::PainterDataAsKorvanPainter(const TPainterData& aData,
                                                                               IKorvanApplication& anApplication) {
  const int32_t kind = PainterKindOf(aData.TypeID());
  if (kind == kNoPainterKind) return nullptr;
  TRef<IKorvanPainter> painter = KorvanCast<IKorvanPainter>(anApplication.CreateObject(kokPainter, TVariant(kind)));
  PainterDataToKorvanPainter(aData, *painter);
  return painter;
}

std::string TKorvanMetaDataBSONSerializer::KorvanPainterToBase64(IKorvanPainter& aPainter) {
  TRef<IKorvanPainter> painter(&aPainter);
  switch (aPainter.PainterKind()) {
  case kpkStandard: return KorvanCast<IKorvanStdPainter>(painter)->GetData(0);
  case kpkText: return KorvanCast<IKorvanTextPainter>(painter)->GetData(0);
  case kpkSymbol: return KorvanCast<IKorvanSymbolPainter>(painter)->GetData(0);
  default: return std::string();
  }
}

void TKorvanMetaDataBSONSerializer::KorvanPainterToPainterData(IKorvanPainter& aPainter, TPainterData& aData) {
  // A host painter of another kind fails the cast to the painter's interface: its form would read as
  // this painter's.
  PainterInterfaceOf(aPainter, aData.TypeID());
  const std::string text = KorvanPainterToBase64(aPainter);
  if (text.empty()) throw EKorvanException("The host painter holds no painter data");
  TMemoryStream stream(Base64Decode(text));
  TKorvanDataBinarySerializer().LoadFromStream(stream, aData);
}

#pragma once
// BSON documents of the metadata objects (areas, maps, layers, styles and painters, tables, projects,
// relations) and the visitor that writes the document of any metadata object.
// Readers fill the object they are given. A key read always reads as its null value when it is absent
// (0, 0.0, False, "", the empty GUID, the null id); an optional key that is absent leaves its field as it
// was. A value of the wrong kind raises the document model's conversion error, a malformed id "Invalid
// identifier: [...]", a malformed GUID text the platform's conversion error, each as it is; a missing
// nested document raises EKorvanBsonError naming the key. Ordinals are taken as they stand. What was read
// before stays read. Lists are cleared before they are filled unless said otherwise.

#include <cstdint>
#include <string>

#include "KorvanLib/Bson/KorvanData.BSONReaders.h"
#include "KorvanLib/Bson/KorvanData.HelperBSONSerializers.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "KorvanLib/Model/KorvanIDConvertors.h"
#include "Libraries/QelLib/serial/BSON.h"

class IKorvanSysObjectInfo;
class IKorvanPainter;
class IKorvanApplication;
class TTransformData;
class TTransformItem;

// Reading helpers of the metadata documents, beside the readers of BsonRead.
namespace KorvanBson {

// A 38-character GUID text; another text raises the platform's conversion error.
TGUID NeedGuidText(const TRef<IBSONObject>& aDoc, const std::string& aKey);
// Item anIndex of an array of documents (anArrayKey names the array in errors).
TRef<IBSONObject> NeedItemObject(const TRef<IBSONArray>& anArray, int32_t anIndex,
                                 const std::string& anArrayKey);

bool Has(const TRef<IBSONObject>& aDoc, const std::string& aKey);
// The value under aKey, or anInitial when the key is absent.
std::string OptString(const TRef<IBSONObject>& aDoc, const std::string& aKey, const std::string& anInitial);
bool OptBool(const TRef<IBSONObject>& aDoc, const std::string& aKey, bool anInitial);

// An enumeration written as its int32 ordinal, taken as it stands; absent: 0.
template <class E> E NeedOrdinal(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  return static_cast<E>(BsonRead::IntAt(aDoc, aKey));
}

template <class E> E OptOrdinal(const TRef<IBSONObject>& aDoc, const std::string& aKey, E anInitial) {
  return Has(aDoc, aKey) ? NeedOrdinal<E>(aDoc, aKey) : anInitial;
}

// Each document of the array (aKey names the array when an item is no document).
template <typename F> void EachItem(const TRef<IBSONArray>& anArray, const std::string& aKey, F aRead) {
  for (int32_t i = 0; i < anArray->Count(); ++i)
    aRead(NeedItemObject(anArray, i, aKey));
}

} // namespace KorvanBson

// Documents of the metadata objects; the convertor (may be nil) translates the ids between the local
// and the global form. Ids take the id form of TKorvanIDSerializer.
class TKorvanMetaDataBSONSerializer {
public:
  // ---- exchange with the host: system-object data as the Base64 text of a document, painter data as
  // the Base64 text of the painter's binary form ----
  // The object's document.
  static TRef<IBSONObject> KorvanSysObjectToBSON(IKorvanSysObjectInfo& anObject);
  // A new data object of the object's type code (0..6) read from its document; another code raises
  // "TKorvanBase.KorvanSysObjectToData not implemented for type <code>".
  static TRef<TObjectData> KorvanSysObjectToData(IKorvanSysObjectInfo& anObject, IKorvanIDConvertor* aConvertor);
  // The document's bytes as Base64 text without line breaks.
  static std::string BSONToBase64(const TRef<IBSONObject>& aDoc);
  // The painter's binary form to a host painter of the matching kind; a host painter of another kind
  // raises EIntfCastError, a painter of a type other than 1..3 changes nothing.
  static void PainterDataToKorvanPainter(const TPainterData& aData, IKorvanPainter& aPainter);
  // A new free host painter of the painter's kind holding its binary form; nil for a painter of a type
  // other than 1..3.
  static TRef<IKorvanPainter> PainterDataAsKorvanPainter(const TPainterData& aData, IKorvanApplication& anApplication);
  // The host painter's data text; empty for a kind the host does not define.
  static std::string KorvanPainterToBase64(IKorvanPainter& aPainter);
  // Reads the host painter's data into aData; a host painter of another kind than aData raises
  // EIntfCastError.
  static void KorvanPainterToPainterData(IKorvanPainter& aPainter, TPainterData& aData);

  TKorvanMetaDataBSONSerializer() = delete;

  static TRef<IBSONObject> ToBSON(const TAreaData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TAreaData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TProjectData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TProjectData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TVectorMapData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TVectorMapData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TRasterMapData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TRasterMapData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TLayerData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TLayerData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TSemTableData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TSemTableData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TRefBookData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TRefBookData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TStyleData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TStyleData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TProjectContentData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TProjectContentData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static TRef<IBSONObject> ToBSON(const TTopoRelationData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TTopoRelationData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);

  // The table part (header, "TableName", "Fields", "Indexes") without an object type; a database table
  // visits as this.
  static TRef<IBSONObject> ToBSON(const TTableData& aData, IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TTableData& aData, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  // The table part, "ObjectType" 22, "TableType", "ModuleOwner" and "ACL".
  static TRef<IBSONObject> DbTableDataToBSON(const TDbTableData& aData,
                                             IKorvanIDConvertor* aConvertor = nullptr);
  static void DbTableDataFromBSON(TDbTableData& aData, const TRef<IBSONObject>& aDoc,
                                  IKorvanIDConvertor* aConvertor = nullptr);

  // Fields and indexes: the writers clear aTarget, fill it and return it.
  static TRef<IBSONObject> ToBSON(const TFieldData& aField, const TRef<IBSONObject>& aTarget,
                                  IKorvanIDConvertor* aConvertor = nullptr);
  static void FromBSON(TFieldData& aField, const TRef<IBSONObject>& aDoc,
                       IKorvanIDConvertor* aConvertor = nullptr);
  static void TFieldDataListToBSON(const TFieldDataList& aList, const TRef<IBSONArray>& anArray,
                                   IKorvanIDConvertor* aConvertor = nullptr);
  static void TFieldDataListFromBSON(TFieldDataList& aList, const TRef<IBSONArray>& anArray,
                                     IKorvanIDConvertor* aConvertor = nullptr);
  // "FieldNames" is the index's field names taken as a comma text (a blank or a comma ends a name, a
  // quoted name keeps both) as an array; reading joins the names with a comma alone.
  static TRef<IBSONObject> ToBSON(const TIndexData& anIndex, const TRef<IBSONObject>& aTarget);
  static void FromBSON(TIndexData& anIndex, const TRef<IBSONObject>& aDoc);

  // Painters: the keys of the document's "Type" are read; a painter of another kind raises the invalid
  // type-cast error once the common keys are read.
  static TRef<IBSONObject> ToBSON(const TPainterData& aPainter, const TRef<IBSONObject>& aTarget);
  static void FromBSON(TPainterData& aPainter, const TRef<IBSONObject>& aDoc);
  static void TStdPainterDataToBSON(const TStdPainterData& aPainter, const TRef<IBSONObject>& aDoc);
  static void TStdPainterDataFromBSON(TStdPainterData& aPainter, const TRef<IBSONObject>& aDoc);
  static TRef<IBSONArray> ToBSON(const TPainterDataList& aList, const TRef<IBSONArray>& aTarget);
  static void FromBSON(TPainterDataList& aList, const TRef<IBSONArray>& anArray);

  // Transform lists and items ("Type" "T", "S", "R" or "Shear").
  static TRef<IBSONArray> ToBSON(const TTransformData& aList, const TRef<IBSONArray>& aTarget);
  static void FromBSON(TTransformData& aList, const TRef<IBSONArray>& anArray);
  static TRef<IBSONObject> ToBSON(const TTransformItem& anItem, const TRef<IBSONObject>& aTarget);
  // The keys of the item's own kind, whatever the document's "Type" says.
  static void FromBSON(TTransformItem& anItem, const TRef<IBSONObject>& aDoc);

  // The header of every metadata document but a painter's: "ID", "OwnerID", "Name", "Guid", "Identity".
  static void TMetaDataToBSON(const TMetaObjectData& aData, const TRef<IBSONObject>& aDoc,
                              IKorvanIDConvertor* aConvertor = nullptr);
  static void TMetaDataFromBSON(TMetaObjectData& aData, const TRef<IBSONObject>& aDoc,
                                IKorvanIDConvertor* aConvertor = nullptr);

  // {"Projects": [project document, ...]}.
  static TRef<IBSONObject> ProjectDataListToBSON(const Generics::TRefObjectList<TProjectData>& aList,
                                                 IKorvanIDConvertor* aConvertor = nullptr);
  static void ProjectDataListFromBSON(const TRef<IBSONObject>& aDoc,
                                      Generics::TRefObjectList<TProjectData>& aList,
                                      IKorvanIDConvertor* aConvertor = nullptr);
};

// Writes the document of any metadata object, always with its "ObjectType". Painters get 12; tables
// other than semantic tables and reference books 22 (a database table as a table, without its own keys).
class TMetaObjectDataBSONWriter : public TMetaObjectDataVisitor {
public:
  explicit TMetaObjectDataBSONWriter(IKorvanIDConvertor* aConvertor);

  void Visit(TAreaData& aData) override;
  void Visit(TVectorMapData& aData) override;
  void Visit(TRasterMapData& aData) override;
  void Visit(TLayerData& aData) override;
  void Visit(TStyleData& aData) override;
  void Visit(TProjectData& aData) override;
  void Visit(TTableData& aData) override;
  void Visit(TSemTableData& aData) override;
  void Visit(TRefBookData& aData) override;
  void Visit(TTopoRelationData& aData) override;
  void Visit(TRasterData& aData) override;
  void Visit(TStdPainterData& aData) override;
  void Visit(TSymbolPainterData& aData) override;
  void Visit(TTextPainterData& aData) override;
  void Visit(TProjectContentData& aData) override;
  void Visit(TFieldPainterModifierData& aData) override;
  void Visit(TFieldModifierData& aData) override;
  void Visit(TStyleModifierData& aData) override;

  // The document of the last visit.
  const TRef<IBSONObject>& BSONObject() const { return FBSONObject; }

  static TRef<IBSONObject> DoVisit(TMetaObjectData& aData, IKorvanIDConvertor* aConvertor);
  // DoVisit, then "ObjectType" when the document has none; a class without a code raises
  // "Неизвестный тип объекта".
  static TRef<IBSONObject> ToBSON(TMetaObjectData& aData, IKorvanIDConvertor* aConvertor = nullptr);

private:
  TRef<IBSONObject> FBSONObject;
  // Not held: a writer lives for one visit inside its caller's.
  IKorvanIDConvertor* FIDConvertor;
};

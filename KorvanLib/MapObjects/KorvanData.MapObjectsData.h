#pragma once
// Map objects of a host vector map in memory: semantic values and rows with the SQL fragments and key
// texts that write and match them, and objects with their shapes, semantic tables and topology links.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Model/KorvanData.TypesConverter.h"
#include "KorvanLib/Model/KorvanIDs.h"
#include "KorvanLib/Model/QelDbs.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/RefObjects.h"
#include "platform/ole/Variant.h"

class IKorvanSemDbDataSet;

// What the map-object writer does with an element.
enum TMapObjectElementOperation : uint8_t { eoNone, eoUpdate, eoDelete };

// One typed cell of a semantic row.
class TFieldValue : public TRefObject {
public:
  TFieldValue();
  TFieldValue(std::string_view aName, std::string_view aCaption, TFieldValueType aType, const TVariant& aValue);
  TFieldValue(const TFieldID& anID, TFieldValueType aType, const TVariant& aValue);
  // The type is found from the value (fvString when it has no semantic kind).
  TFieldValue(std::string_view aName, std::string_view aCaption, const TVariant& aValue);

  // Null and unassigned values are kept as they are; others are coerced to the type's column type.
  void Assign(std::string_view aName, std::string_view aCaption, TFieldValueType aType, const TVariant& aValue);
  // FText when set, else the value's text (empty for null).
  std::string AsString() const;
  // "Name:text", or "Name:null".
  std::string ToString() const;
  // Same field and type, and the same value by the rule of the type (doubles and dates bit for bit).
  bool IsEqual(const TFieldValue* anOther) const;

  TFieldID FID;
  TFieldValueType FType = fvNull;
  TVariant FValue;
  std::string FText;
};

// The cells of one semantic row, in order; owns them.
class TFieldValueList {
public:
  TFieldValueList() : FList(true) {}
  TFieldValueList(const TFieldValueList&) = delete;
  TFieldValueList& operator=(const TFieldValueList&) = delete;

  int32_t Count() const { return FList.Count(); }
  TFieldValue* GetItem(int32_t anIndex) const { return FList.Items(anIndex); }
  void Delete(int32_t anIndex) { FList.Delete(anIndex); }
  void Clear() { FList.Clear(); }
  TFieldValue* Add(TFieldValue* aValue);

  // Each returns the index of the new value; the value kind comes from the data-type word.
  int32_t AddVariant(const TFieldID& anID, TQelDbDataType aType, const TVariant& aValue);
  int32_t AddVariant(std::string_view aName, std::string_view aCaption, TQelDbDataType aType, const TVariant& aValue);
  int32_t AddVariant(std::string_view aName, TQelDbDataType aType, const TVariant& aValue);
  int32_t AddString(std::string_view aName, std::string_view aCaption, std::string_view aValue);
  int32_t AddInteger(std::string_view aName, std::string_view aCaption, int32_t aValue);
  int32_t AddInt64(std::string_view aName, std::string_view aCaption, int64_t aValue);
  int32_t AddFloat(std::string_view aName, std::string_view aCaption, double aValue);
  int32_t AddCurrency(std::string_view aName, std::string_view aCaption, double aValue);
  int32_t AddDateTime(std::string_view aName, std::string_view aCaption, double aValue);
  int32_t AddBoolean(std::string_view aName, std::string_view aCaption, bool aValue);
  int32_t AddBinary(std::string_view aName, std::string_view aCaption, const std::vector<uint8_t>& aValue);

  // -1 when nothing matches.
  int32_t IndexByID(const TFieldID& anID) const;
  int32_t IndexByName(std::string_view aName) const;
  // The first value of that name; when none has it, the first value of that caption.
  int32_t IndexByNameOrCaption(std::string_view aText) const;
  TFieldValue* FindByID(const TFieldID& anID) const;
  TFieldValue* FindByNameOrCaption(std::string_view aText) const;
  // Null when there is no such value.
  TVariant GetValue(std::string_view aName) const;
  std::string AsString(std::string_view aName) const;
  // True unless some value other than the key fields "ID" and "SIMID" is not null.
  bool IsNull() const;
  // Shares the other list's value objects.
  void Assign(const TFieldValueList& anOther);
  // Every value has an equal one of the same field in the other list, and the counts agree.
  bool IsEqual(const TFieldValueList& anOther) const;
  // ";" before each value's ToString.
  std::string ToString() const;

  Generics::TRefObjectList<TFieldValue> FList;
};

// A table column and the position of its cell in a row.
struct TFieldItem {
  std::string FieldName;
  int32_t FieldIndex = 0;
};
using TFieldItemDynArray = std::vector<TFieldItem>;

// One semantic row with its owner object and its pending operation.
class TSemDataRecord : public TRefObject {
public:
  TSemDataRecord() = default;

  // The values of the named fields (by name or caption) joined by ".".
  std::string GetKey(const std::vector<std::string>& aFieldNames) const;
  // The values of the key cells joined by "."; a null cell adds nothing.
  std::string GetKey(const TFieldItemDynArray& aKeyFields) const;
  // "?,?..." for the scheme; aParams gets the scheme's cell values.
  std::string GetValues(const TFieldItemDynArray& aScheme, TVariant& aParams) const;
  // "[A]=?,..." for the scheme and "[K]=? and ..." for the keys; aParams gets the scheme's cell values,
  // then the keys'.
  void GetUpdateValues(const TFieldItemDynArray& aKeyFields, const TFieldItemDynArray& aScheme,
                       std::string& aSetText, std::string& aWhereText, TVariant& aParams) const;
  bool IsEqual(const TSemDataRecord* anOther) const;

  std::string FObjectID;
  TKorvanID FID;
  TFieldValueList FValues;
  TMapObjectElementOperation FOperation = eoNone;
};

// The rows of one table, owned or not.
class TSemDataRecordList {
public:
  explicit TSemDataRecordList(bool anOwnObjects) : FList(anOwnObjects) {}
  TSemDataRecordList(const TSemDataRecordList&) = delete;
  TSemDataRecordList& operator=(const TSemDataRecordList&) = delete;

  int32_t Count() const { return FList.Count(); }
  TSemDataRecord* GetItem(int32_t anIndex) const { return FList.Items(anIndex); }
  TSemDataRecord* Add(TSemDataRecord* aRecord);
  void Delete(int32_t anIndex) { FList.Delete(anIndex); }
  void Clear() { FList.Clear(); }
  void SetOperation(TMapObjectElementOperation anOperation);
  // Drops the rows without user values, keeping the order of the others.
  void RemoveNullRecords();
  // By the records' id text, ascending (the null id first).
  void SortByRecotrID();
  // The first record whose key equals aKey (case-sensitive); -1.
  int32_t IndexByKey(const TFieldItemDynArray& aKeyFields, std::string_view aKey) const;
  bool IsEqual(const TSemDataRecordList& anOther) const;

  Generics::TRefObjectList<TSemDataRecord> FList;
};

// The rows of one semantic table.
class TSemDataTable : public TRefObject {
public:
  TSemDataTable() : FSemDataRecords(true) {}

  TKorvanID FTableID;
  TSemDataRecordList FSemDataRecords;
};

// The semantic tables of one map object, owned or not.
class TSemDataTableList {
public:
  explicit TSemDataTableList(bool anOwnObjects) : FList(anOwnObjects) {}
  TSemDataTableList(const TSemDataTableList&) = delete;
  TSemDataTableList& operator=(const TSemDataTableList&) = delete;

  int32_t Count() const { return FList.Count(); }
  TSemDataTable* GetItem(int32_t anIndex) const { return FList.Items(anIndex); }
  void Delete(int32_t anIndex) { FList.Delete(anIndex); }
  void Clear() { FList.Clear(); }
  TSemDataTable* Add(TSemDataTable* aTable);
  // Adds the record to the table of that id (created when missing).
  TSemDataRecord* Add(const TKorvanID& aTableID, TSemDataRecord* aRecord);
  // By the table id's ID text, case-sensitive; nil.
  TSemDataTable* Find(std::string_view anIDText) const;
  TSemDataTable* EnsureSemTable(const TKorvanID& aTableID);
  // The value of a field in record aRecordNo of a table; nil when there is none.
  TFieldValue* TryGetValue(const TBinId& aTableID, std::string_view aFieldName, int32_t aRecordNo) const;

  Generics::TRefObjectList<TSemDataTable> FList;
};

// SQL fragments and key texts of semantic rows.
class TFieldItems {
public:
  TFieldItems() = delete;

  // The names joined by ","; quoted as "[name]" when asked.
  static std::string GetFields(const TFieldItemDynArray& aFields, bool aQuote);
  // The current row's key values joined by "."; a null value adds nothing.
  static std::string GetKeyValue(const TFieldItemDynArray& aKeyFields, IKorvanSemDbDataSet& aDataSet);
};

// One styled contour of a map object.
class TShapeData : public TRefObject {
public:
  TShapeData();

  // The contour's bounds, or the empty (NaN) rectangle.
  TDRect GetBounds() const;
  bool IsEqual(const TShapeData* anOther) const;

  TKorvanID FID;
  TKorvanID FStyleID;
  TRef<TContour> FContour;
  TMapObjectElementOperation FOperation = eoNone;
};

// Shapes of a map object; holds a reference to each.
class TShapeDataList : public Generics::TRefObjectList<TShapeData> {
public:
  explicit TShapeDataList(bool anOwnObjects = false) : Generics::TRefObjectList<TShapeData>(anOwnObjects) {}

  TShapeData* Add(TShapeData* aShape);
  void Insert(int32_t anIndex, TShapeData* aShape) { Generics::TRefObjectList<TShapeData>::Insert(anIndex, aShape); }
  TShapeData* GetItem(int32_t anIndex) const { return Items(anIndex); }
  bool IsEqual(const TShapeDataList& anOther) const;
  // The union of the shapes' bounds; empty when none has any.
  TDRect GetBounds() const;
  int32_t CountStyleShapes(const TBinId& aStyleID) const;
  // Every style of this list has as many shapes in the other list.
  bool IsEqualByStyleCount(const TShapeDataList& anOther) const;
  double GetPerimeter() const;
  double GetSquare() const;
};

// Ids of the objects linked by topology, without repeated ids.
class TTopoLinksData : public TRefObject {
public:
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  void Clear() { FList.clear(); }
  // Ignored when an id of the same ID text is present.
  void Add(const TKorvanID& anID);
  // The strict local id parse; a malformed text raises before anything is added.
  void Add(std::string_view anIDText);
  // Compared case-sensitively with the stored (upper-case) texts; -1.
  int32_t GetIndex(std::string_view anIDText) const;
  bool Contains(std::string_view anIDText) const { return GetIndex(anIDText) >= 0; }
  void Delete(int32_t anIndex);
  void GetIDs(std::vector<std::string>& aList) const;
  // The ids only; the operation stays.
  void Assign(const TTopoLinksData& anOther);

  TKorvanIDDynArray FList;
  TMapObjectElementOperation FOperation = eoNone;
};

// A map object with its shapes, semantic rows and topology links.
class TMapObjectData : public TRefObject {
public:
  TMapObjectData();

  bool TryCalcBounds(TDRect& aBounds) const;
  // (0, 0, 0, 0) when no shape has bounds.
  TDRect CalcBounds() const;
  // Id, bounds and shapes; owner, area, semantics and links are not compared.
  bool IsEqual(const TMapObjectData* anOther) const;
  // Owner, area, id and bounds.
  void AssignInfo(const TMapObjectData* anOther);

  TKorvanID FOwnerID;
  TKorvanID FID;
  TKorvanID FAreaID;
  TDRect FBounds{0, 0, 0, 0};
  TShapeDataList FShapes;
  TSemDataTableList FSemDataTablesList;
  TRef<TTopoLinksData> FTopoLinks;
};

// A list of map objects, holding a reference to each.
class TMapObjectDataList : public Generics::TRefObjectList<TMapObjectData> {
public:
  explicit TMapObjectDataList(bool anOwnObjects = false)
      : Generics::TRefObjectList<TMapObjectData>(anOwnObjects) {}

  TMapObjectData* Add(TMapObjectData* anObject);
  TMapObjectData* GetItem(int32_t anIndex) const { return Items(anIndex); }
  bool FindIndex(const TBinId& anID, int32_t& anIndex) const;
  TMapObjectData* Find(const TBinId& anID) const;
  void GetIDs(std::vector<std::string>& aList) const;
  bool IsEqual(const TMapObjectDataList& anOther) const;
};

// A sector of a layer's map objects as the host describes it: ids, bounds, child sectors and the
// objects' stored bytes.
struct TSectorInfo {
  std::string ID;
  std::string LayerID;
  std::string AreaID;
  TDRect Bounds{0, 0, 0, 0};
  std::vector<TSectorInfo> Chailds;
  std::vector<uint8_t> Objects;
};

// A group of map objects.
class TSectorData : public TRefObject {
public:
  TMapObjectData* Add(TMapObjectData* anObject) { return FMapObjects.Add(anObject); }
  void Clear() { FMapObjects.Clear(); }
  bool IsEqual(const TSectorData* anOther) const { return FMapObjects.IsEqual(anOther->FMapObjects); }

  TMapObjectDataList FMapObjects;
};

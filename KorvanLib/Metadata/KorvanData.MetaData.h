#pragma once
// In-memory copies of the metadata objects of a host database: areas, projects, maps, layers, tables,
// relations, rasters, users and groups, styles with their painters, and modifiers. Each class lists its fields once in a member table (MetaMembers.h)
// with their exceptions; the table drives reset, comparison, copy and the walk over the members, and
// serializers walk the same table. A factory makes the class of an object-type code.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/Images/KorvanData.VectImagesData.h"
#include "KorvanLib/Metadata/MetaMembers.h"
#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Model/KorvanIDs.h"
#include "KorvanLib/Serial/GraphicUtils.h"
#include "Libraries/QelLib/foundation/BinIds.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/rtl/RefObjects.h"
#include "platform/ole/Guid.h"
#include "platform/ole/Variant.h"
#include "platform/rtl/Classes.h"

class TTransformData;
class TMetaObjectDataVisitor;

// A virtual operation called on a class that does not provide it.
QEL_DECLARE_EXCEPTION(EAbstractError, Exception);

enum TDbTableType : uint8_t { dttSysTable, dttModuleTable };

// Declares a metadata class described by a member table (QEL_DATA_MEMBERS in the .cpp); its DataClass
// gives the table to the value operations of TObjectData. Put it first in the class body.
#define QEL_META_OBJECT(aClass)                                                                              \
  QEL_DATA_CLASS(aClass)                                                                                     \
  const TDataClass& DataClass() const override { return ClassInfo(); }

// Base of every metadata object: its database id and the value operations.
class TObjectData : public TRefObject {
  QEL_DATA_CLASS(TObjectData)
  // The member table of the object's class.
  virtual const TDataClass& DataClass() const { return ClassInfo(); }

  const TBinId& ID() const { return FID; }
  void SetID(const TBinId& anID) { FID = anID; }
  // Strict parse of a 12-character id text; raises "Invalid identifier: [...]".
  void SetID(const TID& anID);

  // Resets the members that Clear covers.
  virtual void Clear();
  // The compared members; False for nil and for an object of another class (a class that compares
  // nothing of its own, such as TVectorMapData, is not checked: its base decides).
  virtual bool IsEqual(const TObjectData* aData) const;
  // The copied members, base part first; an object of another class (checked as for IsEqual) raises
  // EInvalidCast after the parts of the classes it shares were copied; nil raises it before anything
  // changes.
  virtual void Assign(const TObjectData* aData);
  // Calls the visitor's overload of the object's class; raises EAbstractError where there is none.
  virtual void Visit(TMetaObjectDataVisitor& aVisitor);

protected:
  TBinId FID;
};

// Name, GUID, owner and identity of a metadata object.
struct TMetaObjectInfo {
  std::string Name;
  TGUID Guid;
  TBinId OwnerID;
  std::string Identity;
};

// A named metadata object owned by another one.
class TMetaObjectData : public TObjectData {
  QEL_META_OBJECT(TMetaObjectData)
  const std::string& Name() const { return FName; }
  void SetName(std::string aValue) { FName = std::move(aValue); }
  const TGUID& Guid() const { return FGuid; }
  void SetGuid(const TGUID& aValue) { FGuid = aValue; }
  const TBinId& OwnerID() const { return FOwnerID; }
  void SetOwnerID(const TBinId& aValue) { FOwnerID = aValue; }
  // Strict parse of a 12-character id text; raises "Invalid identifier: [...]".
  void SetOwnerID(const TID& anID);
  const std::string& Identity() const { return FIdentity; }
  void SetIdentity(std::string aValue) { FIdentity = std::move(aValue); }
  TMetaObjectInfo Info() const { return {FName, FGuid, FOwnerID, FIdentity}; }
  void SetInfo(const TMetaObjectInfo& anInfo);

  TKorvanObjectType ObjectType() const { return TryGetKorvanObjectType(this); }
  static TKorvanObjectType TryGetKorvanObjectType(const TObjectData* aData);
  // A new object of the class of aType (painters by aPainterType 1 standard, 2 text, 3 symbol); nil for
  // codes without a class.
  static TRef<TMetaObjectData> CreateObject(TKorvanObjectType aType, int16_t aPainterType = 0);
  TKorvanID KorvanID() const;

protected:
  std::string FName;
  TGUID FGuid{};
  TBinId FOwnerID;
  std::string FIdentity;
};

class TAreaData : public TMetaObjectData {
  QEL_META_OBJECT(TAreaData)
  const TDRect& Bounds() const { return FBounds; }
  void SetBounds(const TDRect& aValue) { FBounds = aValue; }
  bool IsClassifier() const { return FIsClassifier; }
  void SetIsClassifier(bool aValue) { FIsClassifier = aValue; }
  // One coordinate of Bounds; the rectangle is not normalised.
  void SetX1(double aValue) { FBounds.X1 = aValue; }
  void SetY1(double aValue) { FBounds.Y1 = aValue; }
  void SetX2(double aValue) { FBounds.X2 = aValue; }
  void SetY2(double aValue) { FBounds.Y2 = aValue; }

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TDRect FBounds{0, 0, 0, 0};
  bool FIsClassifier = false;
};

// A map with the scale range in which it is shown.
class TMapData : public TMetaObjectData {
  QEL_META_OBJECT(TMapData)
  double VisibleMin() const { return FVisibleMin; }
  void SetVisibleMin(double aValue) { FVisibleMin = aValue; }
  double VisibleMax() const { return FVisibleMax; }
  void SetVisibleMax(double aValue) { FVisibleMax = aValue; }

private:
  double FVisibleMin = 0;
  double FVisibleMax = 0;
};

class TVectorMapData : public TMapData {
  QEL_META_OBJECT(TVectorMapData)
  const TBinId& AreaID() const { return FAreaID; }
  void SetAreaID(const TBinId& aValue) { FAreaID = aValue; }
  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TBinId FAreaID;
};

// A raster map: a grid of raster sheets from Offset, each TabSize / TabDiv large.
class TRasterMapData : public TMapData {
  QEL_META_OBJECT(TRasterMapData)
  TRasterMapData();
  ~TRasterMapData() override;

  const TDPoint& Offset() const { return FOffset; }
  void SetOffset(const TDPoint& aValue) { FOffset = aValue; }
  const TDPoint& TabSize() const { return FTabSize; }
  void SetTabSize(const TDPoint& aValue) { FTabSize = aValue; }
  const TPoint& TabDiv() const { return FTabDiv; }
  void SetTabDiv(int32_t X, int32_t Y) { FTabDiv = {X, Y}; }
  const TPoint& TabNumStep() const { return FTabNumStep; }
  void SetTabNumStep(int32_t X, int32_t Y) { FTabNumStep = {X, Y}; }
  const TPoint& TabNumStart() const { return FTabNumStart; }
  void SetTabNumStart(int32_t X, int32_t Y) { FTabNumStart = {X, Y}; }
  TColor Color() const { return FColor; }
  void SetColor(TColor aValue) { FColor = aValue; }
  TOriginalRasterSystem OriginalRasterSystem() const { return FOriginalRasterSystem; }
  void SetOriginalRasterSystem(TOriginalRasterSystem aValue) { FOriginalRasterSystem = aValue; }
  TTransformData* MapTransform() const { return FMapTransform.get(); }
  // Takes ownership and frees the previous transform; nil gives an empty transform.
  void SetMapTransform(std::unique_ptr<TTransformData> aValue);

  double GetRasterX(int32_t aNumX) const;
  double GetRasterY(int32_t aNumY) const;
  TDRect GetRasterRect(const TPoint& aRasterNum) const;

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TDPoint FOffset{0, 0};
  TDPoint FTabSize{0, 0};
  TPoint FTabDiv{0, 0};
  TPoint FTabNumStep{0, 0};
  TPoint FTabNumStart{0, 0};
  TColor FColor = 0;
  TOriginalRasterSystem FOriginalRasterSystem = orsGeodesic;
  std::unique_ptr<TTransformData> FMapTransform;
};

class TLayerData : public TMetaObjectData {
  QEL_META_OBJECT(TLayerData)
  double VisibleMin() const { return FVisibleMin; }
  void SetVisibleMin(double aValue) { FVisibleMin = aValue; }
  double VisibleMax() const { return FVisibleMax; }
  void SetVisibleMax(double aValue) { FVisibleMax = aValue; }
  const TBinId& RootSectorId() const { return FRootSectorID; }
  void SetRootSectorId(const TBinId& aValue) { FRootSectorID = aValue; }
  const std::string& ObjectNameTemplate() const { return FObjectNameTemplate; }
  void SetObjectNameTemplate(std::string aValue) { FObjectNameTemplate = std::move(aValue); }

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  double FVisibleMin = 0;
  double FVisibleMax = 0;
  TBinId FRootSectorID;
  std::string FObjectNameTemplate;
};

// One field of a table: database name and type, caption, reference-book link, default and expression.
class TFieldData : public TRefObject {
  QEL_DATA_CLASS(TFieldData)
  TFieldData();

  const TBinId& ID() const { return FID; }
  void SetID(const TBinId& aValue) { FID = aValue; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string aValue) { FCaption = std::move(aValue); }
  // A semantic type name.
  const std::string& DataType() const { return FDataType; }
  void SetDataType(std::string aValue) { FDataType = std::move(aValue); }
  const TBinId& RefBookID() const { return FRefBookID; }
  void SetRefBookID(const TBinId& aValue) { FRefBookID = aValue; }
  const std::string& RefBookKeyField() const { return FRefBookKeyField; }
  void SetRefBookKeyField(std::string aValue) { FRefBookKeyField = std::move(aValue); }
  const std::vector<std::string>& RefBookDisplayFields() const { return FRefBookDisplayFields; }
  void SetRefBookDisplayFields(std::vector<std::string> aValue) { FRefBookDisplayFields = std::move(aValue); }
  bool DataRequired() const { return FDataRequired; }
  void SetDataRequired(bool aValue) { FDataRequired = aValue; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(std::string aValue) { FDescription = std::move(aValue); }
  bool IsReadOnly() const { return FIsReadOnly; }
  void SetIsReadOnly(bool aValue) { FIsReadOnly = aValue; }
  bool IsExpression() const { return FIsExpression; }
  void SetIsExpression(bool aValue) { FIsExpression = aValue; }
  const std::string& Expression() const { return FExpression; }
  void SetExpression(std::string aValue) { FExpression = std::move(aValue); }
  bool IsDefaultValue() const { return FIsDefaultValue; }
  void SetIsDefaultValue(bool aValue) { FIsDefaultValue = aValue; }
  const TVariant& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(TVariant aValue) { FDefaultValue = std::move(aValue); }
  const std::string& Name() const { return FName; }
  void SetName(std::string aValue) { FName = std::move(aValue); }
  int32_t DataSize() const { return FDataSize; }
  void SetDataSize(int32_t aValue) { FDataSize = aValue; }
  int32_t Precision() const { return FPrecision; }
  void SetPrecision(int32_t aValue) { FPrecision = aValue; }
  bool Required() const { return FRequired; }
  void SetRequired(bool aValue) { FRequired = aValue; }

  // Name is exactly "ID".
  bool IsIDField() const;
  // Name is "SIMID" ignoring ASCII case.
  bool IsRecIDField() const;
  bool IsKeyField() const { return IsIDField() || IsRecIDField(); }
  bool IsUserDefinedField() const { return !IsKeyField(); }
  // Name is "ID" or "SIMID" ignoring case.
  bool Is_ID_Field() const;
  bool IsRefbookUsed() const { return !FRefBookID.IsEmpty(); }
  void ClearRefBook();
  // The key field followed by the display fields.
  std::vector<std::string> GetRefBookKeyAndDisplayFieldNames() const;
  bool IsSameFieldName(std::string_view aName) const;
  bool IsSameCaption(std::string_view aCaption) const;

  // Every field; display fields ignoring case, the default value as variants compare.
  bool IsEqual(const TFieldData* aData) const;
  void Assign(const TFieldData* aData);

private:
  TBinId FID;
  std::string FCaption;
  std::string FDataType;
  TBinId FRefBookID;
  std::string FRefBookKeyField;
  std::vector<std::string> FRefBookDisplayFields;
  bool FDataRequired = false;
  std::string FDescription;
  bool FIsReadOnly = false;
  bool FIsExpression = false;
  std::string FExpression;
  bool FIsDefaultValue = false;
  TVariant FDefaultValue;
  std::string FName;
  int32_t FDataSize = 0;
  int32_t FPrecision = 0;
  bool FRequired = false;
};

// One index of a table over the field names joined by ";".
class TIndexData : public TRefObject {
  QEL_DATA_CLASS(TIndexData)
  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(std::string aValue) { FFieldNames = std::move(aValue); }
  bool Primary() const { return FPrimary; }
  void SetPrimary(bool aValue) { FPrimary = aValue; }
  bool Unique() const { return FUnique; }
  void SetUnique(bool aValue) { FUnique = aValue; }

  bool IsEqual(const TIndexData* aData) const;
  void Assign(const TIndexData* aData);

private:
  std::string FFieldNames;
  bool FPrimary = false;
  bool FUnique = false;
};

class TFieldDataList : public Generics::TRefObjectList<TFieldData> {
public:
  explicit TFieldDataList(bool anOwnObjects) : Generics::TRefObjectList<TFieldData>(anOwnObjects) {}

  TFieldData* GetItem(int32_t anIndex) const { return Items(anIndex); }
  // Appends aFieldData, or a new empty field for nil; returns the field added.
  TFieldData* Add(TFieldData* aFieldData = nullptr);

  TFieldData* FindByID(const TBinId& anID) const;
  // Names and captions ignoring case; -1 or nil when absent.
  int32_t IndexByName(std::string_view aName) const;
  TFieldData* FindByName(std::string_view aName) const;
  TFieldData* FindByCaption(std::string_view aCaption) const;
  // The first field whose name or caption is aName.
  TFieldData* FindByNameOrCaption(std::string_view aName) const;
  // Raise Exception "Ошибка: не найдено поле [...]" / "Ошибка: не найдено поле \"...\"".
  TFieldData* NeedByID(const TBinId& anID) const;
  TFieldData* NeedByName(std::string_view aName) const;

  std::vector<std::string> FieldNames() const;
  bool IsLinkWithRefBook(const TBinId& aRefBookID) const;
  bool IsFieldRefBook(std::string_view aFieldName) const;
  // Moves "ID" to the first place and then "SIMID" to the second (names ignoring case).
  void ReOrderIDFields();
};

class TIndexDataList : public Generics::TRefObjectList<TIndexData> {
public:
  explicit TIndexDataList(bool anOwnObjects) : Generics::TRefObjectList<TIndexData>(anOwnObjects) {}
  TIndexData* GetItem(int32_t anIndex) const { return Items(anIndex); }
};

// A table with its fields and indexes; the lists release removed items rather than dispose of them.
class TTableData : public TMetaObjectData {
  QEL_META_OBJECT(TTableData)
  TTableData();
  ~TTableData() override;

  const std::string& TableName() const { return FTableName; }
  void SetTableName(std::string aValue) { FTableName = std::move(aValue); }
  TFieldDataList& Fields() const { return *FFields; }
  TIndexDataList& Indexes() const { return *FIndexes; }

  // Field identities by name over this table; the converter holds the table.
  TRef<IFieldNameToIDConverter> FieldNameToIDConverter();
  // Adds the primary index the table's kind needs; nothing for a plain table.
  virtual void EnsurePrimaryIndex() {}

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  std::string FTableName;
  std::unique_ptr<TFieldDataList> FFields;
  std::unique_ptr<TIndexDataList> FIndexes;
};

// A database table of the host or of a module; visited as a plain table.
class TDbTableData : public TTableData {
  QEL_META_OBJECT(TDbTableData)
  TDbTableType TableType() const { return FTableType; }
  void SetTableType(TDbTableType aValue) { FTableType = aValue; }
  const TGUID& ModuleOwner() const { return FModuleOwner; }
  void SetModuleOwner(const TGUID& aValue) { FModuleOwner = aValue; }
  int32_t ACL() const { return FACL; }
  void SetACL(int32_t aValue) { FACL = aValue; }

private:
  TDbTableType FTableType = dttSysTable;
  TGUID FModuleOwner{};
  int32_t FACL = 0;
};

class TSemTableData : public TTableData {
  QEL_META_OBJECT(TSemTableData)
  TSemTableLinkType LinkType() const { return FLinkType; }
  void SetLinkType(TSemTableLinkType aValue) { FLinkType = aValue; }
  bool IsOneToOne() const { return FLinkType == stLinkOneToOne; }
  // An "ID" field of size 12 and, for one-to-many rows, a "SIMID" field of size 12.
  bool IsValid() const;
  // Appends a primary unique index on "ID" ("ID;SIMID" for one-to-many) unless one has that key text.
  void EnsurePrimaryIndex() override;

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TSemTableLinkType FLinkType = stLinkOneToOne;
};

class TRefBookData : public TTableData {
  QEL_META_OBJECT(TRefBookData)
  TRefBookType RefBookType() const { return FType; }
  void SetRefBookType(TRefBookType aValue) { FType = aValue; }
  const std::string& GroupName() const { return FGroupName; }
  void SetGroupName(std::string aValue) { FGroupName = std::move(aValue); }

  // The fields of the first primary index, else the first field's name.
  std::vector<std::string> GetPrimaryIndexFields() const;
  // Without any index adds a primary one ("OWNER;CODE" when both fields exist, else the first field);
  // then marks the fields of every primary index required.
  void EnsurePrimaryIndex() override;

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TRefBookType FType = rbInternal;
  std::string FGroupName;
};

// A link between two objects; its own fields are not part of the value operations.
class TRelationData : public TMetaObjectData {
  QEL_META_OBJECT(TRelationData)
  TKorvanRelationType RelationType() const { return FRelationType; }
  void SetRelationType(TKorvanRelationType aValue) { FRelationType = aValue; }
  const TBinId& ObjectID1() const { return FObjectId1; }
  void SetObjectID1(const TBinId& aValue) { FObjectId1 = aValue; }
  const TBinId& ObjectID2() const { return FObjectId2; }
  void SetObjectID2(const TBinId& aValue) { FObjectId2 = aValue; }
  double Measure() const { return FMeasure; }
  void SetMeasure(double aValue) { FMeasure = aValue; }

private:
  TKorvanRelationType FRelationType = krtUnknown;
  TBinId FObjectId1;
  TBinId FObjectId2;
  double FMeasure = 0;
};

// A map shown in a project.
class TProjectContentData : public TRelationData {
  QEL_META_OBJECT(TProjectContentData)
  void Visit(TMetaObjectDataVisitor& aVisitor) override;
};

class TTopoRelationData : public TRelationData {
  QEL_META_OBJECT(TTopoRelationData)
  TTopoRelationData();

  TTopologyReaction Reaction1() const { return FReaction1; }
  void SetReaction1(TTopologyReaction aValue) { FReaction1 = aValue; }
  TTopologyReaction Reaction2() const { return FReaction2; }
  void SetReaction2(TTopologyReaction aValue) { FReaction2 = aValue; }

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TTopologyReaction FReaction1 = trNone;
  TTopologyReaction FReaction2 = trNone;
};

// One raster sheet of a raster map: its grid number, file and margins.
class TRasterData : public TMetaObjectData {
  QEL_META_OBJECT(TRasterData)
  const TBinId& AreaID() const { return FAreaID; }
  void SetAreaID(const TBinId& aValue) { FAreaID = aValue; }
  const TPoint& Num() const { return FNum; }
  void SetNum(const TPoint& aValue) { FNum = aValue; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string aValue) { FFileName = std::move(aValue); }
  int32_t ReperLeft() const { return FReperLeft; }
  void SetReperLeft(int32_t aValue) { FReperLeft = aValue; }
  int32_t ReperRight() const { return FReperRight; }
  void SetReperRight(int32_t aValue) { FReperRight = aValue; }
  int32_t ReperTop() const { return FReperTop; }
  void SetReperTop(int32_t aValue) { FReperTop = aValue; }
  int32_t ReperBottom() const { return FReperBottom; }
  void SetReperBottom(int32_t aValue) { FReperBottom = aValue; }
  TColor Color() const { return FColor; }
  void SetColor(TColor aValue) { FColor = aValue; }

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TBinId FAreaID;
  TPoint FNum{0, 0};
  std::string FFileName;
  int32_t FReperLeft = 0;
  int32_t FReperRight = 0;
  int32_t FReperTop = 0;
  int32_t FReperBottom = 0;
  TColor FColor = 0;
};

// The ordered ids of one owner in a project layout.
class TViewOrderItemData : public TRefObject {
  QEL_DATA_CLASS(TViewOrderItemData)
  const std::string& Owner() const { return FOwner; }
  void SetOwner(std::string aValue) { FOwner = std::move(aValue); }
  std::vector<std::string>& ListID() { return FListID; }
  const std::vector<std::string>& ListID() const { return FListID; }

  void Clear();
  bool IsEqual(const TViewOrderItemData* aData) const;
  void Assign(const TViewOrderItemData* aData);

private:
  std::string FOwner;
  std::vector<std::string> FListID;
};

// Owning list of view-order items.
class TViewOrderData : public TRefObject {
  QEL_DATA_CLASS(TViewOrderData)
  TViewOrderData();
  ~TViewOrderData() override;

  int32_t Count() const { return FList->Count(); }
  // Appends a new empty item.
  TViewOrderItemData* Add();
  void Delete(int32_t anIndex) { FList->Delete(anIndex); }
  TViewOrderItemData* GetItem(int32_t anIndex) const { return FList->Items(anIndex); }

  void Clear();
  bool IsEqual(const TViewOrderData* aData) const;
  // Rebuilds the list with copies of aData's items.
  void Assign(const TViewOrderData* aData);

private:
  std::unique_ptr<Generics::TRefObjectList<TViewOrderItemData>> FList;
};

class TLayoutPropertiesData : public TViewOrderData {
  QEL_DATA_CLASS(TLayoutPropertiesData)
};

// How a project shows its maps: drawing order, selection and properties.
class TProjectLayoutData : public TRefObject {
  QEL_DATA_CLASS(TProjectLayoutData)
  TProjectLayoutData();

  TViewOrderData& ViewOrder() const { return *FViewOrder; }
  TViewOrderItemData& SelectedItems() const { return *FSelectedItems; }
  TLayoutPropertiesData& Properties() const { return *FProperties; }

  void Clear();
  bool IsEqual(const TProjectLayoutData* aData) const;
  void Assign(const TProjectLayoutData* aData);

private:
  TRef<TViewOrderData> FViewOrder;
  TRef<TViewOrderItemData> FSelectedItems;
  TRef<TLayoutPropertiesData> FProperties;
};

class TProjectData : public TMetaObjectData {
  QEL_META_OBJECT(TProjectData)
  TProjectData();

  TKorvanProjectType ProjectType() const { return FType; }
  void SetProjectType(TKorvanProjectType aValue) { FType = aValue; }
  const TBinId& UserID() const { return FUserID; }
  void SetUserID(const TBinId& aValue) { FUserID = aValue; }
  TProjectLayoutData& Layout() const { return *FLayout; }
  bool Locked() const { return FLocked; }
  void SetLocked(bool aValue) { FLocked = aValue; }
  const TGUID& ModuleID() const { return FModuleID; }
  void SetModuleID(const TGUID& aValue) { FModuleID = aValue; }

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TKorvanProjectType FType = kptProject;
  TBinId FUserID;
  TRef<TProjectLayoutData> FLayout;
  bool FLocked = false;
  TGUID FModuleID{};
};

class TProjectContentDataList : public Generics::TRefObjectList<TProjectContentData> {
public:
  explicit TProjectContentDataList(bool anOwnObjects)
      : Generics::TRefObjectList<TProjectContentData>(anOwnObjects) {}
  TProjectContentData* GetItem(int32_t anIndex) const { return Items(anIndex); }
};

// One access-control entry: operations set and cleared for a user on an object.
class TACLData : public TRefObject {
  QEL_DATA_CLASS(TACLData)
  TBinId UserID;
  TBinId ObjectID;
  std::string SubClassID;
  int32_t UserKind = 0;
  int32_t SetOperations = 0;
  int32_t ClearOperations = 0;

  bool IsEqual(const TACLData* aData) const;
  void Assign(const TACLData* aData);
};

class TACLDataList : public Generics::TRefObjectList<TACLData> {
public:
  explicit TACLDataList(bool anOwnObjects) : Generics::TRefObjectList<TACLData>(anOwnObjects) {}
  TACLData* GetItem(int32_t anIndex) const { return Items(anIndex); }
  // The first entry of that user (object) whose sub-class is exactly aSubClass; nil when none.
  TACLData* FindByUser(std::string_view aSubClass, const TBinId& aUserID) const;
  TACLData* FindByObject(std::string_view aSubClass, const TBinId& anObjectID) const;
};

class TUserData : public TRefObject {
  QEL_DATA_CLASS(TUserData)
  TUserData() : FACLData(true) {}

  TACLDataList& ACLData() { return FACLData; }
  std::vector<std::string>& Groups() { return FGroups; }

  TBinId ID;
  std::string Name;
  std::string FullName;
  std::string Description;
  std::string Password;
  TBinId AreaID;

private:
  TACLDataList FACLData;
  std::vector<std::string> FGroups;
};

class TUserGroupData : public TRefObject {
  QEL_DATA_CLASS(TUserGroupData)
  TUserGroupData() : FACLData(true) {}

  TACLDataList& ACLData() { return FACLData; }
  std::vector<std::string>& Members() { return FMembers; }

  TBinId ID;
  std::string Name;
  std::string Description;

private:
  TACLDataList FACLData;
  std::vector<std::string> FMembers;
};

// ---- Styles and painters

// How the shapes of a style behave: geometry, menus, paint order and how they are drawn when created.
class TStyleInfo : public TRefObject {
  QEL_DATA_CLASS(TStyleInfo)
  // Cleared from the start.
  TShapeGeometryType GeometryType = gtUnknown;
  TShapeKind ShapeKind = skUnknown;
  bool IsMultiShape = true;
  bool IsArcsEnabled = true;
  bool DefineGeometry = true;
  bool CreationMenu = true;
  bool AddShapeMenu = true;
  bool ChangeStyleMenu = true;
  TPaintOrder PaintOrder = poNormal;
  TStartingEdge CreationStartingEdge = seLine;
  TClosingEdge CreationClosingEdge = ceNone;
  bool CreationStartingOrtho = false;
  bool CreationClosingOrtho = false;
  int32_t MinPointCount = 0;
  int32_t MaxPointCount = 0;

  void Clear();
  void Assign(const TStyleInfo* V);
  bool IsEqual(const TStyleInfo* V) const;

  // 1 defines geometry, 2 / 4 / 8 no creation / add-shape / change-style menu, 0x10..0x30 paint order.
  int32_t GetFlags() const;
  // A paint order other than 0x00..0x30 fails the internal check "Unknown paint order" after the Booleans
  // were set; the order stays.
  void SetFromFlags(int32_t aFlags);
  // Point counts that do not fit in 16 bits raise EKorvanException, nothing given out.
  TCreateAttrs GetCreateAttrs() const;
  void SetFromCreateAttrs(const TCreateAttrs& aCreateAttrs);
  TCommandType GetLineType() const;
  TCommandType GetClosingType() const;
  // Other command types leave the edge as it is.
  void SetFromLineType(TCommandType aLineType);
  void SetFromClosingType(TCommandType aClosingType);
};

// How a style draws within a scale range; the kinds differ by TypeID (1 standard, 2 text, 3 symbol).
// Clear leaves a painter's own fields; its own id (which hides the object's id) is copied, not compared.
class TPainterData : public TMetaObjectData {
  QEL_META_OBJECT(TPainterData)
  int16_t TypeID() const { return FTypeID; }
  const TBinId& ID() const { return FID; }
  void SetID(const TBinId& aValue) { FID = aValue; }
  double VisibleMin() const { return FVisibleMin; }
  void SetVisibleMin(double aValue) { FVisibleMin = aValue; }
  double VisibleMax() const { return FVisibleMax; }
  void SetVisibleMax(double aValue) { FVisibleMax = aValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool aValue) { FEnabled = aValue; }

  // "std", "text" or "symbol".
  virtual std::string PainterType() const = 0;
  // A new painter of the same kind and content.
  virtual TRef<TPainterData> Clone() const = 0;
  // Reads the painter's element field by field; a bad element raises and leaves what was read before it.
  void LoadFromXML(const TXmlElement& aNode);
  virtual void SaveToXML(TXmlElement& aNode) const;
  // A new free-standing element "Painter" filled by SaveToXML.
  TXmlElement ToXml() const;
  // A new painter of the kind the element's "type" names (ignoring ASCII case); nil for another.
  static TRef<TPainterData> CreatePainter(const TXmlElement& aNode);

protected:
  explicit TPainterData(int16_t aTypeID) : FTypeID(aTypeID) {}
  // Reads this level's attributes and children after the base's.
  virtual void ReadXML(const TXmlElement& aNode);

private:
  int16_t FTypeID;
  TBinId FID;
  double FVisibleMin = 0;
  double FVisibleMax = 0;
  bool FEnabled = true;
};

// Fills and outlines shapes with a brush and a pen.
class TStdPainterData : public TPainterData {
  QEL_META_OBJECT(TStdPainterData)
  TStdPainterData() : TPainterData(1) {}
  std::string PainterType() const override { return "std"; }
  TRef<TPainterData> Clone() const override;
  void SaveToXML(TXmlElement& aNode) const override;
  void Visit(TMetaObjectDataVisitor& aVisitor) override;

  TBrushAttrsEx BrushAttrs = MakeBrushAttrs(bsSolid, 0xFFFFFF, 0, 0);
  TPenAttrsEx PenAttrs = MakePenAttrs(psSolid, 0, pmCopy, 0, 0);

protected:
  void ReadXML(const TXmlElement& aNode) override;
};

// Writes a text at shapes, its letters filled and outlined when UsePenAndBrush.
class TTextPainterData : public TPainterData {
  QEL_META_OBJECT(TTextPainterData)
  TTextPainterData() : TPainterData(2) {}
  std::string PainterType() const override { return "text"; }
  TRef<TPainterData> Clone() const override;
  void SaveToXML(TXmlElement& aNode) const override;
  void Visit(TMetaObjectDataVisitor& aVisitor) override;

  // 1 Opaque, 2 UsePenAndBrush, 0x10 / 0x20 centred / right, 0x100 / 0x200 centred / top; of two bits of
  // one alignment the higher wins.
  int32_t Flags() const;
  void SetFlags(int32_t aValue);

  TFontAttrsEx FontAttrs = InitFontAttrs();
  std::string Text;
  TColor BackColor = 0xFFFFFF;
  TBrushAttrsEx BrushAttrs = InitBrushAttrs();
  TPenAttrsEx PenAttrs = InitPenAttrs();
  TextPainterHorAlign HorAlign = tpfHorLeft;
  TextPainterVerAlign VerAlign = tpfVerBottom;
  bool Opaque = false;
  bool UsePenAndBrush = false;

protected:
  void ReadXML(const TXmlElement& aNode) override;
};

// Draws a vector image at shapes, by one of the paint methods.
class TSymbolPainterData : public TPainterData {
  QEL_META_OBJECT(TSymbolPainterData)
  TSymbolPainterData();
  ~TSymbolPainterData() override;
  std::string PainterType() const override { return "symbol"; }
  TRef<TPainterData> Clone() const override;
  void SaveToXML(TXmlElement& aNode) const override;
  void Visit(TMetaObjectDataVisitor& aVisitor) override;

  TVectImageData& Picture() const { return *FPicture; }
  double PictureZoomScale() const { return FPictureZoomScale; }
  void SetPictureZoomScale(double aValue) { FPictureZoomScale = aValue; }
  TPicturePaintMethod PaintMethod() const { return FPaintMethod; }
  void SetPaintMethod(TPicturePaintMethod aValue) { FPaintMethod = aValue; }
  bool IgnorePictureZoomScaleForFontSizesAndLineWidths() const {
    return FIgnorePictureZoomScaleForFontSizesAndLineWidths;
  }
  void SetIgnorePictureZoomScaleForFontSizesAndLineWidths(bool aValue) {
    FIgnorePictureZoomScaleForFontSizesAndLineWidths = aValue;
  }
  bool IsOriented() const { return FIsOriented; }
  void SetIsOriented(bool aValue) { FIsOriented = aValue; }

protected:
  void ReadXML(const TXmlElement& aNode) override;

private:
  std::unique_ptr<TVectImageData> FPicture;
  double FPictureZoomScale = 0;
  TPicturePaintMethod FPaintMethod = ppmSingle;
  bool FIgnorePictureZoomScaleForFontSizesAndLineWidths = false;
  bool FIsOriented = false;
};

// The painters of a style, in drawing order.
class TPainterDataList : public Generics::TRefObjectList<TPainterData> {
public:
  explicit TPainterDataList(bool anOwnObjects = false) : Generics::TRefObjectList<TPainterData>(anOwnObjects) {}

  TPainterData* GetItem(int32_t anIndex) const { return Items(anIndex); }
  TPainterData* Add(TPainterData* aPainter);
  // 1 standard, 2 text, 3 symbol; another type raises Exception "Unknown painter type <%d>".
  static TRef<TPainterData> CreatePainter(int16_t aPainterTypeID);

  // Empties the list, then adds a painter for every element "Painter" of a known type, in document order;
  // a bad element raises and the painters before it stay.
  void LoadFromXML(const TXmlElement& aNode);
  void SaveToXML(TXmlElement& aNode) const;
  // Clones of aList's painters in place of this list's; nothing for itself.
  void Assign(const TPainterDataList* aList);
  bool IsEqual(const TPainterDataList* aList) const;
};

// A style: its behaviour and its painters (removed painters are released).
class TStyleData : public TMetaObjectData {
  QEL_META_OBJECT(TStyleData)
  TStyleData();
  ~TStyleData() override;

  TStyleInfo& StyleInfo() const { return *FStyleInfo; }
  TPainterDataList& Painters() const { return *FPainters; }

  // The base's and the style info's reset with a minimum of one point, and no painters.
  void Clear() override;
  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TRef<TStyleInfo> FStyleInfo;
  std::unique_ptr<TPainterDataList> FPainters;
};

// ---- Modifiers

enum THiddenFlag : uint8_t { hfInherited, hfHidden, hfVisible };
enum TFieldDiapazonType : uint8_t { fdtNone, fdtRefBook, fdtFloat, fdtBoolean, fdtString };

// A change of painters (the text Modifications) for one painter kind, owned by a style or a range.
class TPainterModifierData : public TRefObject {
  QEL_DATA_CLASS(TPainterModifierData)
  // A new GUID as its id.
  explicit TPainterModifierData(std::string anOwnerID = {});

  const std::string& OwnerID() const { return FOwnerID; }
  void SetOwnerID(std::string aValue) { FOwnerID = std::move(aValue); }
  const TGUID& ID() const { return FID; }
  void SetID(const TGUID& aValue) { FID = aValue; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string aValue) { FCaption = std::move(aValue); }
  int16_t PainterType() const { return FType; }
  void SetPainterType(int16_t aValue) { FType = aValue; }
  const std::string& Modifications() const { return FModifications; }
  void SetModifications(std::string aValue) { FModifications = std::move(aValue); }

  // Id, caption, painter type and modifications; not the owner.
  void Assign(const TPainterModifierData* aModifier);

private:
  std::string FOwnerID;
  TGUID FID{};
  std::string FCaption;
  int16_t FType = 0;
  std::string FModifications;
};

// Painter modifiers of one owner; new items get the list's owner id.
class TPainterModifierDataList : public Generics::TRefObjectList<TPainterModifierData> {
public:
  TPainterModifierDataList(std::string anOwnerID, bool anOwnObjects)
      : Generics::TRefObjectList<TPainterModifierData>(anOwnObjects), FOwnerID(std::move(anOwnerID)) {}

  const std::string& OwnerID() const { return FOwnerID; }
  void SetOwnerID(std::string aValue) { FOwnerID = std::move(aValue); }
  TPainterModifierData* GetItem(int32_t anIndex) const { return Items(anIndex); }

  TPainterModifierData* FindByID(const TGUID& anID) const;
  using Generics::TRefObjectList<TPainterModifierData>::Delete;
  void Delete(const TGUID& anID);
  // Painter type and caption exactly.
  TPainterModifierData* FindByName(int16_t aType, std::string_view aName) const;
  void DeleteByName(int16_t aType, std::string_view aName);
  // Appends a new modifier "Новый метод рисования" of that painter type owned by aStyleID.
  TPainterModifierData* CreatePainter(const std::string& aStyleID, int16_t aType);
  // A new, unlisted modifier of this list's owner.
  TRef<TPainterModifierData> NewItem() const { return MakeRef<TPainterModifierData>(FOwnerID); }
  // Copies of aList's modifiers, owned by this list's owner, in place of this list's; nothing for itself.
  void Assign(const TPainterModifierDataList* aList);

private:
  std::string FOwnerID;
};

// A value range of a field: its caption and its value (the upper bound of a number range).
class TDiapazon : public TRefObject {
  QEL_DATA_CLASS(TDiapazon)
  std::string Caption;
  TVariant Value;

  void Assign(const TDiapazon* aDiapazon);
};

// An item that applies to one range of a field's values.
class TDiapazonData : public TRefObject {
  QEL_DATA_CLASS(TDiapazonData)
  TDiapazonData() : FDiapazon(MakeRef<TDiapazon>()) {}
  TDiapazon& Diapazon() const { return *FDiapazon; }
  void Assign(const TDiapazonData* aData);

private:
  TRef<TDiapazon> FDiapazon;
};

// The painter modifiers of one range.
class TDiapazonPainterModifierData : public TDiapazonData {
  QEL_DATA_CLASS(TDiapazonPainterModifierData)
  TDiapazonPainterModifierData() : FModifiers(std::make_unique<TPainterModifierDataList>("", true)) {}
  TPainterModifierDataList& Modifiers() const { return *FModifiers; }
  // The range and copies of the modifiers.
  void Assign(const TDiapazonPainterModifierData* aData);

private:
  std::unique_ptr<TPainterModifierDataList> FModifiers;
};

// Ranges of a field's values.
template <class T> class TDiapazonDataList : public Generics::TRefObjectList<T> {
public:
  explicit TDiapazonDataList(bool anOwnObjects) : Generics::TRefObjectList<T>(anOwnObjects) {}
  // An index outside the items raises EArgumentOutOfRangeException.
  T* GetItem(int32_t anIndex) const {
    if (anIndex < 0 || anIndex >= this->Count())
      throw EArgumentOutOfRangeException("Argument out of range");
    return this->Items(anIndex);
  }
};

class TDiapazonPainterModifierDataList : public TDiapazonDataList<TDiapazonPainterModifierData> {
public:
  TDiapazonPainterModifierDataList() : TDiapazonDataList<TDiapazonPainterModifierData>(true) {}
  // aList's very ranges in place of this list's (the two lists then share them); nothing for itself.
  void Assign(const TDiapazonPainterModifierDataList* aList);
};

// A modification of a style for the rows of a table's field. Clear and IsEqual are those of a named
// object; Assign copies the modifier's fields as well.
class TModifierData : public TMetaObjectData {
  QEL_META_OBJECT(TModifierData)
  const TID& StyleID() const { return FStyleID; }
  void SetStyleID(const TID& aValue) { FStyleID = aValue; }
  const TID& TableID() const { return FTableID; }
  void SetTableID(const TID& aValue) { FTableID = aValue; }
  const std::string& FieldID() const { return FFieldID; }
  void SetFieldID(std::string aValue) { FFieldID = std::move(aValue); }

private:
  TID FStyleID;
  TID FTableID;
  std::string FFieldID;
};

// Painters of a style chosen by the range a field's value falls in.
class TFieldPainterModifierData : public TModifierData {
  QEL_META_OBJECT(TFieldPainterModifierData)
  TFieldPainterModifierData();
  ~TFieldPainterModifierData() override;

  TFieldDiapazonType DiapazonType() const { return FDiapazonType; }
  void SetDiapazonType(TFieldDiapazonType aValue) { FDiapazonType = aValue; }
  TDiapazonPainterModifierDataList& Modifiers() const { return *FList; }
  // The range that applies to the value, or nil.
  TDiapazonPainterModifierData* GetDiapazon(const TVariant& aValue) const;

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  TFieldDiapazonType FDiapazonType = fdtNone;
  std::unique_ptr<TDiapazonPainterModifierDataList> FList;
};

// Whether a field is shown, and its caption.
class TFieldModifierData : public TModifierData {
  QEL_META_OBJECT(TFieldModifierData)
  THiddenFlag HiddenFlag() const { return FHiddenFlag; }
  void SetHiddenFlag(THiddenFlag aValue) { FHiddenFlag = aValue; }
  const std::string& FieldCaption() const { return FFieldCaption; }
  void SetFieldCaption(std::string aValue) { FFieldCaption = std::move(aValue); }

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  THiddenFlag FHiddenFlag = hfInherited;
  std::string FFieldCaption;
};

// Painter modifiers of a style.
class TStyleModifierData : public TModifierData {
  QEL_META_OBJECT(TStyleModifierData)
  TStyleModifierData();
  ~TStyleModifierData() override;

  TPainterModifierDataList& Modifiers() const { return *FList; }

  void Visit(TMetaObjectDataVisitor& aVisitor) override;

private:
  std::unique_ptr<TPainterModifierDataList> FList;
};

// One operation per concrete metadata class.
class TMetaObjectDataVisitor {
public:
  virtual ~TMetaObjectDataVisitor() = default;

  virtual void Visit(TAreaData& aData) = 0;
  virtual void Visit(TVectorMapData& aData) = 0;
  virtual void Visit(TRasterMapData& aData) = 0;
  virtual void Visit(TLayerData& aData) = 0;
  virtual void Visit(TStyleData& aData) = 0;
  virtual void Visit(TProjectData& aData) = 0;
  virtual void Visit(TTableData& aData) = 0;
  virtual void Visit(TSemTableData& aData) = 0;
  virtual void Visit(TRefBookData& aData) = 0;
  virtual void Visit(TTopoRelationData& aData) = 0;
  virtual void Visit(TRasterData& aData) = 0;
  virtual void Visit(TStdPainterData& aData) = 0;
  virtual void Visit(TSymbolPainterData& aData) = 0;
  virtual void Visit(TTextPainterData& aData) = 0;
  virtual void Visit(TProjectContentData& aData) = 0;
  virtual void Visit(TFieldPainterModifierData& aData) = 0;
  virtual void Visit(TFieldModifierData& aData) = 0;
  virtual void Visit(TStyleModifierData& aData) = 0;
};

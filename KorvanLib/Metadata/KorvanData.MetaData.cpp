/*
 * Holds the metadata objects of a vector-map model: areas, maps, layers, tables and their fields,
 * semantic tables, reference books, relations, rasters, projects, styles with their painters, and
 * modifiers. Most of their clear, compare and copy work goes through member tables declared with
 * QEL_DATA_MEMBERS, each chained to its base class's table, so each member's flags decide whether
 * it is reset, compared or copied. Two factories build an object from a kind or a painter type,
 * and TryGetKorvanObjectType maps an object back to its kind. Each concrete class's Visit hands
 * itself to a visitor. Painters read and write themselves as XML, while style and text-painter
 * settings are packed to and from integer flag words.
 */
#include "KorvanLib/Metadata/KorvanData.MetaData.h"

#include <array>
#include <climits>
#include <cmath>

#include "Libraries/CoordinateSystems/Transformer.h"
#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// Thrown by TObjectData::Visit, so visiting an object whose class has no Visit of its own fails at
// run time instead of reaching a visitor overload.
[[noreturn]] void AbstractCall() { throw EAbstractError("Abstract Error"); }

// Field identities of one table, which the converter keeps alive.
class TTableDataFieldNameToIDConverter : public TRefObject, public IFieldNameToIDConverter {
public:
  // The raw pointer is wrapped in a TRef, so the table must be a reference-counted object;
  // FieldNameToIDConverter passes its own this.
  explicit TTableDataFieldNameToIDConverter(TTableData* aTable) : FTable(aTable) {}

  // The name lookup ignores case, and a hit returns the field's stored name and caption, so "id"
  // yields the spelling the table holds; an unknown name passes through unchanged with an empty
  // caption.
  TFieldID GetFieldID(std::string_view aFieldName) override {
    TFieldID result;
    if (TFieldData* field = FTable->Fields().FindByName(aFieldName))
      result.Assign(field->Name(), field->Caption());
    else
      result.Assign(aFieldName, "");
    return result;
  }

private:
  TRef<TTableData> FTable;
};

} // namespace

// ---- TObjectData

void TObjectData::SetID(const TID& anID) { FID = StrToBinId(anID.Text()); }

// Only FID is listed here; Clear, IsEqual and Assign below use DataClass() rather than
// ClassInfo(), so they work from the table the object reports for itself.
QEL_DATA_MEMBERS(TObjectData, nullptr, Member(QEL_M(FID)))

void TObjectData::Clear() { ClearMembers(*this, DataClass()); }

bool TObjectData::IsEqual(const TObjectData* aData) const { return SameMembers(*this, aData, DataClass()); }

void TObjectData::Assign(const TObjectData* aData) { CopyMembers(*this, aData, DataClass()); }

// Each concrete class below overrides Visit, so reaching this one means the class has no visitor
// entry.
void TObjectData::Visit(TMetaObjectDataVisitor&) { AbstractCall(); }

// ---- TMetaObjectData

// The GUID is compared as a value, which is the same as comparing its text forms.
QEL_DATA_MEMBERS(TMetaObjectData, &TObjectData::ClassInfo, Member(QEL_M(FName)), Member(QEL_M(FGuid)),
                 Member(QEL_M(FOwnerID)), Member(QEL_M(FIdentity)))

void TMetaObjectData::SetOwnerID(const TID& anID) { FOwnerID = StrToBinId(anID.Text()); }

// Copies the four info fields; FID is left as it was.
void TMetaObjectData::SetInfo(const TMetaObjectInfo& anInfo) {
  FName = anInfo.Name;
  FGuid = anInfo.Guid;
  FOwnerID = anInfo.OwnerID;
  FIdentity = anInfo.Identity;
}

TKorvanObjectType TMetaObjectData::TryGetKorvanObjectType(const TObjectData* aData) {
  // Order matters: a descendant is tested before its base.
  if (!aData) return kotUnknown;
  if (dynamic_cast<const TAreaData*>(aData)) return kotArea;
  if (dynamic_cast<const TLayerData*>(aData)) return kotLayer;
  if (dynamic_cast<const TVectorMapData*>(aData)) return kotVectorMap;
  if (dynamic_cast<const TRasterMapData*>(aData)) return kotRasterMap;
  if (dynamic_cast<const TStyleData*>(aData)) return kotStyle;
  if (dynamic_cast<const TProjectData*>(aData)) return kotProject;
  if (dynamic_cast<const TSemTableData*>(aData)) return kotSemTable;
  if (dynamic_cast<const TRefBookData*>(aData)) return kotRefBook;
  if (dynamic_cast<const TRasterData*>(aData)) return kotRaster;
  if (dynamic_cast<const TRelationData*>(aData)) return kotRelation;
  if (dynamic_cast<const TPainterData*>(aData)) return kotPainter;
  // Semantic tables, ref books and db tables all derive from TTableData, so this is reached only
  // by tables that are neither of the first two kinds; each TRelationData descendant, topology or
  // project content, already returned kotRelation.
  if (dynamic_cast<const TTableData*>(aData)) return kotDbTable;
  if (dynamic_cast<const TFieldPainterModifierData*>(aData)) return kotPainterModifier;
  if (dynamic_cast<const TFieldModifierData*>(aData)) return kotFieldModifier;
  if (dynamic_cast<const TStyleModifierData*>(aData)) return kotStyleModifier;
  return kotUnknown;
}

// Returns null for an unlisted kind and for a painter type other than 1, 2 or 3; a kotRelation
// request always yields a topology relation.
TRef<TMetaObjectData> TMetaObjectData::CreateObject(TKorvanObjectType aType, int16_t aPainterType) {
  switch (aType) {
  case kotArea: return MakeRef<TAreaData>();
  case kotVectorMap: return MakeRef<TVectorMapData>();
  case kotRasterMap: return MakeRef<TRasterMapData>();
  case kotLayer: return MakeRef<TLayerData>();
  case kotStyle: return MakeRef<TStyleData>();
  case kotProject: return MakeRef<TProjectData>();
  case kotSemTable: return MakeRef<TSemTableData>();
  case kotRefBook: return MakeRef<TRefBookData>();
  case kotRaster: return MakeRef<TRasterData>();
  case kotRelation: return MakeRef<TTopoRelationData>();
  case kotPainter:
    switch (aPainterType) {
    case 1: return MakeRef<TStdPainterData>();
    case 2: return MakeRef<TTextPainterData>();
    case 3: return MakeRef<TSymbolPainterData>();
    default: return nullptr;
    }
  case kotProjectContent: return MakeRef<TProjectContentData>();
  case kotPainterModifier: return MakeRef<TFieldPainterModifierData>();
  case kotDbTable: return MakeRef<TDbTableData>();
  case kotFieldModifier: return MakeRef<TFieldModifierData>();
  case kotStyleModifier: return MakeRef<TStyleModifierData>();
  default: return nullptr;
  }
}

// Built from the id, name, GUID and identity; the owner id is not part of the result.
TKorvanID TMetaObjectData::KorvanID() const {
  TKorvanID result;
  result.ID = FID;
  result.Name = FName;
  result.Guid = FGuid;
  result.Identity = FIdentity;
  return result;
}

// ---- TAreaData

QEL_DATA_MEMBERS(TAreaData, &TMetaObjectData::ClassInfo, Member(QEL_M(FBounds), mfTolerant),
                 Member(QEL_M(FIsClassifier)))

void TAreaData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TMapData, TVectorMapData

QEL_DATA_MEMBERS(TMapData, &TMetaObjectData::ClassInfo, Member(QEL_M(FVisibleMin), mfTolerant),
                 Member(QEL_M(FVisibleMax), mfTolerant))

QEL_DATA_MEMBERS(TVectorMapData, &TMapData::ClassInfo, Member(QEL_M(FAreaID), mfNotCovered))

void TVectorMapData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TRasterMapData

// The transform and the original raster system are copied but not compared.
QEL_DATA_MEMBERS(TRasterMapData, &TMapData::ClassInfo, Member(QEL_M(FOffset), mfTolerant),
                 Member(QEL_M(FTabSize), mfTolerant), Member(QEL_M(FTabDiv)), Member(QEL_M(FTabNumStep)),
                 Member(QEL_M(FTabNumStart)), Member(QEL_M(FColor)),
                 Member(QEL_M(FOriginalRasterSystem), mfNotCompared).ClearTo(orsGeodesic),
                 Member(QEL_M(FMapTransform), mfNotCompared))

TRasterMapData::TRasterMapData() : FMapTransform(std::make_unique<TTransformData>()) {}

TRasterMapData::~TRasterMapData() = default;

// Never leaves FMapTransform null: a null argument is replaced by a new default transform.
void TRasterMapData::SetMapTransform(std::unique_ptr<TTransformData> aValue) {
  // Clear and Assign rely on a transform being there.
  FMapTransform = aValue ? std::move(aValue) : std::make_unique<TTransformData>();
}

// One cell is FTabSize.X / FTabDiv.X wide, so column aNumX starts that many cells past the offset;
// with offset 100, size 500 and divisor 5, column 3 starts at 100 + 3*500/5 = 400.
double TRasterMapData::GetRasterX(int32_t aNumX) const {
  return FOffset.X + aNumX * FTabSize.X / static_cast<double>(FTabDiv.X);
}

double TRasterMapData::GetRasterY(int32_t aNumY) const {
  return FOffset.Y + aNumY * FTabSize.Y / static_cast<double>(FTabDiv.Y);
}

// The cell's far corner is one cell width and height beyond its start; continuing the example,
// column 3 spans X 400 to 500.
TDRect TRasterMapData::GetRasterRect(const TPoint& aRasterNum) const {
  TDRect result;
  result.X1 = GetRasterX(aRasterNum.X);
  result.Y1 = GetRasterY(aRasterNum.Y);
  result.X2 = result.X1 + FTabSize.X / static_cast<double>(FTabDiv.X);
  result.Y2 = result.Y1 + FTabSize.Y / static_cast<double>(FTabDiv.Y);
  return result;
}

void TRasterMapData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TLayerData

QEL_DATA_MEMBERS(TLayerData, &TMetaObjectData::ClassInfo, Member(QEL_M(FVisibleMin), mfTolerant),
                 Member(QEL_M(FVisibleMax), mfTolerant), Member(QEL_M(FRootSectorID), mfNotCovered),
                 Member(QEL_M(FObjectNameTemplate), mfNotCovered))

void TLayerData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TFieldData

// The default value compares as variants do (two Nulls are equal).
QEL_DATA_MEMBERS(TFieldData, nullptr, Member(QEL_M(FID)), Member(QEL_M(FCaption)), Member(QEL_M(FDataType)),
                 Member(QEL_M(FRefBookID)), Member(QEL_M(FRefBookKeyField)),
                 Member(QEL_M(FRefBookDisplayFields), mfIgnoreCase), Member(QEL_M(FDataRequired)),
                 Member(QEL_M(FDescription)), Member(QEL_M(FIsReadOnly)), Member(QEL_M(FIsExpression)),
                 Member(QEL_M(FExpression)), Member(QEL_M(FIsDefaultValue)), Member(QEL_M(FDefaultValue)),
                 Member(QEL_M(FName)), Member(QEL_M(FDataSize)), Member(QEL_M(FPrecision)),
                 Member(QEL_M(FRequired)))

TFieldData::TFieldData() : FDefaultValue(TVariant::Null()) {}

// An exact, case-sensitive match, unlike IsRecIDField, which ignores ASCII case.
bool TFieldData::IsIDField() const { return FName == "ID"; }

bool TFieldData::IsRecIDField() const { return SameTextAscii(FName, "SIMID"); }

bool TFieldData::Is_ID_Field() const { return IsKeyFieldName(FName); }

// Resets the reference-book link to a default id and empty key and display names.
void TFieldData::ClearRefBook() {
  FRefBookID = TBinId();
  FRefBookKeyField.clear();
  FRefBookDisplayFields.clear();
}

// The key field always comes first, even when empty, then the display fields in their stored
// order.
std::vector<std::string> TFieldData::GetRefBookKeyAndDisplayFieldNames() const {
  std::vector<std::string> result{FRefBookKeyField};
  result.insert(result.end(), FRefBookDisplayFields.begin(), FRefBookDisplayFields.end());
  return result;
}

// Both checks ignore case, so every name and caption lookup of TFieldDataList does as well.
bool TFieldData::IsSameFieldName(std::string_view aName) const { return SameText(FName, aName); }

bool TFieldData::IsSameCaption(std::string_view aCaption) const { return SameText(FCaption, aCaption); }

bool TFieldData::IsEqual(const TFieldData* aData) const { return SameMembers(*this, aData, ClassInfo()); }

void TFieldData::Assign(const TFieldData* aData) { CopyMembers(*this, aData, ClassInfo()); }

// ---- TIndexData

QEL_DATA_MEMBERS(TIndexData, nullptr, Member(QEL_M(FFieldNames)), Member(QEL_M(FPrimary)), Member(QEL_M(FUnique)))

bool TIndexData::IsEqual(const TIndexData* aData) const { return SameMembers(*this, aData, ClassInfo()); }

void TIndexData::Assign(const TIndexData* aData) { CopyMembers(*this, aData, ClassInfo()); }

// ---- TFieldDataList

TFieldData* TFieldDataList::Add(TFieldData* aFieldData) {
  // A null argument adds a new default field; either way the added field is returned.
  TRef<TFieldData> field = aFieldData ? TRef<TFieldData>(aFieldData) : MakeRef<TFieldData>();
  Generics::TRefObjectList<TFieldData>::Add(field.Get());
  return field.Get();
}

// Linear scan; the first field with that id, or null.
TFieldData* TFieldDataList::FindByID(const TBinId& anID) const {
  for (TFieldData* field : *this)
    if (field->ID() == anID) return field;
  return nullptr;
}

// The first field whose name matches regardless of case; -1 when none does.
int32_t TFieldDataList::IndexByName(std::string_view aName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->IsSameFieldName(aName)) return i;
  return -1;
}

TFieldData* TFieldDataList::FindByName(std::string_view aName) const {
  const int32_t index = IndexByName(aName);
  return index >= 0 ? Items(index) : nullptr;
}

TFieldData* TFieldDataList::FindByCaption(std::string_view aCaption) const {
  for (TFieldData* field : *this)
    if (field->IsSameCaption(aCaption)) return field;
  return nullptr;
}

// Name and caption are tried on each field in turn, so an earlier field matched by caption wins
// over a later field matched by name.
TFieldData* TFieldDataList::FindByNameOrCaption(std::string_view aName) const {
  for (TFieldData* field : *this)
    if (field->IsSameFieldName(aName) || field->IsSameCaption(aName)) return field;
  return nullptr;
}

// Like FindByID, but a missing field raises an Exception that names the id.
TFieldData* TFieldDataList::NeedByID(const TBinId& anID) const {
  TFieldData* field = FindByID(anID);
  if (!field) throw Exception(Format("Ошибка: не найдено поле [%s]", {anID.ToString()}));
  return field;
}

// Like FindByName, but a missing field raises an Exception that names the field.
TFieldData* TFieldDataList::NeedByName(std::string_view aName) const {
  TFieldData* field = FindByName(aName);
  if (!field) throw Exception(Format("Ошибка: не найдено поле \"%s\"", {aName}));
  return field;
}

// Names in list order, one per field.
std::vector<std::string> TFieldDataList::FieldNames() const {
  std::vector<std::string> result;
  result.reserve(static_cast<size_t>(Count()));
  for (TFieldData* field : *this)
    result.push_back(field->Name());
  return result;
}

bool TFieldDataList::IsLinkWithRefBook(const TBinId& aRefBookID) const {
  for (TFieldData* field : *this)
    if (field->RefBookID() == aRefBookID) return true;
  return false;
}

// False both for an unknown field name and for a field that uses no ref book.
bool TFieldDataList::IsFieldRefBook(std::string_view aFieldName) const {
  TFieldData* field = FindByName(aFieldName);
  return field && field->IsRefbookUsed();
}

// ID is moved first, so SIMID's index is looked up after that shift: [A, SIMID, ID] becomes [ID,
// A, SIMID], then [ID, SIMID, A]. Without an ID field, SIMID still goes to position 1.
void TFieldDataList::ReOrderIDFields() {
  const int32_t idIndex = IndexByName("ID");
  if (idIndex > 0) Move(idIndex, 0);
  const int32_t simIdIndex = IndexByName("SIMID");
  if (simIdIndex >= 0 && simIdIndex != 1) Move(simIdIndex, 1);
}

// ---- TTableData

// Fields and indexes compare item by item and are copied into new items.
QEL_DATA_MEMBERS(TTableData, &TMetaObjectData::ClassInfo, Member(QEL_M(FTableName)), Member(QEL_M(FFields)),
                 Member(QEL_M(FIndexes)))

QEL_DATA_MEMBERS(TDbTableData, &TTableData::ClassInfo, Member(QEL_M(FTableType), mfNotCovered),
                 Member(QEL_M(FModuleOwner), mfNotCovered), Member(QEL_M(FACL), mfNotCovered))

TTableData::TTableData()
    : FFields(std::make_unique<TFieldDataList>(false)), FIndexes(std::make_unique<TIndexDataList>(false)) {}

TTableData::~TTableData() = default;

// The converter holds this table through a TRef and reads Fields() at each call, so it sees later
// field changes and keeps the table alive.
TRef<IFieldNameToIDConverter> TTableData::FieldNameToIDConverter() {
  return TRef<IFieldNameToIDConverter>(MakeRef<TTableDataFieldNameToIDConverter>(this).Get());
}

void TTableData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TSemTableData

QEL_DATA_MEMBERS(TSemTableData, &TTableData::ClassInfo, Member(QEL_M(FLinkType)).ClearTo(stLinkOneToOne))

bool TSemTableData::IsValid() const {
  // A key field must exist by name (ignoring case) with a data size of 12.
  const auto keyField = [this](std::string_view aName) {
    const TFieldData* field = Fields().FindByName(aName);
    return field && field->DataSize() == 12;
  };
  // SIMID is needed only for one-to-many links; every link type needs ID.
  return keyField("ID") && (FLinkType != stLinkOneToMany || keyField("SIMID"));
}

// Matches the index's field text exactly, case and order included, so an index of "SIMID;ID" does
// not count and another one is added. A matching index that is not primary is left as it is.
void TSemTableData::EnsurePrimaryIndex() {
  const std::string key = FLinkType == stLinkOneToMany ? "ID;SIMID" : "ID";
  for (TIndexData* index : Indexes())
    if (index->FieldNames() == key) return;
  TRef<TIndexData> index = MakeRef<TIndexData>();
  index->SetFieldNames(key);
  index->SetPrimary(true);
  index->SetUnique(true);
  Indexes().Add(index.Get());
}

void TSemTableData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TRefBookData

// The group name is copied, but neither reset nor compared.
QEL_DATA_MEMBERS(TRefBookData, &TTableData::ClassInfo, Member(QEL_M(FType)).ClearTo(rbInternal),
                 Member(QEL_M(FGroupName), mfNotCleared | mfNotCompared))

std::vector<std::string> TRefBookData::GetPrimaryIndexFields() const {
  // The first primary index's field names, split on ";"; with no primary index, the first field's
  // name; with no fields, empty.
  for (TIndexData* index : Indexes())
    if (index->Primary()) return SplitStr(index->FieldNames(), ";");
  if (Fields().Count() == 0) return {};
  return SplitStr(Fields().Items(0)->Name(), ";");
}

// An index is created only when the table has none at all; an existing non-primary index stops it.
// OWNER;CODE is chosen when both fields exist, found regardless of case.
void TRefBookData::EnsurePrimaryIndex() {
  if (Indexes().Count() == 0 && Fields().Count() > 0) {
    TRef<TIndexData> index = MakeRef<TIndexData>();
    if (Fields().FindByName("OWNER") && Fields().FindByName("CODE"))
      index->SetFieldNames("OWNER;CODE");
    else
      index->SetFieldNames(Fields().Items(0)->Name());
    index->SetPrimary(true);
    index->SetUnique(true);
    Indexes().Add(index.Get());
  }
  // Every field named in a primary index is marked required; names with no matching field are
  // skipped.
  for (TIndexData* index : Indexes()) {
    if (!index->Primary()) continue;
    for (const std::string& name : SplitStr(index->FieldNames(), ";"))
      if (TFieldData* field = Fields().FindByName(name)) field->SetRequired(true);
  }
}

void TRefBookData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- Relations

// The value operations are those of a named object: the relation's own fields are not part of them.
QEL_DATA_MEMBERS(TRelationData, &TMetaObjectData::ClassInfo, Member(QEL_M(FRelationType), mfNotCovered),
                 Member(QEL_M(FObjectId1), mfNotCovered), Member(QEL_M(FObjectId2), mfNotCovered),
                 Member(QEL_M(FMeasure), mfNotCovered))

QEL_DATA_MEMBERS(TProjectContentData, &TRelationData::ClassInfo)

QEL_DATA_MEMBERS(TTopoRelationData, &TRelationData::ClassInfo, Member(QEL_M(FReaction1)).ClearTo(trNone),
                 Member(QEL_M(FReaction2)).ClearTo(trNone))

void TProjectContentData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// Clearing in the constructor resets both reactions to trNone, the values their members' ClearTo
// gives.
TTopoRelationData::TTopoRelationData() { Clear(); }

void TTopoRelationData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TRasterData

// The area id is reset, but neither compared nor copied.
QEL_DATA_MEMBERS(TRasterData, &TMetaObjectData::ClassInfo, Member(QEL_M(FAreaID), mfNotCompared | mfNotCopied),
                 Member(QEL_M(FNum)), Member(QEL_M(FFileName)), Member(QEL_M(FReperLeft)),
                 Member(QEL_M(FReperRight)), Member(QEL_M(FReperTop)), Member(QEL_M(FReperBottom)),
                 Member(QEL_M(FColor)))

void TRasterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- Project layout

QEL_DATA_MEMBERS(TViewOrderItemData, nullptr, Member(QEL_M(FOwner)), Member(QEL_M(FListID)))

void TViewOrderItemData::Clear() { ClearMembers(*this, ClassInfo()); }

bool TViewOrderItemData::IsEqual(const TViewOrderItemData* aData) const {
  return SameMembers(*this, aData, ClassInfo());
}

void TViewOrderItemData::Assign(const TViewOrderItemData* aData) { CopyMembers(*this, aData, ClassInfo()); }

QEL_DATA_MEMBERS(TViewOrderData, nullptr, Member(QEL_M(FList)))

QEL_DATA_MEMBERS(TLayoutPropertiesData, &TViewOrderData::ClassInfo)

TViewOrderData::TViewOrderData() : FList(std::make_unique<Generics::TRefObjectList<TViewOrderItemData>>(true)) {}

TViewOrderData::~TViewOrderData() = default;

// Creates an item, appends it to the list and returns it.
TViewOrderItemData* TViewOrderData::Add() {
  TRef<TViewOrderItemData> item = MakeRef<TViewOrderItemData>();
  FList->Add(item.Get());
  return item.Get();
}

void TViewOrderData::Clear() { ClearMembers(*this, ClassInfo()); }

bool TViewOrderData::IsEqual(const TViewOrderData* aData) const { return SameMembers(*this, aData, ClassInfo()); }

void TViewOrderData::Assign(const TViewOrderData* aData) { CopyMembers(*this, aData, ClassInfo()); }

QEL_DATA_MEMBERS(TProjectLayoutData, nullptr, Member(QEL_M(FViewOrder)), Member(QEL_M(FSelectedItems)),
                 Member(QEL_M(FProperties)))

TProjectLayoutData::TProjectLayoutData()
    : FViewOrder(MakeRef<TViewOrderData>()), FSelectedItems(MakeRef<TViewOrderItemData>()),
      FProperties(MakeRef<TLayoutPropertiesData>()) {}

void TProjectLayoutData::Clear() { ClearMembers(*this, ClassInfo()); }

bool TProjectLayoutData::IsEqual(const TProjectLayoutData* aData) const {
  return SameMembers(*this, aData, ClassInfo());
}

void TProjectLayoutData::Assign(const TProjectLayoutData* aData) { CopyMembers(*this, aData, ClassInfo()); }

// ---- TProjectData

// Clear keeps the project type and the module id; the module id is neither compared nor copied.
QEL_DATA_MEMBERS(TProjectData, &TMetaObjectData::ClassInfo, Member(QEL_M(FType), mfNotCleared),
                 Member(QEL_M(FUserID)), Member(QEL_M(FLayout)), Member(QEL_M(FLocked)),
                 Member(QEL_M(FModuleID), mfNotCovered))

TProjectData::TProjectData() : FLayout(MakeRef<TProjectLayoutData>()) {}

void TProjectData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- Access control

QEL_DATA_MEMBERS(TACLData, nullptr, Member(QEL_M(UserID)), Member(QEL_M(ObjectID)), Member(QEL_M(SubClassID)),
                 Member(QEL_M(UserKind)), Member(QEL_M(SetOperations)), Member(QEL_M(ClearOperations)))

bool TACLData::IsEqual(const TACLData* aData) const { return SameMembers(*this, aData, ClassInfo()); }

void TACLData::Assign(const TACLData* aData) { CopyMembers(*this, aData, ClassInfo()); }

// The first entry whose user id and subclass both match; null when none does.
TACLData* TACLDataList::FindByUser(std::string_view aSubClass, const TBinId& aUserID) const {
  for (TACLData* entry : *this)
    if (entry->UserID == aUserID && entry->SubClassID == aSubClass) return entry;
  return nullptr;
}

// Same rule as FindByUser, with the object id in place of the user id.
TACLData* TACLDataList::FindByObject(std::string_view aSubClass, const TBinId& anObjectID) const {
  for (TACLData* entry : *this)
    if (entry->ObjectID == anObjectID && entry->SubClassID == aSubClass) return entry;
  return nullptr;
}

// Users and groups have no value operations; their tables serve the walk.
QEL_DATA_MEMBERS(TUserData, nullptr, Member(QEL_M(FACLData)), Member(QEL_M(FGroups)), Member(QEL_M(ID)),
                 Member(QEL_M(Name)), Member(QEL_M(FullName)), Member(QEL_M(Description)), Member(QEL_M(Password)),
                 Member(QEL_M(AreaID)))

QEL_DATA_MEMBERS(TUserGroupData, nullptr, Member(QEL_M(FACLData)), Member(QEL_M(FMembers)), Member(QEL_M(ID)),
                 Member(QEL_M(Name)), Member(QEL_M(Description)))

// ---- TStyleInfo

QEL_DATA_MEMBERS(TStyleInfo, nullptr, Member(QEL_M(GeometryType)).ClearTo(gtUnknown),
                 Member(QEL_M(ShapeKind)).ClearTo(skUnknown), Member(QEL_M(IsMultiShape)).ClearTo(true),
                 Member(QEL_M(IsArcsEnabled)).ClearTo(true), Member(QEL_M(DefineGeometry)).ClearTo(true),
                 Member(QEL_M(CreationMenu)).ClearTo(true), Member(QEL_M(AddShapeMenu)).ClearTo(true),
                 Member(QEL_M(ChangeStyleMenu)).ClearTo(true), Member(QEL_M(PaintOrder)).ClearTo(poNormal),
                 Member(QEL_M(CreationStartingEdge)).ClearTo(seLine),
                 Member(QEL_M(CreationClosingEdge)).ClearTo(ceNone), Member(QEL_M(CreationStartingOrtho)),
                 Member(QEL_M(CreationClosingOrtho)), Member(QEL_M(MinPointCount)), Member(QEL_M(MaxPointCount)))

void TStyleInfo::Clear() { ClearMembers(*this, ClassInfo()); }

void TStyleInfo::Assign(const TStyleInfo* V) { CopyMembers(*this, V, ClassInfo()); }

bool TStyleInfo::IsEqual(const TStyleInfo* V) const { return SameMembers(*this, V, ClassInfo()); }

// Bit 0 is set when DefineGeometry is on; bits 1 to 3 are set when the matching menu is off; the
// paint order sits from bit 4 up. DefineGeometry on, CreationMenu off, the other menus on and an
// order of value 2 give 1|2|0x20 = 0x23.
int32_t TStyleInfo::GetFlags() const {
  int32_t flags = 0;
  if (DefineGeometry) flags |= 1;
  if (!CreationMenu) flags |= 2;
  if (!AddShapeMenu) flags |= 4;
  if (!ChangeStyleMenu) flags |= 8;
  return flags | (static_cast<int32_t>(PaintOrder) << 4);
}

// Reverses GetFlags: 0x23 gives DefineGeometry on, CreationMenu off, the other two menus on and
// order 2. Bits above 7 are ignored.
void TStyleInfo::SetFromFlags(int32_t aFlags) {
  DefineGeometry = (aFlags & 1) != 0;
  CreationMenu = (aFlags & 2) == 0;
  AddShapeMenu = (aFlags & 4) == 0;
  ChangeStyleMenu = (aFlags & 8) == 0;
  // An unknown order fails after the Booleans were set; the order stays as it was.
  const int32_t order = aFlags & 0xF0;
  QEL_ASSERT(order <= 0x30, "Unknown paint order");
  PaintOrder = static_cast<TPaintOrder>(order >> 4);
}

// Any starting edge other than seArc is drawn as a line.
TCommandType TStyleInfo::GetLineType() const { return CreationStartingEdge == seArc ? ctArcTo : ctLineTo; }

// ceNone and any other value give ctNone.
TCommandType TStyleInfo::GetClosingType() const {
  switch (CreationClosingEdge) {
  case ceLine: return ctLineTo;
  case ceArc: return ctArcTo;
  default: return ctNone;
  }
}

// A command other than ctLineTo or ctArcTo leaves the starting edge unchanged, whereas
// SetFromClosingType resets the closing edge to ceNone first.
void TStyleInfo::SetFromLineType(TCommandType aLineType) {
  if (aLineType == ctLineTo) CreationStartingEdge = seLine;
  else if (aLineType == ctArcTo) CreationStartingEdge = seArc;
}

void TStyleInfo::SetFromClosingType(TCommandType aClosingType) {
  CreationClosingEdge = ceNone;
  if (aClosingType == ctLineTo) CreationClosingEdge = ceLine;
  else if (aClosingType == ctArcTo) CreationClosingEdge = ceArc;
}

TCreateAttrs TStyleInfo::GetCreateAttrs() const {
  // The record holds 16-bit counts; a count that does not fit is refused rather than wrapped.
  for (int32_t count : {MaxPointCount, MinPointCount})
    if (count < INT16_MIN || count > INT16_MAX)
      throw EKorvanException(Format("Point count %d does not fit in 16 bits", {count}));
  // Both counts passed the range check above, so the casts below keep their values; 40000, for
  // one, was refused there.
  TCreateAttrs attrs;
  attrs.LineType = GetLineType();
  attrs.ClosingType = GetClosingType();
  attrs.Ortho = CreationStartingOrtho;
  attrs.ClosingOrtho = CreationClosingOrtho;
  attrs.MaxPointCount = static_cast<int16_t>(MaxPointCount);
  attrs.MinPointCount = static_cast<int16_t>(MinPointCount);
  return attrs;
}

// The inverse of GetCreateAttrs; the 16-bit counts widen to int32_t with no loss.
void TStyleInfo::SetFromCreateAttrs(const TCreateAttrs& aCreateAttrs) {
  SetFromLineType(aCreateAttrs.LineType);
  SetFromClosingType(aCreateAttrs.ClosingType);
  CreationStartingOrtho = aCreateAttrs.Ortho;
  CreationClosingOrtho = aCreateAttrs.ClosingOrtho;
  MaxPointCount = aCreateAttrs.MaxPointCount;
  MinPointCount = aCreateAttrs.MinPointCount;
}

// ---- Painters

namespace {

// Turns the three C-string names into the string_view array that GetEnumAttr takes.
std::array<std::string_view, 3> TextAlignNames(const std::array<const char*, 3>& aNames) {
  return {aNames[0], aNames[1], aNames[2]};
}

// Copies the first nine entries of PaintMethodNames, the names that NeedEnumAttr accepts for the
// paint method.
std::array<std::string_view, 9> PaintMethodTexts() {
  std::array<std::string_view, 9> names;
  for (size_t i = 0; i < names.size(); ++i)
    names[i] = PaintMethodNames[i];
  return names;
}

} // namespace

// Clear leaves every painter field; the painter's own id is copied but not compared.
QEL_DATA_MEMBERS(TPainterData, &TMetaObjectData::ClassInfo, Member(QEL_M(FTypeID), mfNotCleared),
                 Member(QEL_M(FID), mfNotCleared | mfNotCompared),
                 Member(QEL_M(FVisibleMin), mfNotCleared | mfTolerant),
                 Member(QEL_M(FVisibleMax), mfNotCleared | mfTolerant), Member(QEL_M(FEnabled), mfNotCleared))

QEL_DATA_MEMBERS(TStdPainterData, &TPainterData::ClassInfo, Member(QEL_M(BrushAttrs), mfNotCleared),
                 Member(QEL_M(PenAttrs), mfNotCleared))

QEL_DATA_MEMBERS(TTextPainterData, &TPainterData::ClassInfo, Member(QEL_M(FontAttrs), mfNotCleared),
                 Member(QEL_M(Text), mfNotCleared), Member(QEL_M(BackColor), mfNotCleared),
                 Member(QEL_M(BrushAttrs), mfNotCleared), Member(QEL_M(PenAttrs), mfNotCleared),
                 Member(QEL_M(HorAlign), mfNotCleared), Member(QEL_M(VerAlign), mfNotCleared),
                 Member(QEL_M(Opaque), mfNotCleared), Member(QEL_M(UsePenAndBrush), mfNotCleared))

QEL_DATA_MEMBERS(TSymbolPainterData, &TPainterData::ClassInfo, Member(QEL_M(FPicture), mfNotCleared),
                 Member(QEL_M(FPictureZoomScale), mfNotCleared | mfTolerant),
                 Member(QEL_M(FPaintMethod), mfNotCleared),
                 Member(QEL_M(FIgnorePictureZoomScaleForFontSizesAndLineWidths), mfNotCleared),
                 Member(QEL_M(FIsOriented), mfNotCleared))

void TPainterData::LoadFromXML(const TXmlElement& aNode) {
  // ReadXML is virtual, so each painter class reads its own attributes and child nodes after the
  // base ones.
  QEL_ASSERT(static_cast<bool>(aNode), "LoadFromXML: no element");
  ReadXML(aNode);
}

// The ID attribute is needed; the caption falls back to a fixed text, both scales to 0 and Enabled
// to true.
void TPainterData::ReadXML(const TXmlElement& aNode) {
  FID = StrToBinId(aNode.NeedAttr("ID"));
  FName = aNode.GetAttr("Caption", "Метод отображения");
  FVisibleMin = aNode.GetFloatAttr("ScaleMin", 0);
  FVisibleMax = aNode.GetFloatAttr("ScaleMax", 0);
  FEnabled = aNode.GetBoolAttr("Enabled", true);
}

// The type attribute comes from the virtual PainterType; CreatePainter reads the same attribute to
// choose the class when loading.
void TPainterData::SaveToXML(TXmlElement& aNode) const {
  QEL_ASSERT(static_cast<bool>(aNode), "SaveToXML: no element");
  aNode.SetAttr("type", PainterType());
  aNode.SetAttr("ID", FID.ToString());
  aNode.SetAttr("Caption", FName);
  aNode.SetFloatAttr("ScaleMin", FVisibleMin);
  aNode.SetFloatAttr("ScaleMax", FVisibleMax);
  aNode.SetBoolAttr("Enabled", FEnabled);
}

TXmlElement TPainterData::ToXml() const {
  TXmlElement element = TXmlElement::CreateElement("Painter");
  SaveToXML(element);
  return element;
}

// Chooses only the class, ignoring ASCII case, and returns an unloaded painter; an unknown type
// gives null, which TPainterDataList::LoadFromXML skips.
TRef<TPainterData> TPainterData::CreatePainter(const TXmlElement& aNode) {
  const std::string type = aNode.GetAttr("type");
  if (SameTextAscii(type, "std")) return MakeRef<TStdPainterData>();
  if (SameTextAscii(type, "text")) return MakeRef<TTextPainterData>();
  if (SameTextAscii(type, "symbol")) return MakeRef<TSymbolPainterData>();
  return nullptr;
}

// The new painter receives this one's members through Assign, the member-table copy.
TRef<TPainterData> TStdPainterData::Clone() const {
  TRef<TPainterData> painter = MakeRef<TStdPainterData>();
  painter->Assign(this);
  return painter;
}

// Reads the base attributes, then the Pen and Brush child nodes.
void TStdPainterData::ReadXML(const TXmlElement& aNode) {
  TPainterData::ReadXML(aNode);
  PenAttrs = LoadPenAttrsFromXml(aNode.SelectNode("Pen"));
  BrushAttrs = LoadBrushAttrsFromXml(aNode.SelectNode("Brush"));
}

void TStdPainterData::SaveToXML(TXmlElement& aNode) const {
  TPainterData::SaveToXML(aNode);
  TXmlElement pen = aNode.AppendElement("Pen");
  SavePenAttrsToXml(PenAttrs, pen);
  TXmlElement brush = aNode.AppendElement("Brush");
  SaveBrushAttrsToXml(BrushAttrs, brush);
}

TRef<TPainterData> TTextPainterData::Clone() const {
  TRef<TPainterData> painter = MakeRef<TTextPainterData>();
  painter->Assign(this);
  return painter;
}

// Bit 0 is Opaque and bit 1 is UsePenAndBrush, with 0x10/0x20 for centre/right and 0x100/0x200 for
// centre/top; left and bottom add nothing. Opaque, centred and top gives 0x211.
int32_t TTextPainterData::Flags() const {
  int32_t flags = 0;
  if (Opaque) flags |= 1;
  if (UsePenAndBrush) flags |= 2;
  if (HorAlign == tpfHorCenter) flags |= 0x10;
  else if (HorAlign == tpfHorRight) flags |= 0x20;
  if (VerAlign == tpfVerCenter) flags |= 0x100;
  else if (VerAlign == tpfVerTop) flags |= 0x200;
  return flags;
}

// When both bits of one alignment are set, 0x20 wins as right and 0x200 as top.
void TTextPainterData::SetFlags(int32_t aValue) {
  Opaque = (aValue & 1) != 0;
  UsePenAndBrush = (aValue & 2) != 0;
  HorAlign = (aValue & 0x20) ? tpfHorRight : (aValue & 0x10) ? tpfHorCenter : tpfHorLeft;
  VerAlign = (aValue & 0x200) ? tpfVerTop : (aValue & 0x100) ? tpfVerCenter : tpfVerBottom;
}

void TTextPainterData::ReadXML(const TXmlElement& aNode) {
  TPainterData::ReadXML(aNode);
  Text = aNode.NeedAttr("Text");
  BackColor = TextToColor(aNode.GetAttr("BackColor", "white"));
  // The flags are built up in place, one attribute after the other.
  SetFlags(0);
  // Flags() re-encodes the current fields before each change, so each step keeps what the earlier
  // steps set.
  if (aNode.GetBoolAttr("Opaque", false)) SetFlags(Flags() | 1);
  if (aNode.GetBoolAttr("UsePenAndBrush", false)) SetFlags(Flags() | 2);
  // The alignment's value, read through the same name table that SaveToXML writes with, is scaled
  // by 0x10 for horizontal or 0x100 for vertical and decoded back by SetFlags; a missing attribute
  // uses tpfHorLeft or tpfVerBottom as its value.
  SetFlags(Flags() + aNode.GetEnumAttr("HAlign", TextAlignNames(HorAlignNames), tpfHorLeft) * 0x10);
  SetFlags(Flags() + aNode.GetEnumAttr("VAlign", TextAlignNames(VerAlignNames), tpfVerBottom) * 0x100);
  FontAttrs = LoadFontAttrsFromXml(aNode.SelectNode("Font"));
  PenAttrs = LoadPenAttrsFromXml(aNode.SelectNode("LetterPen"));
  BrushAttrs = LoadBrushAttrsFromXml(aNode.SelectNode("LetterBrush"));
}

void TTextPainterData::SaveToXML(TXmlElement& aNode) const {
  TPainterData::SaveToXML(aNode);
  aNode.SetAttr("Text", Text);
  aNode.SetAttr("BackColor", ColorToText(BackColor));
  aNode.SetBoolAttr("Opaque", Opaque);
  aNode.SetBoolAttr("UsePenAndBrush", UsePenAndBrush);
  // std::array::at throws std::out_of_range for an alignment outside the three names instead of
  // reading past them.
  aNode.SetAttr("HAlign", HorAlignNames.at(HorAlign));
  aNode.SetAttr("VAlign", VerAlignNames.at(VerAlign));
  TXmlElement font = aNode.AppendElement("Font");
  SaveFontAttrsToXml(FontAttrs, font);
  TXmlElement pen = aNode.AppendElement("LetterPen");
  SavePenAttrsToXml(PenAttrs, pen);
  TXmlElement brush = aNode.AppendElement("LetterBrush");
  SaveBrushAttrsToXml(BrushAttrs, brush);
}

// The base receives 3, the painter type for which both painter factories build this class.
TSymbolPainterData::TSymbolPainterData() : TPainterData(3), FPicture(std::make_unique<TVectImageData>()) {}

TSymbolPainterData::~TSymbolPainterData() = default;

TRef<TPainterData> TSymbolPainterData::Clone() const {
  TRef<TPainterData> painter = MakeRef<TSymbolPainterData>();
  painter->Assign(this);
  return painter;
}

void TSymbolPainterData::ReadXML(const TXmlElement& aNode) {
  TPainterData::ReadXML(aNode);
  // The paint method is needed and must be one of the nine names; the drawing scale falls back to
  // 0.
  FPaintMethod = static_cast<TPicturePaintMethod>(aNode.NeedEnumAttr("PaintMethod", PaintMethodTexts()));
  FPictureZoomScale = aNode.GetFloatAttr("DrawingScale", 0);
  // Without a Drawing node, the picture made in the constructor is left as it is.
  if (const TXmlElement drawing = aNode.SelectNode("Drawing")) FPicture->LoadFromXML(drawing);
}

void TSymbolPainterData::SaveToXML(TXmlElement& aNode) const {
  TPainterData::SaveToXML(aNode);
  // A method beyond the table (a binary stream holds any byte) has the first name.
  aNode.SetAttr("PaintMethod", PaintMethodNames[FPaintMethod < PaintMethodNames.size() ? FPaintMethod : 0]);
  aNode.SetFloatAttr("DrawingScale", FPictureZoomScale);
  TXmlElement drawing = aNode.AppendElement("Drawing");
  FPicture->SaveToXML(drawing);
}

// ---- TPainterDataList

TPainterData* TPainterDataList::Add(TPainterData* aPainter) {
  // Returns the argument so the caller can go on using it.
  Generics::TRefObjectList<TPainterData>::Add(aPainter);
  return aPainter;
}

// Unlike TMetaObjectData::CreateObject, which returns null, an unknown type number raises here.
TRef<TPainterData> TPainterDataList::CreatePainter(int16_t aPainterTypeID) {
  switch (aPainterTypeID) {
  case 1: return MakeRef<TStdPainterData>();
  case 2: return MakeRef<TTextPainterData>();
  case 3: return MakeRef<TSymbolPainterData>();
  default: throw Exception(Format("Unknown painter type <%d>", {aPainterTypeID}));
  }
}

// The list is emptied first; painters keep their document order, and elements of unknown type are
// dropped.
void TPainterDataList::LoadFromXML(const TXmlElement& aNode) {
  QEL_ASSERT(static_cast<bool>(aNode), "LoadFromXML: no element");
  Clear();
  for (const TXmlElement& element : aNode.SelectNodes("Painter")) {
    TRef<TPainterData> painter = TPainterData::CreatePainter(element);
    if (!painter) continue;
    painter->LoadFromXML(element);
    Add(painter.Get());
  }
}

// Each painter is written as its own Painter element, built by ToXml.
void TPainterDataList::SaveToXML(TXmlElement& aNode) const {
  QEL_ASSERT(static_cast<bool>(aNode), "SaveToXML: no element");
  for (TPainterData* painter : *this) {
    TXmlElement element = painter->ToXml();
    aNode.AppendChild(element);
  }
}

// Clones are made before Clear, so the copies are separate painters; a null list leaves this one
// empty, and self-assignment does nothing.
void TPainterDataList::Assign(const TPainterDataList* aList) {
  if (aList == this) return;
  std::vector<TRef<TPainterData>> painters;
  if (aList)
    for (TPainterData* painter : *aList)
      painters.push_back(painter->Clone());
  Clear();
  for (const TRef<TPainterData>& painter : painters)
    Add(painter.Get());
}

// Painters are compared pairwise in order, so the same painters in another order are unequal; a
// null list is never equal, even to an empty one.
bool TPainterDataList::IsEqual(const TPainterDataList* aList) const {
  if (!aList || aList->Count() != Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i)->IsEqual(aList->Items(i))) return false;
  return true;
}

namespace MetaMembers {

// These member operations dereference both pointers without a check; TStyleData's constructor
// creates its own list.
void TOps<std::unique_ptr<TPainterDataList>>::Clear(std::unique_ptr<TPainterDataList>& aValue, const TDataMember&) {
  aValue->Clear();
}

bool TOps<std::unique_ptr<TPainterDataList>>::Same(const std::unique_ptr<TPainterDataList>& a,
                                                   const std::unique_ptr<TPainterDataList>& b, const TDataMember&) {
  return a->IsEqual(b.get());
}

// Copies through Assign, so the target receives clones rather than shared painters.
void TOps<std::unique_ptr<TPainterDataList>>::Copy(std::unique_ptr<TPainterDataList>& aValue,
                                                   const std::unique_ptr<TPainterDataList>& aSource) {
  aValue->Assign(aSource.get());
}

} // namespace MetaMembers

// ---- TStyleData

QEL_DATA_MEMBERS(TStyleData, &TMetaObjectData::ClassInfo, Member(QEL_M(FStyleInfo)), Member(QEL_M(FPainters)))

TStyleData::TStyleData() : FStyleInfo(MakeRef<TStyleInfo>()), FPainters(std::make_unique<TPainterDataList>(false)) {
  // Running Clear here gives a new style a minimum point count of 1.
  TStyleData::Clear();
}

TStyleData::~TStyleData() = default;

// MinPointCount is set after the base clear, so a cleared style always ends with a minimum of 1.
void TStyleData::Clear() {
  TMetaObjectData::Clear();
  FStyleInfo->MinPointCount = 1;
}

// ---- Painter modifiers

QEL_DATA_MEMBERS(TPainterModifierData, nullptr, Member(QEL_M(FOwnerID), mfNotCopied), Member(QEL_M(FID)),
                 Member(QEL_M(FCaption)), Member(QEL_M(FType)), Member(QEL_M(FModifications)))

TPainterModifierData::TPainterModifierData(std::string anOwnerID)
    : FOwnerID(std::move(anOwnerID)), FID(TGUIDEx::GetNewGUID()) {}

// The owner id is not copied, so the target keeps its own owner while taking the source's GUID and
// other members.
void TPainterModifierData::Assign(const TPainterModifierData* aModifier) {
  CopyMembers(*this, aModifier, ClassInfo());
}

// The first modifier with that GUID, or null.
TPainterModifierData* TPainterModifierDataList::FindByID(const TGUID& anID) const {
  for (TPainterModifierData* item : *this)
    if (item->ID() == anID) return item;
  return nullptr;
}

// Does nothing when no modifier has that GUID.
void TPainterModifierDataList::Delete(const TGUID& anID) {
  if (TPainterModifierData* item = FindByID(anID)) Remove(item);
}

// Painter type and caption must both match; the caption is compared with ==.
TPainterModifierData* TPainterModifierDataList::FindByName(int16_t aType, std::string_view aName) const {
  for (TPainterModifierData* item : *this)
    if (item->PainterType() == aType && item->Caption() == aName) return item;
  return nullptr;
}

void TPainterModifierDataList::DeleteByName(int16_t aType, std::string_view aName) {
  if (TPainterModifierData* item = FindByName(aType, aName)) Remove(item);
}

// The new modifier gets a fresh GUID from its constructor, is owned by aStyleID, has a fixed
// default caption, and is appended and returned.
TPainterModifierData* TPainterModifierDataList::CreatePainter(const std::string& aStyleID, int16_t aType) {
  TRef<TPainterModifierData> item = MakeRef<TPainterModifierData>(aStyleID);
  item->SetPainterType(aType);
  item->SetCaption("Новый метод рисования");
  Add(item.Get());
  return item.Get();
}

// Items are built with NewItem and filled before Clear, so the source's GUIDs are copied but not
// its owner ids; a null list empties this one.
void TPainterModifierDataList::Assign(const TPainterModifierDataList* aList) {
  if (aList == this) return;
  std::vector<TRef<TPainterModifierData>> items;
  if (aList)
    for (TPainterModifierData* source : *aList) {
      TRef<TPainterModifierData> item = NewItem();
      item->Assign(source);
      items.push_back(item);
    }
  Clear();
  for (const TRef<TPainterModifierData>& item : items)
    Add(item.Get());
}

// ---- Ranges

QEL_DATA_MEMBERS(TDiapazon, nullptr, Member(QEL_M(Caption)), Member(QEL_M(Value)))

void TDiapazon::Assign(const TDiapazon* aDiapazon) { CopyMembers(*this, aDiapazon, ClassInfo()); }

QEL_DATA_MEMBERS(TDiapazonData, nullptr, Member(QEL_M(FDiapazon)))

void TDiapazonData::Assign(const TDiapazonData* aData) { CopyMembers(*this, aData, ClassInfo()); }

QEL_DATA_MEMBERS(TDiapazonPainterModifierData, &TDiapazonData::ClassInfo, Member(QEL_M(FModifiers)))

void TDiapazonPainterModifierData::Assign(const TDiapazonPainterModifierData* aData) {
  CopyMembers(*this, aData, ClassInfo());
}

// Unlike TPainterModifierDataList::Assign, this shares the source's items instead of copying them.
void TDiapazonPainterModifierDataList::Assign(const TDiapazonPainterModifierDataList* aList) {
  if (aList == this) return;
  // Held while the list is emptied, in case this list is their only holder.
  std::vector<TRef<TDiapazonPainterModifierData>> items;
  if (aList) items.assign(aList->begin(), aList->end());
  Clear();
  for (const TRef<TDiapazonPainterModifierData>& item : items)
    Add(item.Get());
}

// ---- Modifiers

// Clear and IsEqual are those of a named object: the modifiers' fields are copied only.
QEL_DATA_MEMBERS(TModifierData, &TMetaObjectData::ClassInfo, Member(QEL_M(FStyleID), mfNotCleared | mfNotCompared),
                 Member(QEL_M(FTableID), mfNotCleared | mfNotCompared),
                 Member(QEL_M(FFieldID), mfNotCleared | mfNotCompared))

QEL_DATA_MEMBERS(TFieldPainterModifierData, &TModifierData::ClassInfo,
                 Member(QEL_M(FDiapazonType), mfNotCleared | mfNotCompared),
                 Member(QEL_M(FList), mfNotCleared | mfNotCompared))

QEL_DATA_MEMBERS(TFieldModifierData, &TModifierData::ClassInfo,
                 Member(QEL_M(FHiddenFlag), mfNotCleared | mfNotCompared),
                 Member(QEL_M(FFieldCaption), mfNotCleared | mfNotCompared))

QEL_DATA_MEMBERS(TStyleModifierData, &TModifierData::ClassInfo, Member(QEL_M(FList), mfNotCleared | mfNotCompared))

TFieldPainterModifierData::TFieldPainterModifierData() : FList(std::make_unique<TDiapazonPainterModifierDataList>()) {}

TFieldPainterModifierData::~TFieldPainterModifierData() = default;

// How an item is chosen depends on FDiapazonType: a ref-book value is matched by text, a number by
// range, and a Boolean or a string by fixed position. Any other range type gives null.
TDiapazonPainterModifierData* TFieldPainterModifierData::GetDiapazon(const TVariant& aValue) const {
  const TDiapazonPainterModifierDataList& list = *FList;
  switch (FDiapazonType) {
  case fdtRefBook: {
    // Text is matched ignoring case, skipping items whose value is Null; no match gives null.
    const std::string text = VarToStr(aValue);
    for (TDiapazonPainterModifierData* item : list) {
      const TVariant& value = item->Diapazon().Value;
      if (!value.IsNull() && SameText(VarToStr(value), text)) return item;
    }
    return nullptr;
  }
  case fdtFloat: {
    if (list.Count() == 0) return nullptr;
    // A Null value is treated as 0.0. With bounds 10, 20 and 30, the value 15 picks the item of
    // 20, null picks the item of 10, and 35 falls through to the last item.
    const TVariant x(aValue.IsNull() ? 0.0 : aValue.AsDouble());
    // Variant comparison: a text bound is read as a number, a Null bound is not comparable.
    for (TDiapazonPainterModifierData* item : list) {
      const TVariantRelationship relation = VarCompareValue(item->Diapazon().Value, x);
      if (relation == vrGreaterThan || relation == vrEqual) return item;
    }
    return list.Items(list.Count() - 1);
  }
  case fdtBoolean:
    // Exactly three items are needed: the first for Null, the second for false and the third for
    // true.
    if (list.Count() != 3) return nullptr;
    if (aValue.IsNull()) return list.Items(0);
    return list.Items(aValue.AsBoolean() ? 2 : 1);
  case fdtString:
    // Exactly two items are needed: the first for Null or empty text, the second for any other
    // text.
    if (list.Count() != 2) return nullptr;
    return list.Items(aValue.IsNull() || VarToStr(aValue).empty() ? 0 : 1);
  default: return nullptr;
  }
}

// The list is created with an empty owner id and true as its second argument.
TStyleModifierData::TStyleModifierData() : FList(std::make_unique<TPainterModifierDataList>("", true)) {}

TStyleModifierData::~TStyleModifierData() = default;

// Each override passes *this as its concrete type, so the visitor's overload for that class is the
// one called.
void TStyleData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TStdPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TTextPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TSymbolPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TFieldPainterModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TFieldModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TStyleModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

#include "KorvanLib/Metadata/KorvanData.MetaData.h"

#include "Libraries/CoordinateSystems/Transformer.h"
#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

[[noreturn]] void AbstractCall() { throw EAbstractError("Abstract Error"); }

// Field identities of one table, which the converter keeps alive.
class TTableDataFieldNameToIDConverter : public TRefObject, public IFieldNameToIDConverter {
public:
  explicit TTableDataFieldNameToIDConverter(TTableData* aTable) : FTable(aTable) {}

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

QEL_DATA_MEMBERS(TObjectData, nullptr, Member(QEL_M(FID)))

void TObjectData::Clear() { ClearMembers(*this, DataClass()); }

bool TObjectData::IsEqual(const TObjectData* aData) const { return SameMembers(*this, aData, DataClass()); }

void TObjectData::Assign(const TObjectData* aData) { CopyMembers(*this, aData, DataClass()); }

void TObjectData::Visit(TMetaObjectDataVisitor&) { AbstractCall(); }

// ---- TMetaObjectData

// The GUID is compared as a value, which is the same as comparing its text forms.
QEL_DATA_MEMBERS(TMetaObjectData, &TObjectData::ClassInfo, Member(QEL_M(FName)), Member(QEL_M(FGuid)),
                 Member(QEL_M(FOwnerID)), Member(QEL_M(FIdentity)))

void TMetaObjectData::SetOwnerID(const TID& anID) { FOwnerID = StrToBinId(anID.Text()); }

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
  if (dynamic_cast<const TTableData*>(aData)) return kotDbTable;
  if (dynamic_cast<const TFieldPainterModifierData*>(aData)) return kotPainterModifier;
  if (dynamic_cast<const TFieldModifierData*>(aData)) return kotFieldModifier;
  if (dynamic_cast<const TStyleModifierData*>(aData)) return kotStyleModifier;
  return kotUnknown;
}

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

void TRasterMapData::SetMapTransform(std::unique_ptr<TTransformData> aValue) {
  // Clear and Assign rely on a transform being there.
  FMapTransform = aValue ? std::move(aValue) : std::make_unique<TTransformData>();
}

double TRasterMapData::GetRasterX(int32_t aNumX) const {
  return FOffset.X + aNumX * FTabSize.X / static_cast<double>(FTabDiv.X);
}

double TRasterMapData::GetRasterY(int32_t aNumY) const {
  return FOffset.Y + aNumY * FTabSize.Y / static_cast<double>(FTabDiv.Y);
}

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

bool TFieldData::IsIDField() const { return FName == "ID"; }

bool TFieldData::IsRecIDField() const { return SameTextAscii(FName, "SIMID"); }

bool TFieldData::Is_ID_Field() const { return IsKeyFieldName(FName); }

void TFieldData::ClearRefBook() {
  FRefBookID = TBinId();
  FRefBookKeyField.clear();
  FRefBookDisplayFields.clear();
}

std::vector<std::string> TFieldData::GetRefBookKeyAndDisplayFieldNames() const {
  std::vector<std::string> result{FRefBookKeyField};
  result.insert(result.end(), FRefBookDisplayFields.begin(), FRefBookDisplayFields.end());
  return result;
}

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
  TRef<TFieldData> field = aFieldData ? TRef<TFieldData>(aFieldData) : MakeRef<TFieldData>();
  Generics::TRefObjectList<TFieldData>::Add(field.Get());
  return field.Get();
}

TFieldData* TFieldDataList::FindByID(const TBinId& anID) const {
  for (TFieldData* field : *this)
    if (field->ID() == anID) return field;
  return nullptr;
}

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

TFieldData* TFieldDataList::FindByNameOrCaption(std::string_view aName) const {
  for (TFieldData* field : *this)
    if (field->IsSameFieldName(aName) || field->IsSameCaption(aName)) return field;
  return nullptr;
}

TFieldData* TFieldDataList::NeedByID(const TBinId& anID) const {
  TFieldData* field = FindByID(anID);
  if (!field) throw Exception(Format("Ошибка: не найдено поле [%s]", {anID.ToString()}));
  return field;
}

TFieldData* TFieldDataList::NeedByName(std::string_view aName) const {
  TFieldData* field = FindByName(aName);
  if (!field) throw Exception(Format("Ошибка: не найдено поле \"%s\"", {aName}));
  return field;
}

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

bool TFieldDataList::IsFieldRefBook(std::string_view aFieldName) const {
  TFieldData* field = FindByName(aFieldName);
  return field && field->IsRefbookUsed();
}

void TFieldDataList::ReOrderIDFields() {
  const int32_t idIndex = IndexByName("ID");
  if (idIndex > 0) Move(idIndex, 0);
  // Moving needs a second place; a list of one field has none.
  const int32_t simIdIndex = IndexByName("SIMID");
  if (simIdIndex >= 0 && simIdIndex != 1 && Count() > 1) Move(simIdIndex, 1);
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

TRef<IFieldNameToIDConverter> TTableData::FieldNameToIDConverter() {
  return TRef<IFieldNameToIDConverter>(MakeRef<TTableDataFieldNameToIDConverter>(this).Get());
}

void TTableData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TSemTableData

QEL_DATA_MEMBERS(TSemTableData, &TTableData::ClassInfo, Member(QEL_M(FLinkType)).ClearTo(stLinkOneToOne))

bool TSemTableData::IsValid() const {
  const auto keyField = [this](std::string_view aName) {
    const TFieldData* field = Fields().FindByName(aName);
    return field && field->DataSize() == 12;
  };
  return keyField("ID") && (FLinkType != stLinkOneToMany || keyField("SIMID"));
}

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
  for (TIndexData* index : Indexes())
    if (index->Primary()) return SplitStr(index->FieldNames(), ";");
  if (Fields().Count() == 0) return {};
  return SplitStr(Fields().Items(0)->Name(), ";");
}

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

TACLData* TACLDataList::FindByUser(std::string_view aSubClass, const TBinId& aUserID) const {
  for (TACLData* entry : *this)
    if (entry->UserID == aUserID && entry->SubClassID == aSubClass) return entry;
  return nullptr;
}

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

// ---- Styles, painters, modifiers

QEL_DATA_MEMBERS(TStyleData, &TMetaObjectData::ClassInfo)
// The kind is fixed by the painter's class.
QEL_DATA_MEMBERS(TPainterData, &TMetaObjectData::ClassInfo, Member(QEL_M(FTypeID), mfNotCovered))
QEL_DATA_MEMBERS(TStdPainterData, &TPainterData::ClassInfo)
QEL_DATA_MEMBERS(TTextPainterData, &TPainterData::ClassInfo)
QEL_DATA_MEMBERS(TSymbolPainterData, &TPainterData::ClassInfo)
QEL_DATA_MEMBERS(TModifierData, &TMetaObjectData::ClassInfo)
QEL_DATA_MEMBERS(TFieldPainterModifierData, &TModifierData::ClassInfo)
QEL_DATA_MEMBERS(TFieldModifierData, &TModifierData::ClassInfo)
QEL_DATA_MEMBERS(TStyleModifierData, &TModifierData::ClassInfo)


void TStyleData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TStdPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TTextPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TSymbolPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TFieldPainterModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TFieldModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TStyleModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

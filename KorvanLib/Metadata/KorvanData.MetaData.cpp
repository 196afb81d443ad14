#include "KorvanLib/Metadata/KorvanData.MetaData.h"

#include <cmath>

#include "Libraries/CoordinateSystems/Transformer.h"
#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

// Scale ranges: within 1e-15, and a NaN on either side counts as equal.
bool SameScale(double a, double b) {
  return std::isnan(a) || std::isnan(b) || std::fabs(a - b) <= 1e-15;
}

bool SameRect(const TDRect& a, const TDRect& b) {
  return SamePoint({a.X1, a.Y1}, {b.X1, b.Y1}) && SamePoint({a.X2, a.Y2}, {b.X2, b.Y2});
}

// aData as a T, raising the invalid type-cast error for nil or another class.
template <class T> const T& CastData(const TObjectData* aData) {
  const T* data = dynamic_cast<const T*>(aData);
  if (!data) throw EInvalidCast("Invalid class typecast");
  return *data;
}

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

void TObjectData::Clear() { FID = TBinId(); }

bool TObjectData::IsEqual(const TObjectData* aData) const { return aData && FID == aData->FID; }

void TObjectData::Assign(const TObjectData* aData) { FID = CastData<TObjectData>(aData).FID; }

void TObjectData::Visit(TMetaObjectDataVisitor&) { AbstractCall(); }

// ---- TMetaObjectData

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

void TMetaObjectData::Clear() {
  TObjectData::Clear();
  FOwnerID = TBinId();
  FName.clear();
  FIdentity.clear();
  FGuid = TGUID();
}

bool TMetaObjectData::IsEqual(const TObjectData* aData) const {
  if (!TObjectData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TMetaObjectData*>(aData);
  return data && FName == data->FName && FOwnerID == data->FOwnerID &&
         TGUIDEx::ToString(FGuid) == TGUIDEx::ToString(data->FGuid) && FIdentity == data->FIdentity;
}

void TMetaObjectData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TMetaObjectData>(aData);
  TObjectData::Assign(aData);
  SetInfo(data.Info());
}

// ---- TAreaData

void TAreaData::Clear() {
  TMetaObjectData::Clear();
  FBounds = {0, 0, 0, 0};
  FIsClassifier = false;
}

bool TAreaData::IsEqual(const TObjectData* aData) const {
  if (!TMetaObjectData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TAreaData*>(aData);
  return data && SameRect(FBounds, data->FBounds) && FIsClassifier == data->FIsClassifier;
}

void TAreaData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TAreaData>(aData);
  TMetaObjectData::Assign(aData);
  FBounds = data.FBounds;
  FIsClassifier = data.FIsClassifier;
}

void TAreaData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TMapData, TVectorMapData

void TMapData::Clear() {
  TMetaObjectData::Clear();
  FVisibleMin = 0;
  FVisibleMax = 0;
}

bool TMapData::IsEqual(const TObjectData* aData) const {
  if (!TMetaObjectData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TMapData*>(aData);
  return data && SameScale(FVisibleMin, data->FVisibleMin) && SameScale(FVisibleMax, data->FVisibleMax);
}

void TMapData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TMapData>(aData);
  TMetaObjectData::Assign(aData);
  FVisibleMin = data.FVisibleMin;
  FVisibleMax = data.FVisibleMax;
}

void TVectorMapData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TRasterMapData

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

void TRasterMapData::Clear() {
  TMapData::Clear();
  FOffset = {0, 0};
  FTabSize = {0, 0};
  FTabDiv = {0, 0};
  FTabNumStep = {0, 0};
  FTabNumStart = {0, 0};
  FColor = 0;
  FOriginalRasterSystem = orsGeodesic;
  FMapTransform->Clear();
}

bool TRasterMapData::IsEqual(const TObjectData* aData) const {
  if (!TMapData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TRasterMapData*>(aData);
  return data && SamePoint(FOffset, data->FOffset) && SamePoint(FTabSize, data->FTabSize) &&
         FTabDiv == data->FTabDiv && FTabNumStep == data->FTabNumStep && FTabNumStart == data->FTabNumStart &&
         FColor == data->FColor;
}

void TRasterMapData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TRasterMapData>(aData);
  TMapData::Assign(aData);
  FOffset = data.FOffset;
  FTabSize = data.FTabSize;
  FTabDiv = data.FTabDiv;
  FTabNumStep = data.FTabNumStep;
  FTabNumStart = data.FTabNumStart;
  FColor = data.FColor;
  FOriginalRasterSystem = data.FOriginalRasterSystem;
  if (&data != this) FMapTransform->Assign(*data.FMapTransform);
}

void TRasterMapData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TLayerData

void TLayerData::Clear() {
  TMetaObjectData::Clear();
  FVisibleMin = 0;
  FVisibleMax = 0;
}

bool TLayerData::IsEqual(const TObjectData* aData) const {
  if (!TMetaObjectData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TLayerData*>(aData);
  return data && SameScale(FVisibleMin, data->FVisibleMin) && SameScale(FVisibleMax, data->FVisibleMax);
}

void TLayerData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TLayerData>(aData);
  TMetaObjectData::Assign(aData);
  FVisibleMin = data.FVisibleMin;
  FVisibleMax = data.FVisibleMax;
}

void TLayerData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TFieldData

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

bool TFieldData::IsEqual(const TFieldData* aData) const {
  return aData && FID == aData->FID && FName == aData->FName && FDataType == aData->FDataType &&
         FDataSize == aData->FDataSize && FPrecision == aData->FPrecision && FRequired == aData->FRequired &&
         FDataRequired == aData->FDataRequired && FCaption == aData->FCaption &&
         FRefBookID == aData->FRefBookID && FRefBookKeyField == aData->FRefBookKeyField &&
         SameStrArrays(FRefBookDisplayFields, aData->FRefBookDisplayFields) &&
         FDescription == aData->FDescription && FIsReadOnly == aData->FIsReadOnly &&
         FIsExpression == aData->FIsExpression && FExpression == aData->FExpression &&
         FIsDefaultValue == aData->FIsDefaultValue && VarSameValue(FDefaultValue, aData->FDefaultValue);
}

void TFieldData::Assign(const TFieldData* aData) {
  if (!aData) throw EInvalidCast("Invalid class typecast");
  if (aData == this) return;
  FID = aData->FID;
  FCaption = aData->FCaption;
  FDataType = aData->FDataType;
  FRefBookID = aData->FRefBookID;
  FRefBookKeyField = aData->FRefBookKeyField;
  FRefBookDisplayFields = aData->FRefBookDisplayFields;
  FDataRequired = aData->FDataRequired;
  FDescription = aData->FDescription;
  FIsReadOnly = aData->FIsReadOnly;
  FIsExpression = aData->FIsExpression;
  FExpression = aData->FExpression;
  FIsDefaultValue = aData->FIsDefaultValue;
  FDefaultValue = aData->FDefaultValue;
  FName = aData->FName;
  FDataSize = aData->FDataSize;
  FPrecision = aData->FPrecision;
  FRequired = aData->FRequired;
}

// ---- TIndexData

bool TIndexData::IsEqual(const TIndexData* aData) const {
  return aData && FFieldNames == aData->FFieldNames && FPrimary == aData->FPrimary && FUnique == aData->FUnique;
}

void TIndexData::Assign(const TIndexData* aData) {
  if (!aData) throw EInvalidCast("Invalid class typecast");
  FFieldNames = aData->FFieldNames;
  FPrimary = aData->FPrimary;
  FUnique = aData->FUnique;
}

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

TTableData::TTableData()
    : FFields(std::make_unique<TFieldDataList>(false)), FIndexes(std::make_unique<TIndexDataList>(false)) {}

TTableData::~TTableData() = default;

TRef<IFieldNameToIDConverter> TTableData::FieldNameToIDConverter() {
  return TRef<IFieldNameToIDConverter>(MakeRef<TTableDataFieldNameToIDConverter>(this).Get());
}

void TTableData::Clear() {
  TMetaObjectData::Clear();
  FTableName.clear();
  FFields->Clear();
  FIndexes->Clear();
}

bool TTableData::IsEqual(const TObjectData* aData) const {
  if (!TMetaObjectData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TTableData*>(aData);
  if (!data || FTableName != data->FTableName) return false;
  if (FFields->Count() != data->FFields->Count() || FIndexes->Count() != data->FIndexes->Count()) return false;
  for (int32_t i = 0; i < FFields->Count(); ++i)
    if (!FFields->Items(i)->IsEqual(data->FFields->Items(i))) return false;
  for (int32_t i = 0; i < FIndexes->Count(); ++i)
    if (!FIndexes->Items(i)->IsEqual(data->FIndexes->Items(i))) return false;
  return true;
}

void TTableData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TTableData>(aData);
  TMetaObjectData::Assign(aData);
  if (&data == this) return;
  FTableName = data.FTableName;
  FFields->Clear();
  for (TFieldData* source : *data.FFields)
    FFields->Add(MakeRef<TFieldData>().Get())->Assign(source);
  FIndexes->Clear();
  for (TIndexData* source : *data.FIndexes) {
    TRef<TIndexData> index = MakeRef<TIndexData>();
    index->Assign(source);
    FIndexes->Add(index.Get());
  }
}

void TTableData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TSemTableData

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

void TSemTableData::Clear() {
  TTableData::Clear();
  FLinkType = stLinkOneToOne;
}

bool TSemTableData::IsEqual(const TObjectData* aData) const {
  if (!TTableData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TSemTableData*>(aData);
  return data && FLinkType == data->FLinkType;
}

void TSemTableData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TSemTableData>(aData);
  TTableData::Assign(aData);
  FLinkType = data.FLinkType;
}

void TSemTableData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TRefBookData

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

void TRefBookData::Clear() {
  TTableData::Clear();
  FType = rbInternal;
}

bool TRefBookData::IsEqual(const TObjectData* aData) const {
  if (!TTableData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TRefBookData*>(aData);
  return data && FType == data->FType;
}

void TRefBookData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TRefBookData>(aData);
  TTableData::Assign(aData);
  FType = data.FType;
  FGroupName = data.FGroupName;
}

void TRefBookData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- Relations

void TProjectContentData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

TTopoRelationData::TTopoRelationData() { TTopoRelationData::Clear(); }

void TTopoRelationData::Clear() {
  TRelationData::Clear();
  FReaction1 = trNone;
  FReaction2 = trNone;
}

bool TTopoRelationData::IsEqual(const TObjectData* aData) const {
  if (!TRelationData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TTopoRelationData*>(aData);
  return data && FReaction1 == data->FReaction1 && FReaction2 == data->FReaction2;
}

void TTopoRelationData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TTopoRelationData>(aData);
  TRelationData::Assign(aData);
  FReaction1 = data.FReaction1;
  FReaction2 = data.FReaction2;
}

void TTopoRelationData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- TRasterData

void TRasterData::Clear() {
  TMetaObjectData::Clear();
  FAreaID = TBinId();
  FNum = {0, 0};
  FFileName.clear();
  FReperLeft = FReperRight = FReperTop = FReperBottom = 0;
  FColor = 0;
}

bool TRasterData::IsEqual(const TObjectData* aData) const {
  if (!TMetaObjectData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TRasterData*>(aData);
  return data && FNum == data->FNum && FFileName == data->FFileName && FReperLeft == data->FReperLeft &&
         FReperRight == data->FReperRight && FReperTop == data->FReperTop &&
         FReperBottom == data->FReperBottom && FColor == data->FColor;
}

void TRasterData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TRasterData>(aData);
  TMetaObjectData::Assign(aData);
  FNum = data.FNum;
  FFileName = data.FFileName;
  FReperLeft = data.FReperLeft;
  FReperRight = data.FReperRight;
  FReperTop = data.FReperTop;
  FReperBottom = data.FReperBottom;
  FColor = data.FColor;
}

void TRasterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- Project layout

void TViewOrderItemData::Clear() {
  FOwner.clear();
  FListID.clear();
}

bool TViewOrderItemData::IsEqual(const TViewOrderItemData* aData) const {
  return aData && FOwner == aData->FOwner && FListID == aData->FListID;
}

void TViewOrderItemData::Assign(const TViewOrderItemData* aData) {
  if (!aData) throw EInvalidCast("Invalid class typecast");
  FOwner = aData->FOwner;
  FListID = aData->FListID;
}

TViewOrderData::TViewOrderData() : FList(std::make_unique<Generics::TRefObjectList<TViewOrderItemData>>(true)) {}

TViewOrderData::~TViewOrderData() = default;

TViewOrderItemData* TViewOrderData::Add() {
  TRef<TViewOrderItemData> item = MakeRef<TViewOrderItemData>();
  FList->Add(item.Get());
  return item.Get();
}

bool TViewOrderData::IsEqual(const TViewOrderData* aData) const {
  if (!aData || Count() != aData->Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!GetItem(i)->IsEqual(aData->GetItem(i))) return false;
  return true;
}

void TViewOrderData::Assign(const TViewOrderData* aData) {
  if (!aData) throw EInvalidCast("Invalid class typecast");
  if (aData == this) return;
  Clear();
  for (int32_t i = 0; i < aData->Count(); ++i)
    Add()->Assign(aData->GetItem(i));
}

TProjectLayoutData::TProjectLayoutData()
    : FViewOrder(MakeRef<TViewOrderData>()), FSelectedItems(MakeRef<TViewOrderItemData>()),
      FProperties(MakeRef<TLayoutPropertiesData>()) {}

void TProjectLayoutData::Clear() {
  FViewOrder->Clear();
  FSelectedItems->Clear();
  FProperties->Clear();
}

bool TProjectLayoutData::IsEqual(const TProjectLayoutData* aData) const {
  return aData && FViewOrder->IsEqual(aData->FViewOrder.Get()) &&
         FSelectedItems->IsEqual(aData->FSelectedItems.Get()) && FProperties->IsEqual(aData->FProperties.Get());
}

void TProjectLayoutData::Assign(const TProjectLayoutData* aData) {
  if (!aData) throw EInvalidCast("Invalid class typecast");
  FViewOrder->Assign(aData->FViewOrder.Get());
  FSelectedItems->Assign(aData->FSelectedItems.Get());
  FProperties->Assign(aData->FProperties.Get());
}

// ---- TProjectData

TProjectData::TProjectData() : FLayout(MakeRef<TProjectLayoutData>()) {}

void TProjectData::Clear() {
  TMetaObjectData::Clear();
  FUserID = TBinId();
  FLayout->Clear();
  FLocked = false;
}

bool TProjectData::IsEqual(const TObjectData* aData) const {
  if (!TMetaObjectData::IsEqual(aData)) return false;
  const auto* data = dynamic_cast<const TProjectData*>(aData);
  return data && FType == data->FType && FUserID == data->FUserID && FLocked == data->FLocked &&
         FLayout->IsEqual(data->FLayout.Get());
}

void TProjectData::Assign(const TObjectData* aData) {
  const auto& data = CastData<TProjectData>(aData);
  TMetaObjectData::Assign(aData);
  FType = data.FType;
  FUserID = data.FUserID;
  FLocked = data.FLocked;
  FLayout->Assign(data.FLayout.Get());
}

void TProjectData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

// ---- Access control

bool TACLData::IsEqual(const TACLData* aData) const {
  return aData && UserID == aData->UserID && ObjectID == aData->ObjectID && SubClassID == aData->SubClassID &&
         UserKind == aData->UserKind && SetOperations == aData->SetOperations &&
         ClearOperations == aData->ClearOperations;
}

void TACLData::Assign(const TACLData* aData) {
  if (!aData) throw EInvalidCast("Invalid class typecast");
  UserID = aData->UserID;
  ObjectID = aData->ObjectID;
  SubClassID = aData->SubClassID;
  UserKind = aData->UserKind;
  SetOperations = aData->SetOperations;
  ClearOperations = aData->ClearOperations;
}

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

// ---- Styles, painters, modifiers

void TStyleData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TStdPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TTextPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TSymbolPainterData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TFieldPainterModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TFieldModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }
void TStyleModifierData::Visit(TMetaObjectDataVisitor& aVisitor) { aVisitor.Visit(*this); }

/*
 * Checks that each data class's member table lists exactly the expected members with their flags,
 * and that IsEqual, Assign and Clear obey those flags member by member. VisitMembers walks an
 * object's members as TMemberValue variants that refer into the object. Fingerprint turns one into
 * text, Change alters it, and MakeNear gives two objects almost-equal values for it. MemberAt
 * picks a member by its position in the walk, so each case's FMembers must follow the walk's order
 * exactly. Case<T> builds each TClassCase and sets the operation functors only where T offers
 * them, and WithOperations feeds the second suite only the cases that have Assign.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <type_traits>

#include "KorvanLib/Images/KorvanData.VectImagesData.h"
#include "KorvanLib/Metadata/KorvanData.MetaData.h"
#include "Libraries/CoordinateSystems/Transformer.h"

namespace {

// ---- Reading and changing one member through the walk

std::string Number(double aValue) {
  // "%.17g" prints enough significant digits to tell any two distinct doubles apart, so a change
  // as small as the 5e-16 used in MakeNear still shows in a fingerprint.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", aValue);
  return text;
}

// Declared ahead because ObjectFingerprint and Fingerprint call each other for nested objects and
// list items.
std::string Fingerprint(TMemberValue aValue);

// Gives text of the form ClassName{Member=value;Member=value;}, in the walk's order, so two
// objects of one class match exactly when every member's fingerprint matches.
std::string ObjectFingerprint(TRefObject& anObject, const TDataClass& aClass) {
  std::string text = std::string(aClass.Name()) + "{";
  // The value comes from the class table passed in, not from the object's own runtime class.
  VisitMembers(anObject, aClass, [&](const TDataMember& aMember, TMemberValue aValue) {
    text += std::string(aMember.FName) + "=" + Fingerprint(aValue) + ";";
  });
  return text + "}";
}

// The member's value as text, nested objects and list items included.
std::string Fingerprint(TMemberValue aValue) {
  // One overload per alternative of TMemberValue; std::visit will not compile unless every
  // alternative is handled, so a new member kind needs an overload here and in TChanger.
  struct TPrinter {
    std::string operator()(TBinId* v) const { return v->ToString(); }
    std::string operator()(std::string* v) const { return "'" + *v + "'"; }
    std::string operator()(std::vector<std::string>* v) const {
      std::string text = "(";
      for (const std::string& item : *v)
        text += item + ",";
      return text + ")";
    }
    std::string operator()(TGUID* v) const { return GUIDToString(*v); }
    std::string operator()(bool* v) const { return *v ? "True" : "False"; }
    std::string operator()(int16_t* v) const { return std::to_string(*v); }
    std::string operator()(int32_t* v) const { return std::to_string(*v); }
    std::string operator()(double* v) const { return Number(*v); }
    std::string operator()(TPoint* v) const { return std::to_string(v->X) + "," + std::to_string(v->Y); }
    std::string operator()(TDPoint* v) const { return Number(v->X) + "," + Number(v->Y); }
    std::string operator()(TDRect* v) const {
      return Number(v->X1) + "," + Number(v->Y1) + "," + Number(v->X2) + "," + Number(v->Y2);
    }
    std::string operator()(TVariant* v) const {
      // The type code comes first, so variants of different types with the same string text stay
      // distinct; a null variant prints as the code and a colon with nothing after it.
      return std::to_string(v->VarType()) + ":" + (v->IsNull() ? "" : v->AsString());
    }
    // Enum, object and list members arrive by value as small views holding pointers into the
    // owning object, not as pointers to the member itself.
    std::string operator()(TEnumMember v) const { return "#" + std::to_string(*v.FOrdinal); }
    std::string operator()(TObjectMember v) const { return ObjectFingerprint(*v.FObject, *v.FClass); }
    std::string operator()(TListMember v) const {
      std::string text = "[";
      // Every item is printed with the list's FItemClass, so each item is read through that one
      // class table.
      for (int32_t i = 0; i < v.Count(); ++i)
        text += ObjectFingerprint(*v.Item(i), *v.FItemClass);
      return text + "]";
    }
    std::string operator()(TTransformData* v) const { return "transform of " + std::to_string(v->Count()); }
    std::string operator()(TPenAttrsEx* v) const {
      return "pen " + std::to_string(v->Style) + "," + Number(v->Width) + "," + Number(v->WidthScale) + "," +
             std::to_string(v->Color) + "," + std::to_string(v->Mode);
    }
    std::string operator()(TBrushAttrsEx* v) const {
      return "brush " + std::to_string(v->Style) + "," + std::to_string(v->BackColor) + "," +
             std::to_string(v->HatchColor) + "," + std::to_string(v->Transparency);
    }
    std::string operator()(TFontAttrsEx* v) const {
      return "font " + FontName(*v) + "," + std::to_string(v->Style) + "," + std::to_string(v->Color) + "," +
             std::to_string(v->Size) + "," + Number(v->SizeScale) + "," + std::to_string(v->Pitch) + "," +
             std::to_string(v->CharSet);
    }
    std::string operator()(TID* v) const { return "id " + v->Text(); }
    // An image is compared through its XML, written under a fresh "Drawing" root, so any figure
    // added by Change alters the text.
    std::string operator()(TVectImageData* v) const {
      TXmlDocument document;
      TXmlElement root = document.CreateDocumentElement("Drawing");
      v->SaveToXML(root);
      return document.XML();
    }
    std::string operator()(TPainterDataList* v) const {
      std::string text = "painters[";
      for (TPainterData* painter : *v)
        text += ObjectFingerprint(*painter, painter->DataClass());
      return text + "]";
    }
  };
  return std::visit(TPrinter(), aValue);
}

// Gives the member a value unlike the one it has.
void Change(TMemberValue aValue) {
  // Every overload must leave a value whose fingerprint differs from the one it started with,
  // because FollowTheTable asserts that difference before it checks anything else.
  struct TChanger {
    // The number rises by 9, so the new id differs from the old one whatever its id space was.
    void operator()(TBinId* v) const { *v = TBinId{7, v->Number + 9}; }
    void operator()(std::string* v) const { *v += "Name"; }
    void operator()(std::vector<std::string>* v) const { v->push_back("Item"); }
    void operator()(TGUID* v) const { v->D1 += 5; }
    void operator()(bool* v) const { *v = !*v; }
    // The sum is promoted to int, so it is cast back to fit the member.
    void operator()(int16_t* v) const { *v = static_cast<int16_t>(*v + 5); }
    void operator()(int32_t* v) const { *v += 5; }
    void operator()(double* v) const { *v += 1; }
    void operator()(TPoint* v) const { *v = {v->X + 3, v->Y + 4}; }
    void operator()(TDPoint* v) const { *v = {v->X + 1, v->Y + 2}; }
    void operator()(TDRect* v) const { *v = {v->X1 + 1, v->Y1 + 2, v->X2 + 3, v->Y2 + 4}; }
    void operator()(TVariant* v) const { *v = TVariant(int32_t(7)); }
    // XOR 1 flips the lowest bit of the ordinal: 0 becomes 1, 1 becomes 0, and 4 becomes 5.
    void operator()(TEnumMember v) const { *v.FOrdinal ^= 1; }
    void operator()(TObjectMember v) const {
      bool changed = false;
      // Only the first member of the nested object is changed; the guard stops any later member
      // from being touched.
      VisitMembers(*v.FObject, *v.FClass, [&](const TDataMember&, TMemberValue aValue) {
        if (!changed) Change(aValue);
        changed = true;
      });
      // Fails the test if the nested class has no members, since then nothing could be changed.
      ASSERT_TRUE(changed) << v.FClass->Name();
    }
    // Appends one default item, which adds one more entry to the list's fingerprint.
    void operator()(TListMember v) const { v.Add(); }
    void operator()(TTransformData* v) const { v->Add(std::make_unique<TTransformTranslationItem>()); }
    void operator()(TPenAttrsEx* v) const { v->Width += 1; }
    // XOR 0x10 toggles a single bit, so the colour always ends up different from where it started.
    void operator()(TBrushAttrsEx* v) const { v->BackColor ^= 0x10; }
    void operator()(TFontAttrsEx* v) const { v->Size = static_cast<int16_t>(v->Size + 1); }
    // Builds a new TID from the old text with "A" appended.
    void operator()(TID* v) const { *v = StrToTID(v->Text() + "A"); }
    void operator()(TVectImageData* v) const { v->Add(MakeRef<TEllipseFigureData>().Get()); }
    void operator()(TPainterDataList* v) const { v->Add(MakeRef<TTextPainterData>().Get()); }
  };
  std::visit(TChanger(), aValue);
}

// Gives the member of two objects values that differ only within the tolerance or by case; False for a
// member kind that has no such values.
bool MakeNear(TMemberValue aValue, TMemberValue anOther) {
  if (auto* v = std::get_if<std::string*>(&aValue)) {
    **v = "Name";
    *std::get<std::string*>(anOther) = "NAME";
  } else if (auto* v = std::get_if<std::vector<std::string>*>(&aValue)) {
    **v = {"Key", "name"};
    *std::get<std::vector<std::string>*>(anOther) = {"KEY", "Name"};
  } else if (auto* v = std::get_if<double*>(&aValue)) {
    **v = 0.001;
    *std::get<double*>(anOther) = 0.001 + 5e-16;
  } else if (auto* v = std::get_if<TDPoint*>(&aValue)) {
    **v = {10, 20};
    *std::get<TDPoint*>(anOther) = {10 + 1e-13, 20};
  } else if (auto* v = std::get_if<TDRect*>(&aValue)) {
    **v = {1, 2, 3, 4};
    *std::get<TDRect*>(anOther) = {1, 2, 3, 4 + 1e-13};
  } else {
    // Kinds such as bool or int32_t have no values that differ only slightly, so the last check in
    // FollowTheTable skips them.
    return false;
  }
  return true;
}

// Collects every member in walk order and returns the one at anIndex; at() throws
// std::out_of_range if the walk yields fewer members than the case lists. The result refers into
// anObject, so writing through it changes that object.
TMemberValue MemberAt(TRefObject& anObject, const TDataClass& aClass, size_t anIndex) {
  std::vector<TMemberValue> values;
  VisitMembers(anObject, aClass, [&](const TDataMember&, TMemberValue aValue) { values.push_back(aValue); });
  return values.at(anIndex);
}

// ---- The classes and the members each must list

using TMemberList = std::vector<std::pair<std::string, uint8_t>>;

// Takes the left list by value, so shared bases such as MetaObject stay unchanged, and derived
// lists start with their base members in the same order the walk gives them.
TMemberList operator+(TMemberList aList, const TMemberList& aMore) {
  aList.insert(aList.end(), aMore.begin(), aMore.end());
  return aList;
}

// Each pair is a member name and its flag bits as the walk reports them; 0 means the member is
// compared, copied and cleared like any other.
const TMemberList MetaObject = {{"FID", 0}, {"FName", 0}, {"FGuid", 0}, {"FOwnerID", 0}, {"FIdentity", 0}};
const TMemberList Table =
    MetaObject + TMemberList{{"FTableName", 0}, {"FFields", 0}, {"FIndexes", 0}};
const TMemberList Relation = MetaObject + TMemberList{{"FRelationType", mfNotCovered},
                                                      {"FObjectId1", mfNotCovered},
                                                      {"FObjectId2", mfNotCovered},
                                                      {"FMeasure", mfNotCovered}};
const TMemberList Painter = MetaObject + TMemberList{{"FTypeID", mfNotCleared},
                                                     {"FID", mfNotCleared | mfNotCompared},
                                                     {"FVisibleMin", mfNotCleared | mfTolerant},
                                                     {"FVisibleMax", mfNotCleared | mfTolerant},
                                                     {"FEnabled", mfNotCleared}};
const TMemberList Modifier = MetaObject + TMemberList{{"FStyleID", mfNotCleared | mfNotCompared},
                                                      {"FTableID", mfNotCleared | mfNotCompared},
                                                      {"FFieldID", mfNotCleared | mfNotCompared}};
const TMemberList ViewOrder = {{"FList", 0}};

// One tested class: FClass returns its class table, FMake builds a default instance, and FMembers
// lists the expected names and flags in walk order.
struct TClassCase {
  const char* FName;
  const TDataClass& (*FClass)();
  std::function<TRef<TRefObject>()> FMake;
  // Nil where the class has no such operation.
  std::function<bool(TRefObject&, TRefObject&)> FIsEqual;
  std::function<void(TRefObject&, TRefObject&)> FAssign;
  std::function<void(TRefObject&)> FClear;
  TMemberList FMembers;
};

// Lets gtest show a parameter by its class name instead of dumping its bytes.
void PrintTo(const TClassCase& aCase, std::ostream* aStream) { *aStream << aCase.FName; }

// The object from MakeRef<T> is rewrapped as TRef<TRefObject> so every case shares one factory
// type.
template <class T> TClassCase Case(const char* aName, TMemberList aMembers) {
  TClassCase c{aName, &T::ClassInfo, [] { return TRef<TRefObject>(MakeRef<T>().Get()); }, {}, {}, {},
               std::move(aMembers)};
  if constexpr (std::is_base_of_v<TObjectData, T>) {
    // Through the base: the table of the object's class drives the operations.
    c.FIsEqual = [](TRefObject& a, TRefObject& b) {
      return static_cast<TObjectData&>(a).IsEqual(&static_cast<TObjectData&>(b));
    };
    c.FAssign = [](TRefObject& a, TRefObject& b) {
      static_cast<TObjectData&>(a).Assign(&static_cast<TObjectData&>(b));
    };
    c.FClear = [](TRefObject& a) { static_cast<TObjectData&>(a).Clear(); };
  } else {
    // Otherwise each operation is set only if T itself has a matching member, tested with a
    // requires expression; the rest stay empty and are skipped, or filtered out by WithOperations.
    if constexpr (requires(T& t) { t.IsEqual(&t); })
      c.FIsEqual = [](TRefObject& a, TRefObject& b) { return static_cast<T&>(a).IsEqual(&static_cast<T&>(b)); };
    if constexpr (requires(T& t) { t.Assign(&t); })
      c.FAssign = [](TRefObject& a, TRefObject& b) { static_cast<T&>(a).Assign(&static_cast<T&>(b)); };
    if constexpr (requires(T& t) { t.Clear(); }) c.FClear = [](TRefObject& a) { static_cast<T&>(a).Clear(); };
  }
  return c;
}

// Every entry must match the walk exactly, in names, order and flags, or
// ListEveryFieldWithItsExceptions fails for that class.
const TClassCase Classes[] = {
    Case<TAreaData>("TAreaData", MetaObject + TMemberList{{"FBounds", mfTolerant}, {"FIsClassifier", 0}}),
    Case<TVectorMapData>("TVectorMapData", MetaObject + TMemberList{{"FVisibleMin", mfTolerant},
                                                                    {"FVisibleMax", mfTolerant},
                                                                    {"FAreaID", mfNotCovered}}),
    Case<TRasterMapData>("TRasterMapData",
                         MetaObject + TMemberList{{"FVisibleMin", mfTolerant},
                                                  {"FVisibleMax", mfTolerant},
                                                  {"FOffset", mfTolerant},
                                                  {"FTabSize", mfTolerant},
                                                  {"FTabDiv", 0},
                                                  {"FTabNumStep", 0},
                                                  {"FTabNumStart", 0},
                                                  {"FColor", 0},
                                                  {"FOriginalRasterSystem", mfNotCompared},
                                                  {"FMapTransform", mfNotCompared}}),
    Case<TLayerData>("TLayerData", MetaObject + TMemberList{{"FVisibleMin", mfTolerant},
                                                            {"FVisibleMax", mfTolerant},
                                                            {"FRootSectorID", mfNotCovered},
                                                            {"FObjectNameTemplate", mfNotCovered}}),
    Case<TProjectData>("TProjectData", MetaObject + TMemberList{{"FType", mfNotCleared},
                                                                {"FUserID", 0},
                                                                {"FLayout", 0},
                                                                {"FLocked", 0},
                                                                {"FModuleID", mfNotCovered}}),
    Case<TTableData>("TTableData", Table),
    Case<TDbTableData>("TDbTableData", Table + TMemberList{{"FTableType", mfNotCovered},
                                                           {"FModuleOwner", mfNotCovered},
                                                           {"FACL", mfNotCovered}}),
    Case<TSemTableData>("TSemTableData", Table + TMemberList{{"FLinkType", 0}}),
    Case<TRefBookData>("TRefBookData",
                       Table + TMemberList{{"FType", 0}, {"FGroupName", mfNotCleared | mfNotCompared}}),
    Case<TProjectContentData>("TProjectContentData", Relation),
    Case<TTopoRelationData>("TTopoRelationData", Relation + TMemberList{{"FReaction1", 0}, {"FReaction2", 0}}),
    Case<TRasterData>("TRasterData", MetaObject + TMemberList{{"FAreaID", mfNotCompared | mfNotCopied},
                                                              {"FNum", 0},
                                                              {"FFileName", 0},
                                                              {"FReperLeft", 0},
                                                              {"FReperRight", 0},
                                                              {"FReperTop", 0},
                                                              {"FReperBottom", 0},
                                                              {"FColor", 0}}),
    Case<TStyleData>("TStyleData", MetaObject + TMemberList{{"FStyleInfo", 0}, {"FPainters", 0}}),
    Case<TStdPainterData>("TStdPainterData",
                          Painter + TMemberList{{"BrushAttrs", mfNotCleared}, {"PenAttrs", mfNotCleared}}),
    Case<TTextPainterData>("TTextPainterData", Painter + TMemberList{{"FontAttrs", mfNotCleared},
                                                                     {"Text", mfNotCleared},
                                                                     {"BackColor", mfNotCleared},
                                                                     {"BrushAttrs", mfNotCleared},
                                                                     {"PenAttrs", mfNotCleared},
                                                                     {"HorAlign", mfNotCleared},
                                                                     {"VerAlign", mfNotCleared},
                                                                     {"Opaque", mfNotCleared},
                                                                     {"UsePenAndBrush", mfNotCleared}}),
    Case<TSymbolPainterData>("TSymbolPainterData",
                             Painter + TMemberList{{"FPicture", mfNotCleared},
                                                   {"FPictureZoomScale", mfNotCleared | mfTolerant},
                                                   {"FPaintMethod", mfNotCleared},
                                                   {"FIgnorePictureZoomScaleForFontSizesAndLineWidths", mfNotCleared},
                                                   {"FIsOriented", mfNotCleared}}),
    Case<TFieldPainterModifierData>("TFieldPainterModifierData",
                                    Modifier + TMemberList{{"FDiapazonType", mfNotCleared | mfNotCompared},
                                                           {"FList", mfNotCleared | mfNotCompared}}),
    Case<TFieldModifierData>("TFieldModifierData",
                             Modifier + TMemberList{{"FHiddenFlag", mfNotCleared | mfNotCompared},
                                                    {"FFieldCaption", mfNotCleared | mfNotCompared}}),
    Case<TStyleModifierData>("TStyleModifierData", Modifier + TMemberList{{"FList", mfNotCleared | mfNotCompared}}),
    Case<TStyleInfo>("TStyleInfo", {{"GeometryType", 0},
                                    {"ShapeKind", 0},
                                    {"IsMultiShape", 0},
                                    {"IsArcsEnabled", 0},
                                    {"DefineGeometry", 0},
                                    {"CreationMenu", 0},
                                    {"AddShapeMenu", 0},
                                    {"ChangeStyleMenu", 0},
                                    {"PaintOrder", 0},
                                    {"CreationStartingEdge", 0},
                                    {"CreationClosingEdge", 0},
                                    {"CreationStartingOrtho", 0},
                                    {"CreationClosingOrtho", 0},
                                    {"MinPointCount", 0},
                                    {"MaxPointCount", 0}}),
    Case<TPainterModifierData>("TPainterModifierData", {{"FOwnerID", mfNotCopied},
                                                        {"FID", 0},
                                                        {"FCaption", 0},
                                                        {"FType", 0},
                                                        {"FModifications", 0}}),
    Case<TDiapazon>("TDiapazon", {{"Caption", 0}, {"Value", 0}}),
    Case<TDiapazonData>("TDiapazonData", {{"FDiapazon", 0}}),
    Case<TDiapazonPainterModifierData>("TDiapazonPainterModifierData", {{"FDiapazon", 0}, {"FModifiers", 0}}),
    Case<TFieldData>("TFieldData", {{"FID", 0},
                                    {"FCaption", 0},
                                    {"FDataType", 0},
                                    {"FRefBookID", 0},
                                    {"FRefBookKeyField", 0},
                                    {"FRefBookDisplayFields", mfIgnoreCase},
                                    {"FDataRequired", 0},
                                    {"FDescription", 0},
                                    {"FIsReadOnly", 0},
                                    {"FIsExpression", 0},
                                    {"FExpression", 0},
                                    {"FIsDefaultValue", 0},
                                    {"FDefaultValue", 0},
                                    {"FName", 0},
                                    {"FDataSize", 0},
                                    {"FPrecision", 0},
                                    {"FRequired", 0}}),
    Case<TIndexData>("TIndexData", {{"FFieldNames", 0}, {"FPrimary", 0}, {"FUnique", 0}}),
    Case<TViewOrderItemData>("TViewOrderItemData", {{"FOwner", 0}, {"FListID", 0}}),
    Case<TViewOrderData>("TViewOrderData", ViewOrder),
    Case<TLayoutPropertiesData>("TLayoutPropertiesData", ViewOrder),
    Case<TProjectLayoutData>("TProjectLayoutData", {{"FViewOrder", 0}, {"FSelectedItems", 0}, {"FProperties", 0}}),
    Case<TACLData>("TACLData", {{"UserID", 0},
                                {"ObjectID", 0},
                                {"SubClassID", 0},
                                {"UserKind", 0},
                                {"SetOperations", 0},
                                {"ClearOperations", 0}}),
    Case<TUserData>("TUserData", {{"FACLData", 0},
                                  {"FGroups", 0},
                                  {"ID", 0},
                                  {"Name", 0},
                                  {"FullName", 0},
                                  {"Description", 0},
                                  {"Password", 0},
                                  {"AreaID", 0}}),
    Case<TUserGroupData>("TUserGroupData",
                         {{"FACLData", 0}, {"FMembers", 0}, {"ID", 0}, {"Name", 0}, {"Description", 0}}),
};

// Only cases with Assign are kept, because FollowTheTable calls FAssign without checking for it,
// while it checks IsEqual and Clear before calling them.
std::vector<TClassCase> WithOperations() {
  std::vector<TClassCase> result;
  for (const TClassCase& c : Classes)
    if (c.FAssign) result.push_back(c);
  return result;
}

// Names each test after its class, so every FName must be unique and usable as a gtest name.
std::string CaseName(const testing::TestParamInfo<TClassCase>& anInfo) { return anInfo.param.FName; }

class MetaMemberTables : public testing::TestWithParam<TClassCase> {};
class MetaMemberOperations : public testing::TestWithParam<TClassCase> {};

// Checks that the case name matches both the class table's name and, for TObjectData objects, the
// runtime DataClass, then compares the whole walked list of names and flags with FMembers.
TEST_P(MetaMemberTables, ListEveryFieldWithItsExceptions) {
  const TClassCase& c = GetParam();
  EXPECT_STREQ(c.FClass().Name(), c.FName);
  TRef<TRefObject> object = c.FMake();
  if (auto* data = dynamic_cast<TObjectData*>(object.Get())) {
    EXPECT_STREQ(data->DataClass().Name(), c.FName);
  }

  TMemberList listed;
  VisitMembers(*object, c.FClass(), [&](const TDataMember& aMember, TMemberValue) {
    listed.emplace_back(aMember.FName, aMember.FFlags);
  });
  EXPECT_EQ(listed, c.FMembers);
}

// Each member changed in turn: IsEqual sees it unless it is not compared, Assign copies it unless it is
// not copied, Clear gives it back its first value unless Clear keeps it (each where the class has it).
TEST_P(MetaMemberOperations, FollowTheTable) {
  const TClassCase& c = GetParam();
  const TDataClass& info = c.FClass();
  // Each member is tested on its own fresh objects, so a change made for one member never carries
  // over into the checks for the next.
  for (size_t k = 0; k < c.FMembers.size(); ++k) {
    const std::string& name = c.FMembers[k].first;
    const uint8_t flags = c.FMembers[k].second;
    SCOPED_TRACE(std::string(c.FName) + "." + name);

    TRef<TRefObject> fresh = c.FMake();
    TRef<TRefObject> changed = c.FMake();
    const std::string first = Fingerprint(MemberAt(*fresh, info, k));
    Change(MemberAt(*changed, info, k));
    const std::string other = Fingerprint(MemberAt(*changed, info, k));
    // Without a visible change the checks below would prove nothing; ASSERT_NE ends the whole test
    // for this class if Change had no effect.
    ASSERT_NE(first, other);

    if (c.FIsEqual) {
      // Both argument orders are checked, so IsEqual must be symmetric: the objects must compare
      // equal exactly when this member is not compared.
      EXPECT_EQ(c.FIsEqual(*fresh, *changed), (flags & mfNotCompared) != 0);
      EXPECT_EQ(c.FIsEqual(*changed, *fresh), (flags & mfNotCompared) != 0);
    }

    TRef<TRefObject> copy = c.FMake();
    // The copy starts as a default object, so after Assign member k must hold the changed value,
    // or, for a mfNotCopied member, its original default.
    c.FAssign(*copy, *changed);
    EXPECT_EQ(Fingerprint(MemberAt(*copy, info, k)), (flags & mfNotCopied) ? first : other);
    if (c.FIsEqual) {
      // The copy must still compare equal to its source, so wherever a class has IsEqual, a member
      // that Assign does not copy must also be ignored by IsEqual, as with TRasterData's FAreaID.
      EXPECT_TRUE(c.FIsEqual(*copy, *changed));
    }

    if (c.FClear) {
      // Clear must put member k back to its default value; a mfNotCleared member keeps the changed
      // value instead.
      c.FClear(*changed);
      EXPECT_EQ(Fingerprint(MemberAt(*changed, info, k)), (flags & mfNotCleared) ? other : first);
    }

    // Values that differ only within the tolerance or by case are equal exactly where the table says so.
    TRef<TRefObject> a = c.FMake();
    TRef<TRefObject> b = c.FMake();
    // For example, a mfTolerant double such as FVisibleMin, set to 0.001 on one object and 0.001 +
    // 5e-16 on the other, must compare equal, while the same gap on an untagged double must make
    // the objects unequal.
    if (c.FIsEqual && !(flags & mfNotCompared) && MakeNear(MemberAt(*a, info, k), MemberAt(*b, info, k))) {
      EXPECT_EQ(c.FIsEqual(*a, *b), (flags & (mfTolerant | mfIgnoreCase)) != 0);
    }
  }
}

// The member tables are checked for every class; the operations only for the classes
// WithOperations keeps.
INSTANTIATE_TEST_SUITE_P(Classes, MetaMemberTables, testing::ValuesIn(Classes), CaseName);
INSTANTIATE_TEST_SUITE_P(Classes, MetaMemberOperations, testing::ValuesIn(WithOperations()), CaseName);

} // namespace

#include "KorvanLib/Helpers/KorvanAPIHelpers.h"

#include <charconv>
#include <cmath>

#include "Libraries/QelLib/foundation/XLists.h"
#include "platform/ole/LocalIds.h"
#include "platform/rtl/TextCase.h"

namespace {

// The GUID in five groups, then the number. The sign is accepted only so that ToLocalId reads back
// what ToGlobalId writes for numbers of 2^31 and more; IsGlobalId takes unsigned numbers only.
const char* const GlobalIdPattern =
    "^[{(]?([0-9A-F]{8})-?([0-9A-F]{4})-?([0-9A-F]{4})-?([0-9A-F]{4})-?([0-9A-F]{12})[)}]?(-?[0-9]+)$";

// The id space in the braced upper-case form and the number of a global id text; False when the text
// is no global id or the number does not fit 32 bits.
bool SplitGlobalId(const std::regex& anExpression, const std::string& aText, std::string& aSpace,
                   int32_t& aNumber) {
  std::smatch m;
  if (!std::regex_match(aText, m, anExpression)) return false;
  std::string number = m[6].str();
  int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return false;
  if (value < INT32_MIN || value > static_cast<int64_t>(UINT32_MAX)) return false;
  aSpace = "{" + UpperCase(m[1].str()) + "-" + UpperCase(m[2].str()) + "-" + UpperCase(m[3].str()) + "-" +
           UpperCase(m[4].str()) + "-" + UpperCase(m[5].str()) + "}";
  aNumber = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value) & 0xFFFFFFFF));
  return true;
}

std::string InvalidIdMessage(const std::string& anID) {
  return Format("Ошибочный идентификатор объекта \"%s\"", {anID});
}

} // namespace

TKorvanAPIHelper::TKorvanAPIHelper()
    : FGlobalIDRegExp(GlobalIdPattern, std::regex::ECMAScript | std::regex::icase | std::regex::optimize) {}

TKorvanAPIHelper::TKorvanAPIHelper(TRef<IKorvanApplication> anApp) : TKorvanAPIHelper() {
  FApp = std::move(anApp);
}

void TKorvanAPIHelper::CheckLinked() const {
  if (!FApp) throw Exception(Format("Ошибка доступа %s, не установлена связь с Корваном", {"TKorvanAPIHelper"}));
}

void TKorvanAPIHelper::LinkWithKorvan(TRef<IKorvanApplication> anApp) { FApp = std::move(anApp); }

bool TKorvanAPIHelper::DbIsActive() const { return FApp && FApp->ActiveDb(); }

bool TKorvanAPIHelper::ProjectIsActive() const { return FApp && FApp->ActiveProjectView(); }

void TKorvanAPIHelper::CheckProjectActive(const std::string& anErrorMessage) const {
  if (!ProjectIsActive()) throw Exception(anErrorMessage);
}

bool TKorvanAPIHelper::VersionIsAtLeast(const std::string& aVersion) const {
  CheckLinked();
  QEL_ASSERT(!aVersion.empty(), "Не задан параметр aVersion");
  return VersionLessOrEqual(aVersion, FApp->Version());
}

void TKorvanAPIHelper::CheckVerison(const std::string& aVersion, const std::string& anErrorMessage) const {
  if (VersionIsAtLeast(aVersion)) return;
  if (!anErrorMessage.empty()) throw Exception(anErrorMessage);
  throw Exception(Format("Для работы требуется версия Корвана \"%s\" или выше", {aVersion}));
}

TRef<IKorvanDb> TKorvanAPIHelper::Db() const {
  CheckLinked();
  return FApp->ActiveDb();
}

TRef<IKorvanProjectView> TKorvanAPIHelper::ActiveProjectView() const {
  CheckLinked();
  return FApp->ActiveProjectView();
}

TRef<IKorvanProject> TKorvanAPIHelper::ActiveProject() const {
  TRef<IKorvanProjectView> view = ActiveProjectView();
  return view ? view->Project() : nullptr;
}

TRef<IKorvanArea> TKorvanAPIHelper::ActiveArea() const {
  TRef<IKorvanProject> project = ActiveProject();
  return project ? project->Area() : nullptr;
}

TRef<IKorvanMapObjects> TKorvanAPIHelper::EnsureMapObjects(TRef<IKorvanMapObjects> aMapObjects) const {
  if (aMapObjects) return aMapObjects;
  CheckDbActive();
  return FApp->ActiveDb()->MapObjects();
}

TRef<IKorvanIDConvertor> TKorvanAPIHelper::CreateIDConvertor() {
  return TRef<IKorvanIDConvertor>(MakeRef<TKorvanAPIHelperConvertor>(this).Get());
}

void TKorvanAPIHelper::CheckDbActive() const {
  CheckLinked();
  if (!DbIsActive()) throw Exception("Ошибка доступа, закрыта база данных");
}

bool TKorvanAPIHelper::IsGlobalId(const std::string& anID) const {
  std::smatch m;
  return std::regex_match(anID, m, FGlobalIDRegExp) && m[6].str()[0] != '-';
}

std::string TKorvanAPIHelper::ToLocalId(const std::string& aGlobalId) const {
  CheckDbActive();
  if (aGlobalId.size() == LocalIdLength) return aGlobalId;
  std::string space;
  int32_t number = 0;
  if (!SplitGlobalId(FGlobalIDRegExp, aGlobalId, space, number))
    throw EInvalidKorvanGlobalID(InvalidIdMessage(aGlobalId));
  return FApp->ActiveDb()->GlobalToLocalId(TVariant(space), TVariant(number));
}

std::string TKorvanAPIHelper::ToLocalId(const std::string& aGlobalId, bool aRegisterSpace) const {
  CheckDbActive();
  try {
    return ToLocalId(aGlobalId);
  } catch (const EInvalidKorvanGlobalID&) {
    throw;
  } catch (const Exception&) {
    if (!aRegisterSpace) throw;
  }
  std::string space;
  int32_t number = 0;
  if (!SplitGlobalId(FGlobalIDRegExp, aGlobalId, space, number))
    throw EInvalidKorvanGlobalID(InvalidIdMessage(aGlobalId));
  FApp->ActiveDb()->RegisterIdSpace(space);
  return ToLocalId(aGlobalId);
}

std::string TKorvanAPIHelper::SafeToLocalId(const std::string& aGlobalId, bool aRegisterSpace) const {
  CheckDbActive();
  try {
    return ToLocalId(aGlobalId, aRegisterSpace);
  } catch (const Exception&) {
    return aGlobalId;
  }
}

std::string TKorvanAPIHelper::TryGlobalIdToLocalId(const std::string& aGlobalId) const {
  std::string space;
  int32_t number = 0;
  if (!SplitGlobalId(FGlobalIDRegExp, aGlobalId, space, number)) return aGlobalId;
  if (!IdSpaceIsRegistered(space)) return std::string();
  return FApp->ActiveDb()->GlobalToLocalId(TVariant(space), TVariant(number));
}

bool TKorvanAPIHelper::TryGlobalIdToLocalId(const std::string& aGlobalId, std::string& aLocalId) const {
  aLocalId.clear();
  try {
    // A lookup only: an unknown id space is not registered.
    aLocalId = ToLocalId(aGlobalId, false);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::string TKorvanAPIHelper::ToGlobalId(const std::string& aLocalId) const {
  CheckDbActive();
  uint64_t key = 0;
  if (!TryParseLocalId(aLocalId, key)) throw EInvalidKorvanGlobalID(InvalidIdMessage(aLocalId));
  TVariant space, number;
  FApp->ActiveDb()->LocalToGlobalId(aLocalId, space, number);
  return space.AsString() + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(key & 0xFFFFFFFFu)));
}

std::vector<std::string> TKorvanAPIHelper::ToLocalIds(const std::vector<std::string>& anIds) const {
  std::vector<std::string> result;
  result.reserve(anIds.size());
  for (const std::string& id : anIds) result.push_back(ToLocalId(id));
  return result;
}

std::vector<std::string> TKorvanAPIHelper::ToGlobalIds(const std::vector<std::string>& anIds) const {
  std::vector<std::string> result;
  result.reserve(anIds.size());
  for (const std::string& id : anIds) result.push_back(ToGlobalId(id));
  return result;
}

bool TKorvanAPIHelper::IdSpaceIsRegistered(const std::string& anIdSpace) const {
  CheckDbActive();
  TVariant spaces = FApp->ActiveDb()->IdSpaces();
  if (!spaces.IsArray() || spaces.ArrayElementCount() == 0) return false;
  for (int32_t i = spaces.ArrayLowBound(1); i <= spaces.ArrayHighBound(1); ++i) {
    TVariant item = spaces.GetElement(i);
    if (SameTextAscii(item.GetElement(item.ArrayLowBound(1) + 1).AsString(), anIdSpace)) return true;
  }
  return false;
}

std::string TKorvanAPIHelper::GetLayerIdFromStyleId(const std::string& aStyleID) const {
  CheckDbActive();
  TRef<IKorvanDb> db = FApp->ActiveDb();
  return db->StyleExists(aStyleID) ? db->GetStyle(aStyleID)->LayerId() : std::string();
}

std::string TKorvanAPIHelper::GetStyleName(const std::string& anID) const {
  CheckDbActive();
  TRef<IKorvanDb> db = FApp->ActiveDb();
  return db->StyleExists(anID) ? db->GetStyle(anID)->Name() : std::string();
}

// ---- map objects ----

TRef<IKorvanMapObject> TKorvanAPIHelper::TryGetObject(const std::string& aMapObjectId) const {
  CheckLinked();
  std::string id = ToLocalId(aMapObjectId);
  TRef<IKorvanMapObjects> objects = FApp->ActiveDb()->MapObjects();
  return objects->ObjectExists(id) ? objects->GetObject(id) : nullptr;
}

TRef<IKorvanShape> TKorvanAPIHelper::TryGetObjectShape(const std::string& aMapObjectId,
                                                       const std::string& aShapeStyleId,
                                                       TRef<IKorvanMapObject>& aMapObject) const {
  aMapObject = TryGetObject(aMapObjectId);
  if (!aMapObject) return nullptr;
  std::string styleId = ToLocalId(aShapeStyleId);
  TRef<IKorvanShapes> shapes = aMapObject->Shapes();
  for (int32_t i = 0; i < shapes->Count(); ++i) {
    TRef<IKorvanShape> shape = shapes->Item(i);
    if (shape->StyleId() == styleId) return shape;
  }
  return nullptr;
}

TRef<IKorvanShape> TKorvanAPIHelper::TryGetObjectShape(const std::string& aMapObjectId, int32_t aShapeIndex,
                                                       TRef<IKorvanMapObject>& aMapObject) const {
  aMapObject = TryGetObject(aMapObjectId);
  if (!aMapObject || aShapeIndex < 0) return nullptr;
  TRef<IKorvanShapes> shapes = aMapObject->Shapes();
  return aShapeIndex < shapes->Count() ? shapes->Item(aShapeIndex) : nullptr;
}

// ---- selection ----

TRef<IKorvanSelection> TKorvanAPIHelper::Selection() const {
  CheckLinked();
  return FApp->Selection();
}

void TKorvanAPIHelper::DeselectAll() const { Selection()->Clear(); }

bool TKorvanAPIHelper::HasSelectedObjects() const { return Selection()->Count() > 0; }

std::string TKorvanAPIHelper::GetSelectObjectId(const std::string& anErrorMessage) const {
  TRef<IKorvanSelection> selection = Selection();
  if (selection->Count() == 0) throw Exception(anErrorMessage);
  return selection->Item(0);
}

std::string TKorvanAPIHelper::GetSelectOneObjectId(const std::string& anErrorMessage) const {
  TRef<IKorvanSelection> selection = Selection();
  if (selection->Count() != 1) throw Exception(anErrorMessage);
  return selection->Item(0);
}

std::vector<std::string> TKorvanAPIHelper::GetSelectObjectIds() const {
  TRef<IKorvanSelection> selection = Selection();
  std::vector<std::string> result;
  int32_t count = selection->Count();
  result.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) result.push_back(selection->Item(i));
  return result;
}

void TKorvanAPIHelper::SelectObjects(const std::vector<std::string>& aMapObjectIds, bool aDeselectCurrent) const {
  TRef<IKorvanSelection> selection = Selection();
  selection->BeginUpdate();
  try {
    if (aDeselectCurrent) selection->Clear();
    for (const std::string& id : aMapObjectIds) selection->Add(ToLocalId(id), -1);
  } catch (...) {
    selection->EndUpdate();
    throw;
  }
  selection->EndUpdate();
}

bool TKorvanAPIHelper::TrySelectObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                                       int32_t aShapeIndex) const {
  TRef<IKorvanMapObject> object = TryGetObject(aMapObjectId);
  if (!object) return false;
  TryNavigateToObject(object.Get(), aNavigateMode);
  Selection()->Add(object->Id(), aShapeIndex);
  return true;
}

bool TKorvanAPIHelper::TrySelectAloneObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                                            int32_t aShapeIndex) const {
  TRef<IKorvanMapObject> object = TryGetObject(aMapObjectId);
  if (!object) return false;
  TryNavigateToObject(object.Get(), aNavigateMode);
  Selection()->SelectOne(object->Id(), aShapeIndex);
  return true;
}

void TKorvanAPIHelper::SelectObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                                    int32_t aShapeIndex) const {
  if (!TrySelectObject(aMapObjectId, aNavigateMode, aShapeIndex))
    throw Exception(Format("Ошибка позиционирования объекта [%s]: объект удален.", {aMapObjectId}));
}

void TKorvanAPIHelper::SelectAloneObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                                         int32_t aShapeIndex) const {
  if (!TrySelectAloneObject(aMapObjectId, aNavigateMode, aShapeIndex))
    throw Exception(Format("Ошибка позиционирования объекта [%s]: объект удален.", {aMapObjectId}));
}

bool TKorvanAPIHelper::TrySelectObjectShape(const std::string& aMapObjectId, const std::string& aShapeStyleId,
                                            TMapObjectNavigateMode aNavigateMode) const {
  TRef<IKorvanMapObject> object;
  TRef<IKorvanShape> shape = TryGetObjectShape(aMapObjectId, aShapeStyleId, object);
  if (!shape) return false;
  TryNavigateToObjectShape(shape.Get(), aNavigateMode);
  Selection()->Add(object->Id(), shape->Index());
  return true;
}

// ---- navigation ----

TDNullableRect TKorvanAPIHelper::ShapeBounds(IKorvanShape& aShape) {
  TDNullableRect result{};
  DNullableRectClear(result);
  TRef<IKorvanContour> contour = aShape.Contour();
  if (!contour) return result;
  double x1, y1, x2, y2;
  contour->Bounds(x1, y1, x2, y2);
  if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return result;
  TDRect rect = DRectMake(x1, y1, x2, y2);
  DRectNormalize(rect);
  DNullableRectSet(result, rect);
  return result;
}

TDNullableRect TKorvanAPIHelper::MapObjectBounds(IKorvanMapObject& aMapObject) {
  TDNullableRect result{};
  DNullableRectClear(result);
  TRef<IKorvanShapes> shapes = aMapObject.Shapes();
  for (int32_t i = 0; i < shapes->Count(); ++i) {
    TDNullableRect shape = ShapeBounds(*shapes->Item(i));
    if (!shape.HasRect) continue;
    if (result.HasRect)
      DRectUnion(result.Rect, shape.Rect);
    else
      DNullableRectSet(result, shape.Rect);
  }
  if (result.HasRect) DRectNormalize(result.Rect);
  return result;
}

void TKorvanAPIHelper::NavigateTo(const TDRect& aRect) const {
  // The stand-in's map view has one way of showing a rectangle; it scales whenever needed.
  FApp->MainWindow()->MapWindow()->View()->ShowRect(aRect.X1, aRect.Y1, aRect.X2, aRect.Y2);
}

bool TKorvanAPIHelper::TryNavigateToObject(IKorvanMapObject* aMapObject, TMapObjectNavigateMode aNavigateMode) const {
  CheckLinked();
  if (aNavigateMode == monmNone) return true;
  if (!aMapObject) return false;
  TDNullableRect bounds = MapObjectBounds(*aMapObject);
  if (!bounds.HasRect) return false;
  NavigateTo(bounds.Rect);
  return true;
}

bool TKorvanAPIHelper::TryNavigateToObject(const std::string& aMapObjectId,
                                           TMapObjectNavigateMode aNavigateMode) const {
  TRef<IKorvanMapObject> object = TryGetObject(aMapObjectId);
  return object ? TryNavigateToObject(object.Get(), aNavigateMode) : false;
}

bool TKorvanAPIHelper::TryNavigateToObjectShape(IKorvanShape* aMapObjectShape,
                                                TMapObjectNavigateMode aNavigateMode) const {
  CheckLinked();
  if (!aMapObjectShape || aNavigateMode == monmNone) return false;
  TDNullableRect bounds = ShapeBounds(*aMapObjectShape);
  if (!bounds.HasRect) return false;
  NavigateTo(bounds.Rect);
  return true;
}

bool TKorvanAPIHelper::TryNavigateToObjectShape(const std::string& aMapObjectId, const std::string& aShapeStyleId,
                                                TMapObjectNavigateMode aNavigateMode) const {
  CheckLinked();
  TRef<IKorvanMapObject> object;
  TRef<IKorvanShape> shape = TryGetObjectShape(aMapObjectId, aShapeStyleId, object);
  return TryNavigateToObjectShape(shape.Get(), aNavigateMode);
}

bool TKorvanAPIHelper::TryNavigateToObjectShape(const std::string& aMapObjectId, int32_t aShapeIndex,
                                                TMapObjectNavigateMode aNavigateMode) const {
  CheckLinked();
  TRef<IKorvanMapObject> object;
  TRef<IKorvanShape> shape = TryGetObjectShape(aMapObjectId, aShapeIndex, object);
  return TryNavigateToObjectShape(shape.Get(), aNavigateMode);
}

bool TKorvanAPIHelper::TryNavigateToPoint(const TDPoint& aPoint, TMapObjectNavigateMode aNavigateMode) const {
  CheckLinked();
  if (aNavigateMode == monmNone) return false;
  TDRect rect = DRectMake(aPoint.X - 0.1, aPoint.Y - 0.1, aPoint.X + 0.1, aPoint.Y + 0.1);
  if (DRectIsEmpty(rect)) return false;
  NavigateTo(rect);
  return true;
}

bool TKorvanAPIHelper::TryGetFiguresBounds(IKorvanPicture& aPicture, TDRect& aBounds) {
  bool result = false;
  TRef<IKorvanFigures> figures = aPicture.Figures();
  for (int32_t i = 0; i < figures->Count(); ++i) {
    TRef<IKorvanFrameFigure> figure = KorvanCast<IKorvanFrameFigure>(figures->Item(i));
    TDRect rect{};
    DRectSet(rect, figure->X(), figure->Y(), figure->X() + figure->Width(), figure->Y() + figure->Height());
    if (!result) {
      aBounds = rect;
      result = true;
    } else {
      aBounds = DRectUnionOf(aBounds, rect);
    }
  }
  return result;
}

// ---- convertor ----

std::string TKorvanAPIHelperConvertor::ToGlobalID(std::string_view aLocalID) {
  return FHelper->ToGlobalId(std::string(aLocalID));
}

std::string TKorvanAPIHelperConvertor::ToLocalID(std::string_view aGlobalID) {
  return FHelper->ToLocalId(std::string(aGlobalID));
}

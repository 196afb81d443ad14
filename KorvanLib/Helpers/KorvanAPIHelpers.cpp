/*
 * Wraps the host application object. Each call first checks that a host is linked and, where the
 * database is needed, that one is open, then reads the active database, project view, selection or
 * map window from the host at the moment of the call. Callers may pass global ids, which are
 * turned into local ids (with an id space registered on request) before map objects are fetched,
 * selected or navigated to. Navigation uses object bounds built by uniting the contour bounds of
 * each shape. TKorvanAPIHelperConvertor offers the id conversion to other code by calling back
 * into a helper.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.h"

#include <cmath>
#include <regex>

#include "Libraries/QelLib/foundation/XLists.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/TextCase.h"

namespace {

// A linear scan of all users that compares ids with ASCII case ignored; nil when no user has the
// id.
TRef<IKorvanUser> FindUser(IKorvanDb& aDb, const std::string& anId) {
  TRef<IKorvanUsers> users = aDb.Users();
  for (int32_t i = 0; i < users->Count(); ++i) {
    TRef<IKorvanUser> user = users->ItemAt(i);
    if (SameTextAscii(user->Id(), anId)) return user;
  }
  return nullptr;
}

// True when anAreaId is the area itself or any sub-area at any depth below it, searched
// depth-first.
bool IsAreaOrBelow(IKorvanArea& anArea, const std::string& anAreaId) {
  if (SameTextAscii(anArea.Id(), anAreaId)) return true;
  TRef<IKorvanAreas> subAreas = anArea.SubAreas();
  for (int32_t i = 0; subAreas && i < subAreas->Count(); ++i)
    if (IsAreaOrBelow(*subAreas->Item(i), anAreaId)) return true;
  return false;
}

// The callers in this file return before navigating when the mode is monmNone, and any mode not
// listed here maps to always scale.
int32_t HostNavigateMode(TMapObjectNavigateMode aNavigateMode) {
  switch (aNavigateMode) {
  case monmNoScale:
    return knmNoScale;
  case monmScaleIfNeed:
    return knmScaleIfNeed;
  default:
    return knmAlwaysScale;
  }
}

} // namespace

// A global id is a GUID, with optional braces or parentheses and optional hyphens, followed
// directly by one or more decimal digits, matched ignoring case. For example,
// {01234567-89AB-CDEF-0123-456789ABCDEF}12 matches, but the same GUID with no digits after it does
// not.
TKorvanAPIHelper::TKorvanAPIHelper()
    : FGlobalIDRegExp("^[{(]?[0-9A-F]{8}[-]?(?:[0-9A-F]{4}[-]?){3}[0-9A-F]{12}[)}]?[0-9]+$",
                      std::regex::icase | std::regex::optimize) {}

// Delegates to the default constructor so the regex is built before the application is stored.
TKorvanAPIHelper::TKorvanAPIHelper(TRef<IKorvanApplication> anApp) : TKorvanAPIHelper() {
  FApp = std::move(anApp);
}

// Guards every method that uses FApp without first testing it; the message names this class.
void TKorvanAPIHelper::CheckLinked() const {
  if (!FApp) throw Exception(Format("Ошибка доступа %s, не установлена связь с Корваном", {"TKorvanAPIHelper"}));
}

void TKorvanAPIHelper::LinkWithKorvan(TRef<IKorvanApplication> anApp) { FApp = std::move(anApp); }

// Unlike Db(), these two never raise: an unlinked helper just reports false.
bool TKorvanAPIHelper::DbIsActive() const { return FApp && FApp->ActiveDb(); }

bool TKorvanAPIHelper::ProjectIsActive() const { return FApp && FApp->ActiveProjectView(); }

void TKorvanAPIHelper::CheckProjectActive(const std::string& anErrorMessage) const {
  if (!ProjectIsActive()) throw Exception(anErrorMessage);
}

// True when VersionLessOrEqual finds the requested version not above the host's version. An empty
// aVersion trips the assertion, and an unlinked helper raises.
bool TKorvanAPIHelper::VersionIsAtLeast(const std::string& aVersion) const {
  CheckLinked();
  QEL_ASSERT(!aVersion.empty(), "Не задан параметр aVersion");
  return VersionLessOrEqual(aVersion, FApp->Version());
}

// The caller's message replaces the default one only when it is not empty.
void TKorvanAPIHelper::CheckVerison(const std::string& aVersion, const std::string& anErrorMessage) const {
  if (VersionIsAtLeast(aVersion)) return;
  if (!anErrorMessage.empty()) throw Exception(anErrorMessage);
  throw Exception(Format("Для работы требуется версия Корвана \"%s\" или выше", {aVersion}));
}

// Only the link is checked, so this may return nil when no database is open.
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

TRef<IKorvanLayerView> TKorvanAPIHelper::ActiveLayer() const {
  TRef<IKorvanProjectView> view = ActiveProjectView();
  return view ? view->LayerView() : nullptr;
}

TRef<IKorvanMapView> TKorvanAPIHelper::ActiveMap() const {
  TRef<IKorvanProjectView> view = ActiveProjectView();
  return view ? view->ActiveMap() : nullptr;
}

// A selected style view takes precedence over a selected layer view. When a style is selected, its
// layer is used, and a style with no layer id yields nil even if a layer view is also selected.
TRef<IKorvanLayer> TKorvanAPIHelper::SelectedLayer() const {
  TRef<IKorvanProjectView> view = ActiveProjectView();
  if (!view) return nullptr;
  TRef<IKorvanLayer> result;
  if (TRef<IKorvanLayerView> layer = view->SelectedLayer()) result = layer->Layer();
  if (TRef<IKorvanStyleView> style = view->SelectedStyleView()) {
    // A style of a map has no layer.
    const std::string layer = style->Style()->LayerId();
    result = layer.empty() ? nullptr : FApp->ActiveDb()->GetLayer(layer);
  }
  return result;
}

// The id of the layer behind the active layer view; empty when there is no project view or no
// layer view.
std::string TKorvanAPIHelper::ActiveLayerId() const {
  TRef<IKorvanLayerView> layer = ActiveLayer();
  return layer ? layer->Layer()->Id() : std::string();
}

// Returns the first project of the area whose name matches ignoring case; nil when none does.
TRef<IKorvanProject> TKorvanAPIHelper::TryGetProject(IKorvanArea& anArea, const std::string& aProjectName) {
  TRef<IKorvanProjects> projects = anArea.Projects();
  for (int32_t i = 0; i < projects->Count(); ++i) {
    TRef<IKorvanProject> project = projects->Item(i);
    if (SameText(project->Name(), aProjectName)) return project;
  }
  return nullptr;
}

// Every Create* method below goes through here, so each one needs the link. The painter methods
// pass the painter kind as the variant parameter.
TRef<IInterface> TKorvanAPIHelper::CreateObject(int32_t aKind, const TVariant& aParameter) const {
  CheckLinked();
  return FApp->CreateObject(aKind, aParameter);
}

TRef<IKorvanContour> TKorvanAPIHelper::CreateContour() const {
  return KorvanCast<IKorvanContour>(CreateObject(kokContour, TVariant::Null()));
}

TRef<IQelContextCard> TKorvanAPIHelper::CreateContextCard() const {
  return KorvanCast<IQelContextCard>(CreateObject(kokContextCard, TVariant::Null()));
}

TRef<IKorvanStdPainter> TKorvanAPIHelper::CreateStdPainter() const {
  return KorvanCast<IKorvanStdPainter>(CreateObject(kokPainter, TVariant(int32_t(kpkStandard))));
}

TRef<IKorvanTextPainter> TKorvanAPIHelper::CreateTextPainter() const {
  return KorvanCast<IKorvanTextPainter>(CreateObject(kokPainter, TVariant(int32_t(kpkText))));
}

TRef<IKorvanSymbolPainter> TKorvanAPIHelper::CreateSymbolPainter() const {
  return KorvanCast<IKorvanSymbolPainter>(CreateObject(kokPainter, TVariant(int32_t(kpkSymbol))));
}

TRef<IKorvanIDF> TKorvanAPIHelper::CreateIDF() const {
  return KorvanCast<IKorvanIDF>(CreateObject(kokIDF, TVariant::Null()));
}

// Queries the application object for the interface and does not call CheckLinked.
TRef<ITypeLib> TKorvanAPIHelper::TryGetKorvanLib() const { return KorvanQuery<ITypeLib>(FApp); }

TRef<ITypeLib> TKorvanAPIHelper::GetKorvanLib() const {
  TRef<ITypeLib> result = TryGetKorvanLib();
  if (!result) throw Exception("Ошибка получения KorvanLib");
  return result;
}

TRef<IKorvanMapXControl> TKorvanAPIHelper::TryGetMapX() const { return KorvanQuery<IKorvanMapXControl>(FApp); }

// A given contour is returned as it is, and only a nil one leads to a new contour; the link is
// checked in both cases.
TRef<IKorvanContour> TKorvanAPIHelper::EnsureContour(TRef<IKorvanContour> aContour) const {
  CheckLinked();
  return aContour ? aContour : CreateContour();
}

// A given list is returned untouched, undo flag included. Only a list fetched from the active
// database gets aStoreUndo.
TRef<IKorvanMapObjects> TKorvanAPIHelper::EnsureMapObjects(TRef<IKorvanMapObjects> aMapObjects,
                                                           bool aStoreUndo) const {
  if (aMapObjects) return aMapObjects;
  CheckDbActive();
  TRef<IKorvanMapObjects> result = FApp->ActiveDb()->MapObjects();
  result->SetUndoFlag(aStoreUndo ? KorvanTrue : KorvanFalse);
  return result;
}

// The convertor forwards each conversion to this helper, so conversions work against whichever
// database is active when they are called.
TRef<IKorvanIDConvertor> TKorvanAPIHelper::CreateIDConvertor() {
  return TRef<IKorvanIDConvertor>(MakeRef<TKorvanAPIHelperConvertor>(this).Get());
}

void TKorvanAPIHelper::CheckDbActive() const {
  CheckLinked();
  if (!DbIsActive()) throw Exception("Ошибка доступа, закрыта база данных");
}

// Checks only the shape of the text; neither the database nor the registration of the id space is
// consulted.
bool TKorvanAPIHelper::IsGlobalId(const std::string& anID) const {
  return std::regex_match(anID, FGlobalIDRegExp);
}

// The conversion itself is done by TKorvanDbHelper against the active database; this overload
// never registers an id space.
std::string TKorvanAPIHelper::ToLocalId(const std::string& aGlobalId) const {
  CheckDbActive();
  return TKorvanDbHelper::ToLocalId(*FApp->ActiveDb(), aGlobalId);
}

// A malformed global id is always rethrown. Any other Exception is rethrown only when
// aRegisterSpace is false; otherwise the id space is registered and the conversion is tried once
// more, and a failure of that retry propagates.
std::string TKorvanAPIHelper::ToLocalId(const std::string& aGlobalId, bool aRegisterSpace) const {
  CheckDbActive();
  try {
    return ToLocalId(aGlobalId);
  } catch (const EInvalidKorvanGlobalID&) {
    throw;
  } catch (const Exception&) {
    if (!aRegisterSpace) throw;
  }
  TKorvanDbHelper::RegisterIDSpace(*FApp->ActiveDb(), aGlobalId);
  return ToLocalId(aGlobalId);
}

// Any Exception from the conversion hands back the input text unchanged. A missing link or a
// closed database still raises, because CheckDbActive runs outside the try.
std::string TKorvanAPIHelper::SafeToLocalId(const std::string& aGlobalId, bool aRegisterSpace) const {
  CheckDbActive();
  try {
    return ToLocalId(aGlobalId, aRegisterSpace);
  } catch (const Exception&) {
    return aGlobalId;
  }
}

// There are three outcomes: text that does not parse as a global id comes back unchanged, a parsed
// id whose space is not registered gives an empty string, and otherwise the host converts the
// space and number. IdSpaceIsRegistered checks the link and the database before FApp is used.
std::string TKorvanAPIHelper::TryGlobalIdToLocalId(const std::string& aGlobalId) const {
  TKorvanGlobalId id;
  if (!id.TryParse(aGlobalId)) return aGlobalId;
  if (!IdSpaceIsRegistered(id.SpaceId)) return std::string();
  return FApp->ActiveDb()->GlobalToLocalId(TVariant(id.SpaceId, VT_BSTR), TVariant(id.Number));
}

// Registers an unknown id space as a side effect. On any failure aLocalId stays empty and false is
// returned; this includes a closed database, since that check raises inside the try.
bool TKorvanAPIHelper::TryGlobalIdToLocalId(const std::string& aGlobalId, std::string& aLocalId) const {
  aLocalId.clear();
  try {
    aLocalId = ToLocalId(aGlobalId, true);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::string TKorvanAPIHelper::ToGlobalId(const std::string& aLocalId) const {
  CheckDbActive();
  return TKorvanDbHelper::ToGlobalId(*FApp->ActiveDb(), aLocalId);
}

// The first id that fails to convert raises, and no partial result is returned; ToGlobalIds
// behaves the same way.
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

// IdSpaces is a variant array whose items are themselves arrays, and the second element of each
// item is compared with anIdSpace ignoring ASCII case. A value that is not an array, or is an
// empty one, means no space is registered.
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

std::string TKorvanAPIHelper::LogonUserId() const {
  CheckDbActive();
  return FApp->ActiveDb()->LogonUserId();
}

// Empty when the logged-on id matches no user in the database's user list.
std::string TKorvanAPIHelper::LogonUserName() const {
  const std::string id = LogonUserId();
  TRef<IKorvanUser> user = FindUser(*FApp->ActiveDb(), id);
  return user ? user->Name() : std::string();
}

// Returns false rather than raising when no database is open or the helper is not linked.
bool TKorvanAPIHelper::HasAdminRight() const {
  if (!DbIsActive()) return false;
  return FApp->ActiveDb()->AccessControl()->HasRight(kdrAdmin);
}

// The rules apply in this order: an older host shows everything, an unknown user sees nothing, and
// a user with no area sees everything. After that, an object with no rights data is hidden and an
// object whose area does not exist is shown. Otherwise the user's area must be the object's area,
// an area below it, or one of its parent areas.
bool TKorvanAPIHelper::CurrentUserCanViewMapObject(const std::string& aMapObjectID) const {
  // Hosts before areas show every object to everybody.
  if (!VersionIsAtLeast("5.0")) return true;
  CheckDbActive();
  TRef<IKorvanDb> db = FApp->ActiveDb();
  TRef<IKorvanUser> user = FindUser(*db, db->LogonUserId());
  if (!user) return false;
  const std::string userArea = user->AreaId();
  if (userArea.empty()) return true;
  TRef<IKorvanObjectRights> rights = db->MapObjects()->ObjectRights(aMapObjectID);
  if (!rights) return false;
  const std::string objectArea = rights->AreaId();
  if (!db->AreaExists(objectArea)) return true;
  TRef<IKorvanArea> area = db->GetArea(objectArea);
  if (IsAreaOrBelow(*area, userArea)) return true;
  // Climbs from the parent of the object's area up to the top, so a user of an enclosing area also
  // sees the object.
  for (TRef<IKorvanArea> parent = area->ParentArea(); parent; parent = parent->ParentArea())
    if (SameTextAscii(parent->Id(), userArea)) return true;
  return false;
}

// Empty when the style does not exist, and also for a style of a map, whose layer id is empty.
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
  // ToLocalId checks that a database is open and raises on an id it cannot convert, while a
  // convertible id with no object behind it gives nil.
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
  // The shape style id may be global too; the first shape with that style wins.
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
  if (!aMapObject) return nullptr;
  TRef<IKorvanShapes> shapes = aMapObject->Shapes();
  // An index past the last shape gives nil, with aMapObject still set to the object.
  return aShapeIndex < shapes->Count() ? shapes->Item(aShapeIndex) : nullptr;
}

// ---- selection ----

TRef<IKorvanSelection> TKorvanAPIHelper::Selection() const {
  CheckLinked();
  return FApp->Selection();
}

void TKorvanAPIHelper::DeselectAll() const { Selection()->Clear(); }

bool TKorvanAPIHelper::HasSelectedObjects() const { return Selection()->Count() > 0; }

// Returns the first selected id. Unlike GetSelectOneObjectId, more than one selected object is
// allowed.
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

// The list is cleared first, so an empty selection leaves it empty.
void TKorvanAPIHelper::GetSelectObjectIds(TStringList& aMapObjectIds) const {
  TRef<IKorvanSelection> selection = Selection();
  aMapObjectIds.Clear();
  const int32_t count = selection->Count();
  aMapObjectIds.SetCapacity(count);
  for (int32_t i = 0; i < count; ++i) aMapObjectIds.Add(selection->Item(i));
}

std::vector<std::string> TKorvanAPIHelper::GetSelectObjectIds() const {
  TRef<IKorvanSelection> selection = Selection();
  std::vector<std::string> result;
  int32_t count = selection->Count();
  // Guards against a negative count from the host before reserving.
  result.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) result.push_back(selection->Item(i));
  return result;
}

// EndUpdate runs on both paths, so every BeginUpdate is matched even when a conversion fails; ids
// added before the failure stay selected.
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

// Navigation comes first, and a failed navigation cancels the selection. With monmNone, navigation
// reports success, so the object is selected without moving the view. aMapObjectId and aShapeIndex
// are passed to the selection as given.
bool TKorvanAPIHelper::TrySelectObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                                       int32_t aShapeIndex) const {
  TRef<IKorvanMapObject> object = TryGetObject(aMapObjectId);
  if (!object || !TryNavigateToObject(object.Get(), aNavigateMode)) return false;
  Selection()->Add(aMapObjectId, aShapeIndex);
  return true;
}

// Runs the same checks as TrySelectObject but ends with SelectOne instead of Add.
bool TKorvanAPIHelper::TrySelectAloneObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                                            int32_t aShapeIndex) const {
  TRef<IKorvanMapObject> object = TryGetObject(aMapObjectId);
  if (!object || !TryNavigateToObject(object.Get(), aNavigateMode)) return false;
  Selection()->SelectOne(aMapObjectId, aShapeIndex);
  return true;
}

void TKorvanAPIHelper::SelectObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                                    int32_t aShapeIndex) const {
  // A missing object and an object with no usable bounds both raise the same "object deleted"
  // message.
  if (!TrySelectObject(aMapObjectId, aNavigateMode, aShapeIndex))
    throw Exception(Format("Ошибка позиционирования объекта [%s]: объект удален.", {aMapObjectId}));
}

void TKorvanAPIHelper::SelectAloneObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                                         int32_t aShapeIndex) const {
  if (!TrySelectAloneObject(aMapObjectId, aNavigateMode, aShapeIndex))
    throw Exception(Format("Ошибка позиционирования объекта [%s]: объект удален.", {aMapObjectId}));
}

// The navigation result is ignored here: a shape without bounds, or the mode monmNone, still leads
// to the shape being selected under its own index.
bool TKorvanAPIHelper::TrySelectObjectShape(const std::string& aMapObjectId, const std::string& aShapeStyleId,
                                            TMapObjectNavigateMode aNavigateMode) const {
  TRef<IKorvanMapObject> object;
  TRef<IKorvanShape> shape = TryGetObjectShape(aMapObjectId, aShapeStyleId, object);
  if (!shape) return false;
  TryNavigateToObjectShape(shape.Get(), aNavigateMode);
  Selection()->Add(ToLocalId(aMapObjectId), shape->Index());
  return true;
}

// ---- navigation ----

TDNullableRect TKorvanAPIHelper::ShapeBounds(IKorvanShape& aShape) {
  // Starts cleared, so every early exit means "no rect". A NaN in any coordinate is treated as no
  // rect instead of a rect of NaNs.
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

// Unites the bounds of every shape that has them and skips the rest; an object none of whose
// shapes has bounds gives no rect.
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

void TKorvanAPIHelper::NavigateTo(const TDRect& aRect, TMapObjectNavigateMode aNavigateMode) const {
  FApp->MainWindow()->MapWindow()->View()->NavigateTo(aRect.X1, aRect.Y1, aRect.X2, aRect.Y2,
                                                      HostNavigateMode(aNavigateMode));
}

// monmNone counts as success without touching the view, whereas the shape variant below returns
// false for it.
bool TKorvanAPIHelper::TryNavigateToObject(IKorvanMapObject* aMapObject, TMapObjectNavigateMode aNavigateMode) const {
  CheckLinked();
  if (aNavigateMode == monmNone) return true;
  if (!aMapObject) return false;
  TDNullableRect bounds = MapObjectBounds(*aMapObject);
  if (!bounds.HasRect) return false;
  NavigateTo(bounds.Rect, aNavigateMode);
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
  NavigateTo(bounds.Rect, aNavigateMode);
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
  // A point has no extent, so a square 0.2 wide is built around it: (10, 5) gives (9.9,
  // 4.9)-(10.1, 5.1). At very large coordinates, adding 0.1 can leave a value unchanged, and a
  // resulting empty rect makes the call return false.
  TDRect rect = DRectMake(aPoint.X - 0.1, aPoint.Y - 0.1, aPoint.X + 0.1, aPoint.Y + 0.1);
  if (DRectIsEmpty(rect)) return false;
  NavigateTo(rect, aNavigateMode);
  return true;
}

// Both invalidations do nothing when no host is linked, rather than raising.
void TKorvanAPIHelper::InvalidateMapWindow() const {
  if (FApp) FApp->MainWindow()->MapWindow()->Invalidate();
}

void TKorvanAPIHelper::InvalidateRect(const TDRect& aRect) const {
  if (FApp) FApp->MainWindow()->MapWindow()->InvalidateRect(aRect.X1, aRect.Y1, aRect.X2, aRect.Y2, 0);
}

// Takes a local id as it is, with no global-id conversion; a closed database or an unknown id
// makes it do nothing.
void TKorvanAPIHelper::InvalidateMapObjectRect(const std::string& anID) const {
  if (!DbIsActive()) return;
  TRef<IKorvanMapObjects> objects = FApp->ActiveDb()->MapObjects();
  if (!objects->ObjectExists(anID)) return;
  TDNullableRect bounds = MapObjectBounds(*objects->GetObject(anID));
  if (bounds.HasRect) InvalidateRect(bounds.Rect);
}

// Each figure is read as a frame figure whose rect runs from (X, Y) to (X+Width, Y+Height). False
// is returned, with aBounds untouched, when the picture has no figures.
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
  // Both directions use the helper's raising conversions, so errors such as a closed database
  // reach the convertor's caller.
  return FHelper->ToGlobalId(std::string(aLocalID));
}

std::string TKorvanAPIHelperConvertor::ToLocalID(std::string_view aGlobalID) {
  return FHelper->ToLocalId(std::string(aGlobalID));
}

#pragma once
// The facade over the host application: link and version checks, id conversion between the global and
// local texts, the objects active in the host's user interface, map-object selection and navigation.

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "KorvanLib/Model/KorvanIDConvertors.h"
#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "KorvanLib/Helpers/KorvanAPIHelpers.DbHelpers.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/SysUtils.h"

class TStringList;

// How the map view follows an object.
enum TMapObjectNavigateMode : uint8_t { monmNone, monmNoScale, monmScaleIfNeed, monmAlwaysScale };

// Facade over one running host; an ordinary object that its creator frees.
class TKorvanAPIHelper {
public:
  TKorvanAPIHelper();
  explicit TKorvanAPIHelper(TRef<IKorvanApplication> anApp);
  virtual ~TKorvanAPIHelper() = default;
  TKorvanAPIHelper(const TKorvanAPIHelper&) = delete;
  TKorvanAPIHelper& operator=(const TKorvanAPIHelper&) = delete;

  // Raises the not-linked error when no host is linked.
  virtual void CheckLinked() const;
  // Stores or replaces the host; nil unlinks.
  virtual void LinkWithKorvan(TRef<IKorvanApplication> anApp);

  const TRef<IKorvanApplication>& App() const { return FApp; }
  void SetApp(TRef<IKorvanApplication> anApp) { FApp = std::move(anApp); }
  // The coordinate system of the open database as the caller keeps it here; the facade never uses it.
  const TCoordinateReferenceDef& DatabaseCoordinateReference() const { return FDatabaseCoordinateReference; }
  void SetDatabaseCoordinateReference(const TCoordinateReferenceDef& aValue) { FDatabaseCoordinateReference = aValue; }

  bool IsActive() const { return static_cast<bool>(FApp); }
  bool DbIsActive() const;
  bool ProjectIsActive() const;
  void CheckProjectActive(const std::string& anErrorMessage) const;

  // True when the host's version is aVersion or later.
  bool VersionIsAtLeast(const std::string& aVersion) const;
  void CheckVerison(const std::string& aVersion, const std::string& anErrorMessage = std::string()) const;

  // The open database (nil when none); the active project view, project and area (nil without a view).
  TRef<IKorvanDb> Db() const;
  TRef<IKorvanProjectView> ActiveProjectView() const;
  TRef<IKorvanProject> ActiveProject() const;
  TRef<IKorvanArea> ActiveArea() const;
  // The layer new objects go to and the active map of the project view; nil without a view or one.
  TRef<IKorvanLayerView> ActiveLayer() const;
  TRef<IKorvanMapView> ActiveMap() const;
  // The layer selected in the view's legend; a selected style gives its own layer.
  TRef<IKorvanLayer> SelectedLayer() const;
  // The id of the active layer; '' without one.
  std::string ActiveLayerId() const;
  // The first project of the area of that name (case ignored); nil when none.
  static TRef<IKorvanProject> TryGetProject(IKorvanArea& anArea, const std::string& aProjectName);

  // New host objects made by the application.
  TRef<IKorvanContour> CreateContour() const;
  TRef<IQelContextCard> CreateContextCard() const;
  TRef<IKorvanStdPainter> CreateStdPainter() const;
  TRef<IKorvanTextPainter> CreateTextPainter() const;
  TRef<IKorvanSymbolPainter> CreateSymbolPainter() const;
  TRef<IKorvanIDF> CreateIDF() const;
  // aContour itself, else a new contour.
  TRef<IKorvanContour> EnsureContour(TRef<IKorvanContour> aContour) const;
  // aMapObjects itself, else a new collection of the open database that keeps undo as aStoreUndo says.
  TRef<IKorvanMapObjects> EnsureMapObjects(TRef<IKorvanMapObjects> aMapObjects, bool aStoreUndo) const;
  // The host's type library and map control, as the application object offers them; nil when it does
  // not or no host is linked. GetKorvanLib raises "Ошибка получения KorvanLib" instead of answering nil.
  TRef<ITypeLib> TryGetKorvanLib() const;
  TRef<ITypeLib> GetKorvanLib() const;
  TRef<IKorvanMapXControl> TryGetMapX() const;
  TRef<IKorvanIDConvertor> CreateIDConvertor();

  // Ids. A global id is the id space's GUID (32 hexadecimal digits in the groups 8-4-4-4-12, hyphens
  // optional, bare or in braces or parentheses) followed directly by decimal digits; a local id is 12
  // characters.
  bool IsGlobalId(const std::string& anID) const;
  // The conversions of TKorvanDbHelper on the open database.
  std::string ToLocalId(const std::string& aGlobalId) const;
  // As above; when the conversion fails for another reason than a malformed global id and
  // aRegisterSpace is set, the id's space is registered and the conversion tried once more.
  std::string ToLocalId(const std::string& aGlobalId, bool aRegisterSpace) const;
  // As ToLocalId; any failure of the conversion gives aGlobalId unchanged.
  std::string SafeToLocalId(const std::string& aGlobalId, bool aRegisterSpace) const;
  // A text that is no global id (a local id among them) unchanged; a global id of a registered space
  // converted, of another space ''. Registers nothing.
  std::string TryGlobalIdToLocalId(const std::string& aGlobalId) const;
  // ToLocalId registering the id's space; False (and aLocalId empty) when that fails.
  bool TryGlobalIdToLocalId(const std::string& aGlobalId, std::string& aLocalId) const;
  std::string ToGlobalId(const std::string& aLocalId) const;
  std::vector<std::string> ToLocalIds(const std::vector<std::string>& anIds) const;
  std::vector<std::string> ToGlobalIds(const std::vector<std::string>& anIds) const;
  // True when the open database knows the GUID text (Latin letters of either case).
  bool IdSpaceIsRegistered(const std::string& anIdSpace) const;

  // The logged-on user of the open database: id and name ('' when the database does not know it).
  std::string LogonUserId() const;
  std::string LogonUserName() const;
  // False without a host or an open database.
  bool HasAdminRight() const;
  // True when the object's area is the user's area, lies below or above it, or does not exist, or the
  // user has no area (and on hosts without areas, older than 5.0). No rights record of the object, or no
  // such user, answers False.
  bool CurrentUserCanViewMapObject(const std::string& aMapObjectID) const;

  // The layer and the name of a style of the open database; '' when there is no such style.
  std::string GetLayerIdFromStyleId(const std::string& aStyleID) const;
  std::string GetStyleName(const std::string& anID) const;

  // Map objects; ids may be global or local.
  TRef<IKorvanMapObject> TryGetObject(const std::string& aMapObjectId) const;
  TRef<IKorvanShape> TryGetObjectShape(const std::string& aMapObjectId, const std::string& aShapeStyleId,
                                       TRef<IKorvanMapObject>& aMapObject) const;
  TRef<IKorvanShape> TryGetObjectShape(const std::string& aMapObjectId, int32_t aShapeIndex,
                                       TRef<IKorvanMapObject>& aMapObject) const;

  // Selection of the host.
  void DeselectAll() const;
  bool HasSelectedObjects() const;
  std::string GetSelectObjectId(const std::string& anErrorMessage) const;
  std::string GetSelectOneObjectId(const std::string& anErrorMessage) const;
  // The selected ids in the list, which is emptied first.
  void GetSelectObjectIds(TStringList& aMapObjectIds) const;
  std::vector<std::string> GetSelectObjectIds() const;
  void SelectObjects(const std::vector<std::string>& aMapObjectIds, bool aDeselectCurrent) const;
  // Selects the object when navigating to it succeeds, handing the host's selection the id as it is
  // given (whether the host takes a global id there is the host's matter): False, and nothing selected,
  // for an object that does not exist or, unless aNavigateMode is monmNone, has no bounds.
  bool TrySelectObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                       int32_t aShapeIndex = -1) const;
  bool TrySelectAloneObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                            int32_t aShapeIndex = -1) const;
  void SelectObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                    int32_t aShapeIndex = -1) const;
  void SelectAloneObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode,
                         int32_t aShapeIndex = -1) const;
  bool TrySelectObjectShape(const std::string& aMapObjectId, const std::string& aShapeStyleId,
                            TMapObjectNavigateMode aNavigateMode) const;

  // Navigation of the main window's map view.
  bool TryNavigateToObject(IKorvanMapObject* aMapObject, TMapObjectNavigateMode aNavigateMode) const;
  bool TryNavigateToObject(const std::string& aMapObjectId, TMapObjectNavigateMode aNavigateMode) const;
  bool TryNavigateToObjectShape(IKorvanShape* aMapObjectShape, TMapObjectNavigateMode aNavigateMode) const;
  bool TryNavigateToObjectShape(const std::string& aMapObjectId, const std::string& aShapeStyleId,
                                TMapObjectNavigateMode aNavigateMode) const;
  bool TryNavigateToObjectShape(const std::string& aMapObjectId, int32_t aShapeIndex,
                                TMapObjectNavigateMode aNavigateMode) const;
  bool TryNavigateToPoint(const TDPoint& aPoint, TMapObjectNavigateMode aNavigateMode) const;

  // Redrawing of the main window's map; nothing without a host or an open database.
  void InvalidateMapWindow() const;
  void InvalidateRect(const TDRect& aRect) const;
  // The bounds of the object's shapes, when the host has an object of that id as given and it has any.
  void InvalidateMapObjectRect(const std::string& anID) const;

  // The union of the bounds of the object's shapes; shapes without bounds add nothing.
  static TDNullableRect MapObjectBounds(IKorvanMapObject& aMapObject);
  static TDNullableRect ShapeBounds(IKorvanShape& aShape);
  // The union of the frames of the picture's figures; False (aBounds untouched) without figures.
  static bool TryGetFiguresBounds(IKorvanPicture& aPicture, TDRect& aBounds);

private:
  void CheckDbActive() const;
  TRef<IKorvanSelection> Selection() const;
  void NavigateTo(const TDRect& aRect, TMapObjectNavigateMode aNavigateMode) const;
  TRef<IInterface> CreateObject(int32_t aKind, const TVariant& aParameter) const;

  TRef<IKorvanApplication> FApp;
  TCoordinateReferenceDef FDatabaseCoordinateReference;
  std::regex FGlobalIDRegExp;
};

// Turns ids global or local through a facade it does not own.
class TKorvanAPIHelperConvertor : public TKorvanIDConvertor {
public:
  explicit TKorvanAPIHelperConvertor(TKorvanAPIHelper* anAPIHelper) : FHelper(anAPIHelper) {}
  std::string ToGlobalID(std::string_view aLocalID) override;
  std::string ToLocalID(std::string_view aGlobalID) override;

private:
  TKorvanAPIHelper* FHelper;
};

#pragma once
// The host GIS automation interfaces: application, database metadata, database tables and map objects.
// Every implementation follows the same rules: a failing operation raises EKorvanHostError with the
// host's message (EAbort for the silent abort status), a failed interface conversion raises
// EIntfCastError "Interface not supported", object ids are 12-character local id texts (an empty text
// is no object), values travel as TVariant, and operations that may yield no object return nil.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/RefObjects.h"
#include "platform/ole/Variant.h"
#include "platform/rtl/SysUtils.h"

// A failed host operation; the message is the host's description of the failure.
class EKorvanHostError : public Exception {
public:
  explicit EKorvanHostError(std::string aMessage, int32_t aStatus = KorvanStatusFail)
      : Exception(std::move(aMessage)), FStatus(aStatus) {}
  int32_t Status() const noexcept { return FStatus; }

  static constexpr int32_t KorvanStatusFail = static_cast<int32_t>(0x80004005u);

private:
  int32_t FStatus;
};

// A conversion between host interfaces that the object does not support.
QEL_DECLARE_EXCEPTION(EIntfCastError, Exception);

// A transaction to begin after the database's work in the background (IKorvanDb::StartTransactionInBackground)
// that could not take the database's write lock; the message is the host's.
class EKorvanTransactionNotStarted : public EKorvanHostError {
public:
  using EKorvanHostError::EKorvanHostError;
};

// The status by which the host reports an operation the user cancelled; it raises the silent abort.
constexpr int32_t KorvanStatusAbort = static_cast<int32_t>(0xA0004004u);

// Raises what a failed host status means at the call site: EAbort for KorvanStatusAbort, otherwise
// EKorvanHostError with aMessage. Used by implementations and fault injectors alike.
[[noreturn]] void RaiseKorvanStatus(int32_t aStatus, const std::string& aMessage);

// The conversion of one host interface into another: nil stays nil, an object without the target
// interface raises EIntfCastError "Interface not supported".
template <class T, class U> TRef<T> KorvanCast(const TRef<U>& anObject) {
  if (!anObject) return nullptr;
  T* result = dynamic_cast<T*>(anObject.Get());
  if (!result) throw EIntfCastError("Interface not supported");
  return TRef<T>(result);
}

// Field type codes of database fields as the host declares them.
enum TKorvanFieldType : int32_t {
  kftString = 10,
  kftFixedString = 11,
  kftMemo = 12,
  kftFormattedMemo = 13,
  kftSmallint = 20,
  kftWord = 21,
  kftInteger = 22,
  kftInt64 = 23,
  kftFloat = 30,
  kftCurrency = 31,
  kftBCD = 32,
  kftDate = 40,
  kftTime = 41,
  kftDateTime = 42,
  kftBoolean = 50,
  kftGuid = 52,
  kftBlob = 60,
  kftGraphic = 61,
};

// Map kind codes of IKorvanMap::MapKind.
enum TKorvanMapKind : int32_t { kmkRaster = 1, kmkVector = 2 };

// Painter kinds of IKorvanPainters::Add.
enum TKorvanPainterKind : int32_t { kpkStandard = 0, kpkText = 1, kpkSymbol = 2 };

// Figure kinds of IKorvanFigures::Add.
enum TKorvanFigureKind : int32_t { kfkEllipse = 2, kfkText = 5 };

// 16-bit Boolean of the host: -1 true, 0 false.
using TKorvanBool = int16_t;
constexpr TKorvanBool KorvanTrue = -1;
constexpr TKorvanBool KorvanFalse = 0;

class IKorvanMap;
class IKorvanVectorMap;
class IKorvanLayer;
class IKorvanStyle;
class IKorvanSemTable;
class IKorvanRefBook;
class IKorvanSemDbTable;
class IKorvanMapObjects;
class IKorvanMapObjectsQuery;
class IKorvanSysObjectInfo;
class IKorvanMaps;

// ---- access control ----

// Kinds of the entries of an access list.
enum TKorvanUserKind : int32_t { kukUser = 0, kukGroup = 1 };

// Access control of one object: the logged-on user's rights, and the access lists of its subclasses.
// A list is an array of rows; a row is an array of user kind, user or group id text, operations set and
// operations cleared.
class IKorvanAC : public virtual IInterface {
public:
  virtual bool HasRight(int32_t aRight) = 0;
  virtual TVariant GetACL(const std::string& aSubClass) = 0;
  // Replaces the list of a subclass; an entry naming no user or group of its kind is refused.
  virtual void SetACL(const std::string& aSubClass, const TVariant& aRows) = 0;
};

// A user of the database.
class IKorvanUser : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual std::string FullName() = 0;
  virtual void SetFullName(const std::string& aName) = 0;
  virtual std::string Description() = 0;
  virtual void SetDescription(const std::string& aText) = 0;
  virtual std::string AreaId() = 0;
  virtual void SetAreaId(const std::string& anId) = 0;
  // An array of the id texts of the user's groups.
  virtual TVariant Groups() = 0;
  virtual void SetGroups(const TVariant& aGroups) = 0;
  virtual void Save() = 0;
};

class IKorvanUsers : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanUser> ItemAt(int32_t anIndex) = 0;
  // A new, not yet saved user under a given id.
  virtual TRef<IKorvanUser> Add(const std::string& anId) = 0;
};

// A group of users (the host's role).
class IKorvanRole : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual std::string Description() = 0;
  virtual void SetDescription(const std::string& aText) = 0;
  virtual void Save() = 0;
};

class IKorvanRoles : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanRole> ItemAt(int32_t anIndex) = 0;
  // A new, not yet saved group under a given id.
  virtual TRef<IKorvanRole> Add(const std::string& anId) = 0;
};

// ---- database tables ----

// One column of a database table; changes take effect with IKorvanSemDbTable::ApplyStructure.
class IKorvanDbField : public virtual IInterface {
public:
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual int32_t TypeCode() = 0;
  virtual void SetType(int32_t aTypeCode) = 0;
  virtual int32_t Size() = 0;
  virtual void SetSize(int32_t aSize) = 0;
  virtual int32_t Precision() = 0;
  virtual void SetPrecision(int32_t aPrecision) = 0;
  // The attribute flags given to DbFields::AddField, kept as given.
  virtual int32_t Attributes() = 0;
  // Removes the field from the table's pending structure; the system columns of a semantic table stay.
  virtual void Delete() = 0;
};

// The fields of a database table (the host's DbFields).
class IKorvanDbFields : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanDbField> Item(int32_t anIndex) = 0;
  // The field of that name, ignoring case; nil when none.
  virtual TRef<IKorvanDbField> FieldByName(const std::string& aName) = 0;
  virtual TRef<IKorvanDbField> AddField(const std::string& aName, int32_t aTypeCode, int32_t aSize,
                                        int32_t anAttributes, int32_t aPrecision) = 0;
};

// One index of a database table (the host's DbIndex); the field list is separated by ';'.
class IKorvanDbIndex : public virtual IInterface {
public:
  virtual std::string Name() = 0;
  virtual std::string FieldNames() = 0;
  virtual void SetFieldNames(const std::string& aFieldNames) = 0;
  virtual int32_t Options() = 0;
  // Removes the index from the table's pending structure.
  virtual void Delete() = 0;
};

// The indexes of a database table (the host's DbIndexes).
class IKorvanDbIndexes : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanDbIndex> Item(int32_t anIndex) = 0;
  // An empty name lets the host choose one.
  virtual TRef<IKorvanDbIndex> AddIndex(const std::string& aName, const std::string& aFieldNames,
                                        int32_t anOptions) = 0;
};

// The rows a select returned, walked from the first to Eof.
class IKorvanSemDbDataSet : public virtual IInterface {
public:
  virtual bool Eof() = 0;
  virtual void Next() = 0;
  virtual int32_t FieldCount() = 0;
  virtual std::string FieldName(int32_t anIndex) = 0;
  // The value of a field of the current row, by name (ignoring case) or by position.
  virtual TVariant Fields(const std::string& aName) = 0;
  virtual TVariant Fields(int32_t anIndex) = 0;
};

// A database table behind a semantic table or a reference book. Statements take the host's fragment
// syntax: names as [Name], values only as ? placeholders bound from aValues (an array, one scalar, or
// Empty/Null for none).
class IKorvanSemDbTable : public virtual IInterface {
public:
  virtual std::string Name() = 0;
  virtual TRef<IKorvanDbFields> Fields() = 0;
  virtual TRef<IKorvanDbIndexes> Indexes() = 0;
  // Turns the pending field and index changes into the table's structure.
  virtual void ApplyStructure() = 0;
  virtual TRef<IKorvanSemDbDataSet> Select(const std::string& aFields, const std::string& aWhere,
                                           const TVariant& aValues) = 0;
  virtual void Insert(const std::string& aFields, const std::string& aPlaceholders, const TVariant& aValues) = 0;
  // aAssignments is "[Field]=?,..."; the assignment values come first in aValues.
  virtual void UpdateWhere(const std::string& anAssignments, const std::string& aWhere,
                           const TVariant& aValues) = 0;
  virtual void DeleteWhere(const std::string& aWhere, const TVariant& aValues) = 0;
  // Drops the pending field and index changes: the structure is again the applied one.
  virtual void CancelStructure() = 0;
  // Drops the table with its rows; refused inside a transaction.
  virtual void Drop() = 0;
};

// The database-table manager (the host's DbTableManager).
class IKorvanDbTables : public virtual IInterface {
public:
  // aName itself when no table of that name exists, else aName with the smallest free number appended.
  virtual std::string UniqueTableName(const std::string& aName) = 0;
  virtual bool TableExists(const std::string& aName) = 0;
  // The existing table of that name; raises when the store keeps no such table.
  virtual TRef<IKorvanSemDbTable> Table(const std::string& aName) = 0;
  // A new table of a free name, made by its first ApplyStructure; a semantic table that names it gives it
  // its system columns.
  virtual TRef<IKorvanSemDbTable> CreateTable(const std::string& aName) = 0;
};

// ---- semantic tables and reference books ----

// The description of one field of a semantic table.
class IKorvanSemFieldInfo : public virtual IInterface {
public:
  virtual std::string Name() = 0;
  virtual std::string Caption() = 0;
  virtual void SetCaption(const std::string& aCaption) = 0;
  virtual std::string RefBookId() = 0;
  virtual void SetRefBookId(const std::string& anId) = 0;
  virtual std::string RefKeyField() = 0;
  virtual void SetRefKeyField(const std::string& aName) = 0;
  virtual std::string RefNameField() = 0;
  virtual void SetRefNameField(const std::string& aName) = 0;
  // ---- automatic mapping ----
  // True for a field that field mappings between layers leave out (the key fields "ID" and "SIMID").
  virtual bool SkipFlag() = 0;
};

class IKorvanSemFields : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanSemFieldInfo> Item(int32_t anIndex) = 0;
  virtual TRef<IKorvanSemFieldInfo> Add(const std::string& aName, const std::string& aCaption,
                                        const std::string& aRefBookId, const std::string& aRefKeyField,
                                        const std::string& aRefNameField) = 0;
};

// A semantic (attribute) table of a layer; link type 0 holds one record per object, 1 any number.
class IKorvanSemTable : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual std::string DbTableName() = 0;
  virtual void SetDbTableName(const std::string& aName) = 0;
  virtual int32_t LinkType() = 0;
  virtual void SetLinkType(int32_t aLinkType) = 0;
  virtual std::string OwnerId() = 0;
  virtual TRef<IKorvanSemFields> Fields() = 0;
  virtual TRef<IKorvanSemDbTable> DbTable() = 0;
  virtual TRef<IKorvanAC> AccessControl() = 0;
  virtual void Save() = 0;
  // The system-object view of the area, map or layer that holds the table.
  virtual TRef<IKorvanSysObjectInfo> OwnerLayer() = 0;
  // Deletes the table's metadata; its database table stays.
  virtual void Delete() = 0;
};

class IKorvanSemTables : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanSemTable> Item(int32_t anIndex) = 0;
  virtual TRef<IKorvanSemTable> Add() = 0;
  // A new, not yet saved table under a given local id of a registered id space.
  virtual TRef<IKorvanSemTable> AddWithId(const std::string& anId) = 0;
};

// A reference book: a named database table of codes and names.
class IKorvanRefBook : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual std::string DbTableName() = 0;
  virtual void SetDbTableName(const std::string& aName) = 0;
  virtual TRef<IKorvanSemDbTable> Content() = 0;
  virtual TRef<IKorvanAC> AccessControl() = 0;
  virtual void Save() = 0;
  // Deletes the metadata; the database table stays.
  virtual void Delete() = 0;
};

class IKorvanRefBooks : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanRefBook> Item(int32_t anIndex) = 0;
  virtual TRef<IKorvanRefBook> Add() = 0;
  // A new reference book under a given local id of a registered id space.
  virtual TRef<IKorvanRefBook> AddWithId(const std::string& anId) = 0;
};

// ---- painters ----

class IKorvanPen : public virtual IInterface {
public:
  virtual int32_t Style() = 0;
  virtual void SetStyle(int32_t aStyle) = 0;
  virtual double Width() = 0;
  virtual void SetWidth(double aWidth) = 0;
  virtual double WidthScale() = 0;
  virtual void SetWidthScale(double aScale) = 0;
  virtual int32_t Color() = 0;
  virtual void SetColor(int32_t aColor) = 0;
};

class IKorvanBrush : public virtual IInterface {
public:
  virtual int32_t Style() = 0;
  virtual void SetStyle(int32_t aStyle) = 0;
  virtual int32_t BackColor() = 0;
  virtual void SetBackColor(int32_t aColor) = 0;
  virtual int32_t HatchColor() = 0;
  virtual void SetHatchColor(int32_t aColor) = 0;
  virtual int32_t Transparency() = 0;
  virtual void SetTransparency(int32_t aTransparency) = 0;
};

class IKorvanFont : public virtual IInterface {
public:
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual int32_t Size() = 0;
  virtual void SetSize(int32_t aSize) = 0;
};

class IKorvanFigure : public virtual IInterface {
public:
  virtual int32_t FigureKind() = 0;
};

// A figure placed in a frame of the picture.
class IKorvanFrameFigure : public virtual IKorvanFigure {
public:
  virtual double X() = 0;
  virtual void SetX(double aValue) = 0;
  virtual double Y() = 0;
  virtual void SetY(double aValue) = 0;
  virtual double Width() = 0;
  virtual void SetWidth(double aValue) = 0;
  virtual double Height() = 0;
  virtual void SetHeight(double aValue) = 0;
  virtual TRef<IKorvanPen> Pen() = 0;
  virtual TRef<IKorvanBrush> Brush() = 0;
};

class IKorvanEllipseFigure : public virtual IKorvanFrameFigure {};

class IKorvanTextFigure : public virtual IKorvanFrameFigure {
public:
  virtual int32_t Alignment() = 0;
  virtual void SetAlignment(int32_t anAlignment) = 0;
  virtual std::string Text() = 0;
  virtual void SetText(const std::string& aText) = 0;
  virtual TRef<IKorvanFont> Font() = 0;
};

class IKorvanFigures : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanFigure> Item(int32_t anIndex) = 0;
  virtual TRef<IKorvanFigure> Add(int32_t aKind) = 0;
};

// The vector picture of a symbol painter: a frame and its figures.
class IKorvanPicture : public virtual IInterface {
public:
  virtual double MinX() = 0;
  virtual void SetMinX(double aValue) = 0;
  virtual double MinY() = 0;
  virtual void SetMinY(double aValue) = 0;
  virtual double MaxX() = 0;
  virtual void SetMaxX(double aValue) = 0;
  virtual double MaxY() = 0;
  virtual void SetMaxY(double aValue) = 0;
  virtual TRef<IKorvanFigures> Figures() = 0;
};

class IKorvanPainter : public virtual IInterface {
public:
  virtual int32_t PainterKind() = 0;
  // ---- painter data: the Base64 text of the painter's binary form, kept as given (aFlags 0) ----
  virtual std::string GetData(int32_t aFlags) = 0;
  virtual void SetData(const std::string& aData, int32_t aFlags) = 0;
};

// Draws with pen and brush.
class IKorvanStdPainter : public virtual IKorvanPainter {
public:
  virtual TRef<IKorvanPen> Pen() = 0;
  virtual TRef<IKorvanBrush> Brush() = 0;
};

// Draws texts.
class IKorvanTextPainter : public virtual IKorvanPainter {
public:
  virtual TRef<IKorvanFont> Font() = 0;
};

// Draws a vector picture at the points of a shape.
class IKorvanSymbolPainter : public virtual IKorvanPainter {
public:
  virtual int32_t PaintMethod() = 0;
  virtual void SetPaintMethod(int32_t aMethod) = 0;
  virtual double PictureZoomScale() = 0;
  virtual void SetPictureZoomScale(double aScale) = 0;
  virtual TRef<IKorvanPicture> Picture() = 0;
};

// ---- painter data blocks ----

// The painter's data written as a block (aFlags 0); anOut is set to Empty.
class IKorvanPainterBlob : public virtual IInterface {
public:
  virtual void SetData(const std::string& aData, int32_t aFlags, TVariant& anOut) = 0;
};

// ---- end of painter data blocks ----

class IKorvanPainters : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanPainter> Item(int32_t anIndex) = 0;
  virtual TRef<IKorvanPainter> Add(int32_t aKind) = 0;
};

// ---- metadata ----

// A style of a layer or of a vector map; its painters are stored with Save.
class IKorvanStyle : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  // Empty for a style of a map.
  virtual std::string LayerId() = 0;
  virtual int32_t Flags() = 0;
  virtual void SetFlags(int32_t aFlags) = 0;
  virtual int32_t OptionA() = 0;
  virtual void SetOptionA(int32_t aValue) = 0;
  virtual int32_t OptionB() = 0;
  virtual void SetOptionB(int32_t aValue) = 0;
  virtual int32_t OptionC() = 0;
  virtual void SetOptionC(int32_t aValue) = 0;
  virtual TRef<IKorvanPainters> Painters() = 0;
  virtual TRef<IKorvanAC> AccessControl() = 0;
  virtual void Save() = 0;
  // Refused while a map object has a shape of the style.
  virtual void Delete() = 0;
};

class IKorvanStyles : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanStyle> Item(int32_t anIndex) = 0;
  virtual TRef<IKorvanStyle> Add() = 0;
  virtual TRef<IKorvanStyle> AddWithId(const std::string& anId) = 0;
};

class IKorvanLayer : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual std::string MapId() = 0;
  virtual TRef<IKorvanStyles> Styles() = 0;
  virtual TRef<IKorvanSemTables> SemTables() = 0;
  virtual TRef<IKorvanAC> AccessControl() = 0;
  virtual void Save() = 0;
  // Refused while the layer holds styles, semantic tables or map objects.
  virtual void Delete() = 0;
};

class IKorvanLayers : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanLayer> Item(int32_t anIndex) = 0;
  virtual TRef<IKorvanLayer> Add() = 0;
  virtual TRef<IKorvanLayer> AddWithId(const std::string& anId) = 0;
};

// ---- classifier ----

class IClassifierItem;

// Kinds of the item lists of a classifier item.
enum TClassifierItemKind : int32_t { cikSubItems = 1, cikSemTables = 2 };

// The items of one kind under a classifier item (the host's ClassifierItemList).
class IClassifierItemList : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IClassifierItem> Item(int32_t anIndex) = 0;
};

// An item of the host's classifier: a group of layers that may carry semantic tables of its own. An
// item whose IsHostObject is true is itself a host layer (a semantic-table item: a host semantic
// table) and converts to that interface.
class IClassifierItem : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Caption() = 0;
  virtual TRef<IClassifierItemList> Items(int32_t aKind) = 0;
  virtual TKorvanBool IsHostObject() = 0;
};

class IKorvanMap : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual int32_t MapKind() = 0;
  virtual TRef<IKorvanAC> AccessControl() = 0;
  virtual void Save() = 0;
  // Refused while the map holds layers, maps or semantic tables or a project lists it.
  virtual void Delete() = 0;
};

class IKorvanVectorMap : public virtual IKorvanMap {
public:
  virtual TRef<IKorvanLayers> Layers() = 0;
  // The styles the map holds itself, not those of its layers. A shape takes a style of its object's
  // layer, so these serve no shape.
  virtual TRef<IKorvanStyles> Styles() = 0;
  virtual TRef<IKorvanSemTables> SemTables() = 0;
  // The maps held by this map; its adds make maps below it, in the map's area. The area's own list
  // (IKorvanArea::Maps) holds only the maps no map holds.
  virtual TRef<IKorvanMaps> MapsByOwner() = 0;
};

class IKorvanRasterMap : public virtual IKorvanMap {};

class IKorvanMaps : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanMap> Item(int32_t anIndex) = 0;
  // A new vector map.
  virtual TRef<IKorvanMap> Add() = 0;
  virtual TRef<IKorvanMap> AddRaster() = 0;
  // New maps under a given local id of a registered id space, and a new raster map.
  virtual TRef<IKorvanMap> AddVector(const std::string& anId) = 0;
  virtual TRef<IKorvanMap> AddRaster(const std::string& anId) = 0;
  virtual TRef<IKorvanMap> CreateRaster() = 0;
};

class IKorvanProject;

class IKorvanProjects : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanProject> Item(int32_t anIndex) = 0;
  // A new, not yet saved project under a given id; an empty id lets the host choose one.
  virtual TRef<IKorvanProject> Add(const std::string& anId) = 0;
};

class IKorvanAreas;

// A territory of the database: it holds maps and projects.
class IKorvanArea : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual TRef<IKorvanMaps> Maps() = 0;
  virtual TRef<IKorvanProjects> Projects() = 0;
  virtual TRef<IKorvanAC> AccessControl() = 0;
  virtual void Save() = 0;
  // The semantic tables held by the area itself.
  virtual TRef<IKorvanSemTables> SemTablesByOwner() = 0;
  // ---- areas below areas ----
  // The areas directly below this one; Add makes a new one below it.
  virtual TRef<IKorvanAreas> SubAreas() = 0;
  // The area this one lies directly below; nil at the top.
  virtual TRef<IKorvanArea> ParentArea() = 0;
  // ---- end of areas below areas ----
  // Refused while the area holds maps, projects or semantic tables.
  virtual void Delete() = 0;
};

class IKorvanAreas : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanArea> Item(int32_t anIndex) = 0;
  virtual TRef<IKorvanArea> Add() = 0;
  // A new area under a given local id of a registered id space; an empty id lets the host choose one.
  virtual TRef<IKorvanArea> Add(const std::string& anId) = 0;
};

// The ordered ids of the maps of a project (the host's MapList).
class IKorvanMapList : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual std::string Item(int32_t anIndex) = 0;
  virtual void AddMap(const std::string& aMapId) = 0;
  virtual bool FindMap(const std::string& aMapId) = 0;
};

// A project: an area and an ordered list of its maps; the list is stored with Save.
class IKorvanProject : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string Name() = 0;
  virtual void SetName(const std::string& aName) = 0;
  virtual TRef<IKorvanArea> Area() = 0;
  virtual TRef<IKorvanMapList> MapList() = 0;
  virtual TRef<IKorvanAC> AccessControl() = 0;
  virtual void Save() = 0;
  // Deletes the project with its map list.
  virtual void Delete() = 0;
};

// ---- map objects ----

class IKorvanContourPart : public virtual IInterface {
public:
  virtual TKorvanBool Closed() = 0;
  virtual void SetClosed(TKorvanBool aClosed) = 0;
  virtual int32_t VertexCount() = 0;
  virtual void Vertex(int32_t anIndex, double& anX, double& anY, double& aConvexity) = 0;
  // anIndex -1 appends.
  virtual void AddVertex(int32_t anIndex, double anX, double anY, double aConvexity) = 0;
  virtual void Clear() = 0;
};

// The geometry of one shape: parts of vertices with convexities.
class IKorvanContour : public virtual IInterface {
public:
  virtual int32_t PartCount() = 0;
  virtual TRef<IKorvanContourPart> Part(int32_t anIndex) = 0;
  // anIndex -1 appends.
  virtual TRef<IKorvanContourPart> AddPart(int32_t anIndex) = 0;
  virtual void Clear() = 0;
  // The bounds of all parts, arcs included; all NaN for a contour without vertices.
  virtual void Bounds(double& anX1, double& anY1, double& anX2, double& anY2) = 0;
};

class IKorvanShape : public virtual IInterface {
public:
  virtual int32_t Index() = 0;
  virtual std::string StyleId() = 0;
  virtual TRef<IKorvanContour> Contour() = 0;
  // ---- shape removal ----
  // Removes the shape from its object; the shapes after it move up by one.
  virtual void Delete() = 0;
};

class IKorvanShapes : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanShape> Item(int32_t anIndex) = 0;
  // A new shape drawn with a style of the object's layer; anIndex -1 appends.
  virtual TRef<IKorvanShape> Add(int32_t anIndex, const std::string& aStyleId) = 0;
  virtual void Clear() = 0;
};

// One value of a record handed to the host with others (IKorvanSemData::SetValues): a text, or Null.
struct TKorvanFieldValue {
  const std::string* Field;
  std::string_view Text;
  bool Null = false;
};

// A value SetValues could not set: its index and what setting it alone would have raised.
struct TKorvanValueFailure {
  size_t Index;
  std::string Message;
};

// The attribute records of one object. aTable names a semantic table of the object's layer by its
// name or by its database table name.
class IKorvanSemData : public virtual IInterface {
public:
  virtual TVariant GetValue(const std::string& aTable, const std::string& aField, int32_t aRecord) = 0;
  // Converts aValue to the field's type; a value that does not convert raises.
  virtual void SetValue(const std::string& aTable, const std::string& aField, const TVariant& aValue,
                        int32_t aRecord) = 0;
  // Sets the values of one record in their order, each as SetValue sets it (a text as a text variant);
  // a value that fails is listed in aFailures and keeps none after it from being set. One call for the
  // many values of an object, which the host takes without looking the table up for each.
  virtual void SetValues(const std::string& aTable, int32_t aRecord, std::span<const TKorvanFieldValue> aValues,
                         std::vector<TKorvanValueFailure>& aFailures);
  // Appends a record and returns its index.
  virtual int32_t AddRecord(const std::string& aTable) = 0;
  virtual int32_t RecordCount(const std::string& aTable) = 0;
  virtual void DeleteRecord(const std::string& aTable, int32_t aRecord) = 0;
  // ---- records under a given id ----
  // Appends a record of a one-to-many table whose "SIMID" is the local id text anId (not used in the
  // table yet) and returns its index.
  virtual int32_t AddRecordWithId(const std::string& aTable, const std::string& anId) = 0;
};

// ---- topology links, queries ----

// The ids of the map objects an object is tied to by topology, in order, each once.
class IKorvanTopoLinks : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual std::string Item(int32_t anIndex) = 0;
  virtual void Clear() = 0;
  // A local id text; an id already in the list is not added again.
  virtual void Add(const std::string& anId) = 0;
};

// The ids of the objects a query found, walked from the first to Eof; the list is fixed when the query
// is made.
class IKorvanMapObjectsQuery : public virtual IInterface {
public:
  virtual bool Eof() = 0;
  // Empty at Eof.
  virtual std::string CurrentId() = 0;
  virtual void Next() = 0;
};

class IKorvanMapObject : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  virtual std::string LayerId() = 0;
  virtual TRef<IKorvanShapes> Shapes() = 0;
  virtual TRef<IKorvanSemData> SemData() = 0;
  // ---- topology links ----
  virtual TRef<IKorvanTopoLinks> TopoLinks() = 0;
};

// ---- rights of objects ----

// What decides who may see a map object: the area it belongs to.
class IKorvanObjectRights : public virtual IInterface {
public:
  virtual std::string AreaId() = 0;
};

// ---- end of rights of objects ----

// A unit of work over the map objects of a database: every change is pending until Commit, which
// writes all of them in one transaction; releasing the collection drops what was not committed.
class IKorvanMapObjects : public virtual IInterface {
public:
  // A new object of a layer; its id is assigned at once.
  virtual TRef<IKorvanMapObject> AddObject(const std::string& aLayerId) = 0;
  // Committed objects and this collection's pending ones count; pending deletions do not.
  virtual bool ObjectExists(const std::string& anId) = 0;
  virtual TRef<IKorvanMapObject> GetObject(const std::string& anId) = 0;
  virtual void DeleteObject(const std::string& anId) = 0;
  virtual void Commit() = 0;
  // Commit, done by the database after what was handed on to it before, while the caller goes on: the
  // pending changes leave the collection at once, and its database's WaitForBackground raises a failure
  // (the changes are then pending again). An object being written waits for it when it is asked for or
  // changed. The default commits at once.
  virtual void CommitInBackground() { Commit(); }
  // Drops every pending change.
  virtual void Cancel() = 0;
  // Drops the pending changes of one object: a new one is gone, a stored one is again as the store holds
  // it (GetObject reads it afresh); a deletion stays pending. A handle to it refuses further changes.
  virtual void CancelObject(const std::string& anId) = 0;
  // ---- rights of objects ----
  // The rights record of a stored object; nil when no stored object has the id.
  virtual TRef<IKorvanObjectRights> ObjectRights(const std::string& anId) = 0;
  // ---- end of rights of objects ----
  // ---- undo ----
  // Whether the host keeps what this collection writes for the user to undo.
  virtual TKorvanBool UndoFlag() = 0;
  virtual void SetUndoFlag(TKorvanBool aValue) = 0;
  // ---- end of undo ----
  // ---- objects under a given id, queries ----
  // A new object of a layer under the local id text anId (not used by any object yet).
  virtual TRef<IKorvanMapObject> AddObjectWithId(const std::string& aLayerId, const std::string& anId) = 0;
  // The objects of a layer in id order: the committed ones and this collection's new ones, without
  // those it deleted.
  virtual TRef<IKorvanMapObjectsQuery> QueryByLayer(const std::string& aLayerId) = 0;
  // The committed objects with a shape of a style, in id order, without those this collection deleted;
  // aOptions is 0.
  virtual TRef<IKorvanMapObjectsQuery> QueryByStyle(const std::string& aStyleId, int32_t aOptions) = 0;
};

// ---- topology relations ----

// A topology relation between two layers (or a layer and itself), with the reaction of each layer to
// edits of the other's objects. Changes are written at once (within the database's transaction when
// one is open).
class IKorvanTopoRelation : public virtual IInterface {
public:
  virtual std::string Layer1Id() = 0;
  virtual std::string Layer2Id() = 0;
  // The reaction of one of the two layers.
  virtual uint8_t Reaction(const std::string& aLayerId) = 0;
  virtual void SetReaction(const std::string& aLayerId, uint8_t aReaction) = 0;
  virtual void Delete() = 0;
};

class IKorvanTopoRelationList : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanTopoRelation> Item(int32_t anIndex) = 0;
};

// The topology relations of the database (the host's TopoRelationManager).
class IKorvanTopoRelationManager : public virtual IInterface {
public:
  // The relations that name the layer (an id text) as either layer.
  virtual TRef<IKorvanTopoRelationList> ForLayer(const TVariant& aLayerId) = 0;
  // A new relation between two existing layers, with no reaction (3) on either side.
  virtual TRef<IKorvanTopoRelation> Add(const std::string& aLayer1Id, const std::string& aLayer2Id) = 0;
};

// ---- system objects ----

// Kind codes of system objects (IKorvanSysObjectInfo::TypeCode); ksoAnyKind asks for every kind.
enum TKorvanSysObjectKind : int32_t {
  ksoArea = 0,
  ksoRefBook = 1,
  ksoRasterMap = 2,
  ksoVectorMap = 3,
  ksoLayer = 4,
  ksoStyle = 5,
  ksoSemTable = 6,
  ksoAnyKind = -2,
};

// Flags of the child lists: the own children, or those to descend into to reach a kind further below.
enum TKorvanChildrenMode : int32_t { kcmOwn = 0, kcmDescend = 1 };

class IKorvanSysObjectInfo;

class IKorvanSysObjects : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanSysObjectInfo> Item(int32_t anIndex) = 0;
};

// The common view of a metadata object (area, reference book, map, layer, style, semantic table) in
// the owner tree of the database.
class IKorvanSysObjectInfo : public virtual IInterface {
public:
  virtual std::string Id() = 0;
  // Empty at the top of the tree.
  virtual std::string OwnerId() = 0;
  virtual int32_t TypeCode() = 0;
  virtual std::string Name() = 0;
  // Nil at the top of the tree.
  virtual TRef<IKorvanSysObjectInfo> Owner() = 0;
  // With kcmOwn the own children of a kind; with kcmDescend the own children of the kind and those
  // that may hold objects of the kind further below.
  virtual TRef<IKorvanSysObjects> Children(int32_t aKind, int32_t aMode) = 0;
  // The braced upper-case GUID text; empty when the object has none.
  virtual std::string Guid() = 0;
  virtual std::string Identity() = 0;
  // ---- data of the object: aFormat 1 is the Base64 text of its document (aFlags 0), kept as given;
  // another format raises ----
  virtual std::string GetData(int32_t aFormat, int32_t aFlags) = 0;
  virtual void SetData(const std::string& aData, int32_t aFormat, int32_t aFlags) = 0;
};

// ---- database ----

class IKorvanDb : public virtual IInterface {
public:
  // A one-dimensional array; every element is an array of the id space number and its GUID text.
  virtual TVariant IdSpaces() = 0;
  // Makes a GUID known as an id space and returns its number (an already known GUID keeps its own).
  virtual int32_t RegisterIdSpace(const std::string& aGuid) = 0;
  // The GUID text of the id's space and the number of the id.
  virtual void LocalToGlobalId(const std::string& aLocalId, TVariant& aSpaceGuid, TVariant& aNumber) = 0;
  virtual std::string GlobalToLocalId(const TVariant& aSpaceGuid, const TVariant& aNumber) = 0;

  virtual TRef<IKorvanAreas> Areas() = 0;
  virtual bool MapExists(const std::string& anId) = 0;
  virtual TRef<IKorvanMap> GetMap(const std::string& anId) = 0;
  virtual bool LayerExists(const std::string& anId) = 0;
  virtual TRef<IKorvanLayer> GetLayer(const std::string& anId) = 0;
  virtual bool StyleExists(const std::string& anId) = 0;
  virtual TRef<IKorvanStyle> GetStyle(const std::string& anId) = 0;
  virtual TRef<IKorvanRefBooks> RefBooks() = 0;
  virtual bool RefBookExists(const std::string& anId) = 0;
  virtual TRef<IKorvanRefBook> GetRefBook(const std::string& anId) = 0;
  virtual TRef<IKorvanDbTables> DbTables() = 0;
  // A new map-object collection (unit of work) of this database.
  virtual TRef<IKorvanMapObjects> MapObjects() = 0;
  // Writes what the database holds in memory out to its file.
  virtual void Flush() = 0;

  virtual bool AreaExists(const std::string& anId) = 0;
  virtual TRef<IKorvanArea> GetArea(const std::string& anId) = 0;
  virtual bool SemTableExists(const std::string& anId) = 0;
  virtual TRef<IKorvanSemTable> GetSemTable(const std::string& anId) = 0;
  // The text of a new object id of the database's own id space.
  virtual std::string NewId() = 0;
  // With kcmOwn the top-level system objects of a kind (areas, reference books); with kcmDescend every
  // system object of the kind in the database.
  virtual TRef<IKorvanSysObjects> SystemObjects(int32_t aKind, int32_t aMode) = 0;
  // The system-object view of a metadata object; nil when no system object has the id.
  virtual TRef<IKorvanSysObjectInfo> GetSysObject(const std::string& anId) = 0;
  virtual bool ProjectExists(const std::string& anId) = 0;
  virtual TRef<IKorvanProject> GetProject(const std::string& anId) = 0;
  virtual TRef<IKorvanUsers> Users() = 0;
  virtual TRef<IKorvanRoles> Groups() = 0;
  // Groups the changes that follow into one unit: CommitTransaction keeps them, RollbackTransaction
  // undoes them, structures applied inside included. Units nest; a database table is not dropped inside
  // one.
  virtual void StartTransaction() = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;
  // ---- work in the background ----
  // The database may do some work on a thread of its own while the caller goes on (see
  // IKorvanMapObjects::CommitInBackground), one piece after another in the order it was handed on. Every
  // other call waits for that work first. A piece that fails keeps the pieces after it from being done,
  // except the commit of a transaction, which keeps what came before the failure.
  // StartTransaction after the work handed on: it returns at once, and WaitForBackground raises
  // EKorvanTransactionNotStarted when the write lock could not be taken. With nothing handed on, and
  // inside a transaction, it is StartTransaction.
  virtual void StartTransactionInBackground() { StartTransaction(); }
  // CommitTransaction of the outermost transaction, after the work handed on; it returns at once. Inside
  // another transaction it is CommitTransaction.
  virtual void CommitTransactionInBackground() { CommitTransaction(); }
  // Waits until the work handed on is done and raises the first failure of it not raised yet.
  virtual void WaitForBackground() {}
  // A mark of the work handed on so far, for WaitForBackgroundBefore.
  virtual uint64_t BackgroundMark() { return 0; }
  // WaitForBackground for the work handed on before aMark (BackgroundMark then) only: the work after it
  // goes on, and is left out after a failure until all of it was waited for.
  virtual void WaitForBackgroundBefore([[maybe_unused]] uint64_t aMark) { WaitForBackground(); }
  // ---- end of work in the background ----
  // ---- the logged-on user ----
  virtual std::string LogonUserId() = 0;
  // The logged-on user's rights on the database itself (kdrAdmin: administration).
  virtual TRef<IKorvanAC> AccessControl() = 0;
  // ---- end of the logged-on user ----
  // ---- topology relations ----
  virtual TRef<IKorvanTopoRelationManager> TopoRelations() = 0;
};

// ---- raster links ----

// The raster file linked into one cell of a raster map; Save stores it.
class IKorvanRasterLink : public virtual IInterface {
public:
  virtual std::string MapId() = 0;
  virtual int32_t Column() = 0;
  virtual int32_t Row() = 0;
  virtual std::string FileName() = 0;
  virtual void SetFileName(const std::string& aFileName) = 0;
  virtual int32_t ReperLeft() = 0;
  virtual void SetReperLeft(int32_t aValue) = 0;
  virtual int32_t ReperTop() = 0;
  virtual void SetReperTop(int32_t aValue) = 0;
  virtual int32_t ReperRight() = 0;
  virtual void SetReperRight(int32_t aValue) = 0;
  virtual int32_t ReperBottom() = 0;
  virtual void SetReperBottom(int32_t aValue) = 0;
  virtual void Save() = 0;
  virtual void Delete() = 0;
};

// The raster links of a database, reached by asking the database for this interface.
class IKorvanDbRasterLinks : public virtual IInterface {
public:
  // The stored link of a cell; nil when the cell has none.
  virtual TRef<IKorvanRasterLink> Link(const std::string& aMapId, int32_t aColumn, int32_t aRow) = 0;
  // A new, not yet saved link of a cell of a raster map; raises when the cell has one.
  virtual TRef<IKorvanRasterLink> AddLink(const std::string& aMapId, int32_t aColumn, int32_t aRow) = 0;
};
// Rights of IKorvanDb::AccessControl.
enum TKorvanDbRight : int32_t { kdrAdmin = 2 };

// ---- application ----

class IKorvanMapView : public virtual IInterface {
public:
  virtual TRef<IKorvanMap> Map() = 0;
};

class IKorvanMapViews : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual TRef<IKorvanMapView> Item(int32_t anIndex) = 0;
};

// ---- application: views of layers and styles ----

// A layer shown in the project's view.
class IKorvanLayerView : public virtual IInterface {
public:
  virtual TRef<IKorvanLayer> Layer() = 0;
};

// A style shown in the project's view.
class IKorvanStyleView : public virtual IInterface {
public:
  virtual TRef<IKorvanStyle> Style() = 0;
};

// ---- end of views of layers and styles ----

// The open project with a view per map of its map list.
class IKorvanProjectView : public virtual IInterface {
public:
  virtual TRef<IKorvanProject> Project() = 0;
  virtual TRef<IKorvanMapViews> MapViews() = 0;
  // ---- active and selected objects of the view; each nil when none ----
  // The layer new objects go to.
  virtual TRef<IKorvanLayerView> LayerView() = 0;
  virtual TRef<IKorvanMapView> ActiveMap() = 0;
  // The layer and the style selected in the view's legend.
  virtual TRef<IKorvanLayerView> SelectedLayer() = 0;
  virtual TRef<IKorvanStyleView> SelectedStyleView() = 0;
  // ---- end of active and selected objects ----
};

// How the map view follows a rectangle it is sent to: it is centred at the present scale, the view
// zooms out only when the rectangle does not fit, or the view is always fitted to it.
enum TKorvanNavigateMode : int32_t { knmNoScale = 0, knmScaleIfNeed = 1, knmAlwaysScale = 2 };

// The view of the main window's map (the host's MapWindowView).
class IKorvanMapWindowView : public virtual IInterface {
public:
  virtual void ShowRect(double anX1, double anY1, double anX2, double anY2) = 0;
  // ---- navigation ----
  // Moves the view onto the rectangle as aMode (TKorvanNavigateMode) says; another mode raises.
  virtual void NavigateTo(double anX1, double anY1, double anX2, double anY2, int32_t aMode) = 0;
  // ---- end of navigation ----
};

// The map window of the main window (the host's MapWindow).
class IKorvanMapWindow : public virtual IInterface {
public:
  virtual TRef<IKorvanMapWindowView> View() = 0;
  // ---- redrawing ----
  // Draws the whole window anew, with what the database holds now.
  virtual void Invalidate() = 0;
  // Draws the part of the window over a world rectangle anew; aFlags are reserved (0).
  virtual void InvalidateRect(double anX1, double anY1, double anX2, double anY2, int32_t aFlags) = 0;
  // ---- end of redrawing ----
};

// The host's main window (the host's MainWindow).
class IKorvanMainWindow : public virtual IInterface {
public:
  virtual intptr_t Handle() = 0;
  virtual TRef<IKorvanMapWindow> MapWindow() = 0;
};

// The user's preference store (the host's IKorvanPreferences).
class IKorvanPreferences : public virtual IInterface {
public:
  virtual TVariant ReadPreference(int32_t aSection, int32_t aScope, const std::string& aKey,
                                  const TVariant& aDefault) = 0;
  virtual void WritePreference(int32_t aSection, int32_t aScope, const std::string& aKey,
                               const TVariant& aValue) = 0;
};

// ---- objects the application creates ----

// Kinds of IKorvanApplication::CreateObject.
enum TKorvanObjectKind : int32_t { kokContour = 0, kokContextCard = 1, kokPainter = 3, kokIDF = 6 };

// A context card of the host; only created and handed on here.
class IQelContextCard : public virtual IInterface {};

// An IDF object of the host; only created and handed on here.
class IKorvanIDF : public virtual IInterface {};

// ---- end of objects the application creates ----

// The selected map objects; each entry is an object id with a shape index (-1 for the whole object).
class IKorvanSelection : public virtual IInterface {
public:
  virtual int32_t Count() = 0;
  virtual std::string Item(int32_t anIndex) = 0;
  virtual void Add(const std::string& anObjectId, int32_t aShapeIndex) = 0;
  // Leaves the object as the only selected one.
  virtual void SelectOne(const std::string& anObjectId, int32_t aShapeIndex) = 0;
  virtual void Clear() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
};

// The type library of the host's automation interfaces; an application object that has one offers it.
class ITypeLib : public virtual IInterface {};

// The host's map control; an application object that has one offers it.
class IKorvanMapXControl : public virtual IInterface {};

// Asks an object for another of its interfaces; nil when it does not offer it (or is nil itself).
template <class T, class U> TRef<T> KorvanQuery(const TRef<U>& anObject) {
  return TRef<T>(dynamic_cast<T*>(anObject.Get()));
}

class IKorvanApplication : public virtual IInterface {
public:
  // The open database; nil when none is open.
  virtual TRef<IKorvanDb> ActiveDb() = 0;
  // The open project's view; nil when no project is open.
  virtual TRef<IKorvanProjectView> ActiveProjectView() = 0;
  virtual std::string Version() = 0;
  // The folder of the host program, with a trailing separator.
  virtual std::string HostFolder() = 0;
  virtual TRef<IKorvanMainWindow> MainWindow() = 0;
  virtual TRef<IKorvanPreferences> Preferences() = 0;
  virtual TRef<IKorvanSelection> Selection() = 0;
  // ---- object creation ----
  // A new host object of a kind (TKorvanObjectKind) with its parameter (the painter kind for
  // kokPainter, Null otherwise); another kind or parameter raises.
  virtual TRef<IInterface> CreateObject(int32_t aKind, const TVariant& aParameter) = 0;
  // ---- end of object creation ----
};

// Binary data blocks that add-ons keep in the host database under a key.
class IKorvanAddonDataStore : public virtual IInterface {
public:
  // False when nothing is stored under the key (aData untouched); True with the bytes, which may be
  // empty, otherwise.
  virtual bool ReadAddonData(const std::string& aKey, std::vector<uint8_t>& aData) = 0;
  virtual void WriteAddonData(const std::string& aKey, const std::vector<uint8_t>& aData) = 0;
};

/*
 * Builds the structure an import writes into on a vector map: its layers, the styles that paint
 * them, and the semantic tables with their fields, matched against the import schema.
 * PrepareImportLayer is the entry point: for one layer kind it finds or creates the layer and that
 * kind's styles, then EnsureSemTable creates or corrects the kind's table, its fields from
 * SemTableDefs and then its sub-tables. Each find-or-make step runs under UnderWriteLock, so two
 * imports into one database do not both add the same thing. An open write batch is committed
 * before a table is ensured. A prepared layer is kept per map id and kind in the importer's
 * PreparedLayers. A schema that lacks what the code needs (a style definition, a field, a
 * reference book) stops the import through RaiseCritical.
 */
#include "import/TalmirImporter.Structure.h"

#include "Libraries/QelLib/foundation/ExceptionUtils.h"
#include "import/IdManagers.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.h"
#include "platform/rtl/TextCase.h"

namespace {

using std::string_view;

// The address fields shared by the parcels and realty-object tables, built once on first use;
// WithAddress appends them after a table's own fields.
const std::vector<string_view>& AddressFields() {
  static const std::vector<string_view> fields{
      "LocAddressOKATO",         "LocAddressKLADR",          "LocAddressOKTMO",
      "LocAddressPostalCode",    "LocAddressRegion",         "LocAddressDistrictType",
      "LocAddressDistrict",      "LocAddressCityType",       "LocAddressCity",
      "LocAddressUrbanDistrictType", "LocAddressUrbanDistrict", "LocAddressSovietVillageType",
      "LocAddressSovietVillage", "LocAddressLocalityType",   "LocAddressLocality",
      "LocAddressStreetType",    "LocAddressStreet",         "LocAddressLevel1Type",
      "LocAddressLevel1",        "LocAddressLevel2Type",     "LocAddressLevel2",
      "LocAddressLevel3Type",    "LocAddressLevel3",         "LocAddressApartmentType",
      "LocAddressApartment",     "LocAddressOther",          "LocAddressNote",
      "LocAddressReadable"};
  return fields;
}

// Takes the list by value and returns it with the 28 address fields after the given ones, so the
// address columns always come last in the definition.
std::vector<string_view> WithAddress(std::vector<string_view> aFields) {
  aFields.insert(aFields.end(), AddressFields().begin(), AddressFields().end());
  return aFields;
}

// Every structural inconsistency goes through here: the message gets a fixed prefix and the
// exception ends the whole import rather than one object.
[[noreturn]] void RaiseCritical(const std::string& aText) {
  throw ENonDideveException("Критическая ошибка: " + aText);
}

// Painters of the styles the import knows, by kind.
enum TStyleMaker : uint8_t { smStandard, smSymbol, smCaption };

// One style the import can create, looked up by name; only the members noted for the style's Maker
// are read, the rest stay zero.
struct TStyleDef {
  string_view Name;
  TStyleMaker Maker;
  int32_t OutlineColor; // symbols
  int32_t FillColor;    // standard and symbols
  double HalfSize;      // symbols
  double ZoomScale;     // symbols
  string_view FieldCaption; // captions
};

// The only styles CreateStyle accepts: a name outside this table raises a critical error. Colours
// are whole RGB-style integers passed to the host as they are.
const TStyleDef kStyles[] = {
    {kStyleCadastralBlock, smStandard, 0, 0x000080, 0, 0, {}},
    {kStyleParcel, smStandard, 0, 0x008000, 0, 0, {}},
    {kStyleOffspringParcel, smStandard, 0, 0x008000, 0, 0, {}},
    {kStyleSubParcel, smStandard, 0, 0x008000, 0, 0, {}},
    {kStyleEntryParcel, smStandard, 0, 0x008000, 0, 0, {}},
    {kStyleFormingParcel, smStandard, 0, 0x008000, 0, 0, {}},
    {kStyleRealtyObject, smStandard, 0, 0x507FFF, 0, 0, {}},
    {kStyleBound, smStandard, 0, 0xFFFF00, 0, 0, {}},
    {kStyleZone, smStandard, 0, 0xF0FBFF, 0, 0, {}},
    {kStyleRealtyObjectPoint, smSymbol, 0x000000, 0x507FFF, 0.001, 0.0, {}},
    {kStyleOMSPoint, smSymbol, 0xFF0000, 0xFF0000, 0.005, 0.0005, {}},
    {kStyleCaptionFull, smCaption, 0, 0, 0, 0, "Кадастровый номер"},
    {kStyleCaptionShort, smCaption, 0, 0, 0, 0, "Кадастровый номер - короткий"},
};

// Linear search by exact name; nullptr when the name is not in kStyles.
const TStyleDef* FindStyleDef(string_view aName) {
  for (const TStyleDef& def : kStyles)
    if (def.Name == aName) return &def;
  return nullptr;
}

void SetFlagBit(IKorvanStyle& aStyle, int32_t aBit) { aStyle.SetFlags(aStyle.Flags() | aBit); }

// Area style: the style is saved with its flags and options before the standard painter is added,
// then the painter gets a zero-width black pen and a brush whose back and hatch colours are both
// the definition's FillColor.
void MakeStdStyle(IKorvanStyle& aStyle, const TStyleDef& aDef) {
  SetFlagBit(aStyle, 1);
  aStyle.SetOptionA(1);
  aStyle.SetOptionB(3);
  aStyle.SetOptionC(0);
  aStyle.Save();
  TRef<IKorvanStdPainter> painter = KorvanCast<IKorvanStdPainter>(aStyle.Painters()->Add(kpkStandard));
  TRef<IKorvanPen> pen = painter->Pen();
  pen->SetStyle(0);
  pen->SetWidth(0.0);
  pen->SetWidthScale(0.0);
  pen->SetColor(0);
  TRef<IKorvanBrush> brush = painter->Brush();
  brush->SetStyle(0);
  brush->SetBackColor(aDef.FillColor);
  brush->SetHatchColor(aDef.FillColor);
  brush->SetTransparency(6);
}

// Sets the picture's bounding box in the picture's own units, which the symbol painters below
// centre on the origin.
void SetPictureFrame(IKorvanPicture& aPicture, double aMinX, double aMinY, double aMaxX, double aMaxY) {
  aPicture.SetMinX(aMinX);
  aPicture.SetMinY(aMinY);
  aPicture.SetMaxX(aMaxX);
  aPicture.SetMaxY(aMaxY);
}

void MakeSymbolStyle(IKorvanStyle& aStyle, const TStyleDef& aDef) {
  const double h = aDef.HalfSize;
  SetFlagBit(aStyle, 1);
  aStyle.SetOptionA(1);
  aStyle.SetOptionB(1);
  aStyle.Save();
  TRef<IKorvanSymbolPainter> painter = KorvanCast<IKorvanSymbolPainter>(aStyle.Painters()->Add(kpkSymbol));
  painter->SetPaintMethod(0);
  painter->SetPictureZoomScale(aDef.ZoomScale);
  TRef<IKorvanPicture> picture = painter->Picture();
  SetPictureFrame(*picture, -h, -h, h, h);
  TRef<IKorvanEllipseFigure> circle = KorvanCast<IKorvanEllipseFigure>(picture->Figures()->Add(kfkEllipse));
  circle->SetX(-h);
  circle->SetY(-h);
  circle->SetWidth(2 * h);
  circle->SetHeight(2 * h);
  TRef<IKorvanPen> pen = circle->Pen();
  pen->SetStyle(0);
  pen->SetColor(aDef.OutlineColor);
  pen->SetWidth(0.0);
  pen->SetWidthScale(0.0);
  TRef<IKorvanBrush> brush = circle->Brush();
  brush->SetBackColor(aDef.FillColor);
  brush->SetStyle(0);
  brush->SetTransparency(6);
}

// Caption style: a text figure filling a 0.05 by 0.005 frame centred on the origin, whose text is
// the template naming one parcels field, so the host shows that field's value.
void MakeCaptionStyle(IKorvanStyle& aStyle, const TStyleDef& aDef) {
  SetFlagBit(aStyle, 2);
  aStyle.Save();
  TRef<IKorvanSymbolPainter> painter = KorvanCast<IKorvanSymbolPainter>(aStyle.Painters()->Add(kpkSymbol));
  painter->SetPaintMethod(0);
  painter->SetPictureZoomScale(0.002);
  TRef<IKorvanPicture> picture = painter->Picture();
  SetPictureFrame(*picture, -0.025, -0.0025, 0.025, 0.0025);
  TRef<IKorvanTextFigure> text = KorvanCast<IKorvanTextFigure>(picture->Figures()->Add(kfkText));
  text->SetX(-0.025);
  text->SetY(-0.0025);
  text->SetWidth(0.05);
  text->SetHeight(0.005);
  text->SetAlignment(2);
  // For example, the caption "Кадастровый номер" yields a template of the parcels table caption
  // and that field caption joined by a dot, in braces.
  text->SetText(CaptionTemplate(aDef.FieldCaption));
  TRef<IKorvanPen> pen = text->Pen();
  pen->SetStyle(5);
  pen->SetWidth(0.0);
  pen->SetWidthScale(0.0);
  text->Brush()->SetStyle(1);
  TRef<IKorvanFont> font = text->Font();
  font->SetName("Arial");
  font->SetSize(12);
}

// The book's local id and its key and display fields; three empty texts for a field without a book.
struct TFieldRefs {
  // Local id of the reference book, from IDManager; empty when the field has no book.
  std::string BookId;
  // Name of the book's first field, which the code takes as the key field.
  std::string KeyField;
  // Name of the book's second field, the one shown; GetFieldRefBook guarantees the book has at
  // least two.
  std::string NameField;
  // Points into the schema's reference books; null means the field has no book and the three texts
  // stay empty.
  const TRefBook* Book = nullptr;
};

// An empty book GUID in the field's link means no book. Otherwise the book must exist in the
// schema with at least two fields, or the import stops.
TFieldRefs FieldRefs(TTalmirImporter& anImporter, const TTableStructure& aSchema, const TField& aField) {
  TFieldRefs refs;
  if (aField.FRefBookLink->FGuid.empty()) return refs;
  const TRefBook& book = GetFieldRefBook(aSchema, aField);
  refs.Book = &book;
  refs.BookId = IDManager(anImporter.RunContext()).ToLocalId(book.FGuid);
  refs.KeyField = book.FFields.GetItems(0)->FName;
  refs.NameField = book.FFields.GetItems(1)->FName;
  return refs;
}

// Whether the book has a field of that name; FindField is called with false as its second
// argument.
bool IsBookField(const TRefBook& aBook, const std::string& aName) {
  return aBook.FFields.FindField(aName, false) != nullptr;
}

// Compares the host's field info with the schema: the caption must match exactly. With a book, the
// book id must match ignoring case, and the key and display field names need only be some fields
// of the book, not its first and second.
bool FieldInfoMatches(IKorvanSemFieldInfo& anInfo, const TField& aField, const TFieldRefs& aRefs) {
  if (anInfo.Caption() != aField.FCaption) return false;
  if (!aRefs.Book) return true;
  return SameText(anInfo.RefBookId(), aRefs.BookId) && IsBookField(*aRefs.Book, anInfo.RefKeyField()) &&
         IsBookField(*aRefs.Book, anInfo.RefNameField());
}

// Linear search of the table's database columns. The case-sensitive pass is tried first by
// EnsureSemField and the case-insensitive one only as a fallback. A stop request is checked after
// each column that does not match.
TRef<IKorvanDbField> FindDbField(TTalmirImporter& anImporter, IKorvanDbFields& aFields, const std::string& aName,
                                 bool aCaseSensitive) {
  const int32_t count = aFields.Count();
  for (int32_t i = 0; i < count; ++i) {
    TRef<IKorvanDbField> field = aFields.Item(i);
    const std::string name = field->Name();
    if (aCaseSensitive ? name == aName : SameText(name, aName)) return field;
    anImporter.CheckStopped();
  }
  return nullptr;
}

// Same search over the field infos, without stop checks; returns null when no info has the name.
TRef<IKorvanSemFieldInfo> FindFieldInfo(IKorvanSemFields& aFields, const std::string& aName, bool aCaseSensitive) {
  const int32_t count = aFields.Count();
  for (int32_t i = 0; i < count; ++i) {
    TRef<IKorvanSemFieldInfo> info = aFields.Item(i);
    const std::string name = info->Name();
    if (aCaseSensitive ? name == aName : SameText(name, aName)) return info;
  }
  return nullptr;
}

} // namespace

// Every semantic table the import knows: caption, base name of its database table, link type (0
// for the tables of the layers' objects, 1 for their sub-tables), field names and sub-table
// captions. Each sub-table caption must have its own entry here, since EnsureSemTable dereferences
// the lookup without a check.
const std::vector<TSemTableDef>& SemTableDefs() {
  static const std::vector<TSemTableDef> defs{
      {kTableCadastralBlocks, "CadastralBlocks", 0, {"CadastralNumber", "AreaType", "Area"}, {}},
      {kTableParcels,
       "Parcels",
       0,
       WithAddress({"CadastralNumber", "CadastralNumberShort", "CadastralNumberLandUnit", "CadastralNumberBlock",
                    "State", "Name", "Category", "Utilization", "UtilizationByDoc", "TerZoneAccountNumber",
                    "TerZoneNameZone", "AreaType", "Area", "Encumbrance", "DateCreated", "FoundationDate",
                    "CadastralCostType", "CadastralCost", "LocElaborReferenceMark", "LocElaborDistance",
                    "LocElaborDirection"}),
       {kTableRights, kTableEncumbrances, kTableRightOwners, kTableDocumentRequisites}},
      {kTableRights,
       "InformationOfRights",
       1,
       {"RightType", "RightShare", "RightShareText", "SpecialDescription", "RegNumber", "RegDate"},
       {}},
      {kTableEncumbrances,
       "InfoOfEncumbrances",
       1,
       {"EncumbranceName", "EncumbranceType", "AccountNumber", "CadastralNumberRestrict", "RegNumber", "RegDate",
        "Started", "Stopped", "Term"},
       {}},
      {kTableRightOwners,
       "RightOwners",
       1,
       {"PersonFamilyName", "PersonFirstName", "PersonPatronymic", "OrganizationName", "GovernanceName",
        "RestrictionInFavorem"},
       {}},
      {kTableDocumentRequisites,
       "DocumentRequisites",
       1,
       {"DocumentCode", "DocumentName", "DocumentSeries", "DocumentNumber", "DocumentDate", "DocumentIssueOrgan",
        "SpecialDescription"},
       {}},
      {kTableRealtyObjects,
       "RealtyObjects",
       0,
       WithAddress({"CadastralNumber", "CadastralNumberBlock", "Name", "DateCreated", "FoundationDate", "ObjectType",
                    "Assignation", "AssignationC", "AssignationU", "CadastralCostType", "CadastralCost", "AreaType",
                    "Area"}),
       {kTableRealtyParameters, kTableDocumentRequisites}},
      {kTableRealtyParameters, "RealtyObjectsParameters", 1, {"Parameter", "Value"}, {}},
      {kTableOMSPoints, "OMSPoints", 0, {"Number", "Name", "Klass", "CadastralNumberBlock"}, {}},
      {kTableBounds,
       "Bounds",
       0,
       {"Description", "AccountNumber", "Municipal", "InhabitedLocality", "CadastralNumberBlock", "WaterObjectType",
        "WaterObjectName", "RegistrationDate"},
       {}},
      {kTableZones, "Zones", 0, {"Description", "AccountNumber", "CadastralNumberBlock"}, {}},
  };
  return defs;
}

// Linear search by exact caption; nullptr for an unknown table.
const TSemTableDef* FindSemTableDef(string_view aCaption) {
  for (const TSemTableDef& def : SemTableDefs())
    if (def.Caption == aCaption) return &def;
  return nullptr;
}

// The import schema must have been loaded before any table or field is ensured; otherwise this
// throws.
const TTableStructure& ImportSchema(const TTalmirImporter& anImporter) {
  const TTableStructure* schema = anImporter.TableStructure();
  if (!schema) throw ENonDideveException("Не инициализирован \"FTableStructure\"");
  return *schema;
}

// An existing layer is matched by exact name, with a stop check after each miss; only when none
// matches is a new one created.
TRef<IKorvanLayer> FindOrCreateLayer(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, string_view aName) {
  TRef<IKorvanLayers> layers = aMap.Layers();
  const int32_t count = layers->Count();
  for (int32_t i = 0; i < count; ++i) {
    TRef<IKorvanLayer> layer = layers->Item(i);
    if (layer->Name() == aName) return layer;
    anImporter.CheckStopped();
  }
  return CreateLayer(aMap, aName);
}

// The new layer is saved and then the map, so the layer is stored before any style or table is
// added to it.
TRef<IKorvanLayer> CreateLayer(IKorvanVectorMap& aMap, string_view aName) {
  TRef<IKorvanLayer> layer = aMap.Layers()->Add();
  layer->SetName(std::string(aName));
  layer->Save();
  aMap.Save();
  return layer;
}

// Finds the style by exact name on this layer only; a style of the same name on another layer is
// not reused.
TRef<IKorvanStyle> FindOrCreateStyle(TTalmirImporter& anImporter, IKorvanLayer& aLayer, string_view aName) {
  TRef<IKorvanStyles> styles = aLayer.Styles();
  const int32_t count = styles->Count();
  for (int32_t i = 0; i < count; ++i) {
    TRef<IKorvanStyle> style = styles->Item(i);
    if (style->Name() == aName) return style;
    anImporter.CheckStopped();
  }
  return CreateStyle(*styles, aName);
}

// The name is checked against kStyles before anything is added, so an unknown name leaves the
// layer's styles unchanged.
TRef<IKorvanStyle> CreateStyle(IKorvanStyles& aStyles, string_view aName) {
  const TStyleDef* def = FindStyleDef(aName);
  if (!def) RaiseCritical(Format("Неизвестный стиль %s", {aName}));
  TRef<IKorvanStyle> style = aStyles.Add();
  style->SetName(std::string(aName));
  switch (def->Maker) {
  case smStandard: MakeStdStyle(*style, *def); break;
  case smSymbol: MakeSymbolStyle(*style, *def); break;
  case smCaption: MakeCaptionStyle(*style, *def); break;
  }
  // The maker has already saved the style once, before its painter was added; this second save
  // stores the painter.
  style->Save();
  return style;
}

// Builds the text a caption figure shows: the parcels table caption and the field caption, in
// braces.
std::string CaptionTemplate(string_view aFieldCaption) {
  return Format("{%s.%s}", {kTableParcels, aFieldCaption});
}

namespace {

// Runs aStep (given the active database) in a transaction of the database, which holds its write lock
// from the step's first search to the last thing it makes: another import that looks for the same things
// meanwhile waits, then finds what this one made. What the step made stays when it fails.
template <class TStep> void UnderWriteLock(TTalmirImporter& anImporter, TStep&& aStep) {
  // The step runs inside the transaction opened here, and the transaction is committed on both
  // paths.
  TRef<IKorvanDb> db = anImporter.StartWriteTransaction();
  try {
    aStep(*db);
  } catch (...) {
    // On failure the transaction is still committed, so what the step made before failing stays; a
    // failure of that commit is dropped and the step's exception is rethrown.
    try {
      TTalmirImporter::CommitWriteTransaction(*db);
    } catch (...) {
      // The step's failure is the one to report.
    }
    throw;
  }
  TTalmirImporter::CommitWriteTransaction(*db);
}

} // namespace

// Matches the table's name exactly against the caption, with a stop check after each miss; returns
// null when none matches.
TRef<IKorvanSemTable> FindSemTable(TTalmirImporter& anImporter, IKorvanSemTables& aTables, string_view aCaption) {
  const int32_t count = aTables.Count();
  for (int32_t i = 0; i < count; ++i) {
    TRef<IKorvanSemTable> table = aTables.Item(i);
    if (table->Name() == aCaption) return table;
    anImporter.CheckStopped();
  }
  return nullptr;
}

TRef<IKorvanSemTable> FindLayerSemTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer, string_view aCaption) {
  return FindSemTable(anImporter, *aLayer.SemTables(), aCaption);
}

namespace {

// A write batch still open is committed first: the structure is made in a transaction of its own.
void EndBatchForStructure(TTalmirImporter& anImporter) {
  if (anImporter.InWriteBatch()) anImporter.CommitChanges();
}

} // namespace

// Looks the table up again inside the lock, so a table another import made meanwhile is reused and
// not duplicated.
TRef<IKorvanSemTable> FindOrCreateSemTable(TTalmirImporter& anImporter, IKorvanSemTables& aTables,
                                           string_view aCaption, int32_t aLinkType, string_view aDbTableName) {
  TRef<IKorvanSemTable> table;
  UnderWriteLock(anImporter, [&](IKorvanDb& aDb) {
    table = FindSemTable(anImporter, aTables, aCaption);
    if (table) return;
    // The host picks a database table name not yet taken, derived from the base name, so two
    // layers' tables of one caption get distinct database tables.
    const std::string dbName = aDb.DbTables()->UniqueTableName(std::string(aDbTableName));
    table = aTables.Add();
    table->SetName(std::string(aCaption));
    table->SetDbTableName(dbName);
    table->SetLinkType(aLinkType);
    table->DbTable()->ApplyStructure();
    table->Save();
  });
  return table;
}

// Fails the import when the schema has no book for the field's GUID, or the book has fewer than
// two fields: FieldRefs reads the first two as the key and display fields.
const TRefBook& GetFieldRefBook(const TTableStructure& aSchema, const TField& aField) {
  const std::string& guid = aField.FRefBookLink->FGuid;
  const TRefBook* book = aSchema.RefBooks().Find(guid);
  if (!book) RaiseCritical(Format("В структуре не найден справочник c GUID = \"%s\"", {guid}));
  if (book->FFields.Count() < 2)
    RaiseCritical(Format("В структуре у справочника \"%s\" количество полей меньше двух", {book->FCaption}));
  return *book;
}

// Brings one field of the table into line with the schema field of that table caption and name:
// database column type and size, and field info caption and reference-book links. A field unknown
// to the schema stops the import.
void EnsureSemField(TTalmirImporter& anImporter, IKorvanSemTable& aTable, string_view aFieldName) {
  const std::string caption = aTable.Name();
  const TTableStructure& schema = ImportSchema(anImporter);
  const TField* field = schema.FindField(caption, aFieldName);
  if (!field)
    RaiseCritical(Format("Не найдено в структуре поле \"%s\" в таблице \"%s\"", {aFieldName, caption}));
  const TFieldRefs refs = FieldRefs(anImporter, schema, *field);

  TRef<IKorvanDbFields> dbFields = aTable.DbTable()->Fields();
  TRef<IKorvanSemFields> infos = aTable.Fields();
  TRef<IKorvanDbField> column = FindDbField(anImporter, *dbFields, field->FName, true);
  TRef<IKorvanSemFieldInfo> info = FindFieldInfo(*infos, field->FName, true);
  // The common case: both found under their exact names and fully matching, so nothing is changed
  // or saved.
  if (column && column->TypeCode() == field->FDataType && column->Size() == field->FDataSize && info &&
      FieldInfoMatches(*info, *field, refs))
    return;

  // A column or info whose name differs only in case is taken as the same field and corrected in
  // place rather than added a second time.
  if (!column) column = FindDbField(anImporter, *dbFields, field->FName, false);
  if (!info) info = FindFieldInfo(*infos, field->FName, false);
  // A column needs its field info: the table is made with both under the write lock, so one without the
  // other is no table another import is making at the moment.
  if (column && !info) RaiseCritical(Format("Не найдена информация о поле \"%s\"", {field->FName}));
  // A missing column is added with the schema's type and size and zeros for the remaining two
  // arguments; an existing one is only retyped or resized when it differs.
  if (!column) {
    dbFields->AddField(field->FName, field->FDataType, field->FDataSize, 0, 0);
  } else if (column->TypeCode() != field->FDataType || column->Size() != field->FDataSize) {
    column->SetType(field->FDataType);
    column->SetSize(field->FDataSize);
  }
  // A missing info is added with the book links, or three empty texts for a field without a book;
  // an existing one gets all four values rewritten when any part differs.
  if (!info) {
    infos->Add(field->FName, field->FCaption, refs.BookId, refs.KeyField, refs.NameField);
  } else if (!FieldInfoMatches(*info, *field, refs)) {
    info->SetCaption(field->FCaption);
    info->SetRefBookId(refs.BookId);
    info->SetRefKeyField(refs.KeyField);
    info->SetRefNameField(refs.NameField);
  }
  // A changed field is stored at once; an added one with the table's other fields.
  if (column) {
    // column is null here only when no column was found under either case, so a freshly added
    // field reaches the database at EnsureSemTable's ApplyStructure.
    aTable.DbTable()->ApplyStructure();
    aTable.Save();
  }
}

// Commits any open batch first, then makes or corrects the table and all its fields in one
// transaction, and applies and saves the table once more after the fields.
TRef<IKorvanSemTable> EnsureSemTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer, const TSemTableDef& aDef) {
  EndBatchForStructure(anImporter);
  // The table and its fields are made in one transaction: another import that ensures the table
  // meanwhile finds it whole, never a table of its own of the same caption nor one with half its fields.
  TRef<IKorvanSemTable> table;
  UnderWriteLock(anImporter, [&](IKorvanDb&) {
    table = FindOrCreateSemTable(anImporter, *aLayer.SemTables(), aDef.Caption, aDef.LinkType, aDef.DbTableName);
    for (string_view field : aDef.Fields)
      EnsureSemField(anImporter, *table, field);
    table->DbTable()->ApplyStructure();
    table->Save();
  });
  // Each sub-table is ensured after the parent's lock is released, in a transaction of its own.
  // The sub-tables in SemTableDefs list none of their own, so this goes one level deep.
  for (string_view sub : aDef.SubTables)
    EnsureSemTable(anImporter, aLayer, *FindSemTableDef(sub));
  return table;
}

namespace {

// The caption must be in SemTableDefs; this is asserted, not reported as a critical error.
TRef<IKorvanSemTable> EnsureByCaption(TTalmirImporter& anImporter, IKorvanLayer& aLayer, string_view aCaption) {
  const TSemTableDef* def = FindSemTableDef(aCaption);
  QEL_ASSERT(def, "unknown semantic table");
  return EnsureSemTable(anImporter, aLayer, *def);
}

} // namespace

TRef<IKorvanSemTable> EnsureCadastralBlocksTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableCadastralBlocks);
}
TRef<IKorvanSemTable> EnsureParcelsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableParcels);
}
TRef<IKorvanSemTable> EnsureRightsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableRights);
}
TRef<IKorvanSemTable> EnsureEncumbrancesTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableEncumbrances);
}
TRef<IKorvanSemTable> EnsureRightOwnersTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableRightOwners);
}
TRef<IKorvanSemTable> EnsureDocumentRequisitesTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableDocumentRequisites);
}
TRef<IKorvanSemTable> EnsureRealtyObjectsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableRealtyObjects);
}
TRef<IKorvanSemTable> EnsureRealtyParametersTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableRealtyParameters);
}
TRef<IKorvanSemTable> EnsureOMSPointsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableOMSPoints);
}
TRef<IKorvanSemTable> EnsureBoundsTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableBounds);
}
TRef<IKorvanSemTable> EnsureZonesTable(TTalmirImporter& anImporter, IKorvanLayer& aLayer) {
  return EnsureByCaption(anImporter, aLayer, kTableZones);
}

// aKind indexes kinds directly, so the order of the ten entries must follow the order of
// TImportLayerKind. Several kinds share the parcels or realty-objects layer and differ only in the
// styles they add to it.
TImportLayer PrepareImportLayer(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, TImportLayerKind aKind) {
  struct TKindDef {
    string_view Layer;
    std::vector<string_view> Styles;
    string_view Table;
  };
  static const TKindDef kinds[] = {
      {kLayerCadastralBlocks, {kStyleCadastralBlock}, kTableCadastralBlocks},
      {kLayerParcels, {kStyleParcel, kStyleCaptionFull, kStyleCaptionShort}, kTableParcels},
      {kLayerParcels,
       {kStyleParcel, kStyleCaptionFull, kStyleCaptionShort, kStyleSubParcel, kStyleEntryParcel},
       kTableParcels},
      {kLayerParcels, {kStyleOffspringParcel, kStyleCaptionFull, kStyleCaptionShort}, kTableParcels},
      {kLayerParcels, {kStyleFormingParcel, kStyleCaptionFull, kStyleCaptionShort}, kTableParcels},
      {kLayerRealtyObjects, {kStyleRealtyObject}, kTableRealtyObjects},
      {kLayerRealtyObjects, {kStyleRealtyObject, kStyleRealtyObjectPoint}, kTableRealtyObjects},
      {kLayerOMSPoints, {kStyleOMSPoint}, kTableOMSPoints},
      {kLayerBounds, {kStyleBound}, kTableBounds},
      {kLayerZones, {kStyleZone}, kTableZones},
  };
  const std::string mapId = aMap.Id();
  // A layer already prepared for this kind and map is returned from the cache without touching the
  // database; another kind on the same map is prepared afresh.
  for (const TTalmirImporter::TPreparedLayer& prepared : anImporter.PreparedLayers())
    if (prepared.Kind == aKind && prepared.MapId == mapId) return prepared.Layer;
  // StyleIds keeps the ids in the order of kind.Styles, whether each style was found or created.
  const TKindDef& kind = kinds[aKind];
  TImportLayer result;
  // The layer and its styles are looked for and made in one transaction: two imports into one map do
  // not both add them.
  UnderWriteLock(anImporter, [&](IKorvanDb&) {
    result.Layer = FindOrCreateLayer(anImporter, aMap, kind.Layer);
    for (string_view style : kind.Styles)
      result.StyleIds.push_back(FindOrCreateStyle(anImporter, *result.Layer, style)->Id());
  });
  // The table is ensured after the layer's lock is released, in its own transactions, with any
  // open batch committed first.
  result.Table = EnsureByCaption(anImporter, *result.Layer, kind.Table);
  result.TableCaption = kind.Table;
  // Only a fully prepared layer is cached; when a step above throws, nothing is added, and the
  // next call for this kind and map searches again.
  anImporter.PreparedLayers().push_back({mapId, aKind, result});
  return result;
}

/*
 * Converts map-object, semantic-table, raster and vector-image data to BSON documents and back.
 * Writers fill a cleared or freshly added document and often leave out keys whose value is empty,
 * eoNone or an empty list. Readers go through the BsonRead helpers, so a missing required key or
 * an item of the wrong kind raises an error naming that key. Ids are written as the text form
 * "id;GUID;@name", with the id in the convertor's global form, and are read back through its local
 * form. List readers either empty the target first or append to it, method by method, and stop at
 * the first item that fails.
 */
#include "KorvanLib/Bson/KorvanData.BSONSerializers.MapObjects.h"

#include "KorvanLib/Bson/KorvanData.BSONReaders.h"
#include "KorvanLib/Bson/KorvanData.BSONSerializers.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"

using namespace BsonRead;

namespace {

using TSimple = TSimpleTypeBSONSerializer;

// Position text for error messages: item 3 gives "[3]", passed with the list key to Fail.
std::string ItemKey(int32_t anIndex) {
  return "[" + std::to_string(anIndex) + "]";
}

// The array under aKey; an absent key gives nil.
TRef<IBSONArray> ArrayIfPresent(const TRef<IBSONObject>& aDoc, const std::string& aKey) {
  // A nil document raises naming aKey; a key holding something other than an array raises through
  // NeedArray, so only true absence gives nil.
  if (!aDoc) Fail(aKey, "no document to read");
  return aDoc->HasProperty(aKey) ? NeedArray(aDoc, aKey) : TRef<IBSONArray>();
}

// Calls aRead for each item of the array, which must be a document (an item that is none names aKey and
// its position).
template <typename F>
void ForEachDocument(const TRef<IBSONArray>& anArray, const std::string& aKey, F aRead) {
  // The loop stops at the first item that is not a document; items handed to aRead before it have
  // already been read and stay read.
  if (!anArray) Fail(aKey, "no array to read");
  for (int32_t i = 0; i < anArray->Count(); ++i) {
    TRef<IBSONValue> item = anArray->Items(i);
    // An item of any other kind, such as a string or a nested array, becomes a nil document and
    // raises with its position, e.g. key "Shapes" and "[2] is not a document".
    TRef<IBSONObject> doc = item->VType() == kDocument ? item->AsBSONObject() : TRef<IBSONObject>();
    if (!doc) Fail(aKey, ItemKey(i) + " is not a document");
    aRead(doc);
  }
}

// Unlike ArrayIfPresent, the key is required: an absent key or a value that is not an array raises
// through NeedArray before any item is read.
template <typename F>
void ForEachDocumentAt(const TRef<IBSONObject>& aDoc, const std::string& aKey, F aRead) {
  TRef<IBSONArray> array = NeedArray(aDoc, aKey);
  ForEachDocument(array, aKey, aRead);
}

// An array handed to a list reader.
const TRef<IBSONArray>& NeedArrayArg(const TRef<IBSONArray>& anArray, const std::string& aKey) {
  if (!anArray) Fail(aKey, "no array to read");
  return anArray;
}

// Writers clear a reused target so keys of an earlier write do not survive; the same reference is
// returned so the caller can keep filling it.
TRef<IBSONObject> Cleared(const TRef<IBSONObject>& aDoc) {
  QEL_ASSERT(static_cast<bool>(aDoc), "BSON writer: no target document");
  aDoc->Clear();
  return aDoc;
}

// The array counterpart: earlier items are dropped before new ones are appended.
TRef<IBSONArray> Cleared(const TRef<IBSONArray>& anArray) {
  QEL_ASSERT(static_cast<bool>(anArray), "BSON writer: no target array");
  anArray->Clear();
  return anArray;
}

// eoNone writes no key; OperationFromBSON turns the absent key back into eoNone, so the round trip
// keeps the value.
void OperationToBSON(TMapObjectElementOperation anOperation, const TRef<IBSONObject>& aDoc) {
  if (anOperation != eoNone) aDoc->AddInteger("Operation", anOperation);
}

// A present value must be an integer from eoNone to eoDelete; a value outside that range raises
// through IntInAt, and another kind raises the conversion error.
TMapObjectElementOperation OperationFromBSON(const TRef<IBSONObject>& aDoc) {
  if (!aDoc->HasProperty("Operation")) return eoNone;
  return static_cast<TMapObjectElementOperation>(IntInAt(aDoc, "Operation", eoNone, eoDelete));
}

// Shared shortcut for the id fields of shapes, records, tables and map objects; through
// KorvanIDFromBSON it never holds a global id.
TKorvanID IDAt(const TRef<IBSONObject>& aDoc, const std::string& aKey, IKorvanIDConvertor* aConvertor) {
  return TKorvanIDSerializer::KorvanIDFromBSON(aKey, aDoc, aConvertor);
}

// Texts of the id forms: the convertor's answer, parsed strictly (an empty answer is the null id).
TBinId LocalIDFromText(const std::string& aText, IKorvanIDConvertor* aConvertor) {
  TBinId id;
  // A text that already parses to the empty id is returned without asking the convertor; only
  // other texts are handed to ToLocalID.
  if (TryStrToBinId(aText, id) && id.IsEmpty()) return id; // "" or "NOID"
  return StrToBinId(TKorvanIDConvertor::Ensure(aConvertor)->ToLocalID(aText));
}

// The text form "id;{GUID};@name". With aHoldGlobal a global id text is held as it is (a held global id),
// else the id goes through the convertor's local form.
TKorvanID KorvanIDFromTextForm(std::string_view aText, IKorvanIDConvertor* aConvertor, bool aHoldGlobal) {
  // Trace for "12;@Road": at is 3, pieces is "12;" and name is "Road"; the loop sets idText to
  // "12", skips the empty piece that starts at 3, and ends when start becomes 4.
  const size_t at = aText.find('@');
  const std::string_view pieces = aText.substr(0, at);
  std::string idText, name;
  TGUID guid{};
  // Everything after the first '@' is the name, including any later ';' or '@'; without '@' the
  // name stays empty and the whole text is split into pieces.
  if (at != std::string_view::npos) name = aText.substr(at + 1);
  size_t start = 0;
  // The test uses <= so an empty pieces text, as in "@Road", still runs once; the last piece ends
  // at the text's end and start then passes the size.
  while (start <= pieces.size()) {
    size_t end = pieces.find(';', start);
    if (end == std::string_view::npos) end = pieces.size();
    const std::string_view piece = pieces.substr(start, end - start);
    // Pieces may come in any order: the last GUID-looking piece sets the GUID and the last other
    // non-empty piece sets idText; empty pieces from doubled or trailing ';' are skipped.
    if (TGUIDEx::IsGuidString(piece)) {
      // A GUID text that does not parse stands for no GUID.
      if (!TryStringToGUID(piece, guid)) guid = TGUID{};
    } else if (!piece.empty()) {
      idText = piece;
    }
    start = end + 1;
  }
  TKorvanID result;
  // Name and GUID go in first and the ID is filled below; a text without an id piece leaves idText
  // empty, which LocalIDFromText turns into the null id.
  result.Assign(std::string_view(), name, guid, std::string_view());
  // With aHoldGlobal, TryHoldGlobalID may keep the id text inside result; only when it declines,
  // or when holding is off, does the text pass through the convertor's local form.
  if (!aHoldGlobal || !TKorvanIDConvertor::TryHoldGlobalID(idText, result))
    result.ID = LocalIDFromText(idText, aConvertor);
  return result;
}

// Absent: a cleared id; a string is the text form; a document the older form {"TypeID", "ID"}.
TKorvanID KorvanIDAt(const std::string& aTag, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor,
                     bool aHoldGlobal) {
  if (!aDoc) Fail(aTag, "no document to read");
  // An absent tag yields a default id rather than an error, matching writers that omit an empty
  // id.
  if (!aDoc->HasProperty(aTag)) return TKorvanID();
  // The kind is checked first so each form gets its own reader and any other kind raises naming
  // the tag.
  const uint8_t type = aDoc->Values(aTag)->VType();
  if (type == kString) {
    const std::string text = NeedString(aDoc, aTag);
    return KorvanIDFromTextForm(text, aConvertor, aHoldGlobal);
  }
  if (type != kDocument) Fail(aTag, "expected an id text or an id document");
  TRef<IBSONObject> older = NeedObject(aDoc, aTag);
  // Older form: TypeID 0 (also when absent) parses ID directly, 1 passes it through the convertor,
  // and any other TypeID leaves the id empty. Name and GUID are never set here, and aHoldGlobal
  // has no effect.
  const int32_t kind = IntAt(older, "TypeID");
  const std::string text = StringAt(older, "ID");
  TKorvanID result;
  if (kind == 0)
    result.ID = StrToBinId(text);
  else if (kind == 1)
    result.ID = LocalIDFromText(text, aConvertor);
  return result;
}

} // namespace

// TKorvanIDSerializer

void TKorvanIDSerializer::IDToBSON(const TBinId& anID, const std::string& aKey,
                                   IKorvanIDConvertor* aConvertor, const TRef<IBSONObject>& aDoc) {
  // An empty id writes no key; IDFromBSON reads the absent key back as the empty id.
  if (anID.IsEmpty()) return;
  // The key holds the convertor's global form of the id text; IDFromBSON maps it back with
  // ToLocalID.
  aDoc->AddString(aKey, TKorvanIDConvertor::Ensure(aConvertor)->ToGlobalID(anID.ToString()));
}

TBinId TKorvanIDSerializer::IDFromBSON(const std::string& aKey, const TRef<IBSONObject>& aDoc,
                                       IKorvanIDConvertor* aConvertor) {
  if (!aDoc) Fail(aKey, "no document to read");
  if (!aDoc->HasProperty(aKey)) return TBinId();
  TRef<IBSONValue> value = aDoc->Values(aKey);
  // A packed id: the id space in bits 32 to 47, the number below; the bits above name no id and are ignored.
  if (value->VType() == kInt64) return Int64ToBinId(value->AsInt64());
  // Any kind other than int64 is read as a string, so an int32 or a document raises the model's
  // conversion error through StringAt.
  const std::string text = StringAt(aDoc, aKey);
  return LocalIDFromText(text, aConvertor);
}

// Builds the text form from the parts that are set, joined by ';', with the name after '@': an id
// holding only the name "Road" gives "@Road", and a wholly empty id gives the empty text.
std::string TKorvanIDSerializer::KorvanIDToText(const TKorvanID& anID, IKorvanIDConvertor* aConvertor) {
  // A held global id's text is used as is; other non-empty ids go through the convertor's global
  // form, and an empty ID adds nothing, so the text may start with the GUID.
  std::string text;
  // A held global id is global already.
  if (anID.HoldsGlobalID())
    text = TKorvanIDConvertor::IDText(anID);
  else if (!anID.ID.IsEmpty())
    text = TKorvanIDConvertor::Ensure(aConvertor)->ToGlobalID(anID.ID.ToString());
  if (!TGUIDEx::IsEmptyGUID(anID.Guid)) {
    if (!text.empty()) text += ';';
    text += GUIDToString(anID.Guid);
  }
  if (!anID.Name.empty()) {
    if (!text.empty()) text += ';';
    text += '@' + anID.Name;
  }
  return text;
}

// Never holds a global id: the id text always takes the convertor's local form.
TKorvanID TKorvanIDSerializer::KorvanIDFromText(std::string_view aText, IKorvanIDConvertor* aConvertor) {
  return KorvanIDFromTextForm(aText, aConvertor, false);
}

void TKorvanIDSerializer::KorvanIDToBSON(const TKorvanID& anID, const std::string& aTag,
                                         IKorvanIDConvertor* aConvertor, const TRef<IBSONObject>& aDoc) {
  // An empty text writes no key, and KorvanIDAt reads that absence back as a cleared id.
  const std::string text = KorvanIDToText(anID, aConvertor);
  if (!text.empty()) aDoc->AddString(aTag, text);
}

TKorvanID TKorvanIDSerializer::KorvanIDFromBSON(const std::string& aTag, const TRef<IBSONObject>& aDoc,
                                                IKorvanIDConvertor* aConvertor) {
  return KorvanIDAt(aTag, aDoc, aConvertor, false);
}

// No convertor is passed: a global id text is meant to be held by TryHoldGlobalID rather than
// converted.
TKorvanID TKorvanIDSerializer::HeldKorvanIDFromBSON(const std::string& aTag, const TRef<IBSONObject>& aDoc) {
  return KorvanIDAt(aTag, aDoc, nullptr, true);
}

// A flat array of id texts, one per id in order; an empty id still takes a slot as the empty text,
// unlike in KorvanIDsToBSON.
TRef<IBSONArray> TKorvanIDSerializer::ToBson(const TKorvanIDDynArray& anIDs, IKorvanIDConvertor* aConvertor) {
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  for (const TKorvanID& id : anIDs)
    array->AddString(KorvanIDToText(id, aConvertor));
  return array;
}

// A nil array gives an empty list; each item is read as a string and parsed like KorvanIDFromText,
// so the order matches the array.
TKorvanIDDynArray TKorvanIDSerializer::FromBson(const TRef<IBSONArray>& anArray,
                                                IKorvanIDConvertor* aConvertor) {
  TKorvanIDDynArray result;
  if (!anArray) return result;
  for (int32_t i = 0; i < anArray->Count(); ++i) {
    TRef<IBSONValue> item = anArray->Items(i);
    result.push_back(KorvanIDFromText(item->AsString(), aConvertor));
  }
  return result;
}

void TKorvanIDSerializer::KorvanIDsToBSON(const TKorvanIDDynArray& anIDs, const std::string& aKey,
                                          IKorvanIDConvertor* aConvertor, const TRef<IBSONObject>& aDoc) {
  // An empty list writes no key, which KorvanIDsFromBSON reads back as an empty list.
  if (anIDs.empty()) return;
  TRef<IBSONArray> array = TBSON::CreateBSONArray();
  for (const TKorvanID& id : anIDs) {
    // Each id sits in its own document under "ID"; an id whose text is empty makes an empty
    // document, which still reads back as one cleared id, so the count survives.
    TRef<IBSONObject> item = TBSON::CreateBSONObject();
    KorvanIDToBSON(id, "ID", aConvertor, item);
    array->AddObject(item);
  }
  aDoc->AddArray(aKey, array);
}

TKorvanIDDynArray TKorvanIDSerializer::KorvanIDsFromBSON(const std::string& aKey,
                                                         const TRef<IBSONObject>& aDoc,
                                                         IKorvanIDConvertor* aConvertor) {
  TKorvanIDDynArray result;
  // An absent key gives an empty list; every item present must be a document, else the read stops
  // with the item's position.
  TRef<IBSONArray> array = ArrayIfPresent(aDoc, aKey);
  if (!array) return result;
  ForEachDocument(array, aKey, [&](const TRef<IBSONObject>& anItem) {
    result.push_back(KorvanIDFromBSON("ID", anItem, aConvertor));
  });
  return result;
}

// Plain id texts are wrapped as ids with no name or GUID and written in the document-per-id form.
void TKorvanIDSerializer::IDsToBSON(const std::vector<std::string>& anIDs, const std::string& aKey,
                                    IKorvanIDConvertor* aConvertor, const TRef<IBSONObject>& aDoc) {
  TKorvanIDDynArray ids;
  for (const std::string& text : anIDs)
    ids.push_back(TKorvanID::CreateFromID(text));
  KorvanIDsToBSON(ids, aKey, aConvertor, aDoc);
}

void TKorvanIDSerializer::IDsFromBSON(std::vector<std::string>& anIDs, const std::string& aKey,
                                      IKorvanIDConvertor* aConvertor, const TRef<IBSONObject>& aDoc) {
  // Names and GUIDs read from the document are dropped; each id is kept as the text of its ID.
  std::vector<std::string> texts;
  for (const TKorvanID& id : KorvanIDsFromBSON(aKey, aDoc, aConvertor))
    texts.push_back(id.ID.ToString());
  // anIDs is replaced only after every item was read, so a failing read leaves it as it was.
  anIDs = std::move(texts);
}

// TTypesBSONSerializer

void TTypesBSONSerializer::ToBSON(const std::string& aTag, const std::vector<std::string>& aStrings,
                                  const TRef<IBSONObject>& aDoc) {
  // The array is written even for an empty list.
  aDoc->AddArray(aTag, TSimple::StringsToBSON(aStrings));
}

void TTypesBSONSerializer::FromBSON(const std::string& aTag, std::vector<std::string>& aStrings,
                                    const TRef<IBSONObject>& aDoc) {
  // An absent key passes a nil array on to StringsFromBSON.
  TRef<IBSONArray> array = ArrayIfPresent(aDoc, aTag);
  const std::vector<std::string> read = TSimple::StringsFromBSON(array);
  // Read strings are appended after those aStrings already holds; nothing is cleared.
  aStrings.insert(aStrings.end(), read.begin(), read.end());
}

// TKorvanMapObjectsDataBSONSerializer

namespace {

using TMapSerializer = TKorvanMapObjectsDataBSONSerializer;

// ReadMapObject accepts a map object only when its "Version" equals this value, which ToBSON
// writes first.
constexpr int32_t kMapObjectVersion = 1;

// Empties aList, then reads each document of the array into a new item and adds the item once it is read.
template <typename T, typename TList>
void ReadList(TList& aList, const TRef<IBSONArray>& anArray, const std::string& aKey,
              void (*aRead)(T&, const TRef<IBSONObject>&, IKorvanIDConvertor*),
              IKorvanIDConvertor* aConvertor) {
  // Cleared before the first item; an item is added only after its read succeeds, so a read that
  // fails midway leaves the items read before it and no half-read item.
  aList.Clear();
  ForEachDocument(anArray, aKey, [&](const TRef<IBSONObject>& aDoc) {
    TRef<T> item = MakeRef<T>();
    aRead(*item, aDoc, aConvertor);
    aList.Add(item.Get());
  });
}

void ReadContour(TContour& aContour, const TRef<IBSONObject>& aDoc) {
  // The contour is emptied first; "Parts" is required and each part must be a document.
  aContour.Clear();
  ForEachDocumentAt(aDoc, "Parts", [&](const TRef<IBSONObject>& aPartDoc) {
    TRef<TContourPart> part = MakeRef<TContourPart>();
    // An absent "Closed" reads as false; "Vertexes" is required in each part.
    part->SetClosed(BoolAt(aPartDoc, "Closed"));
    TRef<IBSONArray> vertexes = NeedArray(aPartDoc, "Vertexes");
    for (int32_t i = 0; i < vertexes->Count(); ++i) {
      TRef<IBSONValue> item = vertexes->Items(i);
      // Each vertex is itself an array of its numbers, in the slots TContourToBSON lists under
      // "VertexDefinition", a key the reader never checks.
      TRef<IBSONArray> vertexArray = item->VType() == kArray ? item->AsBSONArray() : TRef<IBSONArray>();
      // The error names "Vertexes" and the position, e.g. "[4] is not an array", but not the part
      // the vertex sits in.
      if (!vertexArray) Fail("Vertexes", ItemKey(i) + " is not an array");
      TDVertex vertex{};
      TSimple::TDVertexFromBSON(vertexArray, vertex);
      part->AddContourVertex(vertex);
    }
    // A part joins the contour only once all its vertexes were read.
    aContour.Add(part.Get());
  });
}

void ReadShape(TShapeData& aShape, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // Absent ids read as cleared ids, matching the writer that leaves empty ones out.
  aShape.FID = IDAt(aDoc, "ID", aConvertor);
  aShape.FStyleID = IDAt(aDoc, "StyleID", aConvertor);
  aShape.FOperation = OperationFromBSON(aDoc);
  // The contour is required and is read into the shape's existing contour object.
  TRef<IBSONObject> contour = NeedObject(aDoc, "Contour");
  ReadContour(*aShape.FContour, contour);
}

void ReadFieldValue(TFieldValue& aValue, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // Name and caption are optional; the value sits under the lower-case key "value".
  const TFieldID id = TMapSerializer::FieldIDFromBSON(aDoc, aConvertor);
  const TVariant value = TSimple::VariantFromBson(aDoc, "value");
  TFieldValueType type = fvNull;
  // A present "FieldType" must lie from fvNull to fvBinary; without it the type starts at fvNull
  // and TryGetTypeFromValue may set it from the value, its result unchecked.
  if (aDoc->HasProperty("FieldType"))
    type = static_cast<TFieldValueType>(IntInAt(aDoc, "FieldType", fvNull, fvBinary));
  else
    TDataTypeConverter::TryGetTypeFromValue(value, type);
  aValue.Assign(id.Name, id.Caption, type, value);
}

void ReadRecord(TSemDataRecord& aRecord, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // An absent ObjectID reads as the empty text; "Values" is required even when empty, as the
  // writer always writes it.
  aRecord.FObjectID = StringAt(aDoc, "ObjectID");
  aRecord.FID = IDAt(aDoc, "ID", aConvertor);
  ReadList(aRecord.FValues, NeedArray(aDoc, "Values"), "Values", ReadFieldValue, aConvertor);
  aRecord.FOperation = OperationFromBSON(aDoc);
}

// Without "Records" the table keeps its records.
void ReadSemTable(TSemDataTable& aTable, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // The table ID is always replaced, an absent key giving a cleared id.
  aTable.FTableID = IDAt(aDoc, "ID", aConvertor);
  if (TRef<IBSONArray> records = ArrayIfPresent(aDoc, "Records"))
    ReadList(aTable.FSemDataRecords, records, "Records", ReadRecord, aConvertor);
}

// The tables read are added to those the list holds, each before it is filled.
void ReadSemTables(TSemDataTableList& aList, const TRef<IBSONArray>& anArray,
                   IKorvanIDConvertor* aConvertor) {
  ForEachDocument(anArray, "SemTables", [&](const TRef<IBSONObject>& aDoc) {
    TRef<TSemDataTable> table = MakeRef<TSemDataTable>();
    // The table is in the list before its read, so one that raises stays there partly filled; the
    // list is never emptied first.
    aList.Add(table.Get());
    ReadSemTable(*table, aDoc, aConvertor);
  });
}

// Every id read is kept as it stands, an id without an ID text and a repeated one included.
void ReadTopoLinks(TTopoLinksData& aLinks, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  aLinks.FOperation = OperationFromBSON(aDoc);
  // An absent "TopoLinks" key gives an empty list, replacing the links held before.
  aLinks.FList = TKorvanIDSerializer::KorvanIDsFromBSON("TopoLinks", aDoc, aConvertor);
}

// Absent parts stand for empty ones, as the writer leaves them out.
void ReadMapObject(TMapObjectData& anObject, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // A nil document raises naming "Version"; an absent or different version raises EKorvanBsonError
  // before any field is changed.
  if (!aDoc) Fail("Version", "no document to read");
  // A "Version" of another kind raises the model's conversion error.
  if (!aDoc->HasProperty("Version") || aDoc->Values("Version")->AsInteger() != kMapObjectVersion)
    throw EKorvanBsonError("Неподдерживаемый формат TMapObjectData");
  // OwnerID and ID are always replaced, an absent key giving a cleared id.
  anObject.FOwnerID = IDAt(aDoc, "OwnerID", aConvertor);
  anObject.FID = IDAt(aDoc, "ID", aConvertor);
  // AreaID is read only when present, so an absent key keeps the area id the object held; the
  // writer omits it when its text is empty.
  if (aDoc->HasProperty("AreaID")) anObject.FAreaID = IDAt(aDoc, "AreaID", aConvertor);
  // Bounds and Shapes are required; the shape list is emptied before its items are read.
  TRef<IBSONObject> bounds = NeedObject(aDoc, "Bounds");
  TSimple::TDRectFromBSON(bounds, anObject.FBounds);
  ReadList(anObject.FShapes, NeedArray(aDoc, "Shapes"), "Shapes", ReadShape, aConvertor);
  // Tables read are appended to the object's table list without emptying it; without the key the
  // list keeps what it held.
  if (TRef<IBSONArray> tables = ArrayIfPresent(aDoc, "SemTables"))
    ReadSemTables(anObject.FSemDataTablesList, tables, aConvertor);
  // Without the key the links keep what they held; with it they are replaced.
  if (aDoc->HasProperty("TopoLinks")) {
    TRef<IBSONObject> links = NeedObject(aDoc, "TopoLinks");
    ReadTopoLinks(*anObject.FTopoLinks, links, aConvertor);
  }
}

} // namespace

// Writes into the cleared target: ID and StyleID only when their text is not empty, Operation only
// when not eoNone, and the contour always, since ReadShape requires it.
TRef<IBSONObject> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TShapeData& aShape,
                                                              const TRef<IBSONObject>& aDoc,
                                                              IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = Cleared(aDoc);
  TKorvanIDSerializer::KorvanIDToBSON(aShape.FID, "ID", aConvertor, doc);
  TKorvanIDSerializer::KorvanIDToBSON(aShape.FStyleID, "StyleID", aConvertor, doc);
  OperationToBSON(aShape.FOperation, doc);
  TContourToBSON(*aShape.FContour, doc->AddObject("Contour", nullptr));
  return doc;
}

// Fields are overwritten one by one; a read that fails midway leaves the earlier ones changed.
void TKorvanMapObjectsDataBSONSerializer::FromBSON(TShapeData& aShape, const TRef<IBSONObject>& aDoc,
                                                   IKorvanIDConvertor* aConvertor) {
  ReadShape(aShape, aDoc, aConvertor);
}

TRef<IBSONArray> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TShapeDataList& aList,
                                                             const TRef<IBSONArray>& anArray,
                                                             IKorvanIDConvertor* aConvertor) {
  // One document per shape, in list order.
  TRef<IBSONArray> array = Cleared(anArray);
  for (const TShapeData* shape : aList)
    ToBSON(*shape, array->AddObject(nullptr), aConvertor);
  return array;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TShapeDataList& aList, const TRef<IBSONArray>& anArray,
                                                   IKorvanIDConvertor* aConvertor) {
  // A nil array raises naming "Shapes"; the list is emptied before reading.
  ReadList(aList, NeedArrayArg(anArray, "Shapes"), "Shapes", ReadShape, aConvertor);
}

TRef<IBSONObject> TKorvanMapObjectsDataBSONSerializer::TContourToBSON(const TContour& aContour,
                                                                      const TRef<IBSONObject>& aDoc) {
  TRef<IBSONObject> doc = Cleared(aDoc);
  // Names the slots of each vertex array; ReadContour does not read this key.
  doc->AddArray("VertexDefinition", TSimple::StringsToBSON({"x", "y", "c"}));
  TRef<IBSONArray> parts = doc->AddArray("Parts", nullptr);
  for (int32_t i = 0; i < aContour.Count(); ++i) {
    const TContourPart* part = aContour.Items(i);
    TRef<IBSONObject> partDoc = parts->AddObject(nullptr);
    partDoc->AddBoolean("Closed", part->Closed());
    // Each vertex becomes one nested array in Vertexes, the form ReadContour requires.
    TRef<IBSONArray> vertexes = partDoc->AddArray("Vertexes", nullptr);
    for (int32_t j = 0; j < part->VertexCount(); ++j)
      vertexes->AddArray(TSimple::TDVertexToBSON(part->Vertex(j)));
  }
  return doc;
}

void TKorvanMapObjectsDataBSONSerializer::TContourFromBSON(TContour& aContour,
                                                           const TRef<IBSONObject>& aDoc) {
  ReadContour(aContour, aDoc);
}

TRef<IBSONObject> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TMapObjectData& anObject,
                                                              const TRef<IBSONObject>& aDoc,
                                                              IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = Cleared(aDoc);
  // Version comes first and is the only key ReadMapObject checks before reading fields.
  doc->AddInteger("Version", kMapObjectVersion);
  TKorvanIDSerializer::KorvanIDToBSON(anObject.FOwnerID, "OwnerID", aConvertor, doc);
  TKorvanIDSerializer::KorvanIDToBSON(anObject.FID, "ID", aConvertor, doc);
  // Empty ids are left out; on reading, an absent AreaID keeps the target's area id, while absent
  // OwnerID and ID give cleared ids.
  TKorvanIDSerializer::KorvanIDToBSON(anObject.FAreaID, "AreaID", aConvertor, doc);
  doc->AddObject("Bounds", TSimple::TDRectToBSON(anObject.FBounds));
  // Shapes is always written, even when empty, as the reader requires it.
  ToBSON(anObject.FShapes, doc->AddArray("Shapes", nullptr), aConvertor);
  // SemTables and TopoLinks appear only when they hold items; TopoLinks also needs a links object
  // to exist.
  if (anObject.FSemDataTablesList.Count() > 0)
    ToBSON(anObject.FSemDataTablesList, doc->AddArray("SemTables", nullptr), aConvertor);
  if (anObject.FTopoLinks && anObject.FTopoLinks->Count() > 0)
    ToBSON(*anObject.FTopoLinks, doc->AddObject("TopoLinks", nullptr), aConvertor);
  return doc;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TMapObjectData& anObject, const TRef<IBSONObject>& aDoc,
                                                   IKorvanIDConvertor* aConvertor) {
  ReadMapObject(anObject, aDoc, aConvertor);
}

TRef<IBSONArray> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TMapObjectDataList& aList,
                                                             const TRef<IBSONArray>& anArray,
                                                             IKorvanIDConvertor* aConvertor) {
  TRef<IBSONArray> array = Cleared(anArray);
  for (const TMapObjectData* object : aList)
    ToBSON(*object, array->AddObject(nullptr), aConvertor);
  return array;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TMapObjectDataList& aList, const TRef<IBSONArray>& anArray,
                                                   IKorvanIDConvertor* aConvertor) {
  ReadList(aList, NeedArrayArg(anArray, "MapObjects"), "MapObjects", ReadMapObject, aConvertor);
}

TRef<IBSONObject> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TSectorData& aSector,
                                                              const TRef<IBSONObject>& aDoc,
                                                              IKorvanIDConvertor* aConvertor) {
  TRef<IBSONObject> doc = Cleared(aDoc);
  // The sector document holds only the map-objects array, which FromBSON requires.
  ToBSON(aSector.FMapObjects, doc->AddArray("MapObjects", nullptr), aConvertor);
  return doc;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TSectorData& aSector, const TRef<IBSONObject>& aDoc,
                                                   IKorvanIDConvertor* aConvertor) {
  // Each item must carry the supported version; the list is emptied first.
  ReadList(aSector.FMapObjects, NeedArray(aDoc, "MapObjects"), "MapObjects", ReadMapObject, aConvertor);
}

TRef<IBSONObject> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TSemDataTable& aTable,
                                                              const TRef<IBSONObject>& aDoc,
                                                              IKorvanIDConvertor* aConvertor) {
  // Writes into aDoc as given, without clearing; "Records" appears only when the table has
  // records, and the reader then keeps the records a target table already holds.
  TKorvanIDSerializer::KorvanIDToBSON(aTable.FTableID, "ID", aConvertor, aDoc);
  if (aTable.FSemDataRecords.Count() > 0)
    ToBSON(aTable.FSemDataRecords, aDoc->AddArray("Records", nullptr), aConvertor);
  return aDoc;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TSemDataTable& aTable, const TRef<IBSONObject>& aDoc,
                                                   IKorvanIDConvertor* aConvertor) {
  ReadSemTable(aTable, aDoc, aConvertor);
}

TRef<IBSONArray> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TSemDataTableList& aList,
                                                             const TRef<IBSONArray>& anArray,
                                                             IKorvanIDConvertor* aConvertor) {
  // Appends to anArray without clearing it, one document per table.
  for (const TSemDataTable* table : aList.FList)
    ToBSON(*table, anArray->AddObject(nullptr), aConvertor);
  return anArray;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TSemDataTableList& aList, const TRef<IBSONArray>& anArray,
                                                   IKorvanIDConvertor* aConvertor) {
  // A nil array raises naming "SemTables"; tables read are appended to the list.
  ReadSemTables(aList, NeedArrayArg(anArray, "SemTables"), aConvertor);
}

TRef<IBSONObject> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TSemDataRecord& aRecord,
                                                              const TRef<IBSONObject>& aDoc,
                                                              IKorvanIDConvertor* aConvertor) {
  // ObjectID and Values are always written; ReadRecord requires Values.
  aDoc->AddString("ObjectID", aRecord.FObjectID);
  TKorvanIDSerializer::KorvanIDToBSON(aRecord.FID, "ID", aConvertor, aDoc);
  ToBSON(aRecord.FValues, aDoc->AddArray("Values", nullptr), aConvertor);
  OperationToBSON(aRecord.FOperation, aDoc);
  return aDoc;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TSemDataRecord& aRecord, const TRef<IBSONObject>& aDoc,
                                                   IKorvanIDConvertor* aConvertor) {
  ReadRecord(aRecord, aDoc, aConvertor);
}

TRef<IBSONArray> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TSemDataRecordList& aList,
                                                             const TRef<IBSONArray>& anArray,
                                                             IKorvanIDConvertor* aConvertor) {
  // Appends to anArray without clearing it.
  for (const TSemDataRecord* record : aList.FList)
    ToBSON(*record, anArray->AddObject(nullptr), aConvertor);
  return anArray;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TSemDataRecordList& aList, const TRef<IBSONArray>& anArray,
                                                   IKorvanIDConvertor* aConvertor) {
  // A nil array raises naming "Records"; the list is emptied first.
  ReadList(aList, NeedArrayArg(anArray, "Records"), "Records", ReadRecord, aConvertor);
}

TRef<IBSONObject> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TFieldValue& aValue,
                                                              const TRef<IBSONObject>& aDoc,
                                                              IKorvanIDConvertor* aConvertor) {
  ToBSON(aValue.FID, aDoc, aConvertor);
  // FieldType is always written, so the reader never has to guess the type from the value.
  aDoc->AddInteger("FieldType", aValue.FType);
  TSimple::VariantToBson(aValue.FValue, aDoc, "value");
  return aDoc;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TFieldValue& aValue, const TRef<IBSONObject>& aDoc,
                                                   IKorvanIDConvertor* aConvertor) {
  ReadFieldValue(aValue, aDoc, aConvertor);
  // FText is not part of the document; it is emptied after the read.
  aValue.FText.clear();
}

TRef<IBSONArray> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TFieldValueList& aList,
                                                             const TRef<IBSONArray>& anArray,
                                                             IKorvanIDConvertor* aConvertor) {
  // Appends to anArray without clearing it.
  for (const TFieldValue* value : aList.FList)
    ToBSON(*value, anArray->AddObject(nullptr), aConvertor);
  return anArray;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TFieldValueList& aList, const TRef<IBSONArray>& anArray,
                                                   IKorvanIDConvertor* aConvertor) {
  // A nil array raises naming "Values"; the list is emptied first.
  ReadList(aList, NeedArrayArg(anArray, "Values"), "Values", ReadFieldValue, aConvertor);
}

void TKorvanMapObjectsDataBSONSerializer::ToBSON(const TFieldID& anID, const TRef<IBSONObject>& aDoc,
                                                 IKorvanIDConvertor*) {
  // An empty name or caption writes no key; FieldIDFromBSON reads an absent key as the empty text.
  // The convertor is not used.
  if (!anID.Name.empty()) aDoc->AddString("Name", anID.Name);
  if (!anID.Caption.empty()) aDoc->AddString("Caption", anID.Caption);
}

TFieldID TKorvanMapObjectsDataBSONSerializer::FieldIDFromBSON(const TRef<IBSONObject>& aDoc,
                                                              IKorvanIDConvertor*) {
  TFieldID result;
  // A nil document raises naming "Name".
  if (!aDoc) Fail("Name", "no document to read");
  if (aDoc->HasProperty("Name")) result.Name = StringAt(aDoc, "Name");
  if (aDoc->HasProperty("Caption")) result.Caption = StringAt(aDoc, "Caption");
  return result;
}

void TKorvanMapObjectsDataBSONSerializer::ToBSON(const TTopoLinksData& aLinks, const TRef<IBSONObject>& aDoc,
                                                 IKorvanIDConvertor* aConvertor) {
  // Writes into aDoc as given; with an empty list KorvanIDsToBSON writes no "TopoLinks" key.
  OperationToBSON(aLinks.FOperation, aDoc);
  TKorvanIDSerializer::KorvanIDsToBSON(aLinks.FList, "TopoLinks", aConvertor, aDoc);
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TTopoLinksData& aLinks, const TRef<IBSONObject>& aDoc,
                                                   IKorvanIDConvertor* aConvertor) {
  ReadTopoLinks(aLinks, aDoc, aConvertor);
}

namespace {

void ReadRaster(TRasterData& aRaster, const TRef<IBSONObject>& aDoc, IKorvanIDConvertor* aConvertor) {
  // The metadata keys come first, in the same document as the raster's own keys.
  TKorvanMetaDataBSONSerializer::TMetaDataFromBSON(aRaster, aDoc, aConvertor);
  // AreaID accepts a packed int64 or an id text, through IDFromBSON.
  aRaster.SetAreaID(TKorvanIDSerializer::IDFromBSON("AreaID", aDoc, aConvertor));
  TPoint num{0, 0};
  // Num and Color are required documents; the file name and the four reper values read as the
  // empty text and 0 when absent.
  TRef<IBSONObject> numDoc = NeedObject(aDoc, "Num");
  TSimple::TIntPointFromBSON(numDoc, num);
  aRaster.SetNum(num);
  aRaster.SetFileName(StringAt(aDoc, "FileName"));
  aRaster.SetReperLeft(IntAt(aDoc, "ReperLeft"));
  aRaster.SetReperRight(IntAt(aDoc, "ReperRight"));
  aRaster.SetReperTop(IntAt(aDoc, "ReperTop"));
  aRaster.SetReperBottom(IntAt(aDoc, "ReperBottom"));
  TColor color = 0;
  TRef<IBSONObject> colorDoc = NeedObject(aDoc, "Color");
  TSimple::TColorFromBSON(colorDoc, color);
  aRaster.SetColor(color);
}

} // namespace

TRef<IBSONObject> TKorvanMapObjectsDataBSONSerializer::ToBSON(const TRasterData& aRaster,
                                                              IKorvanIDConvertor* aConvertor) {
  // Always a new document, not a supplied one.
  TRef<IBSONObject> doc = TBSON::CreateBSONObject();
  TKorvanMetaDataBSONSerializer::TMetaDataToBSON(aRaster, doc, aConvertor);
  TKorvanIDSerializer::IDToBSON(aRaster.AreaID(), "AreaID", aConvertor, doc);
  doc->AddObject("Num", TSimple::TIntPointToBSON(aRaster.Num()));
  doc->AddString("FileName", aRaster.FileName());
  doc->AddInteger("ReperLeft", aRaster.ReperLeft());
  doc->AddInteger("ReperRight", aRaster.ReperRight());
  doc->AddInteger("ReperTop", aRaster.ReperTop());
  doc->AddInteger("ReperBottom", aRaster.ReperBottom());
  doc->AddObject("Color", TSimple::TColorToBSON(aRaster.Color()));
  // ReadRaster does not read ObjectType.
  doc->AddInteger("ObjectType", kotRaster);
  return doc;
}

void TKorvanMapObjectsDataBSONSerializer::FromBSON(TRasterData& aRaster, const TRef<IBSONObject>& aDoc,
                                                   IKorvanIDConvertor* aConvertor) {
  ReadRaster(aRaster, aDoc, aConvertor);
}

// TKorvanVectImagesDataBSONSerializer

namespace {

using TImageSerializer = TKorvanVectImagesDataBSONSerializer;

// Pairs a key with the format kind it holds; kIndents and kPens share the keys Left, Top, Right
// and Bottom, and reader and writer walk the same table, so keys and kinds stay matched.
struct TSideKinds {
  const char* Key;
  TFormatKind Kind;
};
constexpr TSideKinds kIndents[] = {
    {"Left", gfLeftIndent}, {"Top", gfTopIndent}, {"Right", gfRightIndent}, {"Bottom", gfBottomIndent}};
constexpr TSideKinds kPens[] = {
    {"Left", gfLeftPen}, {"Top", gfTopPen}, {"Right", gfRightPen}, {"Bottom", gfBottomPen}};

void WriteFigureKeys(const TFigureData& aFigure, const TRef<IBSONObject>& aDoc) {
  aDoc->AddString("Name", aFigure.FName);
  aDoc->AddBoolean("Visible", aFigure.FVisible);
  aDoc->AddObject("Bounds", TSimple::TDRectToBSON(aFigure.FBounds));
}

void ReadFigureKeys(TFigureData& aFigure, const TRef<IBSONObject>& aDoc) {
  aFigure.FName = StringAt(aDoc, "Name");
  // Name and Visible read as the empty text and false when absent.
  aFigure.FVisible = BoolAt(aDoc, "Visible");
  // Bounds is optional on reading: without it the figure keeps its current bounds.
  if (aDoc->HasProperty("Bounds")) {
    TRef<IBSONObject> bounds = NeedObject(aDoc, "Bounds");
    TSimple::TDRectFromBSON(bounds, aFigure.FBounds);
  }
}

// The key is required and must hold a document, otherwise NeedObject raises naming it; the pen,
// brush, point, rect and list readers all go through here.
template <typename TRead>
void ReadObjectAt(const TRef<IBSONObject>& aDoc, const std::string& aKey, TRead aRead) {
  TRef<IBSONObject> doc = NeedObject(aDoc, aKey);
  aRead(doc);
}

void ReadPen(const TRef<IBSONObject>& aDoc, const std::string& aKey, TPenAttrsEx& aPen) {
  ReadObjectAt(aDoc, aKey,
               [&](const TRef<IBSONObject>& aPenDoc) { TSimple::TPenAttrsExFromBSON(aPenDoc, aPen); });
}

void ReadBrush(const TRef<IBSONObject>& aDoc, const std::string& aKey, TBrushAttrsEx& aBrush) {
  ReadObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aBrushDoc) {
    TSimple::TBrushAttrsExFromBSON(aBrushDoc, aBrush);
  });
}

void ReadPoint(const TRef<IBSONObject>& aDoc, const std::string& aKey, TDPoint& aPoint) {
  ReadObjectAt(aDoc, aKey,
               [&](const TRef<IBSONObject>& aPointDoc) { TSimple::TDPointFromBSON(aPointDoc, aPoint); });
}

void ReadRect(const TRef<IBSONObject>& aDoc, const std::string& aKey, TDRect& aRect) {
  ReadObjectAt(aDoc, aKey,
               [&](const TRef<IBSONObject>& aRectDoc) { TSimple::TDRectFromBSON(aRectDoc, aRect); });
}

void ReadFormatListAt(const TRef<IBSONObject>& aDoc, const std::string& aKey, TFormatDataList& aList) {
  ReadObjectAt(aDoc, aKey, [&](const TRef<IBSONObject>& aListDoc) {
    TImageSerializer::TFormatDataListFromBSON(aList, aListDoc);
  });
}

// The keys of each figure kind, in writing order; "FigureType" after the frame.
void WriteFigure(const TFigureData& aFigure, int32_t aCode, const TRef<IBSONObject>& aDoc) {
  WriteFigureKeys(aFigure, aDoc);
  // Every frame class and its descendants write "Rect", which ReadFrame requires for them.
  if (const auto* frame = dynamic_cast<const TNoAttrsRectFigureData*>(&aFigure))
    aDoc->AddObject("Rect", TSimple::TDRectToBSON(frame->FRect));
  aDoc->AddString("FigureType", TStringSerializer::FigureCodeToString(aCode));
  // First chain: the pen and brush keys of the shape class. TRectFigureData also covers the text,
  // picture, map and ellipse figures, which ReadRectFigure reads as rectangles first.
  if (const auto* line = dynamic_cast<const TLineFigureData*>(&aFigure)) {
    aDoc->AddObject("P1", TSimple::TDPointToBSON(line->FP1));
    aDoc->AddObject("P2", TSimple::TDPointToBSON(line->FP2));
    aDoc->AddObject("Pen", TSimple::TPenAttrsExToBSON(line->FPen));
  } else if (const auto* polygon = dynamic_cast<const TPolygonFigureData*>(&aFigure)) {
    aDoc->AddObject("Pen", TSimple::TPenAttrsExToBSON(polygon->FPen));
    aDoc->AddObject("Brush", TSimple::TBrushAttrsExToBSON(polygon->FBrush));
    aDoc->AddObject("Points", TSimple::TDPointListToBSON(polygon->FPoints));
  } else if (const auto* rect = dynamic_cast<const TRectFigureData*>(&aFigure)) {
    aDoc->AddObject("Pen", TSimple::TPenAttrsExToBSON(rect->FPen));
    aDoc->AddObject("Brush", TSimple::TBrushAttrsExToBSON(rect->FBrush));
  } else if (const auto* written = dynamic_cast<const TGridFigureData*>(&aFigure)) {
    // Writing a grid makes every format kind present in its lists (the figure is never a const object:
    // figures live in images as counted objects).
    auto* grid = const_cast<TGridFigureData*>(written);
    TImageSerializer::TGridFormatsToBSON(grid->FFormats, aDoc->AddArray("Formats", nullptr));
    TImageSerializer::ToBSON(grid->FContents, aDoc->AddArray("Contents", nullptr));
    TImageSerializer::TFormatDataListToBSON(grid->FCellFormat, aDoc->AddObject("CellFormat", nullptr));
    TImageSerializer::TFormatDataListToBSON(grid->FRowFormat, aDoc->AddObject("RowFormat", nullptr));
    TImageSerializer::TFormatDataListToBSON(grid->FColFormat, aDoc->AddObject("ColFormat", nullptr));
    TImageSerializer::TFormatDataListToBSON(grid->FGridFormat, aDoc->AddObject("GridFormat", nullptr));
    // Column and row counts go after the lists in the document; ReadGrid reads them by key and
    // sets them before reading the lists.
    aDoc->AddInteger("ColCount", grid->ColCount());
    aDoc->AddInteger("RowCount", grid->RowCount());
    aDoc->AddInteger("LeftCol", grid->LeftCol());
    aDoc->AddInteger("TopRow", grid->TopRow());
    aDoc->AddBoolean("ParseFields", grid->FParseFields);
  }
  // Second chain, separate from the first, so a text figure holds both the rectangle keys and its
  // own.
  if (const auto* text = dynamic_cast<const TTextFigureData*>(&aFigure)) {
    aDoc->AddObject("Font", TSimple::TFontAttrsExToBSON(text->FFont));
    aDoc->AddString("Alignment", TStringSerializer::TAlignmentToString(text->FAlignment));
    aDoc->AddString("Orientation", TStringSerializer::TTextOrientationToString(text->FOrientation));
    aDoc->AddArray("Text", TSimple::StringsToBSON(text->FText));
    aDoc->AddDouble("Indent", text->FIndent);
    aDoc->AddBoolean("ParseFields", text->FParseFields);
  } else if (const auto* picture = dynamic_cast<const TPictureFigureData*>(&aFigure)) {
    // The picture sits in its own document: the graphic type as text and the bytes as a BSON
    // binary.
    TRef<IBSONObject> pictureDoc = aDoc->AddObject("Picture", nullptr);
    pictureDoc->AddString("Type", TStringSerializer::TPictureGraphicTypeToString(picture->FPictureType));
    pictureDoc->AddBinary("Data", picture->FPicture);
    aDoc->AddString("HorAlign", TStringSerializer::THorAlignToString(picture->FHorAlign));
    aDoc->AddString("VerAlign", TStringSerializer::TVerAlignToString(picture->FVerAlign));
    aDoc->AddString("Stretch", TStringSerializer::TPictureStretchToString(picture->FStretch));
    aDoc->AddBoolean("TransparentBack", picture->FTransparentBack);
  } else if (const auto* map = dynamic_cast<const TMapFigureData*>(&aFigure)) {
    aDoc->AddBoolean("MapVisible", map->FMapVisible);
    aDoc->AddObject("Center", TSimple::TDPointToBSON(map->FCenter));
    aDoc->AddDouble("ZoomScale", map->FZoomScale);
    aDoc->AddDouble("XAngle", map->FXAngle);
    aDoc->AddBoolean("YMirror", map->FYMirror);
  }
}

void ReadGrid(TGridFigureData& aGrid, const TRef<IBSONObject>& aDoc) {
  // The counts and scroll position are set before the formats and contents are read; absent ones
  // read as 0.
  const int32_t colCount = IntAt(aDoc, "ColCount");
  aGrid.SetColCount(colCount);
  const int32_t rowCount = IntAt(aDoc, "RowCount");
  aGrid.SetRowCount(rowCount);
  aGrid.SetLeftCol(IntAt(aDoc, "LeftCol"));
  aGrid.SetTopRow(IntAt(aDoc, "TopRow"));
  aGrid.FParseFields = BoolAt(aDoc, "ParseFields");
  // Formats and Contents are required arrays; the four format lists are required documents.
  TRef<IBSONArray> formats = NeedArray(aDoc, "Formats");
  TImageSerializer::TGridFormatsFromBSON(aGrid.FFormats, formats);
  TRef<IBSONArray> contents = NeedArray(aDoc, "Contents");
  TImageSerializer::FromBSON(aGrid.FContents, contents);
  ReadFormatListAt(aDoc, "CellFormat", aGrid.FCellFormat);
  ReadFormatListAt(aDoc, "RowFormat", aGrid.FRowFormat);
  ReadFormatListAt(aDoc, "ColFormat", aGrid.FColFormat);
  ReadFormatListAt(aDoc, "GridFormat", aGrid.FGridFormat);
}

void ReadPicture(TPictureFigureData& aPicture, const TRef<IBSONObject>& aDoc) {
  ReadObjectAt(aDoc, "Picture", [&](const TRef<IBSONObject>& aPictureDoc) {
    // Type, HorAlign, VerAlign and Stretch are enumeration texts; an absent key passes the empty
    // text to the converter.
    aPicture.FPictureType = EnumAt(aPictureDoc, "Type", TStringSerializer::TPictureGraphicTypeFromString);
    TRef<IBSONValue> value = aPictureDoc->Values("Data");
    // The picture bytes are taken as they stand from the "Data" binary.
    TBytes data = value->AsBinary();
    aPicture.FPicture = std::move(data);
  });
  aPicture.FHorAlign = EnumAt(aDoc, "HorAlign", TStringSerializer::THorAlignFromString);
  aPicture.FVerAlign = EnumAt(aDoc, "VerAlign", TStringSerializer::TVerAlignFromString);
  aPicture.FStretch = EnumAt(aDoc, "Stretch", TStringSerializer::TPictureStretchFromString);
  aPicture.FTransparentBack = BoolAt(aDoc, "TransparentBack");
}

// The figure as the class of its document's "FigureType"; a figure of another class raises the invalid
// type-cast error (a descendant of that class reads its keys alone).
template <class T> T& FigureOfKind(TFigureData& aFigure) {
  auto* figure = dynamic_cast<T*>(&aFigure);
  // Raises when the code names a class the figure is not, so FromBSON(TFigureData) needs a target
  // that matches the document.
  if (!figure) throw EInvalidCast("Invalid class typecast");
  return *figure;
}

// Frame classes: the common keys plus the required "Rect".
void ReadFrame(TNoAttrsRectFigureData& aFigure, const TRef<IBSONObject>& aDoc) {
  ReadFigureKeys(aFigure, aDoc);
  ReadRect(aDoc, "Rect", aFigure.FRect);
}

// Rectangle classes add required "Pen" and "Brush" documents to the frame keys.
void ReadRectFigure(TRectFigureData& aFigure, const TRef<IBSONObject>& aDoc) {
  ReadFrame(aFigure, aDoc);
  ReadPen(aDoc, "Pen", aFigure.FPen);
  ReadBrush(aDoc, "Brush", aFigure.FBrush);
}

// Reads the keys of the kind that the document's "FigureType" names.
void ReadFigure(TFigureData& aFigure, const TRef<IBSONObject>& aDoc) {
  // An absent "FigureType" hands the empty text to FigureCodeFromString, and a code not listed
  // below lands in the default case.
  switch (EnumAt(aDoc, "FigureType", TStringSerializer::FigureCodeFromString)) {
  case fcEllipse:
    ReadRectFigure(FigureOfKind<TEllipseFigureData>(aFigure), aDoc);
    break;
  case fcLine: {
    auto& line = FigureOfKind<TLineFigureData>(aFigure);
    ReadFigureKeys(line, aDoc);
    ReadPoint(aDoc, "P1", line.FP1);
    ReadPoint(aDoc, "P2", line.FP2);
    ReadPen(aDoc, "Pen", line.FPen);
    break;
  }
  case fcPolygon: {
    auto& polygon = FigureOfKind<TPolygonFigureData>(aFigure);
    ReadFigureKeys(polygon, aDoc);
    ReadPen(aDoc, "Pen", polygon.FPen);
    ReadBrush(aDoc, "Brush", polygon.FBrush);
    ReadObjectAt(aDoc, "Points", [&](const TRef<IBSONObject>& aPoints) {
      // The points document is parsed into a list whose content is assigned to the polygon's
      // points.
      polygon.FPoints.Assign(*TSimple::TDPointListFromBSON(aPoints));
    });
    break;
  }
  case fcText: {
    auto& text = FigureOfKind<TTextFigureData>(aFigure);
    ReadRectFigure(text, aDoc);
    ReadObjectAt(aDoc, "Font",
                 [&](const TRef<IBSONObject>& aFont) { TSimple::TFontAttrsExFromBSON(aFont, text.FFont); });
    text.FAlignment = EnumAt(aDoc, "Alignment", TStringSerializer::TAlignmentFromString);
    text.FOrientation = EnumAt(aDoc, "Orientation", TStringSerializer::TTextOrientationFromString);
    TRef<IBSONArray> lines = NeedArray(aDoc, "Text");
    // Text is a required array and replaces the figure's lines.
    text.FText = TSimple::StringsFromBSON(lines);
    text.FIndent = DoubleAt(aDoc, "Indent");
    text.FParseFields = BoolAt(aDoc, "ParseFields");
    break;
  }
  case fcPicture: {
    auto& picture = FigureOfKind<TPictureFigureData>(aFigure);
    ReadRectFigure(picture, aDoc);
    ReadPicture(picture, aDoc);
    break;
  }
  case fcGrid: {
    auto& grid = FigureOfKind<TGridFigureData>(aFigure);
    ReadFrame(grid, aDoc);
    // A grid reads only the frame keys, then its own, with no pen or brush.
    ReadGrid(grid, aDoc);
    break;
  }
  case fcMap: {
    auto& map = FigureOfKind<TMapFigureData>(aFigure);
    ReadRectFigure(map, aDoc);
    map.FMapVisible = BoolAt(aDoc, "MapVisible");
    ReadPoint(aDoc, "Center", map.FCenter);
    map.FZoomScale = DoubleAt(aDoc, "ZoomScale");
    map.FXAngle = DoubleAt(aDoc, "XAngle");
    map.FYMirror = BoolAt(aDoc, "YMirror");
    break;
  }
  default: // a rectangle, also for a text that names no figure
    ReadRectFigure(FigureOfKind<TRectFigureData>(aFigure), aDoc);
    break;
  }
}

TRef<TFigureData> NewFigure(const TRef<IBSONObject>& aDoc) {
  // The code picks the class through CreateFigure; ReadFigure then reads FigureType again from the
  // same document and casts to the class that code names.
  const int32_t code = EnumAt(aDoc, "FigureType", TStringSerializer::FigureCodeFromString);
  TRef<TFigureData> figure = TVectImageData::CreateFigure(code);
  ReadFigure(*figure, aDoc);
  return figure;
}

// Every kind of the list, each from its key, into the entry Ensure gives for it.
void ReadFormatList(TFormatDataList& aList, const TRef<IBSONObject>& aDoc) {
  // All kinds are dropped first, so each Ensure below makes the entry that the document then
  // fills.
  aList.DropAllKinds();
  ReadObjectAt(aDoc, "Font", [&](const TRef<IBSONObject>& aFont) {
    // The font is read into a copy and stored back, so the entry changes only after its read has
    // succeeded.
    TFontAttrsEx font = aList.Ensure(gfFont).Font;
    TSimple::TFontAttrsExFromBSON(aFont, font);
    aList.Ensure(gfFont).Font = font;
  });
  ReadObjectAt(aDoc, "TextFormat", [&](const TRef<IBSONObject>& aFormat) {
    TGridTextFormat format;
    TSimple::TGridTextFormatFromBSON(aFormat, format);
    // The document holds the text format as a structure and the list stores its code; the writer
    // converts back with CodeToGridTextFormat.
    aList.Ensure(gfTextFormat).TextFormat = GridTextFormatToCode(format);
  });
  // ColWidth, RowHeight and each padding side read as 0.0 when absent; Font, TextFormat,
  // TextPadding, Brush and Pen are required documents.
  aList.Ensure(gfColWidth).Value = DoubleAt(aDoc, "ColWidth");
  aList.Ensure(gfRowHeight).Value = DoubleAt(aDoc, "RowHeight");
  ReadObjectAt(aDoc, "TextPadding", [&](const TRef<IBSONObject>& aPadding) {
    for (const TSideKinds& side : kIndents)
      aList.Ensure(side.Kind).Value = DoubleAt(aPadding, side.Key);
  });
  ReadObjectAt(aDoc, "Brush", [&](const TRef<IBSONObject>& aBrush) {
    TBrushAttrsEx brush = aList.Ensure(gfBrush).Brush;
    TSimple::TBrushAttrsExFromBSON(aBrush, brush);
    aList.Ensure(gfBrush).Brush = brush;
  });
  ReadObjectAt(aDoc, "Pen", [&](const TRef<IBSONObject>& aPens) {
    // Each side needs its own pen document inside "Pen".
    for (const TSideKinds& side : kPens) {
      TPenAttrsEx pen = aList.Ensure(side.Kind).Pen;
      ReadPen(aPens, side.Key, pen);
      aList.Ensure(side.Kind).Pen = pen;
    }
  });
}

// A grid format is a format list with its column and row; absent Col and Row read as 0.
void ReadGridFormat(TGridFormat& aFormat, const TRef<IBSONObject>& aDoc) {
  ReadFormatList(aFormat, aDoc);
  aFormat.FCol = IntAt(aDoc, "Col");
  aFormat.FRow = IntAt(aDoc, "Row");
}

} // namespace

TRef<IBSONObject> TKorvanVectImagesDataBSONSerializer::ToBSON(const TVectImageData& anImage,
                                                              const TRef<IBSONObject>& aDoc) {
  // Margins and the figures go into a cleared document, one figure document per figure in image
  // order.
  TRef<IBSONObject> doc = Cleared(aDoc);
  doc->AddObject("Margins", TSimple::TDRectToBSON(anImage.Margins));
  TRef<IBSONArray> figures = doc->AddArray("Figures", nullptr);
  for (const TFigureData* figure : anImage)
    ToBSON(*figure, figures->AddObject(nullptr));
  return doc;
}

void TKorvanVectImagesDataBSONSerializer::FromBSON(TVectImageData& anImage, const TRef<IBSONObject>& aDoc) {
  // The image is emptied first; Margins and Figures are required, and each figure is built from
  // its FigureType and added once it is read.
  anImage.Clear();
  ReadRect(aDoc, "Margins", anImage.Margins);
  ForEachDocumentAt(aDoc, "Figures",
                    [&](const TRef<IBSONObject>& aFigure) { anImage.Add(NewFigure(aFigure).Get()); });
}

TRef<IBSONObject> TKorvanVectImagesDataBSONSerializer::ToBSON(const TFigureData& aFigure,
                                                              const TRef<IBSONObject>& aDoc) {
  // The code is taken from the figure's class before the target is cleared and written.
  const int32_t code = TVectImageData::FigureType(aFigure);
  TRef<IBSONObject> doc = Cleared(aDoc);
  WriteFigure(aFigure, code, doc);
  return doc;
}

void TKorvanVectImagesDataBSONSerializer::FromBSON(TFigureData& aFigure, const TRef<IBSONObject>& aDoc) {
  // Reads into the given figure, whose class must match the document's FigureType.
  if (!aDoc) Fail("FigureType", "no document to read");
  ReadFigure(aFigure, aDoc);
}

TRef<IBSONObject> TKorvanVectImagesDataBSONSerializer::ToBSON(const TGridCell& aCell,
                                                              const TRef<IBSONObject>& aDoc) {
  TRef<IBSONObject> doc = Cleared(aDoc);
  doc->AddInteger("Col", aCell.FCol);
  doc->AddInteger("Row", aCell.FRow);
  doc->AddString("Text", aCell.FText);
  return doc;
}

void TKorvanVectImagesDataBSONSerializer::FromBSON(TGridCell& aCell, const TRef<IBSONObject>& aDoc) {
  // Col and Row read as 0, and Text as the empty text, when absent.
  aCell.FCol = IntAt(aDoc, "Col");
  aCell.FRow = IntAt(aDoc, "Row");
  aCell.FText = StringAt(aDoc, "Text");
}

TRef<IBSONArray> TKorvanVectImagesDataBSONSerializer::ToBSON(const TGridContents& aContents,
                                                             const TRef<IBSONArray>& anArray) {
  TRef<IBSONArray> array = Cleared(anArray);
  for (int32_t i = 0; i < aContents.Count(); ++i)
    ToBSON(aContents.Items(i), array->AddObject(nullptr));
  return array;
}

void TKorvanVectImagesDataBSONSerializer::FromBSON(TGridContents& aContents,
                                                   const TRef<IBSONArray>& anArray) {
  // Contents are emptied first; each cell is read into a temporary cell and added by column, row
  // and text.
  aContents.Clear();
  ForEachDocument(anArray, "Contents", [&](const TRef<IBSONObject>& aDoc) {
    TGridCell cell(0, 0, std::string());
    FromBSON(cell, aDoc);
    aContents.Add(cell.FCol, cell.FRow, cell.FText);
  });
}

// Each kind is taken with Ensure, so the list holds all of them once it is written, as readers of the form
// need every key.
TRef<IBSONObject> TKorvanVectImagesDataBSONSerializer::TFormatDataListToBSON(TFormatDataList& aList,
                                                                             const TRef<IBSONObject>& aDoc) {
  TRef<IBSONObject> doc = Cleared(aDoc);
  doc->AddObject("Font", TSimple::TFontAttrsExToBSON(aList.Ensure(gfFont).Font));
  // Keys go in the order ReadFormatList reads them; the stored code becomes a structure for the
  // document.
  doc->AddObject("TextFormat",
                 TSimple::TGridTextFormatToBSON(CodeToGridTextFormat(aList.Ensure(gfTextFormat).TextFormat)));
  doc->AddDouble("ColWidth", aList.Ensure(gfColWidth).Value);
  doc->AddDouble("RowHeight", aList.Ensure(gfRowHeight).Value);
  TRef<IBSONObject> padding = doc->AddObject("TextPadding", nullptr);
  // Padding and pens are written under the side keys of kIndents and kPens, the same tables the
  // reader walks.
  for (const TSideKinds& side : kIndents)
    padding->AddDouble(side.Key, aList.Ensure(side.Kind).Value);
  doc->AddObject("Brush", TSimple::TBrushAttrsExToBSON(aList.Ensure(gfBrush).Brush));
  TRef<IBSONObject> pens = doc->AddObject("Pen", nullptr);
  for (const TSideKinds& side : kPens)
    pens->AddObject(side.Key, TSimple::TPenAttrsExToBSON(aList.Ensure(side.Kind).Pen));
  return doc;
}

void TKorvanVectImagesDataBSONSerializer::TFormatDataListFromBSON(TFormatDataList& aList,
                                                                  const TRef<IBSONObject>& aDoc) {
  if (!aDoc) Fail("Font", "no document to read");
  ReadFormatList(aList, aDoc);
}

TRef<IBSONObject> TKorvanVectImagesDataBSONSerializer::TGridFormatToBSON(TGridFormat& aFormat,
                                                                         const TRef<IBSONObject>& aDoc) {
  // The format-list keys and Col and Row share one document, whose target TFormatDataListToBSON
  // clears.
  TRef<IBSONObject> doc = TFormatDataListToBSON(aFormat, aDoc);
  doc->AddInteger("Col", aFormat.FCol);
  doc->AddInteger("Row", aFormat.FRow);
  return doc;
}

void TKorvanVectImagesDataBSONSerializer::TGridFormatFromBSON(TGridFormat& aFormat,
                                                              const TRef<IBSONObject>& aDoc) {
  // A nil document raises naming "Col".
  if (!aDoc) Fail("Col", "no document to read");
  ReadGridFormat(aFormat, aDoc);
}

TRef<IBSONArray> TKorvanVectImagesDataBSONSerializer::TGridFormatsToBSON(TGridFormats& aFormats,
                                                                         const TRef<IBSONArray>& anArray) {
  TRef<IBSONArray> array = Cleared(anArray);
  for (int32_t i = 0; i < aFormats.Count(); ++i)
    TGridFormatToBSON(aFormats.Items(i), array->AddObject(nullptr));
  return array;
}

void TKorvanVectImagesDataBSONSerializer::TGridFormatsFromBSON(TGridFormats& aFormats,
                                                               const TRef<IBSONArray>& anArray) {
  // Formats are emptied first; each is read into a temporary (0, 0) format before it is added.
  aFormats.Clear();
  ForEachDocument(anArray, "Formats", [&](const TRef<IBSONObject>& aDoc) {
    TGridFormat format(0, 0);
    ReadGridFormat(format, aDoc);
    aFormats.Add(format);
  });
}

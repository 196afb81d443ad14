#include "import/TalmirImporter.MapObjects.h"

#include <array>
#include <deque>
#include <utility>
#include <vector>

#include "Libraries/QelLib/geometry/Contours.Helper.h"
#include "Libraries/QelLib/geometry/Contours.h"
#include "formats/elements/EntitySpatial.h"
#include "import/ParvekTransformations.h"
#include "import/TParvekSettings.h"
#include "import/TalmirImporter.SemValues.h"
#include "import/TalmirImporter.Structure.h"
#include "import/TalmirImporter.h"
#include "platform/ole/LocalIds.h"

namespace {

// How the object of a key came: added now; stored before the file and found now; found or added by the
// file before (ooStoredInBatch: found in the current write batch as stored before the file, so that the
// store, until the batch's commit, still holds it as it was then).
enum TObjectOrigin : uint8_t { ooNew, ooExisting, ooThisFile, ooStoredInBatch };

using TKeyLookup = TTalmirImporter::TKeyLookup;

// What the error line of an object that keeps the shapes it had adds to the failure: those it had before
// the file, or those the file wrote for it before (a commit has put them in place of the former ones).
constexpr const char* kShapesKept = "; объект сохранил прежнюю геометрию";
constexpr const char* kWrittenShapesKept =
    "; объект сохранил геометрию, записанную для него ранее из этого файла";

// The local id number of anId; false when anId is not a local id text as the store writes ids.
bool ObjectNumber(const std::string& anId, uint64_t& aNumber) {
  return TryParseLocalId(anId, aNumber) && LocalIdText(aNumber) == anId;
}

// Whether anId is that of an object the file found or added.
bool IsFileObject(TTalmirImporter& anImporter, const std::string& anId) {
  uint64_t number = 0;
  return ObjectNumber(anId, number) && anImporter.FileObjects().Contains(number);
}

// How the objects of a layer are found by their keys in the key field of the table of that caption; what
// it kept of the write batch before is let go.
TKeyLookup& KeyLookup(TTalmirImporter& anImporter, IKorvanLayer& aLayer, const std::string& aLayerId,
                      std::string_view aTableCaption, std::string_view aKeyField) {
  std::deque<TKeyLookup>& lookups = anImporter.KeyLookups();
  TKeyLookup* found = nullptr;
  for (TKeyLookup& lookup : lookups)
    if (lookup.LayerId == aLayerId && lookup.Caption == aTableCaption && lookup.KeyField == aKeyField) {
      found = &lookup;
      break;
    }
  if (!found) {
    found = &lookups.emplace_back();
    found->LayerId = aLayerId;
    found->Caption = aTableCaption;
    found->KeyField = aKeyField;
    found->Condition = Format("[%s]=?", {aKeyField});
    found->Key = TVariant::ArrayOf({TVariant(std::string())});
    found->InFileMap = aLayer.MapId() == anImporter.FileMapId();
  }
  if (found->Batch != anImporter.WriteBatch()) {
    // The batch before has been committed: a search finds what it wrote.
    found->Batch = anImporter.WriteBatch();
    found->BatchObjects.clear();
    found->TablesFound = false;
    found->DbTables.clear();
  }
  return *found;
}

// The database tables keys are looked up in: every table of the layer with the caption (two imports that
// met while the layer got its first tables may each have made one). Found once in each write batch: while
// the batch holds the write lock nothing else changes the structure, and the import changes it only
// between batches.
const std::vector<TRef<IKorvanSemDbTable>>& KeyTables(TTalmirImporter& anImporter, IKorvanLayer& aLayer,
                                                     TKeyLookup& aLookup) {
  if (!aLookup.TablesFound) {
    TRef<IKorvanSemTables> tables = aLayer.SemTables();
    const int32_t count = tables->Count();
    for (int32_t i = 0; i < count; ++i) {
      TRef<IKorvanSemTable> table = tables->Item(i);
      if (table->Name() == aLookup.Caption) aLookup.DbTables.push_back(table->DbTable());
      anImporter.CheckStopped();
    }
    aLookup.TablesFound = true;
  }
  return aLookup.DbTables;
}

TRef<IKorvanMapObject> FindOrCreate(TTalmirImporter& anImporter, IKorvanLayer& aLayer, std::string_view aTableCaption,
                                    const std::string& aKey, std::string_view aKeyField, TObjectOrigin& anOrigin) {
  // The key stays looked up until the batch's commit writes what this import makes of it.
  anImporter.BeginWriteBatch();
  IKorvanMapObjects& objects = anImporter.KorvanMapObjects();
  const std::string layerId = aLayer.Id();
  const std::string_view key = TrimText(aKey);
  TKeyLookup& lookup = KeyLookup(anImporter, aLayer, layerId, aTableCaption, aKeyField);
  const auto inBatch = lookup.BatchObjects.find(key);
  const bool metInBatch = inBatch != lookup.BatchObjects.end();
  if (metInBatch) {
    const std::string id = LocalIdText(inBatch->second.Number);
    if (objects.ObjectExists(id)) {
      anOrigin = inBatch->second.Stored ? ooStoredInBatch : ooThisFile;
      return objects.GetObject(id);
    }
  }

  // Every object of a layer of the map made for the file is one the file's keys found or made: only a key
  // met before can have one there.
  const bool metBefore = lookup.InFileMap && lookup.FileKeys.Add(key);
  const bool search = !lookup.InFileMap || metBefore || metInBatch;
  static const std::vector<TRef<IKorvanSemDbTable>> kNone;
  const std::vector<TRef<IKorvanSemDbTable>>& tables = search ? KeyTables(anImporter, aLayer, lookup) : kNone;
  if (!tables.empty()) lookup.Key.PutElementAt(0, TVariant(std::string(key)));
  TRef<IKorvanMapObject> chosen;
  for (const TRef<IKorvanSemDbTable>& table : tables) {
    TRef<IKorvanSemDbDataSet> rows = table->Select("[ID]", lookup.Condition, lookup.Key);
    IKorvanMapObjects& forDelete = anImporter.KorvanMapObjectsForDelete();
    while (!rows->Eof()) {
      anImporter.CheckStopped();
      const std::string id = rows->Fields("ID").AsString();
      if (!chosen) {
        if (objects.ObjectExists(id)) {
          TRef<IKorvanMapObject> object = objects.GetObject(id);
          if (object->LayerId() == layerId) chosen = object;
        }
      } else if (id != chosen->Id() && !IsFileObject(anImporter, id) && forDelete.ObjectExists(id) &&
                 forDelete.GetObject(id)->LayerId() == layerId) {
        forDelete.DeleteObject(id);
      }
      rows->Next();
    }
  }
  // An object the file wrote, found again in a later batch, keeps what the file wrote for it.
  anOrigin = !chosen ? ooNew : IsFileObject(anImporter, chosen->Id()) ? ooThisFile : ooExisting;
  if (!chosen) chosen = objects.AddObject(layerId);
  uint64_t number = 0;
  const bool numbered = ObjectNumber(chosen->Id(), number);
  QEL_ASSERT(numbered, "the store gave an object an id that is no local id text");
  anImporter.FileObjects().Add(number);
  lookup.BatchObjects.insert_or_assign(std::string(key),
                                       TTalmirImporter::TBatchObject{number, anOrigin == ooExisting});
  return chosen;
}

TParvekTransformation& Transformation(TTalmirImporter& anImporter, TAffineTransformation& anIdentity) {
  TParvekTransformation* transformation = anImporter.ImportSettings().FTransformer;
  return transformation ? *transformation : anIdentity;
}

using TSavedPart = std::pair<TKorvanBool, std::vector<std::array<double, 3>>>;

std::vector<TSavedPart> SaveParts(IKorvanContour& aContour) {
  std::vector<TSavedPart> parts;
  const int32_t count = aContour.PartCount();
  for (int32_t i = 0; i < count; ++i) {
    TRef<IKorvanContourPart> part = aContour.Part(i);
    TSavedPart& saved = parts.emplace_back(part->Closed(), std::vector<std::array<double, 3>>{});
    const int32_t vertices = part->VertexCount();
    saved.second.resize(static_cast<size_t>(vertices));
    for (int32_t v = 0; v < vertices; ++v) {
      auto& vertex = saved.second[static_cast<size_t>(v)];
      part->Vertex(v, vertex[0], vertex[1], vertex[2]);
    }
  }
  return parts;
}

void RestoreParts(IKorvanContour& aContour, const std::vector<TSavedPart>& aParts) {
  for (const TSavedPart& saved : aParts) {
    TRef<IKorvanContourPart> part = aContour.AddPart(-1);
    part->SetClosed(saved.first);
    for (const auto& vertex : saved.second)
      part->AddVertex(-1, vertex[0], vertex[1], vertex[2]);
  }
}

// Transforms into the host contour; on failure the host contour is left as it was before (appending) or
// empty, and the failure's text is returned in anError, naming the first vertex that failed. A
// transformation that cannot be prepared, and host failures, leave as they are.
bool TryTransform(TTalmirImporter& anImporter, const std::string* aDistrict, const TContour& aContour,
                  IKorvanContour& anKorvanContour, bool anAppend, std::string& anError) {
  TAffineTransformation identity;
  TParvekTransformation& transformation = Transformation(anImporter, identity);
  if (aDistrict)
    if (auto* custom = dynamic_cast<TCustomTransformation*>(&transformation)) custom->SetCurCadNum(*aDistrict);
  std::vector<TSavedPart> saved;
  if (anAppend) saved = SaveParts(anKorvanContour);
  try {
    transformation.GeometryContourToKorvanContour(aContour, anKorvanContour,
                                                  anImporter.ImportSettings().FChangeCoordinatesXY, anAppend);
    if (!transformation.HasErrors()) return true;
    anError = transformation.LastError();
  } catch (const ETransformedVertexNotFinite& e) {
    anError = e.Message();
  }
  anKorvanContour.Clear();
  RestoreParts(anKorvanContour, saved);
  return false;
}

// The stored form of an object as the store holds it, untouched by what this import changed of it: the
// delete collection never changes an object it does not delete.
TRef<IKorvanMapObject> StoredObject(TTalmirImporter& anImporter, IKorvanMapObject& anObject) {
  return anImporter.KorvanMapObjectsForDelete().GetObject(anObject.Id());
}

// Whether one of the first aCount shapes of the object (all of them when negative) has a vertex: shapes
// whose transformation failed have none, and are no geometry to keep.
bool HasGeometry(IKorvanMapObject& anObject, int32_t aCount = -1) {
  TRef<IKorvanShapes> shapes = anObject.Shapes();
  const int32_t count = aCount < 0 ? shapes->Count() : aCount;
  for (int32_t i = 0; i < count; ++i) {
    TRef<IKorvanContour> contour = shapes->Item(i)->Contour();
    for (int32_t p = 0; p < contour->PartCount(); ++p)
      if (contour->Part(p)->VertexCount() > 0) return true;
  }
  return false;
}

// A new shape of the object being written did not transform: the object will end with the shapes it had
// before the file, when the store still holds them and they hold a geometry, else with those the file
// wrote for it before, when they hold one. Returns which (decided at its first failure).
TTalmirImporter::TShapesKept ObjectShapeFailed(TTalmirImporter& anImporter) {
  TTalmirImporter::TObjectShapes& written = anImporter.ObjectShapes();
  if (!written.Object) return TTalmirImporter::skNone;
  if (!written.Failed) {
    written.Failed = true;
    if (written.Stored && HasGeometry(*StoredObject(anImporter, *written.Object)))
      written.Keeps = TTalmirImporter::skStored;
    else if (HasGeometry(*written.Object, written.FirstNew))
      // Those of an object that kept its stored shapes earlier in the file are the stored ones.
      written.Keeps = written.DropNew ? TTalmirImporter::skStored : TTalmirImporter::skWritten;
    // An object that kept its stored shapes earlier in the file was counted then.
    if (written.Keeps == TTalmirImporter::skStored && !written.DropNew)
      anImporter.CountObjectWithShapesKept();
  }
  return written.Keeps;
}

// What the error line of the object being written adds to its failure.
const char* KeptRemark(TTalmirImporter::TShapesKept aKept) {
  switch (aKept) {
  case TTalmirImporter::skStored:
    return kShapesKept;
  case TTalmirImporter::skWritten:
    return kWrittenShapesKept;
  case TTalmirImporter::skNone:
    break;
  }
  return "";
}

// The error line of an object a shape of which did not transform.
void AddShapeError(TTalmirImporter& anImporter, std::string_view aKey, const std::string& anError) {
  const char* remark = KeptRemark(ObjectShapeFailed(anImporter));
  anImporter.AddError(Format("Объект \"%s\": %s%s", {aKey, anError, remark}));
}

// A shape that does not transform has no place on the map: its object keeps its values and an error line
// naming it, and gets no vertex, so that it is drawn nowhere and stays out of the bounds. An object that
// had shapes before keeps them instead of its new ones (FinishMapObject).
bool WriteTransformed(TTalmirImporter& anImporter, const std::string& aDistrict, std::string_view aKey,
                      const TContour& aContour, IKorvanContour& anKorvanContour, bool anAppend) {
  std::string error;
  const bool transformed = TryTransform(anImporter, &aDistrict, aContour, anKorvanContour, anAppend, error);
  anImporter.CountTransformedShape(transformed);
  if (transformed) {
    anImporter.ExtendImportedObjectsBounds(anKorvanContour);
    return true;
  }
  AddShapeError(anImporter, aKey, error);
  return false;
}

// One vertex at a point of the file's plane, transformed like the shapes (the district as the last
// shape chose it when aDistrict is nil) and swapped on request. Where the transformation fails the
// contour gets nothing; for the point of an object of its own (aKey given) that is the object's error.
// A caption's point (no aKey) that fails is an error only of an object that keeps the shapes it had for
// it; otherwise its shape's error, if any, names the object.
bool AddTransformedVertex(TTalmirImporter& anImporter, const std::string* aDistrict, const std::string_view* aKey,
                          const TDPoint& aPoint, IKorvanContour& anKorvanContour) {
  TRef<TContour> point = MakeRef<TContour>();
  point->Add()->AddVertex(aPoint, 0);
  std::string error;
  const bool transformed = TryTransform(anImporter, aDistrict, *point, anKorvanContour, true, error);
  if (!aKey) {
    const TTalmirImporter::TObjectShapes& written = anImporter.ObjectShapes();
    if (!transformed && written.Object && !written.Failed)
      if (const TTalmirImporter::TShapesKept kept = ObjectShapeFailed(anImporter);
          kept != TTalmirImporter::skNone)
        anImporter.AddError(Format("Объект \"%s\": %s%s", {written.Key, error, KeptRemark(kept)}));
    return transformed;
  }
  anImporter.CountTransformedShape(transformed);
  if (!transformed) AddShapeError(anImporter, *aKey, error);
  return transformed;
}

// Copies the shapes of one object onto the end of another's, style and parts.
void CopyShapes(IKorvanMapObject& aFrom, IKorvanShapes& aTo) {
  TRef<IKorvanShapes> shapes = aFrom.Shapes();
  const int32_t count = shapes->Count();
  for (int32_t i = 0; i < count; ++i) {
    TRef<IKorvanShape> shape = shapes->Item(i);
    RestoreParts(*aTo.Add(-1, shape->StyleId())->Contour(), SaveParts(*shape->Contour()));
  }
}

} // namespace

TRef<IKorvanMapObject> FindOrCreateMapObject(TTalmirImporter& anImporter, IKorvanLayer& aLayer,
                                             std::string_view aTableCaption, const std::string& aKey,
                                             std::string_view aKeyField) {
  TObjectOrigin origin;
  return FindOrCreate(anImporter, aLayer, aTableCaption, aKey, aKeyField, origin);
}

TRef<IKorvanMapObject> PrepareMapObject(TTalmirImporter& anImporter, IKorvanLayer& aLayer,
                                        std::string_view aTableCaption, const std::string& aKey,
                                        std::string_view aKeyField, bool* anAdded) {
  QEL_ASSERT(anImporter.WritingObject(), "an object is prepared outside the scope that writes it whole");
  if (anAdded) *anAdded = false;
  if (!anImporter.ImportSettings().FUpdateExistsObjects) {
    TRef<IKorvanMapObject> object = anImporter.KorvanMapObjects().AddObject(aLayer.Id());
    anImporter.CountWrittenObject(object->Id());
    if (anAdded) *anAdded = true;
    return object;
  }
  // A key its field cannot hold is stored by no object: the object would be found by no later import and
  // added again by each.
  if (int32_t limit = 0; !FitsSemField(anImporter, aTableCaption, aKeyField, aKey, limit)) {
    FinishMapObject(anImporter);
    anImporter.AddError(Format("Объект \"%s\": ключ длиннее поля \"%s\" (%d символов) в таблице \"%s\". В режиме "
                               "обновления объект не записан: ни один следующий импорт не нашёл бы его по ключу",
                               {TrimText(aKey), aKeyField, limit, aTableCaption}));
    return nullptr;
  }
  TObjectOrigin origin;
  TRef<IKorvanMapObject> object = FindOrCreate(anImporter, aLayer, aTableCaption, aKey, aKeyField, origin);
  const std::string id = object->Id();
  anImporter.CountWrittenObject(id);
  // The shapes of one object are written one after another (each kind writes an object whole before the
  // next), also when one object is prepared again for a key met again.
  TTalmirImporter::TObjectShapes& written = anImporter.ObjectShapes();
  if (!written.Object || written.Object->Id() != id) {
    FinishMapObject(anImporter);
    if (origin != ooNew) {
      uint64_t number = 0;
      ObjectNumber(id, number);
      written.Object = object;
      written.Key = aKey;
      written.Stored = origin == ooExisting || origin == ooStoredInBatch;
      written.FirstNew = origin == ooExisting ? 0 : object->Shapes()->Count();
      written.DropNew = anImporter.KeptObjects().Contains(number);
    }
  }
  if (origin == ooExisting) object->Shapes()->Clear();
  if (anAdded) *anAdded = origin == ooNew;
  return object;
}

void FinishMapObject(TTalmirImporter& anImporter) {
  TTalmirImporter::TObjectShapes& pending = anImporter.ObjectShapes();
  if (!pending.Object) return;
  const TTalmirImporter::TObjectShapes written = std::exchange(pending, TTalmirImporter::TObjectShapes());
  const TTalmirImporter::TShapesKept kept = written.Failed ? written.Keeps : TTalmirImporter::skNone;
  if (kept == TTalmirImporter::skNone && !written.DropNew) return;
  TRef<IKorvanShapes> shapes = written.Object->Shapes();
  if (kept == TTalmirImporter::skStored && written.Stored) {
    // Its new shapes go; the stored ones come back as they were, so the store finds nothing to rewrite.
    shapes->Clear();
    CopyShapes(*StoredObject(anImporter, *written.Object), *shapes);
    uint64_t number = 0;
    if (ObjectNumber(written.Object->Id(), number)) anImporter.KeptObjects().Add(number);
    return;
  }
  for (int32_t i = shapes->Count(); i-- > written.FirstNew;)
    shapes->Item(i)->Delete();
}

bool WriteGeometry(TTalmirImporter& anImporter, const std::string& aKey, const TContour& aContour,
                   IKorvanContour& anKorvanContour, bool anAppend) {
  return WriteTransformed(anImporter, aKey, aKey, aContour, anKorvanContour, anAppend);
}

bool TransformContour(TTalmirImporter& anImporter, const std::string& aBlockNumber, std::string_view aKey,
                      const TContour& aContour, IKorvanContour& anKorvanContour, bool anAppend) {
  return WriteTransformed(anImporter, aBlockNumber, aKey, aContour, anKorvanContour, anAppend);
}

void AddOriginVertex(IKorvanContour& anKorvanContour) { anKorvanContour.AddPart(-1)->AddVertex(-1, 0, 0, 0); }

void AddBlockCenterPoint(TTalmirImporter& anImporter, const TEntitySpatial* aBlockContour,
                         const std::string& aBlockNumber, std::string_view aKey, IKorvanContour& anKorvanContour) {
  if (!aBlockContour || aBlockContour->Count() == 0) {
    AddOriginVertex(anKorvanContour);
    return;
  }
  AddTransformedVertex(anImporter, &aBlockNumber, &aKey, aBlockContour->GetExtentCenter(), anKorvanContour);
}

void AddPointVertex(TTalmirImporter& anImporter, const std::string& aDistrict, std::string_view aKey,
                    const TDPoint& aPoint, IKorvanContour& anKorvanContour) {
  AddTransformedVertex(anImporter, &aDistrict, &aKey, aPoint, anKorvanContour);
}

void AddCadNumberCaption(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TContour& aContour,
                         const std::string& aShortStyleId, const std::string& aFullStyleId) {
  const TAddCaptionType mode = anImporter.ImportSettings().FAddCaption;
  if (mode == actNone) return;
  const std::string& styleId = mode == actAddFullCadNumber ? aFullStyleId : aShortStyleId;
  TRef<IKorvanContour> contour = anObject.Shapes()->Add(-1, styleId)->Contour();
  if (aContour.Count() == 0) {
    AddOriginVertex(*contour);
    return;
  }
  // A label point that does not transform leaves the caption without a vertex, drawn nowhere; its
  // shape's error names the object.
  AddTransformedVertex(anImporter, nullptr, nullptr, ContourMassCenter(&aContour, false), *contour);
}

std::string GetContourObjectName(std::string_view aNumber, std::string_view aContourNumber) {
  if (aNumber.empty()) return std::string(aContourNumber);
  if (!aContourNumber.empty()) return Format("%s(%s)", {aNumber, aContourNumber});
  return std::string(aNumber);
}

std::string JoinNumber(std::string_view aNumber, std::string_view aContourNumber) {
  if (!aContourNumber.empty()) return Format("%s/%s", {aNumber, aContourNumber});
  return std::string(aNumber);
}

std::string GetShortCadastralNumber(std::string_view aNumber) {
  if (TrimText(aNumber).empty()) return {};
  // The pieces of a delimited text as a string list reads it: blanks separate too, a double quote opens
  // a quoted piece in which a doubled quote stands for one.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::string last;
  size_t i = 0;
  const size_t n = aNumber.size();
  while (i < n && blank(aNumber[i])) ++i;
  while (i < n) {
    std::string piece;
    if (aNumber[i] == '"') {
      ++i;
      while (i < n) {
        if (aNumber[i] == '"') {
          if (i + 1 < n && aNumber[i + 1] == '"') {
            piece += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        piece += aNumber[i++];
      }
    } else {
      const size_t start = i;
      while (i < n && !blank(aNumber[i]) && aNumber[i] != ':') ++i;
      piece.assign(aNumber.substr(start, i - start));
    }
    last = std::move(piece);
    while (i < n && blank(aNumber[i])) ++i;
    if (i < n && aNumber[i] == ':') {
      if (i + 1 == n) last.clear();
      do ++i;
      while (i < n && blank(aNumber[i]));
    }
  }
  return last;
}

#include "import/TalmirImporter.MapObjects.h"

#include <array>
#include <deque>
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

enum TObjectOrigin : uint8_t { ooNew, ooExisting, ooThisFile };

using TKeyLookup = TTalmirImporter::TKeyLookup;

// Whether anId, as the store writes ids, is that of an object the file found or added.
bool IsFileObject(TTalmirImporter& anImporter, const std::string& anId) {
  uint64_t number = 0;
  if (!TryParseLocalId(anId, number) || LocalIdText(number) != anId) return false;
  return anImporter.FileObjectKeys().contains(number);
}

// A key of the file now names the object of aNumber, in place of the one of aFormer (none when nil).
void NameFileObject(TTalmirImporter& anImporter, uint64_t aNumber, const uint64_t* aFormer) {
  std::unordered_map<uint64_t, uint32_t>& keys = anImporter.FileObjectKeys();
  if (aFormer) {
    const auto former = keys.find(*aFormer);
    if (--former->second == 0) keys.erase(former);
  }
  ++keys[aNumber];
}

// How the objects of a layer are found by their keys in the key field of the table of that caption.
TKeyLookup& KeyLookup(TTalmirImporter& anImporter, const std::string& aLayerId, std::string_view aTableCaption,
                      std::string_view aKeyField) {
  std::deque<TKeyLookup>& lookups = anImporter.KeyLookups();
  for (TKeyLookup& lookup : lookups)
    if (lookup.LayerId == aLayerId && lookup.Caption == aTableCaption && lookup.KeyField == aKeyField) return lookup;
  TKeyLookup& lookup = lookups.emplace_back();
  lookup.LayerId = aLayerId;
  lookup.Caption = aTableCaption;
  lookup.KeyField = aKeyField;
  lookup.Condition = Format("[%s]=?", {aKeyField});
  lookup.Key = TVariant::ArrayOf({TVariant(std::string())});
  return lookup;
}

// The database tables keys are looked up in: every table of the layer with the caption (two imports that
// met while the layer got its first tables may each have made one). Found once in each write batch: while
// the batch holds the write lock nothing else changes the structure, and the import changes it only
// between batches. None in a map made for the file: each object of its layers is one the file's keys
// found or made already.
const std::vector<TRef<IKorvanSemDbTable>>& KeyTables(TTalmirImporter& anImporter, IKorvanLayer& aLayer,
                                                     TKeyLookup& aLookup) {
  if (aLookup.Batch != anImporter.WriteBatch()) {
    aLookup.DbTables.clear();
    TRef<IKorvanSemTables> tables = aLayer.SemTables();
    const int32_t count = aLayer.MapId() == anImporter.FileMapId() ? 0 : tables->Count();
    for (int32_t i = 0; i < count; ++i) {
      TRef<IKorvanSemTable> table = tables->Item(i);
      if (table->Name() == aLookup.Caption) aLookup.DbTables.push_back(table->DbTable());
      anImporter.CheckStopped();
    }
    aLookup.Batch = anImporter.WriteBatch();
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
  TKeyLookup& lookup = KeyLookup(anImporter, layerId, aTableCaption, aKeyField);
  TTextIndex<uint64_t>::TEntry* known = lookup.FileObjects.Find(key);
  if (known) {
    const std::string id = LocalIdText(known->Value);
    if (objects.ObjectExists(id)) {
      anOrigin = ooThisFile;
      return objects.GetObject(id);
    }
  }

  TRef<IKorvanMapObject> chosen;
  const std::vector<TRef<IKorvanSemDbTable>>& tables = KeyTables(anImporter, aLayer, lookup);
  if (!tables.empty()) lookup.Key.PutElementAt(0, TVariant(std::string(key)));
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
  anOrigin = chosen ? ooExisting : ooNew;
  if (!chosen) chosen = objects.AddObject(layerId);
  // Nothing above adds a key: what the first search found is still where it was.
  const uint64_t number = lookup.FileObjectNumber(chosen->Id());
  if (known) {
    NameFileObject(anImporter, number, &known->Value);
    known->Value = number;
  } else {
    lookup.AddFileObject(key, number);
    NameFileObject(anImporter, number, nullptr);
  }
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

// A shape that does not transform has no place on the map: its object keeps its values and an error line
// naming it, and gets no vertex, so that it is drawn nowhere and stays out of the bounds.
bool WriteTransformed(TTalmirImporter& anImporter, const std::string& aDistrict, std::string_view aKey,
                      const TContour& aContour, IKorvanContour& anKorvanContour, bool anAppend) {
  std::string error;
  const bool transformed = TryTransform(anImporter, &aDistrict, aContour, anKorvanContour, anAppend, error);
  anImporter.CountTransformedShape(transformed);
  if (transformed) {
    anImporter.ExtendImportedObjectsBounds(anKorvanContour);
    return true;
  }
  anImporter.AddError(Format("Объект \"%s\": %s", {aKey, error}));
  return false;
}

// One vertex at a point of the file's plane, transformed like the shapes (the district as the last
// shape chose it when aDistrict is nil) and swapped on request. Where the transformation fails the
// contour gets nothing; for the point of an object of its own (aKey given) that is the object's error.
bool AddTransformedVertex(TTalmirImporter& anImporter, const std::string* aDistrict, const std::string_view* aKey,
                          const TDPoint& aPoint, IKorvanContour& anKorvanContour) {
  TRef<TContour> point = MakeRef<TContour>();
  point->Add()->AddVertex(aPoint, 0);
  std::string error;
  const bool transformed = TryTransform(anImporter, aDistrict, *point, anKorvanContour, true, error);
  if (!aKey) return transformed;
  anImporter.CountTransformedShape(transformed);
  if (!transformed) anImporter.AddError(Format("Объект \"%s\": %s", {*aKey, error}));
  return transformed;
}

} // namespace

uint64_t TTalmirImporter::TKeyLookup::FileObjectNumber(const std::string& anId) {
  uint64_t number = 0;
  const bool parsed = TryParseLocalId(anId, number);
  QEL_ASSERT(parsed, "the store gave an object an id that is no local id text");
  return number;
}

void TTalmirImporter::TKeyLookup::AddFileObject(std::string_view aKey, uint64_t aNumber) {
  char* text = static_cast<char*>(Arena->allocate(aKey.size(), 1));
  std::copy(aKey.begin(), aKey.end(), text);
  FileObjects.AddNew(std::string_view(text, aKey.size()), aNumber);
}

TRef<IKorvanMapObject> FindOrCreateMapObject(TTalmirImporter& anImporter, IKorvanLayer& aLayer,
                                             std::string_view aTableCaption, const std::string& aKey,
                                             std::string_view aKeyField) {
  TObjectOrigin origin;
  return FindOrCreate(anImporter, aLayer, aTableCaption, aKey, aKeyField, origin);
}

TRef<IKorvanMapObject> PrepareMapObject(TTalmirImporter& anImporter, IKorvanLayer& aLayer,
                                        std::string_view aTableCaption, const std::string& aKey,
                                        std::string_view aKeyField, bool* anAdded) {
  if (anAdded) *anAdded = false;
  if (!anImporter.ImportSettings().FUpdateExistsObjects) {
    anImporter.CountWrittenObject();
    if (anAdded) *anAdded = true;
    return anImporter.KorvanMapObjects().AddObject(aLayer.Id());
  }
  // A key its field cannot hold is stored by no object: the object would be found by no later import and
  // added again by each.
  if (int32_t limit = 0; !FitsSemField(anImporter, aTableCaption, aKeyField, aKey, limit)) {
    anImporter.AddError(Format("Объект \"%s\": ключ длиннее поля \"%s\" (%d символов) в таблице \"%s\". В режиме "
                               "обновления объект не записан: ни один следующий импорт не нашёл бы его по ключу",
                               {TrimText(aKey), aKeyField, limit, aTableCaption}));
    return nullptr;
  }
  TObjectOrigin origin;
  TRef<IKorvanMapObject> object = FindOrCreate(anImporter, aLayer, aTableCaption, aKey, aKeyField, origin);
  if (origin == ooExisting) object->Shapes()->Clear();
  if (anAdded) *anAdded = origin == ooNew;
  anImporter.CountWrittenObject();
  return object;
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

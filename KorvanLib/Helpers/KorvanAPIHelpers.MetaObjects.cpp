/*
 * Walks the database's metadata tree and hands every object whose type is in the filter to a
 * visitor. Areas are walked with their maps, vector maps' layers, layers' styles and semantic
 * tables with their fields, and then the area's projects; reference books and their fields follow
 * all areas. The visitor steers the walk through the shared command FCommand: vcBreak stops the
 * walk, and any value other than vcContinue keeps the walk out of that object's children. It also
 * marks objects as accepted, collecting them in FAccepted, which each Visit clears. Callers read
 * the first or the only accepted object afterwards. The lookup functions use the walk to resolve
 * names and backslash paths case-insensitively, and go straight to the database when the text is a
 * global id.
 */
#include "KorvanLib/Helpers/KorvanAPIHelpers.MetaObjects.h"

#include "KorvanLib/Helpers/KorvanAPIHelpers.h"
#include "platform/rtl/TextCase.h"

// ---- the walk ----

TKorvanMetaObjectEnumerator::TKorvanMetaObjectEnumerator(TRef<IKorvanDb> aDb) : FDb(std::move(aDb)) {}

// The command is reset before each visitor call, so a skip set for an earlier object does not
// carry over.
bool TKorvanMetaObjectEnumerator::Offer(IInterface* anObject, TKorvanMetaObjectType aType,
                                        TKorvanMetaObjectTypes aFilter, const TMetaObjectProc& aProc) {
  // An object of an unfiltered type never reaches the visitor, and the command keeps whatever the
  // previous object left.
  if (!aFilter.Contains(aType)) return FCommand != vcBreak;
  FCommand = vcContinue;
  bool accept = false;
  aProc(anObject, aType, FCommand, accept);
  // An object is kept even when the same call also breaks, so a visitor can accept and stop in one
  // step.
  if (accept) FAccepted.emplace_back(anObject);
  return FCommand != vcBreak;
}

bool TKorvanMetaObjectEnumerator::VisitLayer(IKorvanLayer& aLayer, TKorvanMetaObjectTypes aFilter,
                                             const TMetaObjectProc& aProc) {
  // Styles are offered before semantic tables; neither styles nor tables bring the walk below the
  // layer except tables' fields.
  if (aFilter.Contains(motStyle)) {
    TRef<IKorvanStyles> styles = aLayer.Styles();
    for (int32_t i = 0, n = styles->Count(); i < n; ++i)
      if (!Offer(styles->Item(i).Get(), motStyle, aFilter, aProc)) return false;
  }
  if (aFilter.Contains(motSemTable)) {
    TRef<IKorvanSemTables> tables = aLayer.SemTables();
    for (int32_t i = 0, n = tables->Count(); i < n; ++i) {
      TRef<IKorvanSemTable> table = tables->Item(i);
      if (!Offer(table.Get(), motSemTable, aFilter, aProc)) return false;
      // Fields are visited only when the table left the command at vcContinue and fields are in
      // the filter.
      if (FCommand != vcContinue || !aFilter.Contains(motField)) continue;
      TRef<IKorvanSemFields> fields = table->Fields();
      for (int32_t j = 0, m = fields->Count(); j < m; ++j)
        if (!Offer(fields->Item(j).Get(), motField, aFilter, aProc)) return false;
    }
  }
  // True means the walk goes on.
  return true;
}

bool TKorvanMetaObjectEnumerator::VisitArea(IKorvanArea& anArea, TKorvanMetaObjectTypes aFilter,
                                            const TMetaObjectProc& aProc) {
  // The area's own command decides whether its maps are walked.
  if (!Offer(&anArea, motArea, aFilter, aProc)) return false;
  if (FCommand == vcContinue && (aFilter.Contains(motRasterMap) || aFilter.Contains(motVectorMap))) {
    TRef<IKorvanMaps> maps = anArea.Maps();
    for (int32_t i = 0, n = maps->Count(); i < n; ++i) {
      TRef<IKorvanMap> map = maps->Item(i);
      // The kind comes from the map's runtime type, so raster and vector maps are filtered
      // separately.
      const TKorvanMetaObjectType kind = GetObjectType(map.Get());
      if (!Offer(map.Get(), kind, aFilter, aProc)) return false;
      if (kind != motVectorMap || FCommand != vcContinue || !aFilter.Contains(motLayer)) continue;
      // Kind is motVectorMap here, so the cast matches the map.
      TRef<IKorvanLayers> layers = KorvanCast<IKorvanVectorMap>(map)->Layers();
      for (int32_t j = 0, m = layers->Count(); j < m; ++j) {
        TRef<IKorvanLayer> layer = layers->Item(j);
        if (!Offer(layer.Get(), motLayer, aFilter, aProc)) return false;
        // A layer's styles and tables are walked only when its own command is vcContinue.
        if (FCommand == vcContinue && !VisitLayer(*layer, aFilter, aProc)) return false;
      }
    }
  }
  // Projects are offered even when the area's children were skipped.
  if (aFilter.Contains(motProject)) {
    // Projects come after all of the area's maps.
    TRef<IKorvanProjects> projects = anArea.Projects();
    for (int32_t i = 0, n = projects->Count(); i < n; ++i)
      if (!Offer(projects->Item(i).Get(), motProject, aFilter, aProc)) return false;
  }
  return true;
}

TRef<IInterface> TKorvanMetaObjectEnumerator::Visit(TKorvanMetaObjectTypes aFilter, const TMetaObjectProc& aProc) {
  // Clearing both fields lets the same enumerator be reused for a new walk.
  FAccepted.clear();
  FCommand = vcContinue;
  bool going = true;
  // Without motArea in the filter nothing below areas is reached, whatever else the filter holds.
  if (aFilter.Contains(motArea)) {
    TRef<IKorvanAreas> areas = FDb->Areas();
    for (int32_t i = 0, n = areas->Count(); going && i < n; ++i)
      going = VisitArea(*areas->Item(i), aFilter, aProc);
  }
  // Reference books follow all areas. A break during the areas skips them.
  if (going && aFilter.Contains(motRefBook)) {
    TRef<IKorvanRefBooks> books = FDb->RefBooks();
    for (int32_t i = 0, n = books->Count(); going && i < n; ++i) {
      TRef<IKorvanRefBook> book = books->Item(i);
      going = Offer(book.Get(), motRefBook, aFilter, aProc);
      if (!going || FCommand != vcContinue || !aFilter.Contains(motField)) continue;
      // A reference book's fields come from its content table.
      TRef<IKorvanDbFields> fields = book->Content()->Fields();
      for (int32_t j = 0, m = fields->Count(); going && j < m; ++j)
        going = Offer(fields->Item(j).Get(), motField, aFilter, aProc);
    }
  }
  // The first accepted object in walk order, or nil.
  return GetFirstAcceptedOrDef();
}

TRef<IInterface> TKorvanMetaObjectEnumerator::Visit(const TMetaObjectProc& aProc) {
  return Visit(TKorvanMetaObjectTypes::All(), aProc);
}

TRef<IInterface> TKorvanMetaObjectEnumerator::Visit(TRef<IKorvanDb> aDatabase, TKorvanMetaObjectTypes aFilter,
                                                    const TMetaObjectProc& aProc) {
  // The temporary enumerator's accepted list is lost on return; only the first accepted object
  // comes back.
  TKorvanMetaObjectEnumerator enumerator(std::move(aDatabase));
  return enumerator.Visit(aFilter, aProc);
}

TRef<IInterface> TKorvanMetaObjectEnumerator::Visit(TRef<IKorvanDb> aDatabase, const TMetaObjectProc& aProc) {
  return Visit(std::move(aDatabase), TKorvanMetaObjectTypes::All(), aProc);
}

TRef<IInterface> TKorvanMetaObjectEnumerator::GetSingleAcceptedOrDef(const std::string& anErrorMessage,
                                                                     std::initializer_list<TFormatArg> anArgs) const {
  // More than one accepted object throws the formatted message. None gives nil.
  if (FAccepted.size() > 1) throw Exception(Format(anErrorMessage, anArgs));
  return GetFirstAcceptedOrDef();
}

TRef<IInterface> TKorvanMetaObjectEnumerator::GetFirstAcceptedOrDef() const {
  return FAccepted.empty() ? TRef<IInterface>() : FAccepted.front();
}

// The first matching test decides, so the order matters for an object with several interfaces.
// Semantic field infos and database fields both count as motField.
TKorvanMetaObjectType TKorvanMetaObjectEnumerator::GetObjectType(IInterface* aMetaObject) {
  if (!aMetaObject) return motUnknown;
  if (dynamic_cast<IKorvanArea*>(aMetaObject)) return motArea;
  if (dynamic_cast<IKorvanProject*>(aMetaObject)) return motProject;
  if (dynamic_cast<IKorvanRasterMap*>(aMetaObject)) return motRasterMap;
  if (dynamic_cast<IKorvanVectorMap*>(aMetaObject)) return motVectorMap;
  if (dynamic_cast<IKorvanLayer*>(aMetaObject)) return motLayer;
  if (dynamic_cast<IKorvanStyle*>(aMetaObject)) return motStyle;
  if (dynamic_cast<IKorvanSemTable*>(aMetaObject)) return motSemTable;
  if (dynamic_cast<IKorvanRefBook*>(aMetaObject)) return motRefBook;
  if (dynamic_cast<IKorvanSemFieldInfo*>(aMetaObject)) return motField;
  if (dynamic_cast<IKorvanDbField*>(aMetaObject)) return motField;
  return motUnknown;
}

// A null application throws.
void TKorvanMetaObjectEnumerator::CheckKorvanActive(IKorvanApplication* anApp) {
  if (!anApp)
    throw Exception(Format("Ошибка доступа %s, не установлена связь с Корваном", {"TKorvanMetaObjectEnumerator"}));
}

// ---- lookups ----

namespace {

TRef<IKorvanDb> OpenDb(const TKorvanAPIHelper& aHelper) {
  // The link is checked first; a null database then throws.
  aHelper.CheckLinked();
  TRef<IKorvanDb> db = aHelper.Db();
  if (!db) throw Exception("Ошибка доступа, закрыта база данных");
  return db;
}

// Splits on backslashes and keeps empty parts, so there is always at least one part. For example
// "a\b" gives [a, b], "a\" gives [a, ""], and "" gives [""].
std::vector<std::string> SplitNamePath(const std::string& aPath) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t stop = aPath.find('\\', start);
    parts.push_back(aPath.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
    if (stop == std::string::npos) return parts;
    start = stop + 1;
  }
}

// Keeps the walk out of the children of an object whose name is not the one on the path.
void SkipUnless(bool aMatches, TVisitorCommand& aCommand) {
  // A match leaves the command at vcContinue, so the object's children are walked.
  if (!aMatches) aCommand = vcContinueSibling;
}

bool ProjectHoldsMap(IKorvanProject& aProject, const std::string& aMapId) {
  // The FindMap result is read as a truth value: true when the project lists the map.
  return aProject.MapList()->FindMap(aMapId);
}

// Layers by "layer" or "map\layer"; aProject, when given, limits the maps.
TRef<IKorvanLayer> FindLayerByPath(const TKorvanAPIHelper& aHelper, IKorvanProject* aProject,
                                   const std::string& aText) {
  // One part matches any layer with that name. Two parts require the map named by the first. Parts
  // after the second are ignored.
  const std::vector<std::string> parts = SplitNamePath(aText);
  TKorvanMetaObjectEnumerator enumerator(OpenDb(aHelper));
  enumerator.Visit({motArea, motVectorMap, motLayer},
                   [&](IInterface* anObject, TKorvanMetaObjectType aType, TVisitorCommand& aCommand, bool& anAccept) {
                     // Maps are checked only for a two-part path; with a single name the project
                     // check moves to the layer's MapId.
                     if (aType == motVectorMap && parts.size() > 1) {
                       auto* map = dynamic_cast<IKorvanMap*>(anObject);
                       SkipUnless(SameText(map->Name(), parts[0]) && (!aProject || ProjectHoldsMap(*aProject, map->Id())),
                                  aCommand);
                     } else if (aType == motLayer) {
                       auto* layer = dynamic_cast<IKorvanLayer*>(anObject);
                       // With a path, the project was already checked on the map, so only the name
                       // is tested here.
                       anAccept = SameText(layer->Name(), parts.size() > 1 ? parts[1] : aText) &&
                                  (parts.size() > 1 || !aProject || ProjectHoldsMap(*aProject, layer->MapId()));
                     }
                   });
  // The error message echoes the form of the text given: a bare name or map\layer.
  if (parts.size() == 1)
    return KorvanCast<IKorvanLayer>(
        enumerator.GetSingleAcceptedOrDef("Найдено более одного слоя с именем \"%s\"", {aText}));
  return KorvanCast<IKorvanLayer>(
      enumerator.GetSingleAcceptedOrDef("Найдено более одного слоя с именем \"%s\\%s\"", {parts[0], parts[1]}));
}

// The one object of aKind that anAccept takes, inside the map, layer and semantic table named by the path
// parts before its own (aParts[0], [1], [2]); more than one raises aMessage with aText.
TRef<IInterface> FindOnNamePath(const TKorvanAPIHelper& aHelper, const std::vector<std::string>& aParts,
                                TKorvanMetaObjectTypes aFilter, TKorvanMetaObjectType aKind,
                                const std::function<bool(IInterface*)>& anAccept, const char* aMessage,
                                const std::string& aText) {
  // aParts must have an entry for every level the filter walks; the callers check the part count
  // first.
  TKorvanMetaObjectEnumerator enumerator(OpenDb(aHelper));
  enumerator.Visit(aFilter, [&](IInterface* anObject, TKorvanMetaObjectType aType, TVisitorCommand& aCommand,
                                bool& anAccepted) {
    // The target kind is tested first, so the target level is never treated as a path level. When
    // a semantic table is the target, parts[2] is its own name.
    if (aType == aKind)
      anAccepted = anAccept(anObject);
    else if (aType == motVectorMap)
      SkipUnless(SameText(dynamic_cast<IKorvanMap*>(anObject)->Name(), aParts[0]), aCommand);
    else if (aType == motLayer)
      SkipUnless(SameText(dynamic_cast<IKorvanLayer*>(anObject)->Name(), aParts[1]), aCommand);
    else if (aType == motSemTable)
      SkipUnless(SameText(dynamic_cast<IKorvanSemTable*>(anObject)->Name(), aParts[2]), aCommand);
  });
  return enumerator.GetSingleAcceptedOrDef(aMessage, {aText});
}

} // namespace

TRef<IKorvanVectorMap> FindVectorMap(const TKorvanAPIHelper& aHelper, const std::string& aMapNameOrId) {
  // A global id goes straight to the database. Nothing found by id gives nil, with no fallback to
  // a name search.
  if (aHelper.IsGlobalId(aMapNameOrId)) return TryGetVectorMap(aHelper, aMapNameOrId);
  TKorvanMetaObjectEnumerator enumerator(OpenDb(aHelper));
  // Raster maps are left out by the filter, so only vector maps are compared by name.
  enumerator.Visit({motArea, motVectorMap},
                   [&](IInterface* anObject, TKorvanMetaObjectType aType, TVisitorCommand&, bool& anAccept) {
                     if (aType == motVectorMap)
                       anAccept = SameText(dynamic_cast<IKorvanMap*>(anObject)->Name(), aMapNameOrId);
                   });
  return KorvanCast<IKorvanVectorMap>(
      enumerator.GetSingleAcceptedOrDef("Найдено более одной карты с именем \"%s\"", {aMapNameOrId}));
}

TRef<IKorvanLayer> FindLayer(const TKorvanAPIHelper& aHelper, const std::string& aLayerNameOrId) {
  if (aHelper.IsGlobalId(aLayerNameOrId)) return TryGetLayer(aHelper, aLayerNameOrId);
  return FindLayerByPath(aHelper, nullptr, aLayerNameOrId);
}

TRef<IKorvanLayer> FindLayer(const TKorvanAPIHelper& aHelper, IKorvanProject& aProject,
                             const std::string& aLayerNameOrId) {
  // A layer found by id is the answer whatever project its map is in.
  if (aHelper.IsGlobalId(aLayerNameOrId)) return TryGetLayer(aHelper, aLayerNameOrId);
  return FindLayerByPath(aHelper, &aProject, aLayerNameOrId);
}

TRef<IKorvanStyle> FindStyle(const TKorvanAPIHelper& aHelper, const std::string& aFullNameOrId) {
  if (aHelper.IsGlobalId(aFullNameOrId)) return TryGetStyle(aHelper, aFullNameOrId);
  const std::vector<std::string> parts = SplitNamePath(aFullNameOrId);
  // Needs map\layer\style. Fewer parts give nil, and parts after the third are ignored.
  if (parts.size() < 3) return nullptr;
  return KorvanCast<IKorvanStyle>(FindOnNamePath(
      aHelper, parts, {motArea, motVectorMap, motLayer, motStyle}, motStyle,
      [&](IInterface* anObject) { return SameText(dynamic_cast<IKorvanStyle*>(anObject)->Name(), parts[2]); },
      "Найдено более одного стиля с именем \"%s\"", aFullNameOrId));
}

TRef<IKorvanSemTable> FindSemTable(const TKorvanAPIHelper& aHelper, const std::string& aFullNameOrId) {
  if (aHelper.IsGlobalId(aFullNameOrId)) return TryGetSemTable(aHelper, aFullNameOrId);
  const std::vector<std::string> parts = SplitNamePath(aFullNameOrId);
  // Needs map\layer\table. Fewer parts give nil.
  if (parts.size() < 3) return nullptr;
  return KorvanCast<IKorvanSemTable>(FindOnNamePath(
      aHelper, parts, {motArea, motVectorMap, motLayer, motSemTable}, motSemTable,
      [&](IInterface* anObject) { return SameText(dynamic_cast<IKorvanSemTable*>(anObject)->Name(), parts[2]); },
      "Найдено более одной таблицы с именем \"%s\"", aFullNameOrId));
}

TRef<IKorvanSemFieldInfo> FindFieldInfo(const TKorvanAPIHelper& aHelper, const std::string& aFullName) {
  const std::vector<std::string> parts = SplitNamePath(aFullName);
  // Needs map\layer\table\field.
  if (parts.size() < 4) return nullptr;
  return KorvanCast<IKorvanSemFieldInfo>(FindOnNamePath(
      aHelper, parts, {motArea, motVectorMap, motLayer, motSemTable, motField}, motField,
      [&](IInterface* anObject) {
        auto* field = dynamic_cast<IKorvanSemFieldInfo*>(anObject);
        // The name is compared with SameText and the caption with SameTextAscii.
        return SameText(field->Name(), parts[3]) || SameTextAscii(field->Caption(), parts[3]);
      },
      "Найдено более одного поля с именем \"%s\"", aFullName));
}

TRef<IKorvanVectorMap> TryGetVectorMap(const TKorvanAPIHelper& aHelper, const std::string& anId) {
  const std::string id = aHelper.ToLocalId(anId);
  TRef<IKorvanDb> db = aHelper.Db();
  if (!db->MapExists(id)) return nullptr;
  TRef<IKorvanMap> map = db->GetMap(id);
  // A map of any kind other than kmkVector gives nil.
  return map->MapKind() == kmkVector ? KorvanCast<IKorvanVectorMap>(map) : nullptr;
}

TRef<IKorvanLayer> TryGetLayer(const TKorvanAPIHelper& aHelper, const std::string& anId) {
  // An inactive database gives nil before the id is converted.
  if (!aHelper.DbIsActive()) return nullptr;
  const std::string id = aHelper.ToLocalId(anId);
  TRef<IKorvanDb> db = aHelper.Db();
  return db->LayerExists(id) ? db->GetLayer(id) : nullptr;
}

TRef<IKorvanStyle> TryGetStyle(const TKorvanAPIHelper& aHelper, const std::string& anId) {
  if (!aHelper.DbIsActive()) return nullptr;
  const std::string id = aHelper.ToLocalId(anId);
  TRef<IKorvanDb> db = aHelper.Db();
  return db->StyleExists(id) ? db->GetStyle(id) : nullptr;
}

TRef<IKorvanSemTable> TryGetSemTable(const TKorvanAPIHelper& aHelper, const std::string& anId) {
  const std::string id = aHelper.ToLocalId(anId);
  TRef<IKorvanDb> db = aHelper.Db();
  return db->SemTableExists(id) ? db->GetSemTable(id) : nullptr;
}

TRef<IKorvanStyle> FindStyle(const TKorvanAPIHelper& aHelper, IKorvanLayer& aLayer,
                             const std::string& aStyleNameOrId) {
  if (aHelper.IsGlobalId(aStyleNameOrId)) {
    TRef<IKorvanStyle> style = TryGetStyle(aHelper, aStyleNameOrId);
    // A style found by id counts only when it belongs to aLayer.
    return style && style->LayerId() == aLayer.Id() ? style : nullptr;
  }
  TRef<IKorvanStyles> styles = aLayer.Styles();
  // The first style in collection order whose name matches wins.
  for (int32_t i = 0, n = styles->Count(); i < n; ++i) {
    TRef<IKorvanStyle> style = styles->Item(i);
    if (SameText(style->Name(), aStyleNameOrId)) return style;
  }
  return nullptr;
}

TRef<IKorvanSemTable> FindSemTable(IKorvanLayer& aLayer, const std::string& aTableName, bool aWithDbTableName) {
  TRef<IKorvanSemTables> tables = aLayer.SemTables();
  const int32_t n = tables->Count();
  // Table names are searched first; database table names are tried only when aWithDbTableName is
  // set and no name matched.
  for (int32_t i = 0; i < n; ++i) {
    TRef<IKorvanSemTable> table = tables->Item(i);
    if (SameText(table->Name(), aTableName)) return table;
  }
  if (!aWithDbTableName) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    TRef<IKorvanSemTable> table = tables->Item(i);
    if (SameText(table->DbTableName(), aTableName)) return table;
  }
  return nullptr;
}

TRef<IKorvanSemFieldInfo> FindFieldInfo(IKorvanSemTable& aSemTable, const std::string& aFieldNameOrCaption) {
  TRef<IKorvanSemFields> fields = aSemTable.Fields();
  for (int32_t i = 0, n = fields->Count(); i < n; ++i) {
    TRef<IKorvanSemFieldInfo> field = fields->Item(i);
    // Name and caption are both compared with SameText; the first field in order that matches
    // either wins.
    if (SameText(field->Name(), aFieldNameOrCaption) || SameText(field->Caption(), aFieldNameOrCaption))
      return field;
  }
  return nullptr;
}

TRef<IKorvanLayer> LayerFromSemTable(const TKorvanAPIHelper& aHelper, const std::string& aSemTableId) {
  // Each layer's tables are scanned for an exact, case-sensitive id match.
  TKorvanMetaObjectEnumerator enumerator(OpenDb(aHelper));
  enumerator.Visit({motArea, motVectorMap, motLayer},
                   [&](IInterface* anObject, TKorvanMetaObjectType aType, TVisitorCommand& aCommand, bool& anAccept) {
                     if (aType != motLayer) return;
                     TRef<IKorvanSemTables> tables = dynamic_cast<IKorvanLayer*>(anObject)->SemTables();
                     for (int32_t i = 0, n = tables->Count(); i < n; ++i) {
                       if (tables->Item(i)->Id() != aSemTableId) continue;
                       anAccept = true;
                       // Breaking ends the whole walk at the first owning layer, and Offer still
                       // records the acceptance.
                       aCommand = vcBreak;
                       return;
                     }
                   });
  return KorvanCast<IKorvanLayer>(enumerator.GetFirstAcceptedOrDef());
}

TRef<IKorvanLayer> LayerFromSemTable(const TKorvanAPIHelper& aHelper, IKorvanSemTable& aSemTable) {
  return LayerFromSemTable(aHelper, aSemTable.Id());
}

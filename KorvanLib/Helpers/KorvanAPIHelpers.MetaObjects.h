#pragma once
// The walk over the host database's metadata tree (areas, maps, layers, styles, semantic tables,
// reference books and fields) and the facade's lookups of maps, layers, styles, semantic tables and
// fields by global id, by name or by a backslash-separated name path.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/SysUtils.h"

class TKorvanAPIHelper;

enum TKorvanMetaObjectType : uint8_t {
  motUnknown,
  motArea,
  motProject,
  motRasterMap,
  motVectorMap,
  motLayer,
  motStyle,
  motSemTable,
  motRefBook,
  motField,
};

// A set of metadata kinds, bit n for the kind of ordinal n.
class TKorvanMetaObjectTypes {
public:
  constexpr TKorvanMetaObjectTypes() = default;
  constexpr TKorvanMetaObjectTypes(std::initializer_list<TKorvanMetaObjectType> aTypes) {
    for (TKorvanMetaObjectType t : aTypes)
      FBits = static_cast<uint16_t>(FBits | (1u << t));
  }
  // Every kind from motArea to motField.
  static constexpr TKorvanMetaObjectTypes All() {
    return {motArea, motProject, motRasterMap, motVectorMap, motLayer, motStyle, motSemTable, motRefBook, motField};
  }
  constexpr bool Contains(TKorvanMetaObjectType aType) const { return (FBits >> aType) & 1u; }
  constexpr uint16_t Bits() const { return FBits; }

private:
  uint16_t FBits = 0;
};

// What the walk does after a callback.
enum TVisitorCommand : uint8_t {
  vcContinue,        // go on, into the children of the object just offered
  vcContinueSibling, // skip its children
  vcBreak,           // end the walk
};

// The callback of the walk: the object, its kind, the command (vcContinue on entry) and the accept flag
// (False on entry; True adds the object to the accepted list).
using TMetaObjectProc =
    std::function<void(IInterface* anObject, TKorvanMetaObjectType aType, TVisitorCommand& aCommand, bool& anAccept)>;

// Walks the metadata of one database and collects the objects a callback accepts.
class TKorvanMetaObjectEnumerator {
public:
  explicit TKorvanMetaObjectEnumerator(TRef<IKorvanDb> aDb);
  TKorvanMetaObjectEnumerator(const TKorvanMetaObjectEnumerator&) = delete;
  TKorvanMetaObjectEnumerator& operator=(const TKorvanMetaObjectEnumerator&) = delete;

  // Offers every object of a kind in aFilter to aProc; the first accepted object, or nil.
  TRef<IInterface> Visit(TKorvanMetaObjectTypes aFilter, const TMetaObjectProc& aProc);
  TRef<IInterface> Visit(const TMetaObjectProc& aProc);
  static TRef<IInterface> Visit(TRef<IKorvanDb> aDatabase, TKorvanMetaObjectTypes aFilter,
                                const TMetaObjectProc& aProc);
  static TRef<IInterface> Visit(TRef<IKorvanDb> aDatabase, const TMetaObjectProc& aProc);

  // The objects the last walk accepted, in the order of acceptance.
  const std::vector<TRef<IInterface>>& Accepted() const { return FAccepted; }
  // Nil for none, the object for one; more than one raises anErrorMessage formatted with anArgs.
  TRef<IInterface> GetSingleAcceptedOrDef(const std::string& anErrorMessage,
                                          std::initializer_list<TFormatArg> anArgs) const;
  TRef<IInterface> GetFirstAcceptedOrDef() const;

  static TKorvanMetaObjectType GetObjectType(IInterface* aMetaObject);
  // Raises the not-linked error when anApp is nil.
  static void CheckKorvanActive(IKorvanApplication* anApp);

private:
  // False when the walk is to end.
  bool Offer(IInterface* anObject, TKorvanMetaObjectType aType, TKorvanMetaObjectTypes aFilter,
             const TMetaObjectProc& aProc);
  bool VisitArea(IKorvanArea& anArea, TKorvanMetaObjectTypes aFilter, const TMetaObjectProc& aProc);
  bool VisitLayer(IKorvanLayer& aLayer, TKorvanMetaObjectTypes aFilter, const TMetaObjectProc& aProc);

  TRef<IKorvanDb> FDb;
  TVisitorCommand FCommand = vcContinue;
  std::vector<TRef<IInterface>> FAccepted;
};

// Lookups of the facade. Each needs a linked facade with an open database. A text that IsGlobalId takes
// is looked up by id, any other text by name (compared ignoring case) or by a name path whose parts are
// separated by backslashes (extra parts are ignored). More than one match raises.
TRef<IKorvanVectorMap> FindVectorMap(const TKorvanAPIHelper& aHelper, const std::string& aMapNameOrId);
// "layer" or "map\layer".
TRef<IKorvanLayer> FindLayer(const TKorvanAPIHelper& aHelper, const std::string& aLayerNameOrId);
// By name, only layers of the maps that aProject lists; by id, the layer whatever its map.
TRef<IKorvanLayer> FindLayer(const TKorvanAPIHelper& aHelper, IKorvanProject& aProject,
                             const std::string& aLayerNameOrId);
// "map\layer\style"; a shorter path gives nil.
TRef<IKorvanStyle> FindStyle(const TKorvanAPIHelper& aHelper, const std::string& aFullNameOrId);
// "map\layer\table"; a shorter path gives nil.
TRef<IKorvanSemTable> FindSemTable(const TKorvanAPIHelper& aHelper, const std::string& aFullNameOrId);
// "map\layer\table\field" (no id form); the field part is the field's name, or its caption compared
// ignoring the case of Latin letters only. A shorter path gives nil.
TRef<IKorvanSemFieldInfo> FindFieldInfo(const TKorvanAPIHelper& aHelper, const std::string& aFullName);

// Objects by id; nil when the database has no such object (TryGetLayer, TryGetStyle: also when no
// database is open). A raster map's id gives nil.
TRef<IKorvanVectorMap> TryGetVectorMap(const TKorvanAPIHelper& aHelper, const std::string& anId);
TRef<IKorvanLayer> TryGetLayer(const TKorvanAPIHelper& aHelper, const std::string& anId);
TRef<IKorvanStyle> TryGetStyle(const TKorvanAPIHelper& aHelper, const std::string& anId);
TRef<IKorvanSemTable> TryGetSemTable(const TKorvanAPIHelper& aHelper, const std::string& anId);

// Lookups inside one object, in index order, names compared ignoring case. A style found by id counts
// only when it belongs to aLayer.
TRef<IKorvanStyle> FindStyle(const TKorvanAPIHelper& aHelper, IKorvanLayer& aLayer,
                             const std::string& aStyleNameOrId);
// By name, else (with aWithDbTableName) by database table name.
TRef<IKorvanSemTable> FindSemTable(IKorvanLayer& aLayer, const std::string& aTableName, bool aWithDbTableName);
// The first field whose name, or else whose caption, is the text (field by field).
TRef<IKorvanSemFieldInfo> FindFieldInfo(IKorvanSemTable& aSemTable, const std::string& aFieldNameOrCaption);

// The layer that holds the semantic table of that id (compared exactly); nil when none.
TRef<IKorvanLayer> LayerFromSemTable(const TKorvanAPIHelper& aHelper, const std::string& aSemTableId);
TRef<IKorvanLayer> LayerFromSemTable(const TKorvanAPIHelper& aHelper, IKorvanSemTable& aSemTable);

/*
 * Imports a cadastral plan into the host map block by block: for each block the import settings
 * pick which kinds are written, namely the block object, bounds, zones, parcels, realty objects
 * and OMS points, each kind to its own prepared layer. Blocks come through TPlanBlocks, either
 * from a list loaded whole (TLoadedBlocks) or from a stream read in batches (TStreamedBlocks). The
 * parcel and realty-object walks take the block that the last Block call returned. Each object is
 * prepared by key inside a TWholeObject, gets its shapes and then its values. Most kinds call
 * CommitBatch and CheckStopped after each item and CommitChanges after the kind. An object without
 * geometry is either reported through AddObjectWithoutGeometry or drawn at a fallback point.
 */
#include "import/TalmirImporter.Plans.h"

#include <map>
#include <utility>
#include <vector>

#include "Libraries/QelLib/foundation/ExceptionUtils.h"
#include "Libraries/QelLib/foundation/TaskExecutions.h"
#include "formats/documents/PlanStream.h"
#include "formats/elements/CadastralBlock.h"
#include "formats/elements/RealtyObjectItem.h"
#include "import/MifMidToEntityImporter.h"
#include "import/TParvekSettings.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.SemValues.h"
#include "import/TalmirImporter.Structure.h"
#include "import/TalmirImporter.h"

namespace {

// These are the key fields that PrepareMapObject finds objects by. Blocks, parcels and realty
// objects are keyed by cadastral number, bounds and zones by account number, and OMS points by
// their number.
constexpr std::string_view kKeyCadastralNumber = "CadastralNumber";
constexpr std::string_view kKeyAccountNumber = "AccountNumber";
constexpr std::string_view kKeyNumber = "Number";

// A shorthand for the run's settings, which are read by each kind to decide what gets written.
const TImportSettings& Settings(TTalmirImporter& anImporter) {
  return anImporter.ImportSettings();
}

// The blocks of a loaded plan.
class TLoadedBlocks : public TPlanBlocks {
public:
  // Only a reference to the list is kept, so the list must outlive this wrapper.
  explicit TLoadedBlocks(const TCadastralBlockList& aBlocks) : FBlocks(aBlocks) {}

  // Makes the block at anIndex the current one for the ForEach calls that follow. Past the end it
  // returns nil, which ends the loop of ImportCadastralPlan: a list of 3 gives blocks at 0 to 2
  // and nil at 3.
  const TCadastralBlock* Block(int32_t anIndex) override {
    FBlock = anIndex < FBlocks.Count() ? FBlocks.Items(anIndex) : nullptr;
    return FBlock;
  }
  // Walks the parcels of the current block, so Block must have returned a block first. The index
  // passed to aVisit is the parcel's position in the block.
  void ForEachParcel(const std::function<void(const TParcel&, int32_t)>& aVisit) override {
    for (int32_t i = 0; i < FBlock->FParcels.Count(); ++i) aVisit(*FBlock->FParcels.Items(i), i);
  }
  void ForEachRealtyObject(const std::function<void(const TRealtyObjectItem&, int32_t)>& aVisit) override {
    for (int32_t i = 0; i < FBlock->FRealtyObjects.Count(); ++i) aVisit(*FBlock->FRealtyObjects.Items(i), i);
  }

private:
  const TCadastralBlockList& FBlocks;
  // This is the block last returned by Block, and it is nil until Block finds one.
  const TCadastralBlock* FBlock = nullptr;
};

// The blocks of a plan read while it is imported: a batch is let go once its items are written.
class TStreamedBlocks : public TPlanBlocks {
public:
  explicit TStreamedBlocks(TPlanStream& aStream) : FStream(aStream) {}

  // The stream itself decides which block belongs to the index, and nil there also ends the plan
  // loop.
  const TCadastralBlock* Block(int32_t anIndex) override { return FStream.Block(anIndex); }
  void ForEachParcel(const std::function<void(const TParcel&, int32_t)>& aVisit) override {
    // The index runs on across batches, so batches of 2 and 3 parcels give the indexes 0 to 4,
    // matching what CommitBatch receives in the loaded case.
    int32_t index = 0;
    // The walk ends when NextBatch yields an empty reference. Each batch is held only by this
    // reference while its items are visited.
    while (TPlanBatchRef batch = FStream.NextBatch(biParcels))
      for (int32_t i = 0; i < batch->Parcels.Count(); ++i) aVisit(*batch->Parcels.Items(i), index++);
  }
  void ForEachRealtyObject(const std::function<void(const TRealtyObjectItem&, int32_t)>& aVisit) override {
    // Numbered like the parcels: the index counts across every realty-object batch of the stream.
    int32_t index = 0;
    while (TPlanBatchRef batch = FStream.NextBatch(biRealtyObjects))
      for (int32_t i = 0; i < batch->RealtyObjects.Count(); ++i) aVisit(*batch->RealtyObjects.Items(i), index++);
  }

private:
  TPlanStream& FStream;
};

// The folder of a file: its name without the file name and without a trailing separator.
std::string FileFolder(const std::string& aFileName) {
  // Both separators count, whichever comes last. "a/b\\c.xml" gives "a/b", "c.xml" gives an empty
  // folder, and "/c.xml" also gives an empty folder, because the slash sits at 0.
  const size_t slash = aFileName.find_last_of("/\\");
  if (slash == std::string::npos) return {};
  return aFileName.substr(0, slash);
}

} // namespace

// Runs aStep and turns what it throws into a critical error with the critical-error text in front
// of the message. A termination stays a termination, an abort passes untouched, and any other
// std::exception becomes ENonDideveException. The specific handlers come before the std::exception
// one. Anything not derived from std::exception passes through as thrown.
void AsCritical(const std::function<void()>& aStep) {
  try {
    aStep();
  } catch (const EExecutionTerminated& e) {
    throw EExecutionTerminated(Format("Критическая ошибка: %s", {e.what()}));
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    throw ENonDideveException(Format("Критическая ошибка: %s", {e.what()}));
  }
}

// Appends the items of aSource to aTarget in their order; the items that aTarget already held stay
// ahead of them.
void CopyContours(const TEntitySpatialList& aSource, TEntitySpatialList& aTarget) {
  for (int32_t i = 0; i < aSource.Count(); ++i)
    aTarget.Add(aSource.Items(i));
}

// Returns true at the first contour with at least one part. An empty list, or one whose contours
// are all empty, gives false.
bool AnyContourHasParts(const TEntitySpatialList& aContours) {
  for (int32_t i = 0; i < aContours.Count(); ++i)
    if (aContours.Items(i)->Count() > 0) return true;
  return false;
}

// Walks blocks from 0 until Block yields nil. For each block the enabled kinds run in a fixed
// order, and parcels get the plan file's folder for the MIF/MID lookup. The stop check after each
// block comes on top of the checks inside the kinds.
void ImportCadastralPlan(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const std::string& aFileName,
                         TPlanBlocks& aBlocks) {
  const std::string folder = FileFolder(aFileName);
  const TImportSettings& settings = Settings(anImporter);
  for (int32_t b = 0; const TCadastralBlock* next = aBlocks.Block(b); ++b) {
    const TCadastralBlock& block = *next;
    if (settings.FImportCadastralBlocks) ImportBlockObject(anImporter, aMap, block);
    if (settings.FImportBounds) ImportBlockBounds(anImporter, aMap, block);
    if (settings.FImportZones) ImportBlockZones(anImporter, aMap, block);
    if (settings.FImportParсels) ImportBlockParcels(anImporter, aMap, block, aBlocks, folder);
    if (settings.FImportRealtyObjects) ImportBlockRealtyObjects(anImporter, aMap, block, aBlocks);
    if (settings.FImportOMSPoints) ImportBlockOMSPoints(anImporter, aMap, block);
    anImporter.CheckStopped();
  }
}

void ImportCadastralPlan(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const std::string& aFileName,
                         const TCadastralBlockList& aBlocks) {
  TLoadedBlocks blocks(aBlocks);
  ImportCadastralPlan(anImporter, aMap, aFileName, blocks);
}

void ImportCadastralPlan(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const std::string& aFileName,
                         TPlanStream& aStream) {
  TStreamedBlocks blocks(aStream);
  ImportCadastralPlan(anImporter, aMap, aFileName, blocks);
}

// A block without a spatial part, or with one that has no parts, counts as without geometry. When
// such objects are ignored it is only reported, and no layer is prepared for it. Otherwise it gets
// a vertex at (0, 0).
void ImportBlockObject(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock) {
  const std::string& number = aBlock.FCadastralNumber;
  const TEntitySpatial* spatial = aBlock.FSpatialData.Get();
  const bool hasGeometry = spatial && spatial->Count() > 0;
  if (!hasGeometry && Settings(anImporter).FIgnoreObjectsWithoutGeometry) {
    anImporter.AddObjectWithoutGeometry(number);
    return;
  }
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkCadastralBlocks);
  {
    // The inner scope closes the TWholeObject before the commit and stop check below, so those run
    // only after the object is whole.
    TTalmirImporter::TWholeObject whole(anImporter);
    TRef<IKorvanMapObject> object =
        PrepareMapObject(anImporter, *layer.Layer, layer.TableCaption, number, kKeyCadastralNumber);
    // This return leaves the function, so the commit and the stop check are also skipped for this
    // block.
    if (!object) return;
    // The first style of the layer draws the block's shape.
    TRef<IKorvanContour> contour = object->Shapes()->Add(-1, layer.StyleIds[0])->Contour();
    if (hasGeometry)
      WriteGeometry(anImporter, number, *spatial, *contour);
    else
      AddOriginVertex(*contour);
    SetSemValue(anImporter, *object, layer.TableCaption, 0, number, "CadastralNumber");
    // The area type and the area are written only when the total is non-empty; a block with a unit
    // code but no total writes neither.
    if (const TAreaCadastralBlock* area = aBlock.FAreaCadastralBlock.Get(); area && !area->FTotal.empty()) {
      SetSemValue(anImporter, *object, layer.TableCaption, 0, area->FUnitCode, "AreaType");
      SetSemValue(anImporter, *object, layer.TableCaption, 0, area->FTotal, "Area");
    }
  }
  anImporter.CommitChanges();
  anImporter.CheckStopped();
}

namespace {

// The contours of a bound or zone that get a shape: every one, except that a bound, when objects without
// geometry are ignored, keeps only those with parts. A zone keeps its empty contours as markers at the
// block's centre either way. Decided before the object is touched, so an empty contour never leaves an
// object half rebuilt.
std::vector<const TEntitySpatial*> ContoursToWrite(TTalmirImporter& anImporter,
                                                   const TEntitySpatialList& aContours,
                                                   bool aSkipEmptyWhenIgnoring) {
  // Empty contours are dropped only for bounds (aSkipEmptyWhenIgnoring) and only when objects
  // without geometry are ignored.
  const bool skipEmpty = aSkipEmptyWhenIgnoring && Settings(anImporter).FIgnoreObjectsWithoutGeometry;
  std::vector<const TEntitySpatial*> result;
  for (int32_t i = 0; i < aContours.Count(); ++i)
    if (!skipEmpty || aContours.Items(i)->Count() > 0) result.push_back(aContours.Items(i));
  return result;
}

// Writes one bound (aBound) or zone; nil when, ignoring objects without geometry, no contour is left to
// write, or when the object is not to be written (PrepareMapObject). A bound's walk lets messages through
// after each contour, a zone's only after the zone; a stop waits for the object's end (TWholeObject).
TRef<IKorvanMapObject> WriteBlockItem(TTalmirImporter& anImporter, const TImportLayer& aLayer,
                                      const TCadastralBlock& aBlock, const std::string& anAccountNumber,
                                      const TEntitySpatialList& aContours, bool aBound) {
  const std::vector<const TEntitySpatial*> contours = ContoursToWrite(anImporter, aContours, aBound);
  // When ignoring, an empty list returns before PrepareMapObject, so no object is found or
  // created. When not ignoring, an item with no contours at all is still prepared, and it gets
  // values but no shape. A zone with two empty contours keeps both, as two block-centre markers.
  if (contours.empty() && Settings(anImporter).FIgnoreObjectsWithoutGeometry) return nullptr;
  TRef<IKorvanMapObject> object =
      PrepareMapObject(anImporter, *aLayer.Layer, aLayer.TableCaption, anAccountNumber, kKeyAccountNumber);
  if (!object) return nullptr;
  for (const TEntitySpatial* contour : contours) {
    TRef<IKorvanContour> shape = object->Shapes()->Add(-1, aLayer.StyleIds[0])->Contour();
    // The transformation is chosen by the block's number, while an error names the object by its
    // account number.
    if (contour->Count() > 0)
      TransformContour(anImporter, aBlock.FCadastralNumber, anAccountNumber, *contour, *shape);
    else
      AddBlockCenterPoint(anImporter, aBlock.FSpatialData.Get(), aBlock.FCadastralNumber, anAccountNumber, *shape);
    // A bound checks for a stop after each of its contours; a zone checks only after the whole
    // zone.
    if (aBound) anImporter.CheckStopped();
  }
  return object;
}

} // namespace

// Every bound writes its common values. Only a TBound01 adds the water object's type and name, in
// between those values, before the registration date.
void ImportBlockBounds(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock) {
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkBounds);
  const std::string_view table = layer.TableCaption;
  for (int32_t i = 0; i < aBlock.FBounds.Count(); ++i) {
    const TBound& bound = *aBlock.FBounds.Items(i);
    {
      TTalmirImporter::TWholeObject whole(anImporter);
      if (TRef<IKorvanMapObject> object =
              WriteBlockItem(anImporter, layer, aBlock, bound.FAccountNumber, bound.FBoundaries, true)) {
        SetSemValue(anImporter, *object, table, 0, bound.FDescription, "Description");
        SetSemValue(anImporter, *object, table, 0, bound.FAccountNumber, "AccountNumber");
        SetSemValue(anImporter, *object, table, 0, bound.FMunicipalBoundaryType, "Municipal");
        SetSemValue(anImporter, *object, table, 0, bound.FInhabitedLocalityBoundaryType, "InhabitedLocality");
        SetSemValue(anImporter, *object, table, 0, aBlock.FCadastralNumber, "CadastralNumberBlock");
        if (const auto* water = dynamic_cast<const TBound01*>(&bound)) {
          SetSemValue(anImporter, *object, table, 0, water->FWaterObjectType, "WaterObjectType");
          SetSemValue(anImporter, *object, table, 0, water->FWaterObjectName, "WaterObjectName");
        }
        SetSemValue(anImporter, *object, table, 0, bound.FRegistrationDate, "RegistrationDate");
      }
    }
    // The batch is committed for index i even when the bound wrote no object.
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

// This works like the bounds, but an empty contour of a zone is always written as a block-centre
// marker, and there are fewer values.
void ImportBlockZones(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock) {
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkZones);
  const std::string_view table = layer.TableCaption;
  for (int32_t i = 0; i < aBlock.FZones.Count(); ++i) {
    const TZone& zone = *aBlock.FZones.Items(i);
    {
      TTalmirImporter::TWholeObject whole(anImporter);
      if (TRef<IKorvanMapObject> object =
              WriteBlockItem(anImporter, layer, aBlock, zone.FAccountNumber, zone.FEntitySpatials, false)) {
        SetSemValue(anImporter, *object, table, 0, zone.FDescription, "Description");
        SetSemValue(anImporter, *object, table, 0, zone.FAccountNumber, "AccountNumber");
        SetSemValue(anImporter, *object, table, 0, aBlock.FCadastralNumber, "CadastralNumberBlock");
      }
    }
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

// Each parcel's contours are copied into a local list, so the MIF/MID lookup gets that copy rather
// than the parcel's own list. The lookup runs only when objects without geometry are not ignored.
void ImportBlockParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TCadastralBlock& aBlock,
                        TPlanBlocks& aBlocks, const std::string& aFolder) {
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkParcels);
  const bool ignore = Settings(anImporter).FIgnoreObjectsWithoutGeometry;
  aBlocks.ForEachParcel([&](const TParcel& parcel, int32_t i) {
    TEntitySpatialList contours;
    CopyContours(parcel.FEntitySpatials, contours);
    if (!ignore) LookUpMifMidGeometry(anImporter, parcel.FCadastralNumber, contours, aFolder);
    ImportKptParcel(anImporter, layer, aBlock, parcel, contours);
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  });
  anImporter.CommitChanges();
}

// Three cases apply. A parcel without contours is reported, or drawn at its block's centre.
// Contours grouped by key become one object per key. All remaining contours become one object
// keyed by the parcel number. The layer's styles are the parcel shape, the full caption and the
// short caption.
void ImportKptParcel(TTalmirImporter& anImporter, const TImportLayer& aLayer, const TCadastralBlock& aBlock,
                     const TParcel& aParcel, const TEntitySpatialList& aContours) {
  // The parcel's objects are written whole before a stop is honoured.
  TTalmirImporter::TWholeObject whole(anImporter);
  const std::string& number = aParcel.FCadastralNumber;
  const bool ignore = Settings(anImporter).FIgnoreObjectsWithoutGeometry;
  const std::string& parcelStyle = aLayer.StyleIds[0];
  const std::string& fullCaption = aLayer.StyleIds[1];
  const std::string& shortCaption = aLayer.StyleIds[2];
  const auto object = [&](const std::string& aKey) {
    return PrepareMapObject(anImporter, *aLayer.Layer, aLayer.TableCaption, aKey, kKeyCadastralNumber);
  };
  // One shape of a contour, or the block's centre for a contour without parts, with its caption.
  const auto writeContour = [&](IKorvanMapObject& anObject, const std::string& aKey,
                                const TEntitySpatial& aContour) {
    TRef<IKorvanContour> shape = anObject.Shapes()->Add(-1, parcelStyle)->Contour();
    if (aContour.Count() > 0)
      WriteGeometry(anImporter, aKey, aContour, *shape);
    else
      AddBlockCenterPoint(anImporter, aBlock.FSpatialData.Get(), aBlock.FCadastralNumber, aKey, *shape);
    AddCadNumberCaption(anImporter, anObject, aContour, shortCaption, fullCaption);
  };

  // With no contours the parcel gets a single block-centre point and no caption, and this is the
  // only case that checks for a stop here.
  if (aContours.Count() == 0) {
    if (ignore) {
      anImporter.AddObjectWithoutGeometry(number);
      return;
    }
    TRef<IKorvanMapObject> item = object(number);
    if (!item) return;
    AddBlockCenterPoint(anImporter, aBlock.FSpatialData.Get(), aBlock.FCadastralNumber, number,
                        *item->Shapes()->Add(-1, parcelStyle)->Contour());
    WriteKptParcelValues(anImporter, *item, aBlock, aParcel, number);
    anImporter.CheckStopped();
    return;
  }

  // The branch is chosen by the first contour alone. When its contour number is empty, every
  // contour is grouped by key as below. When it has a contour number, the code after this branch
  // writes every contour to one object keyed by the parcel number.
  if (aContours.Items(0)->FContourNumber.empty()) {
    // Contours that carry their own numbers: one object per number. Contours of one number (the plot's
    // own and those a MIF/MID file labels with it) are shapes of one object, in add mode as in update
    // mode, written one after another in the order the numbers first come, so that each object is whole
    // before the next is begun. A stop is honoured after the plot, by the walk of the list.
    std::vector<std::pair<std::string, std::vector<const TEntitySpatial*>>> keys;
    std::map<std::string, size_t> positions;
    for (int32_t c = 0; c < aContours.Count(); ++c) {
      const TEntitySpatial& contour = *aContours.Items(c);
      // A contour's own cadastral number wins. Otherwise, for parcel "N", contour number "2" gives
      // "N(2)" and an empty contour number gives "N".
      std::string key = !contour.FCadNumber.empty() ? contour.FCadNumber
                                                    : GetContourObjectName(number, contour.FContourNumber);
      // An empty contour is reported under its own key, so that key can still be written when
      // another contour of it has parts.
      if (contour.Count() == 0 && ignore) {
        anImporter.AddObjectWithoutGeometry(key);
        continue;
      }
      // The map remembers each key's position in keys, and keys keeps the order in which keys
      // first appear. Keys B, A, B give object B with two contours, then object A.
      const auto [entry, first] = positions.try_emplace(key, keys.size());
      if (first) keys.emplace_back(std::move(key), std::vector<const TEntitySpatial*>{});
      keys[entry->second].second.push_back(&contour);
    }
    for (const auto& [key, contours] : keys) {
      // A key whose object is not to be written writes none of its contours.
      TRef<IKorvanMapObject> item = object(key);
      if (!item) continue;
      for (size_t c = 0; c < contours.size(); ++c) {
        writeContour(*item, key, *contours[c]);
        // The values go in once per object, right after its first contour.
        if (c == 0) WriteKptParcelValues(anImporter, *item, aBlock, aParcel, key);
      }
    }
    return;
  }

  // Reached when the first contour carries a contour number. If ignoring and no contour has parts,
  // the parcel is only reported.
  if (ignore && !AnyContourHasParts(aContours)) {
    anImporter.AddObjectWithoutGeometry(number);
    return;
  }
  TRef<IKorvanMapObject> item = object(number);
  if (!item) return;
  for (int32_t c = 0; c < aContours.Count(); ++c) {
    const TEntitySpatial& contour = *aContours.Items(c);
    // Empty contours are skipped only when ignoring; otherwise they become block-centre markers
    // with captions. With [empty, ring] and ignoring on, only the ring is drawn.
    if (contour.Count() > 0 || !ignore) writeContour(*item, number, contour);
  }
  WriteKptParcelValues(anImporter, *item, aBlock, aParcel, number);
}

void WriteKptParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                          const TCadastralBlock& aBlock, const TParcel& aParcel, const std::string& aKey) {
  // An empty key falls back to the parcel's number, so the plain case and the grouped case share
  // this writer.
  const std::string& key = aKey.empty() ? aParcel.FCadastralNumber : aKey;
  // The parcel's values, some forty, go to the host in one call.
  TSemValueGroup values(anImporter, anObject, kTableParcels, 0);
  const auto set = [&](const std::string& aValue, const char* aField) { values.Set(aValue, aField); };
  set(key, "CadastralNumber");
  set(GetShortCadastralNumber(key), "CadastralNumberShort");
  if (const TLandUnit* parent = aParcel.FParentCadastralNumber.Get())
    set(parent->FCadastralNumber, "CadastralNumberLandUnit");
  set(aBlock.FCadastralNumber, "CadastralNumberBlock");
  set(aParcel.FState, "State");
  set(aParcel.FDateCreated, "DateCreated");
  set(aParcel.FName, "Name");
  set(aParcel.FCategory, "Category");
  if (const TCadastralCost* cost = aParcel.FCadastralCost.Get()) WriteCadastralCost(values, *cost);
  // As with blocks, the area type and the area are written only when the area value is non-empty.
  if (const TAreaOut* area = aParcel.FArea.Get(); area && !area->FValue.empty()) {
    set(area->FUnitCode, "AreaType");
    set(area->FValue, "Area");
  }
  if (const TLocation* location = aParcel.FLocation.Get()) {
    if (const TElaboration* elaboration = location->FElaboration.Get()) WriteElaboration(values, *elaboration);
    if (const TAddress1* address = location->FAddress.Get()) WriteAddress(values, *address);
  }
  if (const TUtilization* utilization = aParcel.FUtilization.Get()) WriteUtilization(values, *utilization);
  // The group's Write comes after every Set above.
  values.Write();
}

// A failure of one object ends the walk as a critical error. AsCritical rethrows, so the batch
// commit and the stop check of that item do not run.
void ImportBlockRealtyObjects(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                              const TCadastralBlock& aBlock, TPlanBlocks& aBlocks) {
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkPlanRealtyObjects);
  aBlocks.ForEachRealtyObject([&](const TRealtyObjectItem& anObject, int32_t i) {
    AsCritical([&] { ImportRealtyObject(anImporter, layer, aBlock, anObject); });
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  });
  anImporter.CommitChanges();
}

void ImportRealtyObject(TTalmirImporter& anImporter, const TImportLayer& aLayer,
                        const TCadastralBlock& aBlock, const TRealtyObjectItem& anObject) {
  TTalmirImporter::TWholeObject whole(anImporter);
  const std::string& number = anObject.FCadastralNumber;
  // Any contour with parts counts, so an empty first contour does not hide the ones after it.
  const bool hasGeometry = AnyContourHasParts(anObject.FEntitySpatials);
  if (!hasGeometry && Settings(anImporter).FIgnoreObjectsWithoutGeometry) {
    anImporter.AddObjectWithoutGeometry(number);
    return;
  }
  TRef<IKorvanMapObject> object =
      PrepareMapObject(anImporter, *aLayer.Layer, aLayer.TableCaption, number, kKeyCadastralNumber);
  if (!object) return;
  const std::string& contourStyle = aLayer.StyleIds[0];
  const std::string& pointStyle = aLayer.StyleIds[1];
  if (!hasGeometry) {
    AddBlockCenterPoint(anImporter, aBlock.FSpatialData.Get(), aBlock.FCadastralNumber, number,
                        *object->Shapes()->Add(-1, contourStyle)->Contour());
  } else {
    for (int32_t c = 0; c < anObject.FEntitySpatials.Count(); ++c) {
      const TEntitySpatial& contour = *anObject.FEntitySpatials.Items(c);
      if (contour.Count() == 0) continue;
      // A single part with a single vertex is drawn in the point style (StyleIds[1]), so one part
      // of 4 vertices keeps the contour style. Several one-vertex parts also keep the contour
      // style.
      const bool point = contour.Count() == 1 && contour.Items(0)->VertexCount() == 1;
      WriteGeometry(anImporter, number, contour,
                    *object->Shapes()->Add(-1, point ? pointStyle : contourStyle)->Contour());
    }
  }
  // The values are written inside their own AsCritical as well, so an error while writing them
  // also becomes a critical error.
  AsCritical([&] { WriteRealtyObjectValues(anImporter, *object, aBlock, anObject); });
}

void WriteRealtyObjectValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                             const TCadastralBlock& aBlock, const TRealtyObjectItem& anItem) {
  const std::string_view table = kTableRealtyObjects;
  const auto set = [&](const std::string& aValue, const char* aField) {
    SetSemValue(anImporter, anObject, table, 0, aValue, aField);
  };
  set(anItem.FCadastralNumber, "CadastralNumber");
  set(aBlock.FCadastralNumber, "CadastralNumberBlock");
  set(anItem.FObjectType, "ObjectType");
  if (const TCadastralCost* cost = anItem.FCadastralCost.Get())
    WriteCadastralCost(anImporter, anObject, table, *cost);
  // The casts run in order and the first match wins. Buildings write the area and "Assignation",
  // constructions write key parameters and "AssignationC", and uncompleted objects write key
  // parameters and "AssignationU". Any other item writes only the common values and its address.
  if (const auto* building = dynamic_cast<const TBuilding*>(&anItem)) {
    WriteArea055(anImporter, anObject, table, building->FArea);
    set(anItem.FAssignation, "Assignation");
  } else if (const auto* building01 = dynamic_cast<const TEKptBuilding01*>(&anItem)) {
    WriteArea055(anImporter, anObject, table, building01->FArea);
    set(anItem.FAssignation, "Assignation");
  } else if (const auto* construction = dynamic_cast<const TConstruction*>(&anItem)) {
    WriteKeyParameters(anImporter, anObject, construction->FKeyParameters);
    set(anItem.FAssignation, "AssignationC");
  } else if (const auto* construction01 = dynamic_cast<const TEKptConstruction01*>(&anItem)) {
    WriteKeyParameters(anImporter, anObject, construction01->FKeyParameters);
    set(anItem.FAssignation, "AssignationC");
  } else if (const auto* uncompleted = dynamic_cast<const TUncompleted*>(&anItem)) {
    WriteKeyParameters(anImporter, anObject, uncompleted->FKeyParameters);
    set(anItem.FAssignation, "AssignationU");
  } else if (const auto* uncompleted01 = dynamic_cast<const TEKptUncompleted01*>(&anItem)) {
    WriteKeyParameters(anImporter, anObject, uncompleted01->FKeyParameters);
    set(anItem.FAssignation, "AssignationU");
  }
  if (const TAddress1* address = anItem.FAddress.Get()) WriteAddress(anImporter, anObject, table, *address);
}

// Each point is keyed by its number and drawn as one vertex. That vertex is transformed by the
// block's cadastral number, which AddPointVertex takes as its district.
void ImportBlockOMSPoints(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                          const TCadastralBlock& aBlock) {
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkOMSPoints);
  const std::string_view table = layer.TableCaption;
  for (int32_t i = 0; i < aBlock.FOMSPoints.Count(); ++i) {
    const TOMSPoint& point = *aBlock.FOMSPoints.Items(i);
    {
      TTalmirImporter::TWholeObject whole(anImporter);
      if (TRef<IKorvanMapObject> object =
              PrepareMapObject(anImporter, *layer.Layer, table, point.FNumber, kKeyNumber)) {
        // If the transformation fails, the shape added here keeps no vertex, and an error names
        // the point by its number.
        AddPointVertex(anImporter, aBlock.FCadastralNumber, point.FNumber, point.FPoint,
                       *object->Shapes()->Add(-1, layer.StyleIds[0])->Contour());
        SetSemValue(anImporter, *object, table, 0, point.FNumber, "Number");
        SetSemValue(anImporter, *object, table, 0, point.FName, "Name");
        SetSemValue(anImporter, *object, table, 0, point.FKlass, "Klass");
        SetSemValue(anImporter, *object, table, 0, aBlock.FCadastralNumber, "CadastralNumberBlock");
      }
    }
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

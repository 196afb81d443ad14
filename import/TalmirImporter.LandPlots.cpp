/*
 * Writes land plots to map layers: one object for each contour, each part and each member plot,
 * keyed by a number text that also goes into the CadastralNumber field. Each Import function
 * prepares a layer of its kind and walks the plots. It commits a batch after each plot and commits
 * all changes at the end. Every object goes through WritePlotObject, which prepares the object
 * inside a whole-object scope, adds the geometry shape and then the caption, and finally calls the
 * kind's value writer. A part's or member plot's values are written after the plot's own, so the
 * number, state and area they share replace the plot's.
 */
#include "import/TalmirImporter.LandPlots.h"

#include <functional>
#include <set>

#include "formats/elements/Parcel.h"
#include "import/TParvekSettings.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.Plans.h"
#include "import/TalmirImporter.SemValues.h"
#include "import/TalmirImporter.Structure.h"
#include "import/TalmirImporter.h"

namespace {

// In update mode PrepareMapObject finds an object by this field, and every value writer here fills
// it with the object's key, so a later import finds the object by the key it wrote.
constexpr std::string_view kKeyCadastralNumber = "CadastralNumber";

// Style ids of a land-plot layer: the object's style first, then the full and the short caption.
enum TPlotStyle : uint8_t {
  psObject = 0,
  psCaptionFull = 1,
  psCaptionShort = 2,
  // psSubParcel and psEntryParcel take the place of psObject for a part and a member plot; each
  // value indexes TImportLayer::StyleIds, which is read at indices up to 4.
  psSubParcel = 3,
  psEntryParcel = 4
};

bool Ignoring(TTalmirImporter& anImporter) {
  return anImporter.ImportSettings().FIgnoreObjectsWithoutGeometry;
}

// A missing spatial element stands as one shared empty instance with no parts and empty numbers,
// so a part or member plot without one is listed or given an origin vertex, and its contour number
// counts as empty.
const TEntitySpatial& OrEmpty(const TEntitySpatial* aContour) {
  static const TRef<TEntitySpatial> empty = MakeRef<TLfrEntitySpatial>();
  return aContour ? *aContour : *empty;
}

// One object of a plot keyed aKey, written whole: one shape of the style with the contour (the origin for
// a contour without parts), its caption, then the values aValues writes. Nothing is touched when the
// contour has no parts and objects without geometry are ignored (the key is listed), or when the object
// is not to be written (PrepareMapObject).
void WritePlotObject(TTalmirImporter& anImporter, const TImportLayer& aLayer, const TEntitySpatial& aContour,
                     const std::string& aKey, TPlotStyle aStyle,
                     const std::function<void(IKorvanMapObject&)>& aValues) {
  // The stop is checked for each object, which also covers the fallback part walk of
  // ImportExtractParcel, since that walk checks nothing itself.
  anImporter.CheckStopped();
  if (aContour.Count() == 0 && Ignoring(anImporter)) {
    anImporter.AddObjectWithoutGeometry(aKey);
    return;
  }
  // Held to the end of the function: PrepareMapObject asserts it runs inside this scope, and the
  // shapes and values below belong to the same whole object.
  TTalmirImporter::TWholeObject whole(anImporter);
  TRef<IKorvanMapObject> object =
      PrepareMapObject(anImporter, *aLayer.Layer, aLayer.TableCaption, aKey, kKeyCadastralNumber);
  // PrepareMapObject returns null in update mode when the key does not fit its field; it records
  // the error there, and nothing of this object is written.
  if (!object) return;
  // The geometry shape is added before the caption shape.
  TRef<IKorvanContour> shape = object->Shapes()->Add(-1, aLayer.StyleIds[aStyle])->Contour();
  // A contour without parts gets here only when objects without geometry are kept; it still gets
  // one vertex at the origin, so the object has a shape.
  if (aContour.Count() > 0)
    WriteGeometry(anImporter, aKey, aContour, *shape);
  else
    AddOriginVertex(*shape);
  // The caption goes at the contour's mass centre, or at the origin for an empty contour; the
  // caption setting picks the short or the full style, or adds no caption.
  AddCadNumberCaption(anImporter, *object, aContour, aLayer.StyleIds[psCaptionShort],
                      aLayer.StyleIds[psCaptionFull]);
  aValues(*object);
}

// The contour's own cadastral number wins. Otherwise plot N with contour 2 gives "N(2)", no
// contour number gives "N", and an empty plot number gives just "2".
std::string ContourKey(const std::string& aNumber, const TEntitySpatial& aContour) {
  return !aContour.FCadNumber.empty() ? aContour.FCadNumber
                                      : GetContourObjectName(aNumber, aContour.FContourNumber);
}

// aKey is the part's entry in SubParcelKeys. A part without an area value keeps the plot's area,
// while its state replaces the plot's even when empty.
void ImportSubParcel(TTalmirImporter& anImporter, const TImportLayer& aLayer, const TParcel& aParcel,
                     int32_t anIndex, const std::string& aKey) {
  const TSubParcel& part = *aParcel.FSubParcels.Items(anIndex);
  WritePlotObject(anImporter, aLayer, OrEmpty(part.FEntitySpatial.Get()), aKey, psSubParcel,
                  [&](IKorvanMapObject& anObject) {
                    WriteExtractParcelValues(anImporter, anObject, aParcel, aKey);
                    WriteSubParcelValues(anImporter, anObject, aKey, part.FState, part.FEncumbrance.Get(),
                                         part.FArea.Get());
                  });
}

// A member plot is keyed by its own number and contour number, not by the host plot's; it carries
// the host's values, then its own state and area, and no encumbrance.
void ImportEntryParcel(TTalmirImporter& anImporter, const TImportLayer& aLayer, const TParcel& aParcel,
                       const TEntryParcel& anEntry) {
  const TEntitySpatial& contour = OrEmpty(anEntry.FEntitySpatial.Get());
  const std::string key = GetContourObjectName(anEntry.FCadastralNumber, contour.FContourNumber);
  WritePlotObject(anImporter, aLayer, contour, key, psEntryParcel, [&](IKorvanMapObject& anObject) {
    WriteExtractParcelValues(anImporter, anObject, aParcel, key);
    WriteSubParcelValues(anImporter, anObject, key, anEntry.FState, nullptr, anEntry.FArea.Get());
  });
}

// A sub-object the file gave; nil for one it lacks, which the model leaves as the empty instance all such
// holders share.
template <class T> const T* GivenByFile(const TSubObject<T>& aSubObject) {
  const T* object = aSubObject.Get();
  return object && !talmir_detail::SharedEmptyMaker(object) ? object : nullptr;
}

// Every plot value goes to record 0 of the parcels table.
void SetText(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const std::string& aValue,
             const char* aField) {
  SetSemValue(anImporter, anObject, kTableParcels, 0, aValue, aField);
}

// The values plots of extracts and plots being formed share.
void WritePlotBaseValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TParcel& aParcel) {
  const std::string_view table = kTableParcels;
  SetText(anImporter, anObject, aParcel.FCadastralBlockNumber, "CadastralNumberBlock");
  SetText(anImporter, anObject, aParcel.FState, "State");
  SetText(anImporter, anObject, aParcel.FDateCreated, "DateCreated");
  // Only a TParcelLfr05 carries a foundation date; for other plots the field is not written.
  if (const auto* listed = dynamic_cast<const TParcelLfr05*>(&aParcel))
    SetText(anImporter, anObject, listed->FFoundationDate, "FoundationDate");
  SetText(anImporter, anObject, aParcel.FName, "Name");
  SetText(anImporter, anObject, aParcel.FCategory, "Category");
  if (const TCadastralCost* cost = aParcel.FCadastralCost.Get())
    WriteCadastralCost(anImporter, anObject, table, *cost);
  // Type and area are written together, and only when the value is not empty, so an empty area
  // leaves the area a found object had.
  if (const TAreaOut* area = aParcel.FArea.Get(); area && !area->FValue.empty()) {
    SetText(anImporter, anObject, area->FUnitCode, "AreaType");
    SetText(anImporter, anObject, area->FValue, "Area");
  }
  // A plot without a location keeps the elaboration and address an object found again has.
  if (const TLocation* location = GivenByFile(aParcel.FLocation)) {
    if (const TElaboration* elaboration = location->FElaboration.Get())
      WriteElaboration(anImporter, anObject, table, *elaboration);
    if (const TAddress1* address = location->FAddress.Get())
      WriteAddress(anImporter, anObject, table, *address);
  }
  if (const TUtilization* utilization = aParcel.FUtilization.Get())
    WriteUtilization(anImporter, anObject, table, *utilization);
  // An empty special note is not written, unlike the text fields above, which are written whatever
  // their value.
  if (!aParcel.FSpecialNote.empty()) SetText(anImporter, anObject, aParcel.FSpecialNote, "LocAddressNote");
  if (const TTerritorialZone* zone = aParcel.FTerritorialZone.Get())
    WriteTerritorialZone(anImporter, anObject, table, *zone);
}

} // namespace

std::vector<std::string> SubParcelKeys(const TParcel& aParcel) {
  const std::string& number = aParcel.FCadastralNumber;
  std::vector<std::string> keys;
  std::set<std::string> used;
  for (int32_t i = 0; i < aParcel.FSubParcels.Count(); ++i) {
    const TSubParcel& part = *aParcel.FSubParcels.Items(i);
    const std::string& contourNumber = OrEmpty(part.FEntitySpatial.Get()).FContourNumber;
    std::string key = JoinNumber(number, contourNumber);
    // For plot N with parts whose contour numbers are "2", "" and "": part 0 gets "N/2"; part 1
    // tries "N/2", which is taken, then "N/3"; part 2 starts at position 3, finds "N/3" taken and
    // gets "N/4".
    if (contourNumber.empty()) {
      int32_t position = i + 1;
      do
        key = JoinNumber(number, std::to_string(position++));
      while (used.count(key) > 0 || key == number);
    }
    // Keys taken from contour numbers are recorded too, so a generated key steps past any that
    // came earlier.
    used.insert(key);
    keys.push_back(std::move(key));
  }
  return keys;
}

void ImportExtractParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TParcelList& aParcels,
                          bool aWithParts) {
  // When plot import is off nothing is written, and no layer is prepared.
  if (!anImporter.ImportSettings().FImportParсels) return;
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkExtractParcels);
  for (int32_t i = 0; i < aParcels.Count(); ++i) {
    const TParcel& parcel = *aParcels.Items(i);
    ImportExtractParcel(anImporter, layer, parcel, parcel.FEntitySpatials, aWithParts);
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

void ImportExtractParcel(TTalmirImporter& anImporter, const TImportLayer& aLayer, const TParcel& aParcel,
                         const TEntitySpatialList& aContours, bool aWithParts) {
  const std::string& number = aParcel.FCadastralNumber;
  // tried counts every contour, part and member plot walked, whether or not an object came of it;
  // it only decides the fallback at the end.
  int32_t tried = 0;
  for (int32_t c = 0; c < aContours.Count(); ++c, ++tried) {
    const TEntitySpatial& contour = *aContours.Items(c);
    const std::string key = ContourKey(number, contour);
    WritePlotObject(anImporter, aLayer, contour, key, psObject, [&](IKorvanMapObject& anObject) {
      WriteExtractParcelValues(anImporter, anObject, aParcel, key);
    });
    anImporter.CheckStopped();
  }
  // The keys are computed once, so a part gets the same key in the main walk and in the fallback.
  const std::vector<std::string> partKeys = SubParcelKeys(aParcel);
  if (aWithParts) {
    for (int32_t p = 0; p < aParcel.FSubParcels.Count(); ++p, ++tried) {
      ImportSubParcel(anImporter, aLayer, aParcel, p, partKeys[static_cast<size_t>(p)]);
      anImporter.CheckStopped();
    }
  }
  for (int32_t e = 0; e < aParcel.FEntryParcels.Count(); ++e, ++tried) {
    ImportEntryParcel(anImporter, aLayer, aParcel, *aParcel.FEntryParcels.Items(e));
    anImporter.CheckStopped();
  }
  // Fallback: a plot with no contour and no member plot, whose parts were not walked, still writes
  // its parts even when aWithParts is false. A plot with none of these writes nothing and is not
  // listed as without geometry.
  if (tried > 0) return;
  for (int32_t p = 0; p < aParcel.FSubParcels.Count(); ++p)
    ImportSubParcel(anImporter, aLayer, aParcel, p, partKeys[static_cast<size_t>(p)]);
}

void WriteExtractParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TParcel& aParcel,
                              const std::string& aKey) {
  // CadastralNumber holds the object's key, such as "N(2)" for a contour.
  SetText(anImporter, anObject, aKey, "CadastralNumber");
  // The short number is the key's last ':'-separated piece, so "A:B:C(2)" gives "C(2)".
  SetText(anImporter, anObject, GetShortCadastralNumber(aKey), "CadastralNumberShort");
  // The parent land unit whenever the file gives one, its number empty or not.
  if (const TLandUnit* parent = GivenByFile(aParcel.FParentCadastralNumber))
    SetText(anImporter, anObject, parent->FCadastralNumber, "CadastralNumberLandUnit");
  else if (aKey != aParcel.FCadastralNumber)
    SetText(anImporter, anObject, aParcel.FCadastralNumber, "CadastralNumberLandUnit");
  // When the file gives no parent, the plot number became the land unit only for an object keyed
  // apart from it, such as a contour "N(2)"; an object keyed by the plot number itself gets none.
  WritePlotBaseValues(anImporter, anObject, aParcel);
  // The plot's rights and encumbrances are written to each object of the plot: contour, part and
  // member plot.
  WriteRights(anImporter, anObject, aParcel.FRights);
  WriteEncumbrances(anImporter, anObject, aParcel.FEncumbrances);
}

void WriteSubParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const std::string& aKey,
                          const std::string& aState, const TEncumbrance* anEncumbrance,
                          const TAreaOut* anArea) {
  SetText(anImporter, anObject, aKey, "CadastralNumber");
  // The part's state replaces the plot's even when empty; its area replaces the plot's only when a
  // value is given.
  SetText(anImporter, anObject, aState, "State");
  if (anArea && !anArea->FValue.empty()) {
    SetText(anImporter, anObject, anArea->FUnitCode, "AreaType");
    SetText(anImporter, anObject, anArea->FValue, "Area");
  }
  // A part without an encumbrance keeps the encumbrance rows written for the plot.
  if (!anEncumbrance) return;
  SetText(anImporter, anObject, anEncumbrance->FTypeCode, "Encumbrance");
  // The encumbrance records are cleared first, which also removes the plot's rows written just
  // before by WriteExtractParcelValues, so a part with an encumbrance carries only its own.
  DeleteSemRecords(*anObject.SemData(), kTableEncumbrances);
  WriteEncumbrance(anImporter, anObject, *anEncumbrance);
}

void ImportOffspringParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                            const TOffspringParcelList& aParcels) {
  if (!anImporter.ImportSettings().FImportParсels) return;
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkOffspringParcels);
  for (int32_t i = 0; i < aParcels.Count(); ++i) {
    const TOffspringParcel& parcel = *aParcels.Items(i);
    for (int32_t c = 0; c < parcel.FEntitySpatials.Count(); ++c) {
      const TEntitySpatial& contour = *parcel.FEntitySpatials.Items(c);
      const std::string key = GetContourObjectName(parcel.FCadastralNumber, contour.FContourNumber);
      // Offspring plots get only the two number fields.
      WritePlotObject(anImporter, layer, contour, key, psObject, [&](IKorvanMapObject& anObject) {
        SetText(anImporter, anObject, key, "CadastralNumber");
        SetText(anImporter, anObject, GetShortCadastralNumber(key), "CadastralNumberShort");
      });
    }
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

void ImportFormingParcels(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TParcelList& aParcels) {
  if (!anImporter.ImportSettings().FImportParсels) return;
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkFormingParcels);
  for (int32_t i = 0; i < aParcels.Count(); ++i) {
    const TParcel& parcel = *aParcels.Items(i);
    for (int32_t c = 0; c < parcel.FEntitySpatials.Count(); ++c) {
      const TEntitySpatial& contour = *parcel.FEntitySpatials.Items(c);
      const std::string key = GetContourObjectName(parcel.FCadastralNumber, contour.FContourNumber);
      // Plots being formed get WriteFormingParcelValues, which writes no rights or encumbrances.
      WritePlotObject(anImporter, layer, contour, key, psObject, [&](IKorvanMapObject& anObject) {
        WriteFormingParcelValues(anImporter, anObject, parcel, key);
      });
    }
    anImporter.CommitBatch(i);
    anImporter.CheckStopped();
  }
  anImporter.CommitChanges();
}

void WriteFormingParcelValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TParcel& aParcel,
                              const std::string& aKey) {
  SetText(anImporter, anObject, aKey, "CadastralNumber");
  SetText(anImporter, anObject, GetShortCadastralNumber(aKey), "CadastralNumberShort");
  // The parent is taken as the model gives it, without the GivenByFile test, and the plot number
  // is not used in its place when it is absent.
  if (const TLandUnit* parent = aParcel.FParentCadastralNumber.Get())
    SetText(anImporter, anObject, parent->FCadastralNumber, "CadastralNumberLandUnit");
  WritePlotBaseValues(anImporter, anObject, aParcel);
}

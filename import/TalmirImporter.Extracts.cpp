#include "import/TalmirImporter.Extracts.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/evbase/EVBaseFile.h"
#include "import/TParvekSettings.h"
#include "import/TalmirImporter.MapObjects.h"
#include "import/TalmirImporter.SemValues.h"
#include "import/TalmirImporter.Structure.h"
#include "import/TalmirImporter.h"

using namespace EVBaseFile;

namespace {

constexpr std::string_view kKeyCadastralNumber = "CadastralNumber";

using TContours = std::vector<TRef<TContour>>;

bool Ignoring(TTalmirImporter& anImporter) {
  return anImporter.ImportSettings().FIgnoreObjectsWithoutGeometry;
}

// The text of a member of a sub-object that may be nil.
template <class T, class TBase> const std::string& TextOf(const T* anObject, std::string TBase::*aMember) {
  static const std::string empty;
  return anObject ? static_cast<const TBase&>(*anObject).*aMember : empty;
}

// Every contour of a list built from its spatial elements, in order.
template <class TList> TContours BuildContours(const TList& aList) {
  TContours contours;
  for (int32_t i = 0; i < aList.Count(); ++i) {
    const auto* spatial = aList.Items(i)->FEntitySpatial.Get();
    contours.push_back(spatial ? spatial->CreateContour() : MakeRef<TContour>());
  }
  return contours;
}

const TCommonData* CommonOf(const TObjectCommonData* anObject) {
  return anObject ? anObject->FCommonData.Get() : nullptr;
}

void SetText(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTable,
             const std::string& aValue, const char* aField) {
  SetSemValue(anImporter, anObject, aTable, 0, aValue, aField);
}

// The building or construction of an extract about it: one object with a shape per contour. While objects
// without geometry are ignored, a contour without elements ends the walk (the number is listed): the
// shapes before it stay and the values are not written, except into an object added now, which would
// otherwise be left without its key; with no shape before it the object is not touched at all. An
// extract without contours gives the object with its values. aCheckBeforeCommit: a stop is looked for
// before the closing commit too, not only by the commit itself.
void ImportAboutRealty(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const std::string& aNumber,
                       const TContours& aContours, bool aCheckBeforeCommit,
                       const std::function<void(IKorvanMapObject&)>& aValues) {
  if (!anImporter.ImportSettings().FImportRealtyObjects) return;
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkRealtyObjects);
  size_t count = aContours.size();
  if (Ignoring(anImporter))
    for (size_t i = 0; i < aContours.size(); ++i)
      if (aContours[i]->Count() == 0) {
        count = i;
        anImporter.AddObjectWithoutGeometry(aNumber);
        break;
      }
  const bool cut = count < aContours.size();
  const auto finish = [&] {
    if (aCheckBeforeCommit) anImporter.CheckStopped();
    anImporter.CommitChanges();
  };
  if (cut && count == 0) {
    finish();
    return;
  }
  {
    TTalmirImporter::TWholeObject whole(anImporter);
    bool added = false;
    if (TRef<IKorvanMapObject> object =
            PrepareMapObject(anImporter, *layer.Layer, layer.TableCaption, aNumber, kKeyCadastralNumber, &added)) {
      for (size_t i = 0; i < count; ++i) {
        const TContour& contour = *aContours[i];
        TRef<IKorvanContour> shape = object->Shapes()->Add(-1, layer.StyleIds[0])->Contour();
        if (contour.Count() > 0)
          WriteGeometry(anImporter, aNumber, contour, *shape);
        else
          AddOriginVertex(*shape);
      }
      if (!cut || added) aValues(*object);
    }
  }
  finish();
}

// The building or construction of an extract of its main characteristics, until a contour without
// elements while objects without geometry are ignored (after the contours before it, the number is
// listed). In add mode every contour is an object of its own with the full values; aBatch: a batch commit
// comes after each, before its stop check. In update mode the contours are the shapes of the one object
// the number finds or adds, written whole before any commit, with its values once.
void ImportBaseParamsRealty(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const std::string& aNumber,
                            const TContours& aContours, bool aBatch,
                            const std::function<void(IKorvanMapObject&)>& aValues) {
  if (!anImporter.ImportSettings().FImportRealtyObjects) return;
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkRealtyObjects);
  size_t count = aContours.size();
  if (Ignoring(anImporter))
    for (size_t i = 0; i < aContours.size() && count == aContours.size(); ++i)
      if (aContours[i]->Count() == 0) count = i;
  const auto addShape = [&](IKorvanMapObject& anObject, const TContour& aContour) {
    TRef<IKorvanContour> shape = anObject.Shapes()->Add(-1, layer.StyleIds[0])->Contour();
    if (aContour.Count() > 0)
      WriteGeometry(anImporter, aNumber, aContour, *shape);
    else
      AddOriginVertex(*shape);
  };
  // A key its field cannot hold is refused for every contour alike, and lists nothing.
  bool written = count == 0;
  if (anImporter.ImportSettings().FUpdateExistsObjects) {
    if (count > 0) {
      TTalmirImporter::TWholeObject whole(anImporter);
      if (TRef<IKorvanMapObject> object =
              PrepareMapObject(anImporter, *layer.Layer, layer.TableCaption, aNumber, kKeyCadastralNumber)) {
        for (size_t i = 0; i < count; ++i) addShape(*object, *aContours[i]);
        aValues(*object);
        written = true;
      }
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      {
        TTalmirImporter::TWholeObject whole(anImporter);
        TRef<IKorvanMapObject> object =
            PrepareMapObject(anImporter, *layer.Layer, layer.TableCaption, aNumber, kKeyCadastralNumber);
        if (!object) break;
        addShape(*object, *aContours[i]);
        aValues(*object);
        written = true;
      }
      if (aBatch) anImporter.CommitBatch(static_cast<int32_t>(i));
      anImporter.CheckStopped();
    }
  }
  if (written && count < aContours.size()) anImporter.AddObjectWithoutGeometry(aNumber);
  anImporter.CheckStopped();
  anImporter.CommitChanges();
}

template <class TRecord>
void WriteBuildValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TRecord& aRecord,
                      const TCommonData* aCommon, const std::string& aNumber) {
  const std::string_view table = kTableRealtyObjects;
  SetText(anImporter, anObject, table, aNumber, "CadastralNumber");
  SetText(anImporter, anObject, table, TextOf(aCommon, &TCommonData::FQuarterCadNumber),
          "CadastralNumberBlock");
  SetText(anImporter, anObject, table, TextOf(aCommon ? aCommon->FType.Get() : nullptr, &TDict::FCode),
          "ObjectType");
  const auto* params = aRecord.FParams.Get();
  SetText(anImporter, anObject, table, TextOf(params ? params->FPurpose.Get() : nullptr, &TDict::FCode),
          "Assignation");
  if (const std::string& cost = TextOf(aRecord.FCost.Get(), &TValueBase::FValue); !cost.empty())
    SetText(anImporter, anObject, table, cost, "CadastralCost");
  if (params) WriteArea055(anImporter, anObject, table, params->FArea);
  if (const auto* address = aRecord.FAddressLocation.Get())
    WriteExtractAddress(anImporter, anObject, table, *address);
}

template <class TRecord>
void WriteConstructionValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TRecord& aRecord,
                             const TCommonData* aCommon, const std::string& aNumber, bool aCostAlways) {
  const std::string_view table = kTableRealtyObjects;
  SetText(anImporter, anObject, table, aNumber, "CadastralNumber");
  SetText(anImporter, anObject, table, TextOf(aCommon, &TCommonData::FQuarterCadNumber),
          "CadastralNumberBlock");
  SetText(anImporter, anObject, table, TextOf(aCommon ? aCommon->FType.Get() : nullptr, &TDict::FCode),
          "ObjectType");
  const TParamsConstructionAll* params = aRecord.FParams.Get();
  SetText(anImporter, anObject, table, TextOf(params, &TParamsConstructionAll::FPurpose), "AssignationC");
  const std::string& cost = TextOf(aRecord.FCost.Get(), &TValueBase::FValue);
  if (aCostAlways || !cost.empty()) SetText(anImporter, anObject, table, cost, "CadastralCost");
  if (params)
    for (int32_t i = 0; i < params->FBaseParameters.Count(); ++i)
      WriteArea055(anImporter, anObject, table, params->FBaseParameters.Items(i)->FArea);
  if (const auto* address = aRecord.FAddressLocation.Get())
    WriteExtractAddress(anImporter, anObject, table, *address);
  if (params && params->FBaseParameters.Count() > 0)
    WriteConstructionParameters(anImporter, anObject, params->FBaseParameters);
}

// A land plot of its extract: contours (and parts, for the extract about the plot) decided first.
struct TLandPlot {
  std::string Number;
  TContours Contours;
  std::vector<TContours> Parts;
  // Whether the record has contours or parts at all, with elements or without.
  bool HasContoursOrParts = false;
  std::function<void(IKorvanMapObject&)> Values;
};

// The object of a land plot, written whole; nothing when it is not to be written (PrepareMapObject).
void WriteLandPlotObject(TTalmirImporter& anImporter, const TImportLayer& aLayer, const TLandPlot& aPlot) {
  const bool ignore = Ignoring(anImporter);
  const std::string& number = aPlot.Number;
  TTalmirImporter::TWholeObject whole(anImporter);
  TRef<IKorvanMapObject> object =
      PrepareMapObject(anImporter, *aLayer.Layer, aLayer.TableCaption, number, kKeyCadastralNumber);
  if (!object) return;
  const std::string& style = aLayer.StyleIds[0];
  const auto caption = [&](const TContour& aContour) {
    AddCadNumberCaption(anImporter, *object, aContour, aLayer.StyleIds[2], aLayer.StyleIds[1]);
  };
  if (ignore && aPlot.Contours.empty()) anImporter.AddObjectWithoutGeometry(number);
  for (const TRef<TContour>& contour : aPlot.Contours) {
    if (contour->Count() > 0) {
      WriteGeometry(anImporter, number, *contour, *object->Shapes()->Add(-1, style)->Contour());
      caption(*contour);
    } else if (!ignore) {
      AddOriginVertex(*object->Shapes()->Add(-1, style)->Contour());
    } else {
      anImporter.AddObjectWithoutGeometry(number);
    }
    anImporter.CheckStopped();
  }
  // Every part is one shape, ignoring or not: a contour without elements stands in it as the origin, and a
  // part without any contour leaves its shape empty.
  for (const TContours& part : aPlot.Parts) {
    TRef<IKorvanContour> shape = object->Shapes()->Add(-1, style)->Contour();
    for (const TRef<TContour>& contour : part) {
      if (contour->Count() > 0) {
        WriteGeometry(anImporter, number, *contour, *shape, true);
        caption(*contour);
      } else {
        AddOriginVertex(*shape);
      }
    }
    anImporter.CheckStopped();
  }
  if (object->Shapes()->Count() == 0) {
    anImporter.AddWarning(
        Format("Выявлен объект без координат (Кадастровый номер объекта: %s). Согласно настройкам, "
               "объект был импортирован в координаты (0, 0)",
               {number}));
    AddOriginVertex(*object->Shapes()->Add(-1, style)->Contour());
  }
  aPlot.Values(*object);
}

void ImportLandPlot(TTalmirImporter& anImporter, IKorvanVectorMap& aMap, const TLandPlot& aPlot) {
  if (!anImporter.ImportSettings().FImportParсels) return;
  TImportLayer layer = PrepareImportLayer(anImporter, aMap, ilkParcels);
  const bool ignore = Ignoring(anImporter);
  const std::string& number = aPlot.Number;
  // Contours without elements still make the object: it is listed for each and, left without a shape,
  // lies at the origin with the warning.
  if (ignore && !aPlot.HasContoursOrParts) {
    anImporter.AddObjectWithoutGeometry(number);
    anImporter.CommitChanges();
    anImporter.CheckStopped();
    return;
  }
  WriteLandPlotObject(anImporter, layer, aPlot);
  anImporter.CommitChanges();
  anImporter.CheckStopped();
}

// aLandUnit: the number of the first land unit the record links to; none when it links to none.
template <class TRecord>
void WriteLandValues(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TRecord& aRecord,
                     const std::string& aNumber, const std::optional<std::string>& aLandUnit) {
  const std::string_view table = kTableParcels;
  SetText(anImporter, anObject, table, aNumber, "CadastralNumber");
  SetText(anImporter, anObject, table, GetShortCadastralNumber(aNumber), "CadastralNumberShort");
  if (aLandUnit) SetText(anImporter, anObject, table, *aLandUnit, "CadastralNumberLandUnit");
  const auto* object = aRecord.FObject.Get();
  const TCommonData* common = object ? object->FCommonData.Get() : nullptr;
  SetText(anImporter, anObject, table, TextOf(common, &TCommonData::FQuarterCadNumber),
          "CadastralNumberBlock");
  SetText(anImporter, anObject, table, TextOf(aRecord.FRecordInfo.Get(), &TRecordInfo::FRegistrationDate),
          "DateCreated");
  SetText(anImporter, anObject, table, TextOf(object ? object->FSubtype.Get() : nullptr, &TDict::FCode),
          "Name");
  const TParamsLandCategoryUses* params = aRecord.FParams.Get();
  SetText(anImporter, anObject, table, TextOf(params ? params->FCategory.Get() : nullptr, &TDict::FCode),
          "Category");
  if (const std::string& cost = TextOf(aRecord.FCost.Get(), &TValueBase::FValue); !cost.empty())
    SetText(anImporter, anObject, table, cost, "CadastralCost");
  if (const std::string& area = TextOf(params ? params->FArea.Get() : nullptr, &TValueBase::FValue);
      !area.empty()) {
    SetText(anImporter, anObject, table, "055", "AreaType");
    SetText(anImporter, anObject, table, area, "Area");
  }
  if (const auto* address = aRecord.FAddressLocation.Get())
    WriteExtractAddress(anImporter, anObject, table, *address);
}

template <class TNumbers> std::optional<std::string> FirstCadNumber(const TNumbers& aNumbers) {
  if (aNumbers.Count() == 0) return std::nullopt;
  return aNumbers.Items(0)->FCadNumber;
}

} // namespace

void ImportAboutPropertyLand(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                             const TExtractAboutPropertyLandFile& aFile) {
  const TLandRecordAboutProperty& record = *aFile.FLandRecord;
  TLandPlot plot;
  if (const TObjectLand* object = record.FObject.Get())
    plot.Number = TextOf(object->FCommonData.Get(), &TCommonData::FCadNumber);
  if (const TContoursLocationBorders* location = record.FContoursLocation.Get())
    plot.Contours = BuildContours(location->FContours);
  if (anImporter.ImportSettings().FImportParсelsParts)
    for (int32_t i = 0; i < record.FObjectParts.Count(); ++i)
      plot.Parts.push_back(BuildContours(record.FObjectParts.Items(i)->FContours));
  plot.HasContoursOrParts = !plot.Contours.empty() || record.FObjectParts.Count() > 0;
  std::optional<std::string> landUnit;
  if (const TCadLinksLandAll* links = record.FCadLinks.Get())
    if (const TCommonLand* common = links->FCommonLand.Get())
      landUnit = FirstCadNumber(common->FCommonLandParts);
  plot.Values = [&](IKorvanMapObject& anObject) {
    WriteLandValues(anImporter, anObject, record, plot.Number, landUnit);
    WriteRightRecords(anImporter, anObject, aFile.FRightRecords);
    WriteRestrictRecords(anImporter, anObject, aFile.FRestrictRecords);
  };
  ImportLandPlot(anImporter, aMap, plot);
}

void ImportBaseParamsLand(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                          const TExtractBaseParamsLandFile& aFile) {
  const TLandRecordBaseParams& record = *aFile.FLandRecord;
  TLandPlot plot;
  if (const TObjectLandAndWithdrawal* object = record.FObject.Get())
    plot.Number = TextOf(object->FCommonData.Get(), &TCommonData::FCadNumber);
  plot.Contours = BuildContours(record.FContours);
  plot.HasContoursOrParts = !plot.Contours.empty();
  std::optional<std::string> landUnit;
  if (const TCadLinksLandIncludedOld* links = record.FCadLinks.Get())
    landUnit = FirstCadNumber(links->FIncludedObjects);
  plot.Values = [&](IKorvanMapObject& anObject) {
    WriteLandValues(anImporter, anObject, record, plot.Number, landUnit);
    WriteRightRecords(anImporter, anObject, aFile.FRightRecords);
    WriteRestrictRecords(anImporter, anObject, aFile.FRestrictRecords);
  };
  ImportLandPlot(anImporter, aMap, plot);
}

void ImportAboutPropertyBuild(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                              const TExtractAboutPropertyBuildFile& aFile) {
  const TBuildRecordAboutProperty& record = *aFile.FBuildRecord;
  const TCommonData* common = CommonOf(record.FObject.Get());
  const std::string number = TextOf(common, &TCommonData::FCadNumber);
  ImportAboutRealty(
      anImporter, aMap, number, BuildContours(record.FContours), true,
      [&](IKorvanMapObject& anObject) { WriteBuildValues(anImporter, anObject, record, common, number); });
}

void ImportAboutPropertyConstruction(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                                     const TExtractAboutPropertyConstructionFile& aFile) {
  const TConstructionRecordAboutProperty& record = *aFile.FConstructionRecord;
  const TCommonData* common = CommonOf(record.FObjectCommonData.Get());
  const std::string number = TextOf(common, &TCommonData::FCadNumber);
  ImportAboutRealty(anImporter, aMap, number, BuildContours(record.FContours), false,
                    [&](IKorvanMapObject& anObject) {
                      WriteConstructionValues(anImporter, anObject, record, common, number, true);
                    });
}

void ImportBaseParamsBuild(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                           const TExtractBaseParamsBuildFile& aFile) {
  const TBuildRecordBaseParams& record = *aFile.FBuildRecord;
  const TCommonData* common = CommonOf(record.FObject.Get());
  const std::string number = TextOf(common, &TCommonData::FCadNumber);
  ImportBaseParamsRealty(
      anImporter, aMap, number, BuildContours(record.FContours), false,
      [&](IKorvanMapObject& anObject) { WriteBuildValues(anImporter, anObject, record, common, number); });
}

void ImportBaseParamsConstruction(TTalmirImporter& anImporter, IKorvanVectorMap& aMap,
                                  const TExtractBaseParamsConstructionFile& aFile) {
  const TConstructionRecordBaseParams& record = *aFile.FConstructionRecord;
  const TCommonData* common = CommonOf(record.FObject.Get());
  const std::string number = TextOf(common, &TCommonData::FCadNumber);
  ImportBaseParamsRealty(anImporter, aMap, number, BuildContours(record.FContours), true,
                         [&](IKorvanMapObject& anObject) {
                           WriteConstructionValues(anImporter, anObject, record, common, number, false);
                         });
}

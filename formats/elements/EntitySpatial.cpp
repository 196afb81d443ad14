#include "formats/elements/EntitySpatial.h"

#include <vector>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "formats/recognition/TalmirFileInfoData.h"

namespace {

// The text of an element without a copy when it is one text node, as coordinates are; otherwise put
// together in aScratch.
std::string_view TextOf(const TXMLNode* aNode, std::string& aScratch) {
  if (!aNode) return {};
  const TXMLNode* first = aNode->FirstChild();
  if (!first) return {};
  if (!first->NextSibling() && (first->NodeType() == ntText || first->NodeType() == ntCData))
    return first->NodeValue();
  aScratch = aNode->Text();
  return aScratch;
}

std::string_view AttributeOf(const TXMLNode* aNode, const std::string& aName) {
  const TXMLAttribute* attribute = aNode ? aNode->FindAttribute(aName) : nullptr;
  return attribute ? attribute->Value : std::string_view();
}

// Where a coordinate was read, for the message of a bad one.
struct TCoordinatePlace {
  const TXMLNode* FElement; // the ordinate (or the unit when it has none)
  size_t FPart;             // spatial element, from 0
  size_t FPoint;            // unit, from 0
};

[[noreturn]] void RaiseCoordinateError(const TCoordinatePlace& aPlace, std::string_view aX, std::string_view aY,
                                       const std::string_view* aRadius, const std::string& aMessage) {
  std::string values = Format("X=\"%s\" Y=\"%s\"", {aX, aY});
  if (aRadius) values += Format(" R=\"%s\"", {*aRadius});
  throw EEntitySpatialError(
      Format("Ошибка получения координат %s (элемент \"%s\", часть %d, точка %d). Ошибка: %s",
             {values, aPlace.FElement ? aPlace.FElement->NodeName() : std::string_view(),
              static_cast<long long>(aPlace.FPart + 1), static_cast<long long>(aPlace.FPoint + 1), aMessage}));
}

// Both ordinates, and the radius when there is one; ',' is taken as the decimal separator too.
void ParseCoordinates(const TCoordinatePlace& aPlace, std::string_view aX, std::string_view aY,
                      const std::string_view* aRadius, double& aXValue, double& aYValue, double& aRadiusValue) {
  try {
    aXValue = StrToFloatInv(aX);
    aYValue = StrToFloatInv(aY);
    if (aRadius) aRadiusValue = StrToFloatInv(*aRadius);
  } catch (const EConvertError& e) {
    RaiseCoordinateError(aPlace, aX, aY, aRadius, e.Message());
  }
}

// The names of a family with the prefixes of the current file resolved, once per spatial.
struct TResolvedNames {
  explicit TResolvedNames(const TEntitySpatial::TSpatialNames& aNames)
      : FSpatialElement(aNames.FSpatialElement.Name()), FUnit(aNames.FUnit.Name()),
        FOrdinate(aNames.FOrdinate.Name()), FX(aNames.FX), FY(aNames.FY),
        FRadius(aNames.FRadius.IsSet() ? aNames.FRadius.Name() : std::string()),
        FHasRadius(aNames.FRadius.IsSet()), FOrdinatesAsAttributes(aNames.FOrdinatesAsAttributes) {}

  std::string FSpatialElement;
  std::string FUnit;
  std::string FOrdinate;
  std::string FX;
  std::string FY;
  std::string FRadius;
  bool FHasRadius;
  bool FOrdinatesAsAttributes;
};

constexpr std::string_view kCircle = "Окружность";

// One part per spatial element named anElementName under aNode, filled by aReadUnit (part, unit,
// element index, unit index) for each node aUnitPath selects under the element; an element without
// units gives an empty part. Units that repeat the first at the end close the ring.
template <class TReadUnit>
void ReadParts(TContour& aContour, const TXMLNode* aNode, const std::string& anElementName,
               const std::string& aUnitPath, TReadUnit aReadUnit) {
  std::vector<const TXMLNode*> elements;
  if (!aNode->SelectNodes(anElementName, elements)) return;
  std::vector<const TXMLNode*> units;
  for (size_t e = 0; e < elements.size(); ++e) {
    TRef<TContourPart> part = MakeRef<TContourPart>();
    elements[e]->SelectNodes(aUnitPath, units);
    part->SetCapacity(static_cast<int32_t>(units.size()));
    for (size_t u = 0; u < units.size(); ++u) aReadUnit(*part, units[u], e, u);
    if (units.size() > 2) CloseRepeatedRing(*part);
    aContour.Add(part.Get());
  }
}

const TEntitySpatial::TSpatialNames kCadastralNames{EntitySpatialNS(":SpatialElement"),
                                                    EntitySpatialNS(":SpelementUnit"),
                                                    EntitySpatialNS(":Ordinate"),
                                                    "X",
                                                    "Y",
                                                    EntitySpatialNS(":R"),
                                                    true};

} // namespace

bool CloseRepeatedRing(TContourPart& aPart) {
  if (aPart.VertexCount() < 3 || !SameVertex(aPart.FirstVertex(), aPart.LastVertex())) return false;
  aPart.DeleteVertex(aPart.VertexCount() - 1);
  aPart.SetClosed(true);
  return true;
}

TRef<TContour> TEntitySpatial::Clone() const { return CloneContour(this); }

double TEntitySpatial::GetSquare(bool aCanUseNormalize) const { return ContourSquareWithHoles(this, aCanUseNormalize); }

void TEntitySpatial::CalcHoles(TBooleanArray& aPartHoles) const {
  aPartHoles.Init(0);
  ContourCalcHoles(this, aPartHoles);
}

TContourPointRelation TEntitySpatial::ContainsPoint(const TDPoint& aPoint, double anEpsilon) const {
  return ContourContainsPoint(this, aPoint, anEpsilon);
}

TDPoint TEntitySpatial::GetMassCenter(bool aChangeCoordinatesXY) const {
  return ContourMassCenter(this, aChangeCoordinatesXY);
}

TDPoint TEntitySpatial::GetExtentCenter() const {
  TDRect bounds;
  if (Count() == 0 || !GetBounds(bounds)) return TDPoint{0, 0};
  return TDPoint{(bounds.X1 + bounds.X2) / 2, (bounds.Y1 + bounds.Y2) / 2};
}

void TEntitySpatial::DumpTo(TModelDump& aDump) const {
  if (!FCadNumber.empty()) aDump.Leaf("FCadNumber", FCadNumber);
  if (!FContourNumber.empty()) aDump.Leaf("FContourNumber", FContourNumber);
  for (int32_t i = 0; i < Count(); ++i) {
    const TContourPart* part = Items(i);
    std::string text = part->Closed() ? "closed" : "open";
    for (int32_t v = 0; v < part->VertexCount(); ++v) {
      const TDVertex vertex = part->Vertex(v);
      text += v ? "; " : ": ";
      text += FloatToStrInv(vertex.X) + " " + FloatToStrInv(vertex.Y);
      if (vertex.Convexity != 0) text += " " + FloatToStrInv(vertex.Convexity);
    }
    aDump.Enter("Parts");
    aDump.EnterItem(i);
    aDump.Leaf({}, text);
    aDump.Leave();
    aDump.Leave();
  }
}

void TEntitySpatial::ReadSpatialElements(const TXMLNode* aNode, const TSpatialNames& aNames) {
  if (!aNode) return;
  const TResolvedNames names(aNames);
  std::string scratchX, scratchY, scratchR;
  ReadParts(*this, aNode, names.FSpatialElement, names.FUnit,
            [&](TContourPart& aPart, const TXMLNode* aUnit, size_t aPartIndex, size_t aPointIndex) {
              const TXMLNode* ordinate = aUnit->SelectNode(names.FOrdinate);
              std::string_view x, y;
              if (names.FOrdinatesAsAttributes) {
                x = AttributeOf(ordinate, names.FX);
                y = AttributeOf(ordinate, names.FY);
              } else if (ordinate) {
                x = TextOf(ordinate->SelectNode(names.FX), scratchX);
                y = TextOf(ordinate->SelectNode(names.FY), scratchY);
              }
              const TCoordinatePlace place{ordinate ? ordinate : aUnit, aPartIndex, aPointIndex};
              double vx, vy, radius = 0;
              const TXMLAttribute* type = aUnit->FindAttribute("TypeUnit");
              if (names.FHasRadius && type && type->Value == kCircle) {
                const std::string_view r = TextOf(aUnit->SelectNode(names.FRadius), scratchR);
                ParseCoordinates(place, x, y, &r, vx, vy, radius);
                aPart.AddVertex(vx - radius, vy, 1);
                aPart.AddVertex(vx + radius, vy, 1);
                aPart.SetClosed(true);
              } else {
                ParseCoordinates(place, x, y, nullptr, vx, vy, radius);
                aPart.AddVertex(vx, vy, 0);
              }
            });
}

void TKptEntitySpatial10::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kCadastralNames); }
void TKptEntitySpatial09::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kCadastralNames); }
void TKvzuEntitySpatial06::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kCadastralNames); }
void TKpzuEntitySpatial06::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kCadastralNames); }

void TKptEntitySpatial08::LoadFromXml(const TXMLNode* aNode) {
  ReadSpatialElements(aNode, {"Spatial_Element", "Spelement_Unit", "Ordinate", "X", "Y", {}, true});
}

void TSchemaParcelsEntitySpatial01::LoadFromXml(const TXMLNode* aNode) {
  ReadSpatialElements(aNode, {"Spatial_Element", "Spelement_Unit", "NewOrdinate", "X", "Y", {}, true});
}

void TEKptEntitySpatial01::LoadFromXml(const TXMLNode* aNode) {
  ReadSpatialElements(aNode, {"spatial_element", "ordinates", "ordinate", "x", "y", {}, false});
}

void TEKptEntitySpatial01::ReadSpatialElements(const TXMLNode* aNode, const TSpatialNames& aNames) {
  if (!aNode) return;
  const TResolvedNames names(aNames);
  std::string scratchX, scratchY;
  ReadParts(*this, aNode, names.FSpatialElement, names.FUnit + "/" + names.FOrdinate,
            [&](TContourPart& aPart, const TXMLNode* anOrdinate, size_t aPartIndex, size_t aPointIndex) {
              const std::string_view x = TextOf(anOrdinate->SelectNode(names.FX), scratchX);
              const std::string_view y = TextOf(anOrdinate->SelectNode(names.FY), scratchY);
              double vx, vy, unused;
              ParseCoordinates({anOrdinate, aPartIndex, aPointIndex}, x, y, nullptr, vx, vy, unused);
              aPart.AddVertex(vx, vy, 0);
            });
}

void TLfrEntitySpatial::LoadFromXml(const TXMLNode*) {}

namespace {

template <class T> TRef<TEntitySpatial> NewEntitySpatial() {
  return MakeRef<T>();
}

} // namespace

const TEntitySpatialClass kKptEntitySpatials10 = {&NewEntitySpatial<TKptEntitySpatial10>, "EntitySpatial", "NumberRecord"};
const TEntitySpatialClass kKptEntitySpatials09 = {&NewEntitySpatial<TKptEntitySpatial09>, "EntitySpatial", "NumberRecord"};
const TEntitySpatialClass kKptEntitySpatials08 = {&NewEntitySpatial<TKptEntitySpatial08>, "Entity_Spatial",
                                                  "Number_Record"};
const TEntitySpatialClass kKvzuEntitySpatials06 = {&NewEntitySpatial<TKvzuEntitySpatial06>, "EntitySpatial",
                                                   "NumberRecord"};
const TEntitySpatialClass kKpzuEntitySpatials06 = {&NewEntitySpatial<TKpzuEntitySpatial06>, "EntitySpatial",
                                                   "NumberRecord"};
const TEntitySpatialClass kSchemaParcelsEntitySpatials01 = {&NewEntitySpatial<TSchemaParcelsEntitySpatial01>,
                                                            "Entity_Spatial", "Definition"};
const TEntitySpatialClass kEKptEntitySpatials01 = {&NewEntitySpatial<TEKptEntitySpatial01>,
                                                   "entity_spatial/spatials_elements", nullptr};

const TEntitySpatialClass* EntitySpatialClass(TTalmirFileType aFileType, std::string_view aFileVersion) {
  const TTalmirFileKind* kind = FindTalmirFileKind(aFileType, aFileVersion);
  return kind ? kind->FEntitySpatials : nullptr;
}

void TEntitySpatialList::LoadFromXml(const TXMLNode* aNode, TTalmirFileType aFileType, std::string_view aFileVersion) {
  LoadFromXml(aNode, EntitySpatialClass(aFileType, aFileVersion));
}

void TEntitySpatialList::LoadFromXml(const TXMLNode* aNode, const TEntitySpatialClass* aClass) {
  if (!aNode || !aClass) return;
  const std::string_view name = aNode->NodeName();
  if (name == "contours")
    LoadContours(aNode, "contour", *aClass);
  else if (name == "Contours")
    LoadContours(aNode, "Contour", *aClass);
  else if (name == "Boundaries")
    LoadContours(aNode, "Boundary", *aClass);
  else if (name == "EntitySpatial" || name == "entity_spatial" || name == "Entity_Spatial")
    AddSpatial(aNode, std::string(), *aClass);
}

void TEntitySpatialList::LoadContours(const TXMLNode* aNode, std::string_view aContourName,
                                      const TEntitySpatialClass& aClass) {
  std::vector<const TXMLNode*> contours;
  if (!aNode->SelectNodes(aContourName, contours)) return;
  for (size_t i = 0; i < contours.size(); ++i) {
    const TXMLNode* contour = contours[i];
    std::string number;
    if (aClass.FContourNumber) {
      number = contour->GetAttribute(aClass.FContourNumber);
    } else {
      number = ReadChildText(contour, "number_pp");
      if (number.empty() && contours.size() > 1) number = std::to_string(i + 1);
    }
    AddSpatial(contour->SelectNode(aClass.FContourSpatial), std::move(number), aClass);
  }
}

void TEntitySpatialList::AddSpatial(const TXMLNode* aNode, std::string aContourNumber,
                                    const TEntitySpatialClass& aClass) {
  TRef<TEntitySpatial> spatial = aClass.FCreate();
  spatial->LoadFromXml(aNode);
  spatial->FContourNumber = std::move(aContourNumber);
  Add(spatial.Get());
}

#include "formats/elements/EntitySpatial.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "formats/core/NameSpaces.h"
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

std::string_view AttributeOf(const TXMLNode* aNode, std::string_view aName) {
  const TXMLAttribute* attribute = aNode ? aNode->FindAttribute(aName) : nullptr;
  return attribute ? attribute->Value : std::string_view();
}

// TryStrToFloatInv of a coordinate. One written with ',' as its separator is read as the same text with
// '.' in the first comma's place, which TryStrToFloatInv would try only after failing on the comma; a
// text that does not read that way is tried as written.
bool TryCoordinate(std::string_view aText, double& aValue) {
  const size_t comma = aText.find(',');
  if (comma != std::string_view::npos && aText.size() <= 64) {
    char copy[64];
    std::memcpy(copy, aText.data(), aText.size());
    copy[comma] = '.';
    if (TryStrToFloatInv(std::string_view(copy, aText.size()), aValue)) return true;
  }
  return TryStrToFloatInv(aText, aValue);
}

// A coordinate or radius, the text of anElement or one of its attributes; ',' is taken as the decimal
// separator too, and a number that is not finite does not read (RaiseNotANumber).
double ParseCoordinate(std::string_view aText, const TXMLNode* anElement) {
  double value;
  if (!TryCoordinate(aText, value) || !std::isfinite(value)) RaiseNotANumber(aText, PlaceOf(anElement));
  return value;
}

// A name of a family as matched in the current file: the prefix it declares for the namespace, then the
// text, compared in place (TXmlPath::Name without building the name).
struct TFileName {
  TFileName() = default;
  TFileName(const TXmlPath& aPath, const TNameSpace& aNameSpace)
      : FPrefix(aPath.FPrefix ? std::string_view(aNameSpace.*aPath.FPrefix) : std::string_view()),
        FText(aPath.FText ? aPath.FText : "") {}

  bool Matches(const TXMLNode* aNode) const {
    const std::string_view name = aNode->NodeName();
    return aNode->NodeType() == ntElement && name.size() == FPrefix.size() + FText.size() &&
           name.starts_with(FPrefix) && name.ends_with(FText);
  }
  // The first child element of that name; nil for a nil node or none.
  const TXMLNode* In(const TXMLNode* aNode) const {
    if (aNode)
      for (const TXMLNode* child : aNode->ChildNodes())
        if (Matches(child)) return child;
    return nullptr;
  }
  // Calls aVisit on every child element of that name, in document order.
  template <class TVisit> void ForEachIn(const TXMLNode* aNode, TVisit aVisit) const {
    for (const TXMLNode* child : aNode->ChildNodes())
      if (Matches(child)) aVisit(child);
  }

  std::string_view FPrefix;
  std::string_view FText;
};

// The names of a family with the prefixes of the current file resolved, once per spatial; they view
// the registry's prefixes, which do not change while a file is read.
struct TResolvedNames {
  explicit TResolvedNames(const TEntitySpatial::TSpatialNames& aNames)
      : FSpatialElement(aNames.FSpatialElement, *NameSpace()), FUnit(aNames.FUnit, *NameSpace()),
        FOrdinate(aNames.FOrdinate, *NameSpace()), FX(aNames.FX, *NameSpace()), FY(aNames.FY, *NameSpace()),
        FHasRadius(aNames.FRadius.IsSet()), FOrdinatesAsAttributes(aNames.FOrdinatesAsAttributes) {
    if (FHasRadius) FRadius = TFileName(aNames.FRadius, *NameSpace());
  }

  TFileName FSpatialElement;
  TFileName FUnit;
  TFileName FOrdinate;
  TFileName FX;
  TFileName FY;
  TFileName FRadius;
  bool FHasRadius;
  bool FOrdinatesAsAttributes;
};

constexpr std::string_view kCircle = "Окружность";

// The vertices of one part while its units are read, reused from part to part: the part then gets an
// array of exactly its vertices (adding them one by one doubled a ring's array at its last vertex).
thread_local std::vector<TDVertex> tVertices;

// One part per spatial element under aNode, its vertices put in tVertices by aReadUnits (it answers the
// number of units read and sets aClosed for a circle); an element without units gives an empty part.
// Units that repeat the first at the end close the ring.
template <class TReadUnits>
void ReadParts(TContour& aContour, const TXMLNode* aNode, const TFileName& anElementName, TReadUnits aReadUnits) {
  anElementName.ForEachIn(aNode, [&](const TXMLNode* anElement) {
    std::vector<TDVertex>& vertices = tVertices;
    vertices.clear();
    bool closed = false;
    const size_t units = aReadUnits(anElement, closed);
    size_t count = vertices.size();
    if (units > 2 && count >= 3 && SameVertex(vertices.front(), vertices[count - 1])) {
      --count;
      closed = true;
    }
    TRef<TContourPart> part = MakeRef<TContourPart>();
    part->AddVertexesFromMemory(vertices.data(), static_cast<int32_t>(count));
    if (closed) part->SetClosed(true);
    aContour.Add(part.Get());
  });
}

const TEntitySpatial::TSpatialNames kCadastralNames{EntitySpatialNS(":SpatialElement"),
                                                    EntitySpatialNS(":SpelementUnit"),
                                                    EntitySpatialNS(":Ordinate"),
                                                    "X",
                                                    "Y",
                                                    EntitySpatialNS(":R"),
                                                    true};
const TEntitySpatial::TSpatialNames kKpt08Names{"Spatial_Element", "Spelement_Unit", "Ordinate", "X", "Y", {}, true};
const TEntitySpatial::TSpatialNames kSchemaParcelsNames{"Spatial_Element", "Spelement_Unit", "NewOrdinate", "X",
                                                        "Y",               {},               true};
const TEntitySpatial::TSpatialNames kUnifiedNames{"spatial_element", "ordinates", "ordinate", "x", "y", {}, false};

} // namespace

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
  ReadParts(*this, aNode, names.FSpatialElement, [&](const TXMLNode* anElement, bool& aClosed) {
    size_t units = 0;
    names.FUnit.ForEachIn(anElement, [&](const TXMLNode* aUnit) {
      ++units;
      const TXMLNode* ordinate = names.FOrdinate.In(aUnit);
      // The elements that hold the texts, or the nearest one around a text that is missing.
      const TXMLNode* xElement = ordinate ? ordinate : aUnit;
      const TXMLNode* yElement = xElement;
      std::string_view x, y;
      if (names.FOrdinatesAsAttributes) {
        x = AttributeOf(ordinate, names.FX.FText);
        y = AttributeOf(ordinate, names.FY.FText);
      } else if (ordinate) {
        if (const TXMLNode* element = names.FX.In(ordinate)) xElement = element;
        if (const TXMLNode* element = names.FY.In(ordinate)) yElement = element;
        x = TextOf(xElement, scratchX);
        y = TextOf(yElement, scratchY);
      }
      const double vx = ParseCoordinate(x, xElement);
      const double vy = ParseCoordinate(y, yElement);
      const TXMLAttribute* type = aUnit->FindAttribute("TypeUnit");
      if (names.FHasRadius && type && type->Value == kCircle) {
        const TXMLNode* radius = names.FRadius.In(aUnit);
        const double r = ParseCoordinate(TextOf(radius, scratchR), radius ? radius : aUnit);
        tVertices.push_back({vx - r, vy, 1});
        tVertices.push_back({vx + r, vy, 1});
        aClosed = true;
      } else {
        tVertices.push_back({vx, vy, 0});
      }
    });
    return units;
  });
}

void TKptEntitySpatial10::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kCadastralNames); }
void TKptEntitySpatial09::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kCadastralNames); }
void TKvzuEntitySpatial06::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kCadastralNames); }
void TKpzuEntitySpatial06::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kCadastralNames); }

void TKptEntitySpatial08::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kKpt08Names); }

void TSchemaParcelsEntitySpatial01::LoadFromXml(const TXMLNode* aNode) {
  ReadSpatialElements(aNode, kSchemaParcelsNames);
}

void TEKptEntitySpatial01::LoadFromXml(const TXMLNode* aNode) { ReadSpatialElements(aNode, kUnifiedNames); }

void TEKptEntitySpatial01::ReadSpatialElements(const TXMLNode* aNode, const TSpatialNames& aNames) {
  if (!aNode) return;
  const TResolvedNames names(aNames);
  std::string scratchX, scratchY;
  ReadParts(*this, aNode, names.FSpatialElement, [&](const TXMLNode* anElement, bool&) {
    // The units are the ordinates of every unit element, in document order.
    size_t units = 0;
    names.FUnit.ForEachIn(anElement, [&](const TXMLNode* aUnits) {
      names.FOrdinate.ForEachIn(aUnits, [&](const TXMLNode* anOrdinate) {
        const TXMLNode* xElement = names.FX.In(anOrdinate);
        const TXMLNode* yElement = names.FY.In(anOrdinate);
        const std::string_view x = TextOf(xElement, scratchX);
        const std::string_view y = TextOf(yElement, scratchY);
        double vx, vy;
        try {
          vx = ParseCoordinate(x, xElement ? xElement : anOrdinate);
          vy = ParseCoordinate(y, yElement ? yElement : anOrdinate);
        } catch (const ETalmirValueError<EConvertError>& e) {
          throw ETalmirValueError<Exception>(
              Format("Ошибка получения координат X=\"%s\" Y=\"%s\". Ошибка: %s", {x, y, e.Message()}), e);
        }
        ++units;
        tVertices.push_back({vx, vy, 0});
      });
    });
    return units;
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

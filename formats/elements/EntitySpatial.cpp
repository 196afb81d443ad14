#include "formats/elements/EntitySpatial.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "formats/core/NameSpaces.h"
#include "formats/recognition/TalmirFileInfoData.h"
#include "platform/xml/XmlSeqParser.h"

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

// ParseCoordinate's value; False where it raises.
bool TryParseCoordinate(std::string_view aText, double& aValue) {
  return TryCoordinate(aText, aValue) && std::isfinite(aValue);
}

// A name of a family as matched in the current file: the prefix it declares for the namespace, then the
// text, compared in place (TXmlPath::Name without building the name).
struct TFileName {
  TFileName() = default;
  TFileName(const TXmlPath& aPath, const TNameSpace& aNameSpace)
      : FPrefix(aPath.FPrefix ? std::string_view(aNameSpace.*aPath.FPrefix) : std::string_view()),
        FText(aPath.Text()) {}

  bool Matches(const TXMLNode* aNode) const {
    return aNode->NodeType() == ntElement && Matches(aNode->NodeName());
  }
  bool Matches(std::string_view aName) const {
    return aName.size() == FPrefix.size() + FText.size() && aName.starts_with(FPrefix) &&
           aName.ends_with(FText);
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

// The texts of X and Y of a unit's or an ordinate's point as the readers take them, with the elements
// that hold them, or the nearest one around a text that is missing.
struct TPointTexts {
  std::string_view X, Y;
  const TXMLNode* XElement;
  const TXMLNode* YElement;
};

// A unit's: the attributes of its ordinate, or the texts of the ordinate's children, put together in
// the scratches when they are several nodes.
TPointTexts UnitTexts(const TResolvedNames& aNames, const TXMLNode* aUnit, std::string (&aScratch)[2]) {
  const TXMLNode* ordinate = aNames.FOrdinate.In(aUnit);
  TPointTexts texts{{}, {}, ordinate ? ordinate : aUnit, nullptr};
  texts.YElement = texts.XElement;
  if (aNames.FOrdinatesAsAttributes) {
    texts.X = AttributeOf(ordinate, aNames.FX.FText);
    texts.Y = AttributeOf(ordinate, aNames.FY.FText);
  } else if (ordinate) {
    if (const TXMLNode* element = aNames.FX.In(ordinate)) texts.XElement = element;
    if (const TXMLNode* element = aNames.FY.In(ordinate)) texts.YElement = element;
    texts.X = TextOf(texts.XElement, aScratch[0]);
    texts.Y = TextOf(texts.YElement, aScratch[1]);
  }
  return texts;
}

// An ordinate's of the unified-register schemas: the texts of its children.
TPointTexts OrdinateTexts(const TResolvedNames& aNames, const TXMLNode* anOrdinate,
                          std::string (&aScratch)[2]) {
  const TXMLNode* x = aNames.FX.In(anOrdinate);
  const TXMLNode* y = aNames.FY.In(anOrdinate);
  return {TextOf(x, aScratch[0]), TextOf(y, aScratch[1]), x ? x : anOrdinate, y ? y : anOrdinate};
}

// The vertices of one part while its units are read, reused from part to part: the part then gets an
// array of exactly its vertices (adding them one by one doubled a ring's array at its last vertex). A
// part of more vertices than this takes them in batches of as many, into room made for all its units
// at the first, so that a huge ring is not held twice, here and in its part.
thread_local std::vector<TDVertex> tVertices;
constexpr size_t kBatchVertices = 64 * 1024;
// The part being read, and the units it is expected to have.
thread_local TContourPart* tPart = nullptr;
thread_local size_t tExpected = 0;

void Expect(size_t aUnits) {
  tExpected = aUnits;
  tVertices.reserve(std::min(aUnits, kBatchVertices));
}

// Hands a batch of vertices to the part, the first into room for all the units expected.
void MoveToPart() {
  TContourPart& part = *tPart;
  const size_t count = static_cast<size_t>(part.VertexCount()) + tVertices.size();
  if (count > static_cast<size_t>(part.Capacity()))
    part.SetCapacity(static_cast<int32_t>(std::max(tExpected, part.VertexCount() == 0 ? count : 2 * count)));
  part.AddVertexesFromMemory(tVertices.data(), static_cast<int32_t>(tVertices.size()));
  tVertices.clear();
}

void Push(const TDVertex& aVertex) {
  if (tVertices.size() == kBatchVertices) MoveToPart();
  tVertices.push_back(aVertex);
}

// The points of the units packed while the tree was built (TSpatialPacker), appended to tVertices;
// answers how many.
size_t AddPacked(const TXMLNode* aRun) {
  const std::string_view records = aRun->NodeValue();
  const size_t count = records.size() / sizeof(TDPoint);
  for (size_t i = 0; i < count; ++i) {
    TDPoint point;
    std::memcpy(&point, records.data() + i * sizeof(TDPoint), sizeof(TDPoint));
    Push({point.X, point.Y, 0});
  }
  return count;
}

// The units among aParent's children, packed ones included: the room a part's vertices need unless
// circles take two.
size_t UnitCount(const TXMLNode* aParent, const TFileName& aUnitName) {
  size_t count = 0;
  for (const TXMLNode* child : aParent->ChildNodes())
    if (child->NodeType() == ntRecords)
      count += child->NodeValue().size() / sizeof(TDPoint);
    else if (aUnitName.Matches(child))
      ++count;
  return count;
}

// One part per spatial element under aNode, its vertices put in tVertices by aReadUnits (it answers the
// number of units read and sets aClosed for a circle); an element without units gives an empty part.
// Units that repeat the first at the end close the ring.
template <class TReadUnits>
void ReadParts(TContour& aContour, const TXMLNode* aNode, const TFileName& anElementName, TReadUnits aReadUnits) {
  anElementName.ForEachIn(aNode, [&](const TXMLNode* anElement) {
    std::vector<TDVertex>& vertices = tVertices;
    vertices.clear();
    TRef<TContourPart> part = MakeRef<TContourPart>();
    tPart = part.Get();
    bool closed = false;
    const size_t units = aReadUnits(anElement, closed);
    // The last vertex read is always among those gathered; the first may be in the part already.
    const size_t count = static_cast<size_t>(part->VertexCount()) + vertices.size();
    if (units > 2 && count >= 3 &&
        SameVertex(part->VertexCount() > 0 ? part->FirstVertex() : vertices.front(), vertices.back())) {
      vertices.pop_back();
      closed = true;
    }
    part->AddVertexesFromMemory(vertices.data(), static_cast<int32_t>(vertices.size()));
    tPart = nullptr;
    if (closed) part->SetClosed(true);
    aContour.Add(part.Get());
  });
}

// Packs each unit of a family that reads as one point into a TDPoint record while the tree is built
// (TXMLPacker); a circle, or a unit whose numbers do not read, stays an element, for the reader to
// read or to refuse as it does. Offered are the units of a spatial element or, where a unit element
// holds many ordinates (aOrdinatesInUnits), those ordinates.
class TSpatialPacker : public TXMLPacker {
public:
  TSpatialPacker(const TEntitySpatial::TSpatialNames& aNames, bool aOrdinatesInUnits)
      : TXMLPacker(sizeof(TDPoint)), FNames(aNames), FOrdinatesInUnits(aOrdinatesInUnits) {}

  void Prepare() override { FResolved.emplace(FNames); }

  bool Offered(std::string_view aParent, std::string_view aName) const override {
    const TResolvedNames& names = *FResolved;
    return FOrdinatesInUnits ? names.FUnit.Matches(aParent) && names.FOrdinate.Matches(aName)
                             : names.FSpatialElement.Matches(aParent) && names.FUnit.Matches(aName);
  }

  bool Pack(const TXMLNode& anElement, void* aRecord) noexcept override {
    try {
      const TResolvedNames& names = *FResolved;
      if (!FOrdinatesInUnits) {
        const TXMLAttribute* type = anElement.FindAttribute("TypeUnit");
        if (names.FHasRadius && type && type->Value == kCircle) return false;
      }
      const TPointTexts texts = FOrdinatesInUnits ? OrdinateTexts(names, &anElement, FScratch)
                                                  : UnitTexts(names, &anElement, FScratch);
      TDPoint point;
      if (!TryParseCoordinate(texts.X, point.X) || !TryParseCoordinate(texts.Y, point.Y)) return false;
      std::memcpy(aRecord, &point, sizeof point);
      return true;
    } catch (...) {
      return false;
    }
  }

private:
  const TEntitySpatial::TSpatialNames& FNames;
  const bool FOrdinatesInUnits;
  std::optional<TResolvedNames> FResolved;
  std::string FScratch[2];
};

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
  std::string scratch[2], scratchR;
  ReadParts(*this, aNode, names.FSpatialElement, [&](const TXMLNode* anElement, bool& aClosed) {
    Expect(UnitCount(anElement, names.FUnit));
    size_t units = 0;
    for (const TXMLNode* child : anElement->ChildNodes()) {
      if (child->NodeType() == ntRecords) {
        units += AddPacked(child);
        continue;
      }
      if (!names.FUnit.Matches(child)) continue;
      ++units;
      const TPointTexts texts = UnitTexts(names, child, scratch);
      const double vx = ParseCoordinate(texts.X, texts.XElement);
      const double vy = ParseCoordinate(texts.Y, texts.YElement);
      const TXMLAttribute* type = child->FindAttribute("TypeUnit");
      if (names.FHasRadius && type && type->Value == kCircle) {
        const TXMLNode* radius = names.FRadius.In(child);
        const double r = ParseCoordinate(TextOf(radius, scratchR), radius ? radius : child);
        Push({vx - r, vy, 1});
        Push({vx + r, vy, 1});
        aClosed = true;
      } else {
        Push({vx, vy, 0});
      }
    }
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
  std::string scratch[2];
  ReadParts(*this, aNode, names.FSpatialElement, [&](const TXMLNode* anElement, bool&) {
    // The units are the ordinates of every unit element, in document order.
    size_t count = 0;
    names.FUnit.ForEachIn(anElement,
                          [&](const TXMLNode* aUnits) { count += UnitCount(aUnits, names.FOrdinate); });
    Expect(count);
    size_t units = 0;
    names.FUnit.ForEachIn(anElement, [&](const TXMLNode* aUnits) {
      for (const TXMLNode* child : aUnits->ChildNodes()) {
        if (child->NodeType() == ntRecords) {
          units += AddPacked(child);
          continue;
        }
        if (!names.FOrdinate.Matches(child)) continue;
        const TPointTexts texts = OrdinateTexts(names, child, scratch);
        double vx, vy;
        try {
          vx = ParseCoordinate(texts.X, texts.XElement);
          vy = ParseCoordinate(texts.Y, texts.YElement);
        } catch (const ETalmirValueError<EConvertError>& e) {
          throw ETalmirValueError<Exception>(
              Format("Ошибка получения координат X=\"%s\" Y=\"%s\". Ошибка: %s",
                     {texts.X, texts.Y, e.Message()}),
              e);
        }
        ++units;
        Push({vx, vy, 0});
      }
    });
    return units;
  });
}

void TLfrEntitySpatial::LoadFromXml(const TXMLNode*) {}

namespace {

template <class T> TRef<TEntitySpatial> NewEntitySpatial() {
  return MakeRef<T>();
}

template <const TEntitySpatial::TSpatialNames& aNames, bool anOrdinatesInUnits>
std::shared_ptr<TXMLPacker> NewSpatialPacker() {
  return std::make_shared<TSpatialPacker>(aNames, anOrdinatesInUnits);
}

} // namespace

const TEntitySpatialClass kKptEntitySpatials10 = {&NewEntitySpatial<TKptEntitySpatial10>, "EntitySpatial",
                                                  "NumberRecord", &NewSpatialPacker<kCadastralNames, false>};
const TEntitySpatialClass kKptEntitySpatials09 = {&NewEntitySpatial<TKptEntitySpatial09>, "EntitySpatial",
                                                  "NumberRecord", &NewSpatialPacker<kCadastralNames, false>};
const TEntitySpatialClass kKptEntitySpatials08 = {&NewEntitySpatial<TKptEntitySpatial08>, "Entity_Spatial",
                                                  "Number_Record", &NewSpatialPacker<kKpt08Names, false>};
const TEntitySpatialClass kKvzuEntitySpatials06 = {&NewEntitySpatial<TKvzuEntitySpatial06>, "EntitySpatial",
                                                   "NumberRecord", &NewSpatialPacker<kCadastralNames, false>};
const TEntitySpatialClass kKpzuEntitySpatials06 = {&NewEntitySpatial<TKpzuEntitySpatial06>, "EntitySpatial",
                                                   "NumberRecord", &NewSpatialPacker<kCadastralNames, false>};
const TEntitySpatialClass kSchemaParcelsEntitySpatials01 = {&NewEntitySpatial<TSchemaParcelsEntitySpatial01>,
                                                            "Entity_Spatial", "Definition",
                                                            &NewSpatialPacker<kSchemaParcelsNames, false>};
const TEntitySpatialClass kEKptEntitySpatials01 = {&NewEntitySpatial<TEKptEntitySpatial01>,
                                                   "entity_spatial/spatials_elements", nullptr,
                                                   &NewSpatialPacker<kUnifiedNames, true>};

const TEntitySpatialClass* EntitySpatialClass(TTalmirFileType aFileType, std::string_view aFileVersion) {
  const TTalmirFileKind* kind = FindTalmirFileKind(aFileType, aFileVersion);
  return kind ? kind->FEntitySpatials : nullptr;
}

void PackSpatialUnits(TXMLSeqParser& aParser, TTalmirFileType aFileType, std::string_view aFileVersion) {
  const TEntitySpatialClass* spatials = EntitySpatialClass(aFileType, aFileVersion);
  aParser.ReaderSettings().Packer = spatials ? spatials->FCreatePacker() : nullptr;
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

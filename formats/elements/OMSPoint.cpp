/*
 * Reads one point of a block's survey network: its number, name and class come from child texts,
 * and a custom reader takes its position from the point element's own OrdX and OrdY children. The
 * list loader walks a sequential parser and keeps only "OMSPoint" elements. The dump writes a
 * point as its two ordinates joined by a space.
 */
#include "formats/elements/OMSPoint.h"

#include <cmath>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

// The number of the child aName; the point's element is the place of a child that is missing.
double ReadOrdinate(const TXMLNode* aNode, std::string_view aName) {
  const TXMLNode* child = aNode ? aNode->SelectNode(aName) : nullptr;
  const std::string text = child ? child->Text() : std::string();
  double value;
  // An absent child or a null node reads as empty text, which fails the parse, so the call raises
  // rather than yielding zero; infinity and NaN raise as well.
  if (!TryStrToFloatInv(text, value) || !std::isfinite(value)) RaiseNotANumber(text, PlaceOf(child ? child : aNode));
  return value;
}

void ReadPoint(TDPoint& aPoint, const TXMLNode* aNode) {
  aPoint.X = ReadOrdinate(aNode, "OrdX");
  aPoint.Y = ReadOrdinate(aNode, "OrdY");
}

} // namespace

void DumpValue(TModelDump& aDump, const TDPoint& aPoint) {
  aDump.Leaf({}, FloatToStrInv(aPoint.X) + " " + FloatToStrInv(aPoint.Y));
}

// kThisNode hands ReadPoint the point element itself, so OrdX and OrdY are looked up directly
// beneath it.
QEL_TALMIR_FIELDS(TOMSPoint, Read(QEL_F(FNumber), "PNmb"), Read(QEL_F(FName), "PName"),
                  Read(QEL_F(FKlass), "PKlass"), Custom(QEL_F(FPoint), kThisNode, &ReadPoint))

void TOMSPointList::LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view) {
  TXMLNodeRef node;
  // Text, comment and other non-element nodes are skipped, and so are elements of any other name.
  while (aXmlSeqParser.ReadNextChildNode(node))
    if (node->NodeType() == ntElement && node->NodeName() == "OMSPoint") AddLoaded(node.Get());
}

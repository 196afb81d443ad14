#include "formats/elements/OMSPoint.h"

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "formats/recognition/TalmirFileInfoData.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

void ReadPoint(TDPoint& aPoint, const TXMLNode* aNode) {
  const std::string x = ReadChildText(aNode, "OrdX");
  const std::string y = ReadChildText(aNode, "OrdY");
  aPoint.X = FiniteCoordinate(StrToFloatInv(x), x);
  aPoint.Y = FiniteCoordinate(StrToFloatInv(y), y);
}

} // namespace

void DumpValue(TModelDump& aDump, const TDPoint& aPoint) {
  aDump.Leaf({}, FloatToStrInv(aPoint.X) + " " + FloatToStrInv(aPoint.Y));
}

QEL_TALMIR_FIELDS(TOMSPoint, Read(QEL_F(FNumber), "PNmb"), Read(QEL_F(FName), "PName"),
                  Read(QEL_F(FKlass), "PKlass"), Custom(QEL_F(FPoint), kThisNode, &ReadPoint))

void TOMSPointList::LoadFromXml(TXMLSeqParser& aXmlSeqParser, std::string_view) {
  TXMLNodeRef node;
  while (aXmlSeqParser.ReadNextChildNode(node))
    if (node->NodeType() == ntElement && node->NodeName() == "OMSPoint") AddLoaded(node.Get());
}

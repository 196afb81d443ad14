/*
 * Area readers: the TAreaOut tables map child texts onto value, unit and inaccuracy. The
 * block-area readers work on the sequential parser and leave the area element, so that the block
 * reader continues with its next section.
 */
#include "formats/elements/Area.h"

#include "formats/recognition/TalmirFileInfoData.h"
#include "platform/xml/XmlSeqParser.h"

QEL_TALMIR_FIELDS(TAreaOut, Read(QEL_F(FAreaType), "Type"), Read(QEL_F(FValue), "Area"), Read(QEL_F(FUnitCode), "Unit"),
                  Read(QEL_F(FInaccuracy), "Inaccuracy"))

QEL_TALMIR_FIELDS(TAreaOut01, Read(QEL_F(FValue), "value"), Constant(QEL_F(FUnitCode), "055"),
                  Read(QEL_F(FInaccuracy), "inaccuracy"))

namespace {

// The two child texts are read in schema order, then ".." leaves the area element. A self-closed
// area has no content or end tag, so nothing is read and the parser is not moved.
void ReadTotalAndUnit(TAreaCadastralBlock& anArea, TXMLSeqParser& aParser, bool anIsOpen, std::string_view aTotal,
                      std::string_view aUnit) {
  if (!anIsOpen) return;
  anArea.FTotal = ReadPathText(aParser, aTotal);
  anArea.FUnitCode = ReadPathText(aParser, aUnit);
  aParser.GoToPath("..");
}

} // namespace

void TAreaCadastralBlock10::LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode*, bool anIsOpen) {
  ReadTotalAndUnit(*this, aXmlSeqParser, anIsOpen, "Total", "Unit");
}

void TAreaCadastralBlock08::LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode* aNode, bool anIsOpen) {
  // Both values come from the header's attributes, so they are set even when the element is
  // self-closed.
  FTotal = aNode->GetAttribute("Total");
  FUnitCode = aNode->GetAttribute("Unit");
  // Content the schema does not have is passed over, so that it is not taken for sections of the block.
  if (anIsOpen) aXmlSeqParser.GoToPath("..");
}

void TAreaCadastralBlock01::LoadFromXml(TXMLSeqParser& aXmlSeqParser, const TXMLNode*, bool anIsOpen) {
  ReadTotalAndUnit(*this, aXmlSeqParser, anIsOpen, "area", "unit");
}

#pragma once
// Inline XML for the format tests: a sequential parser over the text and its first node tree.

#include <string_view>

#include "platform/rtl/Classes.h"
#include "platform/xml/XmlSeqParser.h"

class TXmlText {
public:
  explicit TXmlText(std::string_view aXml)
      : FStream(std::vector<uint8_t>(aXml.begin(), aXml.end())) {
    FParser.InitStream(FStream);
  }

  TXMLSeqParser& Parser() { return FParser; }
  // The next node tree at the current level (the document element at first).
  TXMLNodeRef Node() {
    TXMLNodeRef node;
    FParser.ReadNextChildNode(node);
    return node;
  }

private:
  TMemoryStream FStream;
  TXMLSeqParser FParser;
};

// The sequential XML reader skimming what it passes over: read as an item reader of a plan reads, in
// small input blocks so that skimming starts early. When parsing everything meets no fault, skimming
// must read the same nodes at the same places.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/xml/XmlSeqParser.h"

namespace {

// Hands out at most a few bytes a read, as a pipe may.
class TTricklingStream : public TMemoryStream {
public:
  TTricklingStream(std::vector<uint8_t> aBytes, int64_t aPiece)
      : TMemoryStream(std::move(aBytes)), FPiece(aPiece) {}
  int64_t Read(void* aBuffer, int64_t aCount) override {
    return TMemoryStream::Read(aBuffer, std::min(aCount, FPiece));
  }

private:
  int64_t FPiece;
};

void Describe(const TXMLNode* aNode, std::string& anOut) {
  anOut += std::string(aNode->NodeName()) + "@" + std::to_string(aNode->Line()) + ":" +
           std::to_string(aNode->Column()) + "=" + std::string(aNode->NodeValue()) + "{";
  for (const TXMLNode* child : aNode->ChildNodes())
    Describe(child, anOut);
  anOut += "}";
}

// What the reader reads: passes of the counts the input's first bytes give, a node read after each,
// and sometimes an element entered and left from inside a child.
std::string Read(const std::vector<uint8_t>& aBytes, int64_t aPiece, const uint8_t* aCounts, bool aSkim,
                 bool& aFailed) {
  TTricklingStream stream(aBytes, aPiece);
  TXMLSeqParser parser;
  parser.ReaderSettings().BreakReading = brNone;
  parser.ReaderSettings().SkimPassedOver = aSkim;
  std::string out;
  aFailed = false;
  try {
    parser.InitStream(stream);
    TXMLNodeRef node;
    bool open = false;
    while (parser.ReadNextChildElementHeader(node, open) && !open) {
    }
    for (int step = 0; step < 64; ++step) {
      const int count = aCounts[step % 4];
      const int passed = parser.PassOverChildNodes(count);
      out += "|" + std::to_string(passed);
      if (passed < count) break;
      if (count % 3 == 0 && parser.ReadNextChildElementHeader(node, open)) {
        out += "|" + std::string(node->NodeName()) + (open ? "+" : "");
        bool inner = false;
        if (open && parser.ReadNextChildElementHeader(node, inner) && inner)
          out += parser.GoToPath("..") ? "T" : "F";
        if (open) out += parser.GoToPath("..") ? "T" : "F";
        continue;
      }
      if (!parser.ReadNextChildNode(node)) break;
      out += "|";
      Describe(node.Get(), out);
    }
    out += parser.GoToPath("..") ? "|T" : "|F";
    while (parser.ReadNextChildNode(node))
      Describe(node.Get(), out);
  } catch (const EXmlParseError& e) {
    aFailed = true;
    out += "|" + std::to_string(e.Line()) + ":" + std::to_string(e.Column()) + " " + e.what();
  } catch (const Exception&) {
    aFailed = true;
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 5) return 0;
  const int64_t piece = 16 + aData[0] * 8;
  const std::vector<uint8_t> bytes(aData + 5, aData + aSize);
  bool parsedFailed = false, skimmedFailed = false;
  const std::string parsed = Read(bytes, piece, aData + 1, false, parsedFailed);
  const std::string skimmed = Read(bytes, piece, aData + 1, true, skimmedFailed);
  if (!parsedFailed && skimmed != parsed) __builtin_trap();
  return 0;
}

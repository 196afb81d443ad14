// The XML form of contours: loaded, measured and written back in both encodings.
#include "Libraries/QelLib/geometry/Contours.h"
#include "platform/xml/XmlDocument.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  try {
    TXmlDocument document;
    // Malformed XML throws Exception, which the catch at the end swallows.
    document.LoadFromBytes(std::span<const uint8_t>(aData, aSize));
    TXmlElement root = document.DocumentElement();
    // With no document element there is nothing to load.
    if (!root) return 0;
    TRef<TContour> contour = MakeRef<TContour>();
    contour->LoadFromXML(root);
    TDRect bounds;
    contour->GetBounds(bounds);
    TXmlDocument saved;
    TXmlElement element = saved.CreateDocumentElement("Contour");
    contour->SaveToXML(element);
    // Saved twice: first in the default encoding, then with UTF-8 named explicitly.
    saved.SaveToBytes();
    saved.SaveToBytes("utf-8");
  } catch (const Exception&) {
  }
  return 0;
}

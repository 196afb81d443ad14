// The settings XML: loaded into the settings objects and written back.
#include "import/TParvekSettings.h"
#include "platform/xml/XmlDocument.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  try {
    TXmlDocument document;
    // Any Exception from parsing, loading or saving ends the run through the catch below.
    document.LoadFromBytes(std::span<const uint8_t>(aData, aSize));
    TRef<ParvekSettings::TSettings> settings = MakeRef<ParvekSettings::TSettings>();
    settings->LoadFromXml(document.DocumentElement());
    TXmlDocument saved;
    // Saving goes into a fresh document with a Settings root, so the output does not depend on the
    // input's root name.
    TXmlElement root = saved.CreateDocumentElement("Settings");
    settings->SaveToXml(root);
    saved.SaveToBytes();
  } catch (const Exception&) {
  }
  return 0;
}

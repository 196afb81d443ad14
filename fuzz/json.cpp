// JSON text: the parser behind every JSON reader, both number typings, and the text written back.
#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"
#include "Libraries/QelLib/serial/QelLib.JSON.TextReadWriteUtils.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  std::string_view text = fuzz::Text(aData, aSize);
  for (TJSONNumberTyping typing : {jntByLiteral, jntWholeAsInteger}) {
    TRef<IJSONValue> value;
    std::string error;
    try {
      if (TJSONStringConverter::TryParseText(text, typing, value, error) && value) {
        std::string written;
        TTextJSONWriter::Write(value, written);
        TRef<IJSONValue> again;
        TJSONStringConverter::TryParseText(written, typing, again, error);
      }
    } catch (const Exception&) {
    }
  }
  return 0;
}

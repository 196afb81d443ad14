/*
 * Writes a JSON value model to a stream as text, and reads text from a stream back into an
 * existing value. Before any bytes go out, the writer checks the whole tree for empty binary
 * values, then writes the model's compact string form. The reader loads the entire stream from
 * position 0, parses it with whole numbers typed as jtInt, and only then replaces the target's
 * content. The static helpers wrap a stream, a string or a file in a temporary reader or writer;
 * the object deletes the stream only when it owns it.
 */
#include "Libraries/QelLib/serial/QelLib.JSON.TextReadWriteUtils.h"

#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"
#include "platform/ole/Variant.h"
#include "platform/rtl/Classes.h"

// ---- TTextJSONWriter ----

namespace {

// A binary value without bytes has nothing the text form can stand for.
void CheckWritable(IJSONValue& aValue) {
  // Recurses through objects and arrays, skipping null items, so an empty binary anywhere in the
  // tree fails the check.
  switch (aValue.GetType()) {
  case jtBinary:
    if (aValue.GetAsBinary().empty()) throw EVariantInvalidOpError("Invalid null operation");
    break;
  case jtObject:
    if (TRef<IJSONObject> object = aValue.GetAsObject())
      for (int32_t i = 0, n = object->Count(); i < n; ++i)
        if (const TRef<IJSONValue>& item = object->Pairs(i)->Value()) CheckWritable(*item);
    break;
  case jtArray:
    if (TRef<IJSONArray> array = aValue.GetAsArray())
      for (int32_t i = 0, n = array->Count(); i < n; ++i)
        if (TRef<IJSONValue> item = array->Items(i).FJSONValue) CheckWritable(*item);
    break;
  default:
    break;
  }
}

} // namespace

TTextJSONWriter::TTextJSONWriter(TStream* aStream, bool anOwnedStream)
    : FStream(aStream), FOwnedStream(anOwnedStream) {}

TTextJSONWriter::~TTextJSONWriter() {
  // Only a stream handed over with anOwnedStream true is deleted; the static Write and Read
  // helpers pass false, so the caller's stream survives.
  if (FOwnedStream) delete FStream;
}

// The text is the model's compact form with every control character escaped, so that it always parses
// back; numbers with '.' and at most 15 significant digits, other characters as their UTF-8 bytes.
void TTextJSONWriter::DoWriteValue(const TRef<IJSONValue>& aValue) {
  // Checking first means a failing tree leaves nothing partly written in the stream.
  CheckWritable(*aValue);
  const std::string text = aValue->ToString(TJSONStrParams{{EncodeBelow32}, jovDefault});
  FStream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TTextJSONWriter::Write(const TRef<IJSONValue>& aValue, TStream& aStream) {
  TTextJSONWriter writer(&aStream, false);
  writer.Write(aValue);
}

void TTextJSONWriter::Write(const TRef<IJSONValue>& aValue, std::string& aData) {
  TMemoryStream stream;
  Write(aValue, stream);
  // Copies exactly Size bytes of the memory stream's buffer into aData.
  aData.assign(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// ---- TTextJSONReader ----

TTextJSONReader::TTextJSONReader(TStream* aStream, bool anOwnedStream)
    : FStream(aStream), FOwnedStream(anOwnedStream) {}

// The reader owns a copy of aData's bytes, so the string may change once the reader is built.
TTextJSONReader::TTextJSONReader(const std::string& aData)
    : FStream(new TMemoryStream(std::vector<uint8_t>(aData.begin(), aData.end()))), FOwnedStream(true) {}

TTextJSONReader::~TTextJSONReader() {
  if (FOwnedStream) delete FStream;
}

void TTextJSONReader::DoReadValue(const TRef<IJSONValue>& aValue) {
  // The whole stream is read whatever its current position: a 10-byte stream positioned at 7 still
  // yields all 10 bytes.
  const int64_t size = FStream->Size();
  std::string text(static_cast<size_t>(size), '\0');
  FStream->SetPosition(0);
  FStream->ReadBuffer(text.data(), size);

  TRef<IJSONValue> parsed;
  std::string error;
  // The parser's message in error is dropped; a fixed message is raised instead.
  if (!TJSONStringConverter::TryParseText(text, jntWholeAsInteger, parsed, error))
    throw EQelSysJSONException("Ошибка чтения Json");

  // Clearing only after a successful parse leaves aValue as it was when the text is invalid.
  aValue->Clear();
  // A null text makes the value null whatever it held (over an empty object, as any null set through
  // SetAsObject).
  if (parsed->IsNull())
    aValue->SetAsObject(nullptr);
  else
    AssignJSONValue(*aValue, TJSONValue(parsed));
}

TRef<IJSONValue> TTextJSONReader::Read(TStream& aStream, const TRef<IJSONValue>& aValue) {
  TTextJSONReader reader(&aStream, false);
  return reader.Read(aValue);
}

TRef<IJSONValue> TTextJSONReader::Read(const std::string& aData, const TRef<IJSONValue>& aValue) {
  TTextJSONReader reader(aData);
  return reader.Read(aValue);
}

// Any exception, whether from the stream, the parser or the model, becomes False.
bool TTextJSONReader::TryRead(TStream& aStream, const TRef<IJSONValue>& aValue) {
  try {
    Read(aStream, aValue);
    return true;
  } catch (...) {
    return false;
  }
}

bool TTextJSONReader::TryRead(const std::string& aData, const TRef<IJSONValue>& aValue) {
  try {
    Read(aData, aValue);
    return true;
  } catch (...) {
    return false;
  }
}

TRef<IJSONValue> TTextJSONReader::ReadFromFile(const std::string& aFileName, const TRef<IJSONValue>& aValue) {
  // fmShareDenyWrite keeps others from writing the file while it is read.
  TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
  return Read(stream, aValue);
}

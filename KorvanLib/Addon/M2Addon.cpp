/*
 * Bridges the add-on and the host: it converts UTF-8 text to and from the host's fixed-capacity
 * code-page strings, holds one module-wide error reporter that HostCheck and ReportErrorToHost
 * read, and moves data between library streams and OLE streams. Wrapper calls pass the host's
 * HRESULT to HostCheck, which turns a failure into an exception carrying the host's last error
 * text. Add-on data travels library stream → OLE memory stream → host on save and the reverse on
 * load, whole and from the start.
 */
#include "KorvanLib/Addon/M2Addon.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "KorvanLib/Addon/ModuleResources.h"
#include "Libraries/QelLib/foundation/AClasses.h"
#include "platform/com/OleStreams.h"
#include "platform/text/CodePages.h"

namespace {

// Holds one counted reference while set; SetM2ErrorReporter and the unload-time release below are
// its only writers.
IM2ErrorReporter* GErrorReporter = nullptr;

// The unit releases the reporter at unload.
struct TReporterRelease {
  // Clearing the global before Release means that any call made during Release already sees no
  // reporter.
  ~TReporterRelease() {
    if (IM2ErrorReporter* reporter = std::exchange(GErrorReporter, nullptr)) reporter->Release();
  }
} ReporterRelease;

constexpr int64_t CopyBufferSize = 1 << 20;

} // namespace

void SetM2ShortString(uint8_t& aLength, char* aText, int aCapacity, std::string_view aValue) {
  const std::string ansi = Utf8ToAnsi(aValue);
  const size_t length = std::min<size_t>(ansi.size(), static_cast<size_t>(aCapacity));
  // Zeroes the whole buffer, so bytes past the new length never keep older text; e.g. capacity 255
  // and a 300-character text give 255 bytes and length 255.
  std::memset(aText, 0, static_cast<size_t>(aCapacity));
  std::memcpy(aText, ansi.data(), length);
  aLength = static_cast<uint8_t>(length);
}

std::string M2ShortStringToUtf8(uint8_t aLength, const char* aText, int aCapacity) {
  return AnsiToUtf8(std::string_view(aText, std::min<size_t>(aLength, static_cast<size_t>(aCapacity))));
}

TM2String StrToM2String(std::string_view aText, bool) {
  QEL_ASSERT(Utf8Length(aText) < 256, "StrToM2String: the text is longer than 255 characters");
  TM2String result{};
  SetM2String(result, aText);
  return result;
}

IM2ErrorReporter* M2ErrorReporter() { return GErrorReporter; }

void SetM2ErrorReporter(IM2ErrorReporter* aReporter) {
  // The new reporter is referenced before the old one is released, so setting the reporter already
  // held never lets its count reach zero in between.
  if (aReporter) aReporter->AddRef();
  if (IM2ErrorReporter* old = std::exchange(GErrorReporter, aReporter)) old->Release();
}

HRESULT ReportErrorToHost(std::string_view aMessage, std::string_view aCaption) noexcept {
  try {
    if (IM2ErrorReporter* reporter = M2ErrorReporter()) {
      TM2String caption{};
      TM2String message{};
      SetM2String(caption, aCaption);
      SetM2String(message, aMessage);
      reporter->ReportError(&caption, &message);
    }
  } catch (...) {
  }
  // Exceptions from conversion or from the host are swallowed to keep the noexcept promise; the
  // fixed E_FAIL lets a COM method return this result directly.
  return E_FAIL;
}

HRESULT HostCheck(HRESULT aResult) {
  // Only negative HRESULTs are failures: S_FALSE (1) is returned to the caller, while E_FAIL,
  // whose sign bit is set, goes on to raise.
  if (aResult >= 0) return aResult;
  std::string text;
  if (IM2ErrorReporter* reporter = M2ErrorReporter()) {
    TM2String caption{};
    TM2String message{};
    if (SUCCEEDED(reporter->GetLastError(&caption, &message)))
      text = M2StringToUtf8(message) + ". [" + M2StringToUtf8(caption) + "]";
  }
  throw EHResultError(text);
}

void OleStreamCheck(HRESULT aResult, std::string_view aMessage) {
  if (aResult < 0) throw Exception(std::string(aMessage));
}

void CopyStreamToOleStream(TStream& aStream, IStream* anOleStream) {
  TMemoryStream copy;
  // A memory stream is written straight from its buffer; any other stream is read from position 0
  // into a local copy in 1 MiB chunks, e.g. 2.5 MiB gives reads of 1, 1 and 0.5 MiB, then a read
  // of 0 ends the loop.
  TMemoryStream* memory = dynamic_cast<TMemoryStream*>(&aStream);
  if (!memory) {
    aStream.SetPosition(0);
    std::vector<uint8_t> buffer(static_cast<size_t>(CopyBufferSize));
    for (int64_t n; (n = aStream.Read(buffer.data(), CopyBufferSize)) > 0;) copy.WriteBuffer(buffer.data(), n);
    memory = &copy;
  }
  memory->SetPosition(0);
  const char* const Failure = "Ошибка при записи в OLE-поток";
  // IStream::Write takes a 32-bit count, so a larger stream is refused before anything is written.
  if (!anOleStream || memory->Size() > UINT32_MAX) throw Exception(Failure);
  uint32_t written = 0;
  OleStreamCheck(anOleStream->Write(memory->Memory(), static_cast<uint32_t>(memory->Size()), &written), Failure);
  // A short write counts as failure even when the HRESULT succeeds.
  if (written != memory->Size()) throw Exception(Failure);
}

void CopyOleStreamToStream(IStream* anOleStream, TStream& aStream) {
  const char* const SeekFailure = "Ошибка при установке позиции в OLE-потоке";
  const char* const ReadFailure = "Ошибка при чтении из OLE-потока";
  if (!anOleStream) throw Exception(SeekFailure);
  uint64_t size = 0;
  // Seeking to the end yields the size; the stream is then rewound so the single Read starts at
  // byte 0.
  OleStreamCheck(anOleStream->Seek(0, STREAM_SEEK_END, &size), SeekFailure);
  OleStreamCheck(anOleStream->Seek(0, STREAM_SEEK_SET, nullptr), SeekFailure);
  if (size > UINT32_MAX) throw Exception(ReadFailure);
  TMemoryStream memory;
  memory.SetSize(static_cast<int64_t>(size));
  uint32_t read = 0;
  // An empty stream skips Read; read stays 0, matching the size, and the loop below writes
  // nothing.
  if (size) OleStreamCheck(anOleStream->Read(memory.Memory(), static_cast<uint32_t>(size), &read), ReadFailure);
  if (read != size) throw Exception(ReadFailure);
  // Writes at aStream's current position in chunks of at most 1 MiB, e.g. 2.5 MiB as 1, 1 and 0.5
  // MiB.
  for (int64_t done = 0; done < static_cast<int64_t>(size);) {
    const int64_t n = std::min<int64_t>(CopyBufferSize, static_cast<int64_t>(size) - done);
    aStream.WriteBuffer(memory.Memory() + done, n);
    done += n;
  }
}

void WriteBitmapToOleStream(TM2Bitmap aBitmap, IStream* anOleStream) {
  const std::vector<uint8_t>* image = BitmapImage(aBitmap);
  if (!image) throw Exception(Format("Недопустимый дескриптор рисунка %u", {aBitmap}));
  const char* const Failure = "Ошибка при записи в OLE-поток";
  if (!anOleStream) throw Exception(Failure);
  const uint32_t size = static_cast<uint32_t>(image->size());
  // Byte count least significant byte first, e.g. 0x00012345 gives 45 23 01 00.
  const uint8_t count[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
  uint32_t written = 0;
  OleStreamCheck(anOleStream->Write(count, 4, &written), Failure);
  if (written != 4) throw Exception(Failure);
  OleStreamCheck(anOleStream->Write(image->data(), size, &written), Failure);
  if (written != size) throw Exception(Failure);
}

// ---- wrappers ----

void TM2MacroAttrsList::Add(const TM2MacroAttrs& anAttrs) { HostCheck(Intf->Add(-1, &anAttrs)); }

int32_t TM2AddOnManager::Value() {
  int32_t value = 0;
  HostCheck(Intf->GetValue(&value));
  return value;
}

intptr_t TM2AddOnManager::GetMainWindow() {
  intptr_t window = 0;
  HostCheck(Intf->GetMainWindow(&window));
  return window;
}

bool TM2GISDatabase::ReadAddonData(const TM2String& aKey, IStream* aStream) {
  // S_FALSE passes HostCheck but means nothing was read, so only S_OK counts as true.
  return HostCheck(Intf->ReadAddonData(&aKey, aStream)) == S_OK;
}

void TM2GISDatabase::WriteAddonData(const TM2String& aKey, IStream* aStream) {
  HostCheck(Intf->WriteAddonData(&aKey, aStream));
}

bool TM2GISDatabase::TryLoadAddonData(std::string_view aKey, TStream& aStream) {
  const TM2String key = StrToM2String(aKey);
  TComPtr<IStream> stream;
  if (FAILED(CreateOleMemoryStream(stream.Put()))) return false;
  // Returns before any copy, so aStream keeps its contents and position when the key holds
  // nothing.
  if (!ReadAddonData(key, stream.Get())) return false;
  CopyOleStreamToStream(stream.Get(), aStream);
  aStream.Seek(0, soBeginning);
  return true;
}

void TM2GISDatabase::LoadAddonData(std::string_view aKey, TStream& aStream, std::string_view anErrorMessage) {
  if (!TryLoadAddonData(aKey, aStream)) throw ENonDideveException(std::string(anErrorMessage));
}

void TM2GISDatabase::UpdateAddonData(std::string_view aKey, TStream& aStream) {
  const TM2String key = StrToM2String(aKey);
  TComPtr<IStream> stream;
  if (FAILED(CreateOleMemoryStream(stream.Put())))
    throw Exception("Ошибка сохранения данных модуля: Недостаточно памяти");
  // The whole of aStream, from position 0, is staged in the memory OLE stream before the host sees
  // it.
  CopyStreamToOleStream(aStream, stream.Get());
  WriteAddonData(key, stream.Get());
}

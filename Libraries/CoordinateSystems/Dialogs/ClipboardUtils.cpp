/*
 * Wraps the application's QClipboard. Writes go into one pending QMimeData while openings nest,
 * and the outermost Close hands it to the system clipboard. Reads go straight to the system
 * clipboard. A stream is stored as a 32-bit byte count followed by its bytes.
 */
#include "Libraries/CoordinateSystems/Dialogs/ClipboardUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>

#include "Libraries/CoordinateSystems/Dialogs/FormUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/Classes.h"

namespace {

// A null application clipboard raises EClipboardException, so every caller either gets a clipboard
// or stops here.
QClipboard& SystemClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw EClipboardException(Format("Cannot open clipboard: %s", {"no application clipboard"}));
  return *clipboard;
}

} // namespace

TWinClipboard::TWinClipboard() = default;
TWinClipboard::~TWinClipboard() = default;

void TWinClipboard::Open() {
  // The outermost Open checks that the clipboard exists and drops anything pending from before.
  if (FOpenCount == 0) {
    SystemClipboard();
    FPending.reset();
  }
  ++FOpenCount;
}

void TWinClipboard::Close() {
  if (FOpenCount <= 0) return;
  // setMimeData takes ownership of the data, hence the release; a Close without a matching Open
  // does nothing.
  if (--FOpenCount == 0 && FPending) SystemClipboard().setMimeData(FPending.release());
}

QMimeData& TWinClipboard::Pending(bool aClear) {
  // The first write of an opening empties the clipboard; aClear empties what this opening put so far.
  if (!FPending || aClear) FPending = std::make_unique<QMimeData>();
  return *FPending;
}

bool TWinClipboard::HasFormat(std::string_view aFormat) {
  const QMimeData* data = SystemClipboard().mimeData();
  return data && data->hasFormat(QStr(aFormat));
}

std::vector<uint8_t> TWinClipboard::GetData(std::string_view aFormat) {
  const QMimeData* data = SystemClipboard().mimeData();
  if (!data) return {};
  const QByteArray bytes = data->data(QStr(aFormat));
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void TWinClipboard::SetData(std::string_view aFormat, std::span<const uint8_t> aData, bool aClear) {
  // A single call outside any opening commits at once. The catch closes before rethrowing, so the
  // open count stays balanced.
  Open();
  try {
    Pending(aClear).setData(QStr(aFormat),
                            QByteArray(reinterpret_cast<const char*>(aData.data()), static_cast<qsizetype>(aData.size())));
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TWinClipboard::CopyStream(std::string_view aFormat, TStream& aStream, bool aClearClipboard) {
  TMemoryStream data;
  aStream.SetPosition(0);
  TStreamEx::WriteUInt32(data, static_cast<uint32_t>(aStream.Size()));
  data.CopyFrom(aStream, aStream.Size());
  SetData(aFormat, data.Bytes(), aClearClipboard);
}

void TWinClipboard::PasteStream(std::string_view aFormat, TStream& aStream) {
  if (!HasFormat(aFormat)) throw EClipboardException("Буфер обмена не содержит данных в необходимом формате");
  const std::vector<uint8_t> data = GetData(aFormat);
  aStream.SetSize(0);
  if (data.size() >= 4) {
    uint32_t count = 0;
    // Byte 3 is taken as the most significant, so the bytes 10 00 00 00 read as 16.
    for (int i = 3; i >= 0; --i) count = (count << 8) | data[static_cast<size_t>(i)];
    // A count of 100 followed by only 50 bytes writes 50; data shorter than 4 bytes leaves the
    // stream empty.
    const size_t available = std::min<size_t>(count, data.size() - 4);
    aStream.WriteBuffer(data.data() + 4, static_cast<int64_t>(available));
  }
  aStream.SetPosition(0);
}

void TWinClipboard::CopyText(std::string_view aText, bool aClearClipboard) {
  Open();
  Pending(aClearClipboard).setText(QStr(aText));
  Close();
}

std::string TWinClipboard::PasteText() {
  const QMimeData* data = SystemClipboard().mimeData();
  return data && data->hasText() ? StdStr(data->text()) : std::string();
}

TWinClipboard& WinClipboard() {
  // The static TRef keeps its reference for the rest of the program.
  static TRef<TWinClipboard> clipboard = MakeRef<TWinClipboard>();
  return *clipboard;
}

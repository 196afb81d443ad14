/*
 * Wraps the Qt application clipboard behind a nesting open count: Open and Close bracket every
 * write, and puts made while the count is above zero collect in one pending QMimeData. That data
 * goes to the system clipboard only when the outermost Close brings the count back to zero. During
 * an opening, reads look at the pending data once something was put, and otherwise at the system
 * clipboard. Text, HTML, JSON, images and length-prefixed byte streams each go under a format
 * name, and the locale, the HTML header and stream lengths have small byte layouts of their own.
 */
#include "Libraries/Controls/ClipboardUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <algorithm>
#include <cstdio>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/Classes.h"
#include "Libraries/Controls/FormUtils.h"

namespace {

// Raises EClipboardException rather than returning when Qt gives no clipboard, so callers use the
// reference unchecked.
QClipboard& SystemClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw EClipboardException(Format("Cannot open clipboard: %s", {"no application clipboard"}));
  return *clipboard;
}

// Adds one zero byte after the text; UntilZero reverses this by cutting at the first zero, or by
// keeping all bytes when there is none.
QByteArray ZeroTerminated(std::string_view aText) {
  QByteArray bytes(aText.data(), static_cast<qsizetype>(aText.size()));
  bytes.append('\0');
  return bytes;
}

std::string UntilZero(const QByteArray& aBytes) {
  const qsizetype end = aBytes.indexOf('\0');
  return std::string(aBytes.constData(), static_cast<size_t>(end < 0 ? aBytes.size() : end));
}

} // namespace

TWinClipboard::TWinClipboard() = default;
TWinClipboard::~TWinClipboard() = default;

// Only the outermost opening checks that a clipboard exists and drops leftover pending data, so
// nested openings add to what the outer one has put.
void TWinClipboard::Open() {
  if (FOpenCount == 0) {
    SystemClipboard();
    FPending.reset();
  }
  ++FOpenCount;
}

// An unbalanced Close is ignored. At zero the pending data is released to the clipboard, which
// takes it over; an opening that put nothing leaves the clipboard untouched.
void TWinClipboard::Close() {
  if (FOpenCount <= 0) return;
  if (--FOpenCount == 0 && FPending) SystemClipboard().setMimeData(FPending.release());
}

void TWinClipboard::Clear() {
  Open();
  FPending = std::make_unique<QMimeData>();
  Close();
}

QMimeData& TWinClipboard::Pending(bool aClear) {
  // The first put of an opening empties the clipboard; aClear drops what this opening put so far.
  if (!FPending || aClear) FPending = std::make_unique<QMimeData>();
  return *FPending;
}

// Its own Open/Close pair makes a lone Put commit at once, while inside an outer opening it only
// adds to the pending data; the catch keeps the count balanced when setData throws.
void TWinClipboard::Put(std::string_view aFormat, const QByteArray& aData, bool aClear) {
  Open();
  try {
    Pending(aClear).setData(QStr(aFormat), aData);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

QByteArray TWinClipboard::Data(std::string_view aFormat) {
  // Within an opening, what was put so far is what the clipboard holds.
  const QMimeData* data = FOpenCount > 0 && FPending ? FPending.get() : SystemClipboard().mimeData();
  return data ? data->data(QStr(aFormat)) : QByteArray();
}

bool TWinClipboard::HasFormat(std::string_view aFormat) {
  const QMimeData* data = FOpenCount > 0 && FPending ? FPending.get() : SystemClipboard().mimeData();
  return data && data->hasFormat(QStr(aFormat));
}

// True as soon as one format is present; an empty list gives false.
bool TWinClipboard::HasAnyFormats(std::initializer_list<std::string_view> aFormats) {
  return std::any_of(aFormats.begin(), aFormats.end(), [this](std::string_view aFormat) { return HasFormat(aFormat); });
}

std::vector<uint8_t> TWinClipboard::GetData(std::string_view aFormat) {
  const QByteArray bytes = Data(aFormat);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void TWinClipboard::SetData(std::string_view aFormat, std::span<const uint8_t> aData, bool aClear) {
  Put(aFormat, QByteArray(reinterpret_cast<const char*>(aData.data()), static_cast<qsizetype>(aData.size())), aClear);
}

// Sizes above 32 bits cannot be stored in the prefix and are refused. The source is rewound so its
// whole content is copied whatever its position was.
void TWinClipboard::CopyStream(std::string_view aFormat, TStream& aStream, bool aClearClipboard) {
  if (aStream.Size() > 0xFFFFFFFFll) throw EClipboardException("Недостаточно памяти для копирования");
  TMemoryStream data;
  aStream.SetPosition(0);
  TStreamEx::WriteUInt32(data, static_cast<uint32_t>(aStream.Size()));
  data.CopyFrom(aStream, aStream.Size());
  SetData(aFormat, data.Bytes(), aClearClipboard);
}

void TWinClipboard::PasteStream(std::string_view aFormat, TStream& aStream) {
  if (!HasFormat(aFormat)) throw EClipboardException("Буфер обмена не содержит данных в необходимом формате");
  const QByteArray data = Data(aFormat);
  // An empty block is taken as an empty stream, not as damage.
  if (data.isEmpty()) {
    aStream.SetSize(0);
    return;
  }
  uint32_t count = 0;
  if (data.size() >= 4)
    for (int i = 3; i >= 0; --i) count = (count << 8) | static_cast<uint8_t>(data[i]);
  // Checked before aStream is touched, so a damaged block leaves it unchanged; bytes beyond the
  // count are ignored.
  if (data.size() < 4 || count > static_cast<uint64_t>(data.size() - 4))
    throw EClipboardException(
        Format("Данные буфера обмена повреждены: заявлено байт %d, в блоке %d", {static_cast<int64_t>(count), static_cast<int64_t>(std::max<qsizetype>(data.size() - 4, 0))}));
  aStream.SetSize(0);
  aStream.WriteBuffer(data.constData() + 4, count);
  aStream.SetPosition(0);
}

// Pending runs before SetAsText so aClearClipboard can drop earlier puts of this opening;
// SetAsText's own opening is nested, so everything is committed at this method's Close.
void TWinClipboard::CopyText(std::string_view aText, bool aClearClipboard) {
  Open();
  try {
    Pending(aClearClipboard);
    SetAsText(aText);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TWinClipboard::SetAsText(std::string_view aText) {
  Open();
  try {
    QMimeData& data = Pending(false);
    data.setText(QStr(aText));
    // The numeric QLocale language value is stored as four little-endian bytes, the layout
    // GetLocale reads back.
    const uint32_t locale = static_cast<uint32_t>(QLocale().language());
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((locale >> (8 * i)) & 0xFF);
    data.setData(QStr(CF_LOCALE_FORMAT), bytes);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

std::string TWinClipboard::GetAsText() {
  const QMimeData* data = FOpenCount > 0 && FPending ? FPending.get() : SystemClipboard().mimeData();
  return data && data->hasText() ? StdStr(data->text()) : std::string();
}

uint32_t TWinClipboard::GetLocale() {
  const QByteArray bytes = Data(CF_LOCALE_FORMAT);
  // Fewer than four bytes, no locale format at all included, reads as 0.
  if (bytes.size() < 4) return 0;
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

std::string TWinClipboard::HtmlClipboardText(std::string_view aFragment) {
  // The four offsets have a fixed width, so the header's length is known before they are.
  const std::string headerPattern = "Version:0.9\r\nStartHTML:000000\r\nEndHTML:000000\r\nStartFragment:000000\r\nEndFragment:000000\r\n";
  const std::string start = "<html>\r\n<body>\r\n<!--StartFragment-->";
  const std::string end = "<!--EndFragment-->\r\n</body>\r\n</html>";
  const size_t startHtml = headerPattern.size();
  const size_t startFragment = startHtml + start.size();
  // The + 2 counts the CRLF after the fragment, so EndFragment points at the end marker. Example:
  // the header is 89 bytes and the opening tags 36, so StartFragment is 125; an 8-byte fragment
  // gives EndFragment 135 and EndHTML 135 + 36 = 171, the full length before the zero byte.
  const size_t endFragment = startFragment + aFragment.size() + 2;
  const size_t endHtml = endFragment + end.size();
  char header[128];
  std::snprintf(header, sizeof header, "Version:0.9\r\nStartHTML:%06zu\r\nEndHTML:%06zu\r\nStartFragment:%06zu\r\nEndFragment:%06zu\r\n",
                startHtml, endHtml, startFragment, endFragment);
  std::string text = header;
  text += start;
  text += aFragment;
  text += "\r\n";
  text += end;
  return text;
}

void TWinClipboard::SetAsHtml(std::string_view aFragment) {
  Open();
  try {
    // Both formats go into the same pending data, so the header layout and the plain fragment
    // reach the clipboard together.
    Pending(false).setData(QStr(CF_HTML_FORMAT), ZeroTerminated(HtmlClipboardText(aFragment)));
    Pending(false).setHtml(QStr(aFragment));
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void TWinClipboard::CopyHtml(std::string_view aFragment, bool aClearClipboard) {
  Open();
  try {
    Pending(aClearClipboard);
    SetAsHtml(aFragment);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

std::string TWinClipboard::GetAsHtml() { return UntilZero(Data(CF_HTML_FORMAT)); }

void TWinClipboard::SetAsJSON(std::string_view aText) { Put(CF_JSON_FORMAT, ZeroTerminated(aText), false); }
void TWinClipboard::CopyJSON(std::string_view aText, bool aClearClipboard) { Put(CF_JSON_FORMAT, ZeroTerminated(aText), aClearClipboard); }
std::string TWinClipboard::GetAsJSON() { return UntilZero(Data(CF_JSON_FORMAT)); }

void TWinClipboard::CopyGraphic(const QImage& anImage) {
  Open();
  try {
    Pending(false).setImageData(anImage);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

std::string TWinClipboard::ClipboardFormatToCaption(std::string_view aFormat) {
  if (aFormat == CF_TEXT_FORMAT) return "text";
  if (aFormat == CF_HTML_FORMAT) return "application/html";
  if (aFormat == CF_JSON_FORMAT) return "application/json";
  if (aFormat == "text/plain;charset=utf-8") return "Unicode Text";
  if (aFormat == CF_LOCALE_FORMAT) return "LOCALE";
  if (aFormat == "application/x-qt-image" || aFormat == "image/png") return "DIB";
  return std::string(aFormat);
}

// The static reference keeps the single instance alive until program end; the first call creates
// it.
TWinClipboard& WinClipboard() {
  static TRef<TWinClipboard> clipboard = MakeRef<TWinClipboard>();
  return *clipboard;
}

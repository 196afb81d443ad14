#pragma once
// The desktop clipboard: texts, HTML fragments, JSON, images and byte streams under formats known by
// name (MIME types).

#include <QByteArray>
#include <memory>
#include <string>
#include <string_view>

#include "Libraries/CoordinateSystems/Clipboards.h"

class QImage;
class QMimeData;
class TStream;

// Format names of the clipboard.
inline constexpr std::string_view CF_TEXT_FORMAT = "text/plain";
inline constexpr std::string_view CF_HTML_FORMAT = "HTML Format";
inline constexpr std::string_view CF_JSON_FORMAT = "application/json";
inline constexpr std::string_view CF_LOCALE_FORMAT = "application/x-locale";

// The application's clipboard. Openings nest: what is put between the outermost Open and Close goes to
// the clipboard together at the last Close, the clipboard being emptied once per outermost opening.
class TWinClipboard : public TRefObject, public IClipboard {
public:
  TWinClipboard();
  ~TWinClipboard() override;

  void Open();
  void Close();
  // Empties the clipboard.
  void Clear();

  bool HasFormat(std::string_view aFormat) override;
  bool HasAnyFormats(std::initializer_list<std::string_view> aFormats);
  std::vector<uint8_t> GetData(std::string_view aFormat) override;
  void SetData(std::string_view aFormat, std::span<const uint8_t> aData, bool aClear) override;

  // The stream's bytes from position 0 after their 32-bit byte count.
  void CopyStream(std::string_view aFormat, TStream& aStream, bool aClearClipboard);
  // No data of aFormat raises EClipboardException; a block shorter than its byte count says raises too and
  // leaves aStream as it was. Otherwise aStream is emptied, takes the counted bytes and is rewound.
  void PasteStream(std::string_view aFormat, TStream& aStream);

  // Text goes to the clipboard as Unicode, with the user's language as the locale format.
  void CopyText(std::string_view aText, bool aClearClipboard);
  void SetAsText(std::string_view aText);
  void SetAsWideText(std::string_view aText) { SetAsText(aText); }
  // The clipboard's text (UTF-8); empty when it holds none.
  std::string GetAsText();
  std::string GetAsWideText() { return GetAsText(); }
  std::string PasteText() { return GetAsText(); }
  // The stored locale value, 0 when none.
  uint32_t GetLocale();

  // An HTML fragment in the HTML clipboard layout (offsets header, UTF-8, zero-terminated); the plain
  // document goes beside it as "text/html" for other programs.
  void CopyHtml(std::string_view aFragment, bool aClearClipboard);
  void SetAsHtml(std::string_view aFragment);
  // The stored HTML text (header included), empty when there is none.
  std::string GetAsHtml();
  // The HTML clipboard layout of a fragment.
  static std::string HtmlClipboardText(std::string_view aFragment);

  void CopyJSON(std::string_view aText, bool aClearClipboard);
  void SetAsJSON(std::string_view aText);
  std::string GetAsJSON();

  void CopyGraphic(const QImage& anImage);

  // "text", "application/html", "application/json", "Unicode Text", "LOCALE", "DIB" for the formats the
  // module names; otherwise the format itself.
  static std::string ClipboardFormatToCaption(std::string_view aFormat);

  int32_t AddRef() override { return TRefObject::AddRef(); }
  int32_t Release() override { return TRefObject::Release(); }

private:
  QMimeData& Pending(bool aClear);
  void Put(std::string_view aFormat, const QByteArray& aData, bool aClear);
  QByteArray Data(std::string_view aFormat);

  int FOpenCount = 0;
  std::unique_ptr<QMimeData> FPending;
};

// The one clipboard of the module, created on first use.
TWinClipboard& WinClipboard();

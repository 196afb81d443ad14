#pragma once
// The desktop clipboard: raw bytes under formats known by name, and text.

#include <QByteArray>
#include <memory>
#include <string>
#include <string_view>

#include "Libraries/CoordinateSystems/Clipboards.h"

class QMimeData;
class TStream;

// The application's clipboard. Openings nest: what is put between the outermost Open and Close goes to
// the clipboard together at the last Close, the clipboard being emptied once per outermost opening.
class TWinClipboard : public TRefObject, public IClipboard {
public:
  TWinClipboard();
  ~TWinClipboard() override;

  void Open();
  void Close();

  bool HasFormat(std::string_view aFormat) override;
  std::vector<uint8_t> GetData(std::string_view aFormat) override;
  void SetData(std::string_view aFormat, std::span<const uint8_t> aData, bool aClear) override;

  // The stream's bytes from position 0 after their 32-bit byte count.
  void CopyStream(std::string_view aFormat, TStream& aStream, bool aClearClipboard);
  // No data of aFormat raises EClipboardException; otherwise aStream is emptied, takes the bytes the
  // data's first 32-bit word counts (never more than it holds) and is rewound.
  void PasteStream(std::string_view aFormat, TStream& aStream);
  void CopyText(std::string_view aText, bool aClearClipboard);
  // The clipboard's plain text (UTF-8); empty when it holds none.
  std::string PasteText();

  int32_t AddRef() override { return TRefObject::AddRef(); }
  int32_t Release() override { return TRefObject::Release(); }

private:
  QMimeData& Pending(bool aClear);

  int FOpenCount = 0;
  std::unique_ptr<QMimeData> FPending;
};

// The one clipboard of the module, created on first use.
TWinClipboard& WinClipboard();

#pragma once
// Access to the desktop clipboard for the libraries below the user interface, which supplies it.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/rtl/RefObjects.h"

QEL_DECLARE_EXCEPTION(EClipboardException, Exception);

// The clipboard as raw bytes under formats known by name. Failures of the system clipboard raise
// EClipboardException.
class IClipboard : public virtual IInterface {
public:
  virtual bool HasFormat(std::string_view aFormat) = 0;
  // The bytes held under aFormat, as the system keeps them (possibly more than were put); empty when
  // the clipboard holds none.
  virtual std::vector<uint8_t> GetData(std::string_view aFormat) = 0;
  // Puts aData under aFormat; with aClear the clipboard is emptied first.
  virtual void SetData(std::string_view aFormat, std::span<const uint8_t> aData, bool aClear) = 0;
};

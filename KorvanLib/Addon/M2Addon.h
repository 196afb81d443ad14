#pragma once
// The add-on SDK as the add-on uses it: short-string conversion, the wrapper records of the host
// interfaces with the HRESULT check, the module-wide error reporter with ReportErrorToHost, and the
// helpers that move data between streams and OLE streams.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/ComBase.h"
#include "platform/korvan/M2SDK.h"
#include "platform/rtl/Classes.h"

// Stores UTF-8 text as a short string of aCapacity: converted to code page 1251 first, then cut to
// aCapacity bytes, so the cut falls between characters (one byte each in that code page).
void SetM2ShortString(uint8_t& aLength, char* aText, int aCapacity, std::string_view aValue);
template <int N> void SetM2String(TM2ShortString<N>& aTarget, std::string_view aValue) {
  SetM2ShortString(aTarget.Length, aTarget.Text, N, aValue);
}
// The UTF-8 text of a short string; a length above the capacity counts as the capacity.
template <int N> std::string M2StringToUtf8(const TM2ShortString<N>& aValue);
std::string M2ShortStringToUtf8(uint8_t aLength, const char* aText, int aCapacity);
template <int N> std::string M2StringToUtf8(const TM2ShortString<N>& aValue) {
  return M2ShortStringToUtf8(aValue.Length, aValue.Text, N);
}

// The text as TM2String for keys passed to the host; a text of 256 characters or more fails the
// consistency check first.
TM2String StrToM2String(std::string_view aText, bool aRaise = true);

// The module-wide error reporter of the host; set while an add-on is connected.
IM2ErrorReporter* M2ErrorReporter();
// Holds a reference of aReporter (nil releases the one held).
void SetM2ErrorReporter(IM2ErrorReporter* aReporter);

// Reports to the host's error reporter when one is set (caption first, both cut to 255 characters);
// returns E_FAIL in every case and never raises.
HRESULT ReportErrorToHost(std::string_view aMessage, std::string_view aCaption) noexcept;

// Returns aResult when it is not negative; otherwise raises EHResultError with the host's last error:
// its message, ". [", its caption, "]" (empty when no reporter is set or the call fails).
HRESULT HostCheck(HRESULT aResult);
// Raises a plain exception with aMessage for a negative aResult.
void OleStreamCheck(HRESULT aResult, std::string_view aMessage);

// Writes the whole of aStream (from position 0) into anOleStream with one write.
void CopyStreamToOleStream(TStream& aStream, IStream* anOleStream);
// Reads the whole of anOleStream (from its start) and writes it into aStream.
void CopyOleStreamToStream(IStream* anOleStream, TStream& aStream);
// Writes the BMP file image of a bitmap of the module as a 32-bit little-endian byte count and the bytes.
void WriteBitmapToOleStream(TM2Bitmap aBitmap, IStream* anOleStream);

// Holder of one host interface.
template <class I> struct TM2Wrapper {
  TComPtr<I> Intf;

  bool Assigned() const { return static_cast<bool>(Intf); }
  void Clear() { Intf.Reset(); }
};

using TM2ParamsList = TM2Wrapper<IM2ParamsList>;
using TM2ServerModule = TM2Wrapper<IM2ServerModule>;
using TM2MapProject = TM2Wrapper<IM2MapProject>;
using TM2MapObjects = TM2Wrapper<IM2MapObjects>;
using TM2MapView = TM2Wrapper<IM2MapView>;
using TM2GeometryLib = TM2Wrapper<IM2GeometryLib>;
using TM2Preferences = TM2Wrapper<IM2Preferences>;

struct TM2MacroAttrsList : TM2Wrapper<IM2MacroAttrsList> {
  // Appends a copy of the record.
  void Add(const TM2MacroAttrs& anAttrs);
};

struct TM2AddOnManager : TM2Wrapper<IM2AddOnManager> {
  int32_t Value();
  intptr_t GetMainWindow();
};

struct TM2GISDatabase : TM2Wrapper<IM2GISDatabase> {
  // True exactly when the host answers S_OK (data written into aStream).
  bool ReadAddonData(const TM2String& aKey, IStream* aStream);
  void WriteAddonData(const TM2String& aKey, IStream* aStream);

  // aStream receives the data and is moved back to its start; False when nothing is stored (aStream
  // untouched) or no OLE stream can be made.
  bool TryLoadAddonData(std::string_view aKey, TStream& aStream);
  // TryLoadAddonData, raising ENonDideveException with anErrorMessage when nothing was read.
  void LoadAddonData(std::string_view aKey, TStream& aStream, std::string_view anErrorMessage);
  void UpdateAddonData(std::string_view aKey, TStream& aStream);
};

#pragma once
// The host's add-on SDK: the ANSI short strings and the packed records of add-on attributes and
// commands, the interfaces an add-on implements (IM2AddOn, IM2AddOnEx, IM2MacroAttrsList) and the host
// services it receives, with their identifiers, the registry keys of the registration and the entry
// points of an add-on module. Slots whose meaning belongs to the host alone answer E_NOTIMPL unless an
// implementation overrides them; they only keep the later methods in their places.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

// Short string of the SDK: a length byte (0..N), then the text in code page 1251; bytes after the text
// are not significant.
#pragma pack(push, 1)
template <int N> struct TM2ShortString {
  uint8_t Length;
  char Text[N];
};
#pragma pack(pop)

using TM2Name = TM2ShortString<31>;
using TM2MacroName = TM2ShortString<31>;
using TM2Hint = TM2ShortString<63>;
using TM2MenuPath = TM2ShortString<63>;
using TM2String = TM2ShortString<255>;

// A bitmap handle owned by the add-on; 0 is none.
using TM2Bitmap = uint32_t;

// The version of the SDK an add-on reports.
constexpr int32_t M2SDKVersion = 260;

#pragma pack(push, 1)
// The add-on's attributes as handed to the host.
struct TM2AddOnAttrs {
  TGUID ClsID;
  TM2Name Name;
  TM2Hint Hint;
  int32_t Options;
  int32_t SDKVersion;

  // ClsID as brace-enclosed GUID text.
  std::string ClsIDToString() const;
  // A copy of ClsID, which the packed layout may leave unaligned.
  TGUID ClassID() const;
};

// One command (macro) of the add-on as handed to the host. MenuPath separates menu items with '\' and
// marks the accelerator with '&'.
struct TM2MacroAttrs {
  int32_t Command;
  TM2MacroName Name;
  TM2Hint Hint;
  TM2MenuPath MenuPath;
  int32_t MenuShortCut;
  TM2Name ToolbarName;
  TM2Name ToolbarGroup;
  TM2Bitmap Bitmap;

  TM2MacroAttrs& SetBitmap(TM2Bitmap aBitmap) {
    Bitmap = aBitmap;
    return *this;
  }
};
#pragma pack(pop)

static_assert(sizeof(TM2Name) == 32 && sizeof(TM2Hint) == 64 && sizeof(TM2String) == 256);
static_assert(sizeof(TM2AddOnAttrs) == 120 && offsetof(TM2AddOnAttrs, Name) == 16 &&
              offsetof(TM2AddOnAttrs, Hint) == 48 && offsetof(TM2AddOnAttrs, Options) == 112 &&
              offsetof(TM2AddOnAttrs, SDKVersion) == 116);
static_assert(sizeof(TM2MacroAttrs) == 236 && offsetof(TM2MacroAttrs, Name) == 4 &&
              offsetof(TM2MacroAttrs, Hint) == 36 && offsetof(TM2MacroAttrs, MenuPath) == 100 &&
              offsetof(TM2MacroAttrs, MenuShortCut) == 164 && offsetof(TM2MacroAttrs, ToolbarName) == 168 &&
              offsetof(TM2MacroAttrs, ToolbarGroup) == 200 && offsetof(TM2MacroAttrs, Bitmap) == 232);

extern const TGUID IID_IM2AddOn;
extern const TGUID IID_IM2AddOnEx;
extern const TGUID IID_IM2AddOnManager;
extern const TGUID IID_IM2GISDatabase;
extern const TGUID IID_IM2MapProject;
extern const TGUID IID_IM2MapObjects;
extern const TGUID IID_IM2MapView;
extern const TGUID IID_IM2ErrorReporter;
extern const TGUID IID_IM2GeometryLib;
extern const TGUID IID_IM2Preferences;
extern const TGUID IID_IM2ServerModule;
extern const TGUID IID_IM2ParamsList;
extern const TGUID IID_IM2MacroAttrsList;
// Asked of the add-on manager, it yields the host application as an IKorvanApplication* (the automation
// interface, not an IUnknown) carrying one reference of its own counting, which the caller releases.
extern const TGUID IID_IKorvanApplication;
extern const TGUID IID_IKorvanModuleProcessController;
extern const TGUID IID_IKorvanResponseWriter;

// The add-on's list of commands; implemented by the add-on.
class IM2MacroAttrsList : public IUnknown {
public:
  virtual HRESULT GetItem(int32_t anIndex, TM2MacroAttrs* anAttrs) = 0;
  virtual HRESULT GetCount(int32_t* aCount) = 0;
  virtual HRESULT Clear() = 0;
  // anIndex below 0 appends.
  virtual HRESULT Add(int32_t anIndex, const TM2MacroAttrs* anAttrs) = 0;
};

// Parameters of a host notification; passed on, never called.
class IM2ParamsList : public IUnknown {
public:
  virtual HRESULT ParamsSlot01() { return E_NOTIMPL; }
  virtual HRESULT ParamsSlot02() { return E_NOTIMPL; }
  virtual HRESULT ParamsSlot03() { return E_NOTIMPL; }
  virtual HRESULT ParamsSlot04() { return E_NOTIMPL; }
  virtual HRESULT ParamsSlot05() { return E_NOTIMPL; }
  virtual HRESULT ParamsSlot06() { return E_NOTIMPL; }
  virtual HRESULT ParamsSlot07() { return E_NOTIMPL; }
};

class IM2AddOnManager : public IUnknown {
public:
  // A 32-bit value of the host that the add-on keeps while it is connected.
  virtual HRESULT GetValue(int32_t* aValue) = 0;
  // The handle of the host's main window.
  virtual HRESULT GetMainWindow(intptr_t* aWindow) = 0;
  virtual HRESULT ManagerSlot03() { return E_NOTIMPL; }
};

class IM2GISDatabase : public IUnknown {
public:
  virtual HRESULT DatabaseSlot01() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot02() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot03() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot04() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot05() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot06() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot07() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot08() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot09() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot10() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot11() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot12() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot13() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot14() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot15() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot16() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot17() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot18() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot19() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot20() { return E_NOTIMPL; }
  virtual HRESULT DatabaseSlot21() { return E_NOTIMPL; }
  // S_OK with the data written into aStream; S_FALSE when nothing is stored under the key.
  virtual HRESULT ReadAddonData(const TM2String* aKey, IStream* aStream) = 0;
  // Stores the whole content of aStream under the key.
  virtual HRESULT WriteAddonData(const TM2String* aKey, IStream* aStream) = 0;
};

class IM2MapProject : public IUnknown {
public:
  virtual HRESULT ProjectSlot01() { return E_NOTIMPL; }
  virtual HRESULT ProjectSlot02() { return E_NOTIMPL; }
  virtual HRESULT ProjectSlot03() { return E_NOTIMPL; }
  virtual HRESULT ProjectSlot04() { return E_NOTIMPL; }
  virtual HRESULT ProjectSlot05() { return E_NOTIMPL; }
  virtual HRESULT ProjectSlot06() { return E_NOTIMPL; }
  virtual HRESULT ProjectSlot07() { return E_NOTIMPL; }
  virtual HRESULT ProjectSlot08() { return E_NOTIMPL; }
  virtual HRESULT ProjectSlot09() { return E_NOTIMPL; }
};

class IM2MapObjects : public IUnknown {
public:
  virtual HRESULT ObjectsSlot01() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot02() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot03() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot04() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot05() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot06() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot07() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot08() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot09() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot10() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot11() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot12() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot13() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot14() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot15() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot16() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot17() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot18() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot19() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot20() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot21() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot22() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot23() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot24() { return E_NOTIMPL; }
  virtual HRESULT ObjectsSlot25() { return E_NOTIMPL; }
};

class IM2MapView : public IUnknown {
public:
  virtual HRESULT ViewSlot01() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot02() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot03() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot04() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot05() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot06() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot07() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot08() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot09() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot10() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot11() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot12() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot13() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot14() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot15() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot16() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot17() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot18() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot19() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot20() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot21() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot22() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot23() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot24() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot25() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot26() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot27() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot28() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot29() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot30() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot31() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot32() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot33() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot34() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot35() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot36() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot37() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot38() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot39() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot40() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot41() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot42() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot43() { return E_NOTIMPL; }
  virtual HRESULT ViewSlot44() { return E_NOTIMPL; }
};

class IM2ErrorReporter : public IUnknown {
public:
  virtual HRESULT ReportError(const TM2String* aCaption, const TM2String* aMessage) = 0;
  // The caption and the message of the last failure the host met.
  virtual HRESULT GetLastError(TM2String* aCaption, TM2String* aMessage) = 0;
};

class IM2GeometryLib : public IUnknown {
public:
  virtual HRESULT GeometrySlot01() { return E_NOTIMPL; }
  virtual HRESULT GeometrySlot02() { return E_NOTIMPL; }
  virtual HRESULT GeometrySlot03() { return E_NOTIMPL; }
  virtual HRESULT GeometrySlot04() { return E_NOTIMPL; }
  virtual HRESULT GeometrySlot05() { return E_NOTIMPL; }
  virtual HRESULT GeometrySlot06() { return E_NOTIMPL; }
};

class IM2Preferences : public IUnknown {
public:
  virtual HRESULT PreferencesSlot01() { return E_NOTIMPL; }
  virtual HRESULT PreferencesSlot02() { return E_NOTIMPL; }
  virtual HRESULT PreferencesSlot03() { return E_NOTIMPL; }
};

class IM2ServerModule : public IUnknown {
public:
  virtual HRESULT ServerSlot01() { return E_NOTIMPL; }
  virtual HRESULT ServerSlot02() { return E_NOTIMPL; }
};

// What a command run without a window (IM2AddOnEx::ExecuteCommand) is told by the stand-in host and tells
// it. The host asks for a stop and follows the items the command works through; the command writes its
// lines and the outcome of each item to the response writer.
enum TKorvanItemState : int32_t { kisStarted = 0, kisWorking = 1, kisEnded = 2 };

class IKorvanModuleProcessController : public IUnknown {
public:
  // S_OK when the host asks the command to stop at its next check, S_FALSE otherwise.
  virtual HRESULT StopRequested() = 0;
  // Item anItem (from 1) of aCount, named aName, has started, is being worked on or has ended: aShareRead
  // thousandths of it read (-1 when unknown), anObjects objects written from it so far.
  virtual HRESULT Progress(int32_t anItem, int32_t aCount, const char16_t* aName, int32_t aState, int32_t aShareRead,
                           int64_t anObjects) = 0;
};

// Kinds of the lines a command writes: the lines of its log (header, information, error, warning), an
// item's outcome (its name, a tab, then the reason where there is one, then, after another tab, a remark
// that is no failure where there is one; an item a stop left alone is not started, an item of a kind the
// command knows and does not work on is skipped), a file it saved (its path) and a note on the run as a
// whole, for the host's summary.
enum TKorvanResponseKind : int32_t {
  krkHeader = 0,
  krkInformation = 1,
  krkError = 2,
  krkWarning = 3,
  krkItemDone = 10,
  krkItemUnknown = 11,
  krkItemFailed = 12,
  krkItemNotStarted = 13,
  krkItemSkipped = 14,
  krkFileSaved = 20,
  krkNote = 30,
};

class IKorvanResponseWriter : public IUnknown {
public:
  virtual HRESULT WriteLine(int32_t aKind, const char16_t* aText) = 0;
};

class IM2AddOn : public IUnknown {
public:
  virtual HRESULT GetAttrs(TM2AddOnAttrs* AnAttrs) = 0;
  virtual HRESULT Initialize(IM2AddOnManager* AManager) = 0;
  virtual HRESULT Uninitialize() = 0;
  virtual HRESULT GetMacroList(IM2MacroAttrsList** AList) = 0;
  virtual HRESULT ExecuteMacro(int32_t ACommand, void* AParams) = 0;
  virtual HRESULT Notify(int32_t AnAdvise, IM2ParamsList* AParams) = 0;
  // S_FALSE when the add-on has no bitmap to write.
  virtual HRESULT GetBitmap(IStream* aStm, TM2Bitmap aBitmap) = 0;
};

class IM2AddOnEx : public IUnknown {
public:
  virtual HRESULT ExecuteCommand(int32_t ACommand, const char16_t* aParameters,
                                 IKorvanModuleProcessController* aController, IKorvanResponseWriter* aResponseWriter) = 0;
  // E_NOINTERFACE with a null interface when the add-on offers none.
  virtual HRESULT GetModuleInterface(REFIID anIID, IUnknown** aModuleInterface) = 0;
};

// Registry keys of the registration below HKEY_LOCAL_MACHINE: one key per add-on class, named by the
// class identifier, with the hint as default value and "Active" "1" or "0".
constexpr const char* M2AddOnsKey = "\\Software\\Drumo\\GIS\\AddOns";
constexpr const char* M2AppliedAddOnsKey = "\\Software\\Drumo\\GIS\\AppliedAddOns";

// The entry points an add-on module exports (C linkage).
extern "C" {
using TDllGetClassObject = HRESULT (*)(const TGUID* aClassID, const TGUID* anIID, void** anObject);
using TDllCanUnloadNow = HRESULT (*)();
using TDllRegisterServer = HRESULT (*)();
using TDllUnregisterServer = HRESULT (*)();
using TM2DllRegisterAddOn = HRESULT (*)(const char* ID, int32_t Active);
}

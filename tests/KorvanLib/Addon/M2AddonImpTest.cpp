/*
 * Tests the layer that exposes a TM2CustomAddon to a host through COM. Each test builds one
 * TTestAddon, which registers itself with a factory in the module's COM server, and a fake host
 * manager. It then drives the add-on through proxies that CreateProxy makes from the class
 * factory, as the host would. Every proxy forwards to the single add-on object, and once
 * Initialize has handed over the host's reporter, an exception in the add-on becomes E_FAIL plus a
 * report to that reporter. Other tests cover the fixed-size attribute record, add-on data kept by
 * the host, the macro list, bitmap resources, registry keys, and the destruction order of forms,
 * factory and add-on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "KorvanLib/Addon/M2AddonD.h"
#include "KorvanLib/Addon/M2AddonImp.h"
#include "KorvanLib/Addon/ModuleResources.h"
#include "Libraries/QelLib/foundation/AClasses.h"
#include "Libraries/CoordinateSystems/GisDatabaseConfigurations.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePages.h"
#include "tests/KorvanLib/Addon/FakeAddonHost.h"

namespace {

// The class id the test add-on registers under; the attribute record, the factory lookup and both
// registry tests expect it, the registry tests in its text form.
const TGUID CLSID_Test = {0xC0EE6F5E, 0x298D, 0x4ED8, {0xAE, 0xFA, 0x32, 0x4D, 0x51, 0x68, 0xD1, 0x7E}};

// An add-on whose two overridable entry points can be made to throw, so the tests see how a proxy
// turns an exception into E_FAIL and a host report; successful macro runs are counted in Executed.
class TTestAddon : public TM2CustomAddon {
public:
  // The default name and hint are Cyrillic so that the attribute tests see the UTF-8 to ANSI
  // conversion; 50 is the options value the record carries.
  TTestAddon(std::string_view aName = "Импорт", std::string_view aHint = "Импорт файлов Талмира")
      : TM2CustomAddon(CLSID_Test, aName, aHint, 50) {}

  // Command 1 throws FailMessage; any other command only counts a run.
  void ExecuteMacro(int32_t aCommand, void*) override {
    if (aCommand == 1) throw Exception(FailMessage);
    ++Executed;
  }
  // With FailList set the list request throws, which the proxy must report and answer with a null
  // list.
  TComPtr<IM2MacroAttrsList> GetMacroList() override {
    if (FailList) throw Exception("Список недоступен");
    return TM2CustomAddon::GetMacroList();
  }

  std::string FailMessage = "Сбой команды";
  bool FailList = false;
  int Executed = 0;
};

class M2AddonTest : public ::testing::Test {
protected:
  // Each test gets its own folder under the test binary directory, emptied first, and
  // KORVAN_REGISTRY points the registry at a text file in it, so tests do not share registry
  // writes.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FFolder = std::string(QEL_TEST_BINARY_DIR) + "/addon-" + info->name();
    std::filesystem::remove_all(FFolder);
    ::setenv("KORVAN_REGISTRY", (FFolder + "/registry.txt").c_str(), 1);
    // Made before any proxy, since CreateProxy finds the factory this add-on registered.
    Addon = new TTestAddon();
    Manager = TComPtr<TFakeManager>(new TFakeManager());
  }
  void TearDown() override {
    // Deleting the factory also destroys its add-on, as TheFactoryAndTheAddonDestroyEachOtherOnce
    // checks; Addon is null when a test has already destroyed it.
    if (Addon) delete Addon->Factory();
    Manager.Reset();
    // The error reporter is module-wide state, cleared so that a later test does not report into a
    // released manager.
    SetM2ErrorReporter(nullptr);
    ::unsetenv("KORVAN_REGISTRY");
    std::filesystem::remove_all(FFolder);
  }

  // A new COM object of the add-on, made as the host makes it.
  TComPtr<IM2AddOn> CreateProxy() {
    TComPtr<IClassFactory> factory;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; on failure the proxy returned stays null.
    EXPECT_EQ(ComServer().GetClassObject(CLSID_Test, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())), S_OK);
    TComPtr<IM2AddOn> proxy;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IM2AddOn, reinterpret_cast<void**>(proxy.Put())), S_OK);
    return proxy;
  }

  std::string FFolder;
  TTestAddon* Addon = nullptr;
  TComPtr<TFakeManager> Manager;
};

// Raw bytes as a string, so gtest prints a readable difference when a byte comparison fails.
std::string Bytes(const void* aData, size_t aSize) { return std::string(static_cast<const char*>(aData), aSize); }

TEST_F(M2AddonTest, AttributesAreTheRecordByteForByte) {
  TM2AddOnAttrs attrs;
  // Filling with 0xCC first shows any byte that GetAttrs leaves unwritten.
  std::memset(&attrs, 0xCC, sizeof attrs);
  ASSERT_EQ(CreateProxy()->GetAttrs(&attrs), S_OK);
  const auto* raw = reinterpret_cast<const uint8_t*>(&attrs);
  // The class id as the GUID record lays it out in memory, not in the text order of CLSID_Test.
  const uint8_t classId[16] = {0x5E, 0x6F, 0xEE, 0xC0, 0x8D, 0x29, 0xD8, 0x4E,
                               0xAE, 0xFA, 0x32, 0x4D, 0x51, 0x68, 0xD1, 0x7E};
  EXPECT_EQ(Bytes(raw, 16), Bytes(classId, 16));
  // Offsets follow the packed record: 16 bytes of class id, the name as a length byte plus 31
  // bytes (16+1+31 = 48), the hint as a length byte plus 63 bytes (48+1+63 = 112), then options
  // and version.
  EXPECT_EQ(raw[16], 6);
  // 6 is the byte count of the ANSI name: one byte per Cyrillic letter, where UTF-8 would need 12.
  EXPECT_EQ(Bytes(raw + 17, 6), Utf8ToAnsi("Импорт"));
  const std::string hint = Utf8ToAnsi("Импорт файлов Талмира");
  EXPECT_EQ(raw[48], hint.size());
  EXPECT_EQ(Bytes(raw + 49, hint.size()), hint);
  EXPECT_EQ(Bytes(raw + 112, 8), Bytes("\x32\0\0\0\x04\x01\0\0", 8)); // options 50, SDK version 260
  EXPECT_EQ(attrs.ClsIDToString(), "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}");
  EXPECT_EQ(CreateProxy()->GetAttrs(nullptr), E_POINTER);
}

// Short strings hold at most 31 name bytes and 63 hint bytes of ANSI text; a longer text is cut at
// that limit, and because each ANSI byte is one character, the cut text converts back to valid
// UTF-8 of exactly that many characters.
TEST_F(M2AddonTest, ShortStringsAreCutAtCharactersOfTheAnsiText) {
  struct TCase {
    std::string Name, Hint;
    size_t NameBytes, HintBytes;
  };
  const std::string cyr35(35 * 2, '\0');
  const TCase cases[] = {
      {std::string(35, 'n'), std::string(40, 'h'), 31, 40},
      {"n", std::string(70, 'h'), 1, 63},
      // 70 Cyrillic letters are 140 UTF-8 bytes but 70 ANSI bytes: 63 whole letters stay.
      {"Ж", [] { std::string s; for (int i = 0; i < 70; ++i) s += "Ж"; return s; }(), 1, 63},
  };
  for (const TCase& c : cases) {
    TM2AddOnAttrs attrs{};
    SetM2String(attrs.Name, c.Name);
    SetM2String(attrs.Hint, c.Hint);
    EXPECT_EQ(attrs.Name.Length, c.NameBytes);
    EXPECT_EQ(attrs.Hint.Length, c.HintBytes);
    const std::string back = M2StringToUtf8(attrs.Hint);
    EXPECT_TRUE(IsValidUtf8(back));
    EXPECT_EQ(Utf8Length(back), c.HintBytes);
    // The cut equals taking the first HintBytes characters of the UTF-8 text, for example 63
    // letters Ж, which are 126 UTF-8 bytes.
    EXPECT_EQ(std::string(Utf8Left(c.Hint, c.HintBytes)), back);
  }
  // StrToM2String uses the full 255-byte capacity: the 29-character key fits, 255 bytes fit, and
  // 256 fail the assertion instead of being cut.
  EXPECT_EQ(StrToM2String("Korvan.Database\\Configuration").Length, 29);
  EXPECT_THROW(StrToM2String(std::string(256, 'k')), EAssertionFailed);
  EXPECT_EQ(StrToM2String(std::string(255, 'k')).Length, 255);
}

TEST_F(M2AddonTest, AnExceptionInTheAddonReachesTheHostWithTheHintAndEFail) {
  TComPtr<IM2AddOn> proxy = CreateProxy();
  // Before Initialize no reporter is known: the failure is silent.
  EXPECT_EQ(proxy->ExecuteMacro(1, nullptr), E_FAIL);
  ASSERT_EQ(proxy->Initialize(Manager.Get()), S_OK);
  EXPECT_EQ(proxy->ExecuteMacro(0, nullptr), S_OK);
  EXPECT_EQ(Addon->Executed, 1);
  EXPECT_TRUE(Manager->Reports.empty());

  // A 304-character message reaches the host cut to its first 255 characters; the report's caption
  // is the add-on's hint.
  Addon->FailMessage = std::string(300, 'x') + "tail";
  EXPECT_EQ(proxy->ExecuteMacro(1, nullptr), E_FAIL);
  ASSERT_EQ(Manager->Reports.size(), 1u);
  EXPECT_EQ(Manager->Reports[0].Caption, "Импорт файлов Талмира");
  EXPECT_EQ(Manager->Reports[0].Message, std::string(255, 'x'));

  Addon->FailList = true;
  // A non-null sentinel shows that the proxy clears the out pointer when the call fails.
  IM2MacroAttrsList* list = reinterpret_cast<IM2MacroAttrsList*>(1);
  EXPECT_EQ(proxy->GetMacroList(&list), E_FAIL);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Manager->Reports.back().Message, "Список недоступен");
  EXPECT_EQ(proxy->Uninitialize(), S_OK);
}

TEST_F(M2AddonTest, ProxiesForwardEveryCallToTheOneAddon) {
  TComPtr<IM2AddOn> first = CreateProxy();
  TComPtr<IM2AddOn> second = CreateProxy();
  EXPECT_EQ(first->ExecuteMacro(0, nullptr), S_OK);
  EXPECT_EQ(second->ExecuteMacro(0, nullptr), S_OK);
  EXPECT_EQ(Addon->Executed, 2);

  TComPtr<IStream> stream;
  ASSERT_EQ(CreateOleMemoryStream(stream.Put()), S_OK);
  // The test add-on has no bitmap, which is S_FALSE, not a failure.
  EXPECT_EQ(first->GetBitmap(stream.Get(), 0), S_FALSE);
  EXPECT_EQ(first->Notify(3, nullptr), S_OK);

  TComPtr<IM2MacroAttrsList> list;
  // The default macro list is empty but is still a list object.
  ASSERT_EQ(first->GetMacroList(list.Put()), S_OK);
  int32_t count = -1;
  EXPECT_EQ(list->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0);

  TComPtr<IM2AddOnEx> extended = TComPtr<IM2AddOnEx>::Query(first.Get(), IID_IM2AddOnEx);
  ASSERT_TRUE(extended);
  EXPECT_EQ(extended->ExecuteCommand(1, u"params", nullptr, nullptr), S_OK);
  // The out pointer is set to null even when no interface is given out; a null out pointer is
  // E_POINTER instead.
  IUnknown* module = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(extended->GetModuleInterface(IID_IUnknown, &module), E_NOINTERFACE);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(extended->GetModuleInterface(IID_IUnknown, nullptr), E_POINTER);
  void* none = nullptr;
  // A proxy answers only its own interfaces, so asking it for the list interface fails.
  EXPECT_EQ(first->QueryInterface(IID_IM2MacroAttrsList, &none), E_NOINTERFACE);

  // The standard error-info support: yes for the interfaces the proxy answers, no for any other.
  TComPtr<ISupportErrorInfo> errorInfo =
      TComPtr<ISupportErrorInfo>::Query(first.Get(), IID_ISupportErrorInfo);
  ASSERT_TRUE(errorInfo);
  for (const TGUID* iid : {&IID_IUnknown, &IID_IM2AddOn, &IID_IM2AddOnEx, &IID_ISupportErrorInfo})
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(*iid), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IM2MacroAttrsList), S_FALSE);
}

TEST_F(M2AddonTest, InitializeTakesTheHostInterfacesAndUninitializeGivesThemBack) {
  TComPtr<IM2AddOn> proxy = CreateProxy();
  ASSERT_EQ(proxy->Initialize(Manager.Get()), S_OK);
  EXPECT_TRUE(Addon->Connected());
  EXPECT_FALSE(Addon->ServerModule().Assigned());
  EXPECT_TRUE(Addon->GeometryLib().Assigned());
  EXPECT_EQ(M2ErrorReporter(), static_cast<IM2ErrorReporter*>(Manager.Get()));
  // These are the values the fake host offers; Uninitialize resets them to 0.
  EXPECT_EQ(M2HostValue(), 77);
  EXPECT_EQ(M2ApplicationWindow(), 0x1234);
  EXPECT_EQ(M2CurrentAddon(), Addon);
  // While connected, the add-on holds host interfaces, so the manager's count is above the
  // fixture's own reference; Uninitialize must bring it back to exactly 1.
  const uint32_t held = Manager->RefCount();
  EXPECT_GT(held, 1u);

  ASSERT_EQ(proxy->Uninitialize(), S_OK);
  EXPECT_FALSE(Addon->Connected());
  EXPECT_EQ(M2ErrorReporter(), nullptr);
  EXPECT_EQ(M2HostValue(), 0);
  EXPECT_FALSE(Addon->AddonManager().Assigned());
  EXPECT_FALSE(Addon->Preferences().Assigned());
  EXPECT_EQ(Manager->RefCount(), 1u);

  // The server module is optional and is taken only when the host offers it.
  Manager->OfferServerModule = true;
  ASSERT_EQ(proxy->Initialize(Manager.Get()), S_OK);
  EXPECT_TRUE(Addon->ServerModule().Assigned());
  ASSERT_EQ(proxy->Uninitialize(), S_OK);

  // Without the geometry library Initialize fails (the reporter was taken first, so the host hears it).
  Manager->Missing.insert(GUIDToString(IID_IM2GeometryLib));
  EXPECT_EQ(proxy->Initialize(Manager.Get()), E_FAIL);
  ASSERT_FALSE(Manager->Reports.empty());
  EXPECT_EQ(Manager->Reports.back().Message, "Interface not supported");
  // A failed Initialize leaves the add-on disconnected, and a later Uninitialize still succeeds.
  EXPECT_FALSE(Addon->Connected());
  EXPECT_EQ(proxy->Uninitialize(), S_OK);
}

TEST_F(M2AddonTest, AddonDataGoesToTheHostAndBack) {
  ASSERT_EQ(CreateProxy()->Initialize(Manager.Get()), S_OK);
  // A target with content and a non-zero position shows that a failed lookup changes neither.
  TMemoryStream target(std::vector<uint8_t>{9, 9});
  target.SetPosition(1);
  EXPECT_FALSE(Addon->TryLoadAddonData("Ключ", target));
  EXPECT_EQ(target.Bytes(), (std::vector<uint8_t>{9, 9}));
  EXPECT_EQ(target.Position(), 1);
  // LoadAddonData is the raising form and throws when the key is absent.
  EXPECT_THROW(Addon->LoadAddonData("Ключ", target, "Нет данных"), ENonDideveException);

  TMemoryStream source(std::vector<uint8_t>{1, 2, 3});
  // UpdateAddonData stores the whole stream from its start, whatever its position, so all three
  // bytes reach the host.
  source.SetPosition(2);
  Addon->UpdateAddonData("Ключ", source);
  EXPECT_EQ(Manager->Data["Ключ"], (std::vector<uint8_t>{1, 2, 3}));
  TMemoryStream read;
  ASSERT_TRUE(Addon->TryLoadAddonData("Ключ", read));
  EXPECT_EQ(read.Bytes(), (std::vector<uint8_t>{1, 2, 3}));
  // After a load the stream is rewound to 0, ready to read.
  EXPECT_EQ(read.Position(), 0);

  // A failing host call carries the host's last error.
  Manager->FailData = true;
  try {
    Addon->TryLoadAddonData("Ключ", read);
    FAIL() << "no exception";
  } catch (const EHResultError& e) {
    EXPECT_EQ(e.Message(), "Нет доступа. [Хост]");
  }
}

TEST_F(M2AddonTest, DatabaseCoordinateReferenceComesFromTheStoredConfiguration) {
  ASSERT_EQ(CreateProxy()->Initialize(Manager.Get()), S_OK);
  // With no stored configuration, or with bytes that are not XML, the local system caption comes
  // back; an empty stored value gives an empty caption instead.
  EXPECT_EQ(Addon->DatabaseCoordinateReference().FCaption, "<Локальная система координат>");
  Manager->Data["Korvan.Database\\Configuration"] = {'<', 'n', 'o', 't', ' ', 'x', 'm', 'l'};
  EXPECT_EQ(Addon->DatabaseCoordinateReference().FCaption, "<Локальная система координат>");
  Manager->Data["Korvan.Database\\Configuration"] = {};
  EXPECT_EQ(Addon->DatabaseCoordinateReference().FCaption, "");

  TGisDatabaseConfiguration configuration;
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum("PROJ", "+proj=longlat +datum=WGS84");
  def.FCaption = "Долгота и широта";
  configuration.UpdateCoordinateReference(def);
  // Bytes written by the configuration class are read back with their caption and parameters.
  Manager->Data["Korvan.Database\\Configuration"] = configuration.ToBytes();
  const TCoordinateReferenceDef stored = Addon->DatabaseCoordinateReference();
  EXPECT_EQ(stored.FCaption, "Долгота и широта");
  EXPECT_EQ(stored.FParameters, "+proj=longlat +datum=WGS84");
}

TEST_F(M2AddonTest, TheMacroListKeepsCopiesAndReportsBadIndexes) {
  ASSERT_EQ(CreateProxy()->Initialize(Manager.Get()), S_OK);
  // The wrapper and the raw interface share one list: TM2MacroAttrsList::Add appends through Intf.
  TComPtr<IM2MacroAttrsList> list(new IM2MacroAttrsListImp());
  TM2MacroAttrs a{}, b{}, c{};
  a.Command = 1;
  SetM2String(a.MenuPath, "&Сервис\\A");
  b.Command = 2;
  c.Command = 3;
  c.SetBitmap(7);
  TM2MacroAttrsList wrapper;
  wrapper.Intf = list;
  wrapper.Add(a);
  // Index 0 inserts in front and -1 appends, so the order becomes b, a, c, which is commands 2, 1,
  // 3.
  ASSERT_EQ(list->Add(0, &b), S_OK); // inserted in front
  ASSERT_EQ(list->Add(-1, &c), S_OK);
  a.Command = 99; // the list holds its own copy
  int32_t count = 0;
  ASSERT_EQ(list->GetCount(&count), S_OK);
  ASSERT_EQ(count, 3);
  std::vector<int32_t> commands;
  for (int32_t i = 0; i < count; ++i) {
    TM2MacroAttrs item;
    ASSERT_EQ(list->GetItem(i, &item), S_OK);
    commands.push_back(item.Command);
  }
  EXPECT_EQ(commands, (std::vector<int32_t>{2, 1, 3}));
  TM2MacroAttrs item;
  ASSERT_EQ(list->GetItem(2, &item), S_OK);
  // Item 2 equals c byte for byte, bitmap included.
  EXPECT_EQ(std::memcmp(&item, &c, sizeof item), 0);

  // Index 5 is past the three items, which gives E_FAIL and one report captioned for the macro
  // list.
  EXPECT_EQ(list->GetItem(5, &item), E_FAIL);
  ASSERT_EQ(Manager->Reports.size(), 1u);
  EXPECT_EQ(Manager->Reports[0].Caption, "Список макросов");
  // Index 7 is beyond the end for Add as well, and is refused.
  EXPECT_EQ(list->Add(7, &a), E_FAIL);
  EXPECT_EQ(list->Clear(), S_OK);
  ASSERT_EQ(list->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(M2AddonTest, BitmapsGoToTheStreamWithTheirSize) {
  // A minimal BMP image of 1078 bytes: the signature, the file size in bytes 2 and 3, and the info
  // header size at offset 14.
  std::vector<uint8_t> bmp(1078, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[2] = 1078 & 0xFF;
  bmp[3] = 1078 >> 8;
  bmp[14] = 40;
  // Registered under an upper-case name and looked up in mixed case, so the lookup ignores case;
  // an unknown name gives handle 0.
  RegisterModuleResource("TESTBITMAP", bmp);
  const TM2Bitmap handle = LoadBitmapResource("TestBitmap");
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(LoadBitmapResource("NOSUCHBITMAP"), 0u);
  TComPtr<IStream> stream;
  ASSERT_EQ(CreateOleMemoryStream(stream.Put()), S_OK);
  WriteBitmapToOleStream(handle, stream.Get());
  std::vector<uint8_t> written;
  ASSERT_TRUE(ReadWholeOleStream(stream.Get(), written));
  // The stream gets a 4-byte little-endian size, 0x436 = 1078, then the image itself: 1078 + 4 =
  // 1082 bytes.
  ASSERT_EQ(written.size(), 1082u);
  EXPECT_EQ(Bytes(written.data(), 4), Bytes("\x36\x04\0\0", 4));
  EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), written.begin() + 4));
  // A handle that was never given out raises.
  EXPECT_THROW(WriteBitmapToOleStream(handle + 100, stream.Get()), Exception);
}

TEST_F(M2AddonTest, RegistrationWritesTheHostKeys) {
  struct TCase {
    const char* Id;
    int32_t Active;
    std::string Key;
    const char* Value;
  };
  const std::string classKey = "{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}";
  // A null or empty id writes under AddOns, and any other id under AppliedAddOns plus the id;
  // Active 0 writes "0", and the other values here (5, -1, 1) write "1".
  const TCase cases[] = {
      {nullptr, 5, "\\Software\\Drumo\\GIS\\AddOns\\" + classKey, "1"},
      {"", 0, "\\Software\\Drumo\\GIS\\AddOns\\" + classKey, "0"},
      {"X", -1, "\\Software\\Drumo\\GIS\\AppliedAddOns\\X\\" + classKey, "1"},
      // A nested path is joined as it stands, with one delimiter between the parts.
      {"Area\\Tools", 1, "\\Software\\Drumo\\GIS\\AppliedAddOns\\Area\\Tools\\" + classKey, "1"},
      {"\\Edge\\", 1, "\\Software\\Drumo\\GIS\\AppliedAddOns\\Edge\\" + classKey, "1"},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(M2RegisterAddOns(c.Id, c.Active), S_OK);
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(c.Key, false)) << c.Key;
    EXPECT_EQ(registry.ReadString(""), "Импорт файлов Талмира");
    EXPECT_EQ(registry.ReadString("Active"), c.Value);
  }
  // Other values of the key stay.
  TRegistry(HKEY_LOCAL_MACHINE).WriteKeyValue("\\Software\\Drumo\\GIS\\AddOns\\" + classKey, "Other", "kept");
  // Registering again rewrites Active without clearing the key's other values.
  ASSERT_EQ(M2RegisterAddOns(nullptr, 1), S_OK);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey("\\Software\\Drumo\\GIS\\AddOns\\" + classKey, false));
  EXPECT_EQ(registry.ReadString("Other"), "kept");
  EXPECT_EQ(registry.ReadString("Active"), "1");

  // An id that would leave its key is refused and writes nothing.
  for (const char* id : {"..", "a\\..\\..\\b", "..\\AddOns"}) {
    EXPECT_EQ(M2RegisterAddOns(id, 1), E_FAIL) << id;
  }
  // Neither the key that the parent steps aim at nor the first part of the path was created.
  EXPECT_FALSE(registry.KeyExists("\\Software\\Drumo\\GIS\\b"));
  EXPECT_FALSE(registry.KeyExists("\\Software\\Drumo\\GIS\\AppliedAddOns\\a"));
}

TEST_F(M2AddonTest, ServerRegistrationWritesAndRemovesTheClassKey) {
  EXPECT_EQ(ComServer().UpdateRegistry(true), S_OK);
  TRegistry registry(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(registry.OpenKey("CLSID\\{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", false));
  EXPECT_EQ(registry.ReadString(""), "Импорт файлов Талмира");
  // The class key holds only InprocServer32, whose only value is the default one: the server
  // file's path, which must exist.
  EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"InprocServer32"});
  ASSERT_TRUE(registry.OpenKey("InprocServer32", false));
  EXPECT_EQ(registry.ReadString(""), ComServer().ServerFileName());
  EXPECT_EQ(registry.GetValueNames(), std::vector<std::string>{""});
  EXPECT_TRUE(std::filesystem::exists(ComServer().ServerFileName()));
  // Unregistering removes the whole class key.
  EXPECT_EQ(ComServer().UpdateRegistry(false), S_OK);
  EXPECT_FALSE(registry.KeyExists("\\CLSID\\{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}"));
}

TEST_F(M2AddonTest, OwnedFormsAreDestroyedTheLastFirst) {
  struct TForm : TM2AddonForm {
    TForm(std::vector<int>& anOrder, int aNumber) : Order(anOrder), Number(aNumber) {}
    ~TForm() override { Order.push_back(Number); }
    std::vector<int>& Order;
    int Number;
  };
  std::vector<int> order;
  // The test deletes form 2 itself after RemoveForm, since the add-on no longer owns it, so 2
  // comes first in the order.
  auto* second = new TForm(order, 2);
  Addon->AddForm(new TForm(order, 1));
  Addon->AddForm(second);
  Addon->AddForm(new TForm(order, 3));
  Addon->AddForm(new TForm(order, 4));
  EXPECT_EQ(Addon->FormCount(), 4);
  EXPECT_EQ(Addon->GetForm(1), second);
  // Four forms take indexes 0 to 3, so index 4 raises.
  EXPECT_THROW(Addon->GetForm(4), EListError);
  Addon->RemoveForm(second);
  delete second;
  TComPtr<IM2AddOn> proxy = CreateProxy();
  ASSERT_EQ(proxy->Initialize(Manager.Get()), S_OK);
  // Uninitialize destroys the forms the add-on still owns, last added first: 4, 3, 1.
  ASSERT_EQ(proxy->Uninitialize(), S_OK);
  EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1}));
  EXPECT_EQ(Addon->FormCount(), 0);
}

TEST_F(M2AddonTest, TheFactoryAndTheAddonDestroyEachOtherOnce) {
  // Each add-on has a factory that knows it, and the add-on is last in the module's add-on list.
  TM2AddonFactory* factory = Addon->Factory();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->Addon(), Addon);
  EXPECT_EQ(M2AddonList().back(), Addon);
  // Deleting the factory destroys the add-on, unregisters the class and removes the add-on from
  // the list.
  delete factory;
  EXPECT_EQ(ComServer().FindFactory(CLSID_Test), nullptr);
  EXPECT_TRUE(M2AddonList().empty());
  // An add-on destroyed first leaves its factory without an add-on.
  Addon = new TTestAddon();
  factory = Addon->Factory();
  // Deleting the add-on first only detaches it: the factory still makes proxies, but their calls
  // fail with E_FAIL because no add-on is left to reach.
  delete Addon;
  Addon = nullptr;
  EXPECT_EQ(factory->Addon(), nullptr);
  TComPtr<IM2AddOn> proxy;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IM2AddOn, reinterpret_cast<void**>(proxy.Put())), S_OK);
  EXPECT_EQ(proxy->ExecuteMacro(0, nullptr), E_FAIL);
  proxy.Reset();
  // The factory is deleted by hand here; Addon is null, so TearDown does not delete anything
  // again.
  delete factory;
}

} // namespace

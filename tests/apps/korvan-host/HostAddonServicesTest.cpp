/*
 * Tests the services the host add-on manager gives to add-ons: storing add-on data in the open
 * database, error texts when no database is open, and the interfaces QueryInterface hands out. Key
 * builds a length-prefixed string and Stream wraps bytes in an in-memory stream, so each test
 * talks to the manager the way an add-on would.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "apps/korvan-host/HostAddonServices.h"
#include "platform/com/OleStreams.h"
#include "tests/shell/module/ModuleFixture.h"

namespace {

// aText must fit into Text, and its length must fit into 8 bits.
TM2String Key(const char* aText) {
  TM2String key{};
  key.Length = static_cast<uint8_t>(std::strlen(aText));
  std::memcpy(key.Text, aText, key.Length);
  return key;
}

// The TComPtr takes ownership of the new stream; by default it is empty.
TComPtr<IStream> Stream(std::vector<uint8_t> aBytes = {}) {
  auto* stream = new TOleMemoryStream(std::move(aBytes));
  return TComPtr<IStream>(stream);
}

class HostAddonServicesTest : public ModuleFixture {};

TEST_F(HostAddonServicesTest, AddonDataIsKeptInTheOpenDatabase) {
  TComPtr<THostAddonManager> manager(new THostAddonManager(Host.App));
  TComPtr<IM2GISDatabase> database = TComPtr<IM2GISDatabase>::Query(manager.Get(), IID_IM2GISDatabase);
  ASSERT_TRUE(database);
  const TM2String key = Key("Korvan.Database\\Configuration");
  // A key with nothing stored reads as S_FALSE rather than an error.
  EXPECT_EQ(database->ReadAddonData(&key, Stream().Get()), S_FALSE);

  TComPtr<IStream> written = Stream({1, 2, 3});
  written->Seek(0, STREAM_SEEK_END, nullptr); // handed over without seeking back
  // Although the stream stands at its end, all three bytes are stored, so the write reads from the
  // start.
  ASSERT_EQ(database->WriteAddonData(&key, written.Get()), S_OK);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(Host.Db->ReadAddonData("Korvan.Database\\Configuration", stored));
  EXPECT_EQ(stored, (std::vector<uint8_t>{1, 2, 3}));

  TComPtr<IStream> read = Stream();
  // The read fills a fresh stream, which ReadWholeOleStream turns back into bytes.
  ASSERT_EQ(database->ReadAddonData(&key, read.Get()), S_OK);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeOleStream(read.Get(), bytes));
  EXPECT_EQ(bytes, stored);
}

TEST_F(HostAddonServicesTest, FailuresLeaveTheirTextAsTheLastError) {
  // This application has no open database: the read answers S_FALSE, the write fails with E_FAIL
  // and leaves its text as the last error.
  TComPtr<THostAddonManager> manager(new THostAddonManager(MakeRef<THostApplication>(nullptr, "")));
  const TM2String key = Key("k");
  EXPECT_EQ(manager->ReadAddonData(&key, Stream().Get()), S_FALSE);
  EXPECT_EQ(manager->WriteAddonData(&key, Stream({1}).Get()), E_FAIL);
  TM2String caption{}, message{};
  ASSERT_EQ(manager->GetLastError(&caption, &message), S_OK);
  EXPECT_EQ(HostShortString(message), "Нет открытой базы данных");
  EXPECT_EQ(HostShortString(caption), "Korvan");
}

TEST_F(HostAddonServicesTest, TheManagerYieldsTheApplicationAndTheHeldInterfaces) {
  TComPtr<THostAddonManager> manager(new THostAddonManager(Host.App));
  void* application = nullptr;
  // The application comes back with a reference that Adopt takes over, and it is the host's own
  // object.
  ASSERT_EQ(manager->QueryInterface(IID_IKorvanApplication, &application), S_OK);
  TRef<IKorvanApplication> korvan = TRef<IKorvanApplication>::Adopt(static_cast<IKorvanApplication*>(application));
  EXPECT_EQ(korvan.Get(), static_cast<IKorvanApplication*>(Host.App.Get()));
  // Each interface must be available; its reference is released at once.
  for (const TGUID* iid : {&IID_IM2AddOnManager, &IID_IM2GISDatabase, &IID_IM2ErrorReporter, &IID_IM2MapProject,
                           &IID_IM2MapObjects, &IID_IM2MapView, &IID_IM2GeometryLib, &IID_IM2Preferences}) {
    void* held = nullptr;
    ASSERT_EQ(manager->QueryInterface(*iid, &held), S_OK) << GUIDToString(*iid);
    static_cast<IUnknown*>(held)->Release();
  }
  void* none = nullptr;
  // An interface the manager does not offer gives E_NOINTERFACE and a null out pointer.
  EXPECT_EQ(manager->QueryInterface(IID_IM2ServerModule, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

} // namespace

/*
 * Exercises the COM server layer and the in-memory OLE stream. A test factory registers
 * CLSID_TestThing with the global server, the server hands out its class factory, and each object
 * that factory creates raises the server's object count until it is released. The test expects
 * deleting the factory to remove its registration. The second test drives an IStream through
 * writes, seeks, reads, resizing and interface queries, checking each returned HRESULT.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/ComObj.h"
#include "platform/com/OleStreams.h"

namespace {

const TGUID IID_ITestThing = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const TGUID CLSID_TestThing = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};

class ITestThing : public IUnknown {
public:
  virtual HRESULT Answer(int32_t* aValue) = 0;
};

// Counts Initialize calls across every TTestThing; the first test expects exactly 1 after its
// single CreateInstance, so it assumes no earlier TTestThing was made.
int GInitialized = 0;

class TTestThing : public TComObject, public ITestThing {
public:
  QEL_COM_IUNKNOWN
  void Initialize() override { ++GInitialized; }
  HRESULT Answer(int32_t* aValue) override {
    *aValue = 42;
    return S_OK;
  }

protected:
  // IUnknown and ITestThing map to the same ITestThing pointer, so both queries yield one
  // identity; any other IID gives nullptr, which CreateInstance is expected to report as
  // E_NOINTERFACE.
  void* GetInterface(REFIID anIID) override {
    return anIID == IID_IUnknown || anIID == IID_ITestThing ? static_cast<ITestThing*>(this) : nullptr;
  }
};

class TTestFactory : public TComObjectFactory {
public:
  TTestFactory() : TComObjectFactory(::ComServer(), CLSID_TestThing, "", "Test thing", ciMultiInstance, tmSingle) {}

protected:
  TComObject* CreateComObject() override { return new TTestThing(); }
};

TEST(ComServerTest, FactoryMakesObjectsAndTheServerCountsThem) {
  auto* factory = new TTestFactory();
  const int before = TComServer::ObjectCount();
  TComPtr<IClassFactory> classFactory;
  ASSERT_EQ(ComServer().GetClassObject(CLSID_TestThing, IID_IClassFactory, reinterpret_cast<void**>(classFactory.Put())), S_OK);
  // Starts non-null so the check below proves that a failed lookup clears the out pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(ComServer().GetClassObject(IID_ITestThing, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);

  TComPtr<ITestThing> thing;
  ASSERT_EQ(classFactory->CreateInstance(nullptr, IID_ITestThing, reinterpret_cast<void**>(thing.Put())), S_OK);
  EXPECT_EQ(GInitialized, 1);
  int32_t value = 0;
  EXPECT_EQ(thing->Answer(&value), S_OK);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(TComServer::ObjectCount(), before + 1);
  EXPECT_EQ(ComServer().CanUnloadNow(), S_FALSE);

  void* other = nullptr;
  // A non-null outer unknown requests aggregation, which this factory refuses.
  EXPECT_EQ(classFactory->CreateInstance(reinterpret_cast<IUnknown*>(thing.Get()), IID_ITestThing, &other),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(classFactory->CreateInstance(nullptr, IID_IStream, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(TComServer::ObjectCount(), before + 1);

  thing.Reset();
  EXPECT_EQ(TComServer::ObjectCount(), before);
  EXPECT_EQ(classFactory->LockServer(1), S_OK);
  EXPECT_EQ(ComServer().CanUnloadNow(), S_FALSE);
  EXPECT_EQ(classFactory->LockServer(0), S_OK);
  // S_OK is possible only if no objects from elsewhere are alive, so it is checked only when the
  // count started at zero.
  if (before == 0) EXPECT_EQ(ComServer().CanUnloadNow(), S_OK);
  classFactory.Reset();
  delete factory;
  EXPECT_EQ(ComServer().FindFactory(CLSID_TestThing), nullptr);
}

TEST(OleMemoryStreamTest, ReadsWritesSeeksAndReportsItsSize) {
  TComPtr<IStream> stream;
  ASSERT_EQ(CreateOleMemoryStream(stream.Put()), S_OK);
  uint32_t done = 0;
  EXPECT_EQ(stream->Write("abcdef", 6, &done), S_OK);
  EXPECT_EQ(done, 6u);
  uint64_t position = 0;
  // Seeking -2 from the end of the 6 bytes gives position 4, so the 8-byte read gets just "ef" and
  // reports the short read as S_FALSE.
  EXPECT_EQ(stream->Seek(-2, STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position, 4u);
  char buffer[8] = {};
  EXPECT_EQ(stream->Read(buffer, 8, &done), S_FALSE);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // From position 6, -7 would land before the start; origin 9 is not a seek origin.
  EXPECT_EQ(stream->Seek(-7, STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(stream->Seek(0, 9, &position), STG_E_INVALIDFUNCTION);
  // Writing past the end fills the gap with zeros.
  EXPECT_EQ(stream->Seek(8, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(stream->Write("!", 1, nullptr), S_OK);
  STATSTG stat;
  EXPECT_EQ(stream->Stat(&stat, 0), S_OK);
  EXPECT_EQ(stat.cbSize, 9u);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeOleStream(stream.Get(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("abcdef\0\0!", 9));
  EXPECT_EQ(stream->SetSize(3), S_OK);
  ASSERT_TRUE(ReadWholeOleStream(stream.Get(), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
  void* sequential = nullptr;
  EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, &sequential), S_OK);
  // QueryInterface added a reference; releasing it keeps the stream's count balanced.
  static_cast<IUnknown*>(sequential)->Release();
  EXPECT_EQ(CreateOleMemoryStream(nullptr), E_POINTER);
}

} // namespace

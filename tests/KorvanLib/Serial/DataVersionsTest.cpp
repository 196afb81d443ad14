/*
 * Tests for the module-wide data version word: its starting value, how WriteDataVersion and
 * ReadDataVersion carry it through a stream as two little-endian bytes, and how TDataVersionKeeper
 * saves the word and restores it when its scope ends, even if a read throws. The last test shows
 * that all threads share one word.
 */
#include <gtest/gtest.h>

#include <thread>

#include "KorvanLib/Serial/DataVersions.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"

namespace {

TEST(DataVersions, StartsAtTheCurrentVersion) {
  EXPECT_EQ(DataVersion, 284);
  EXPECT_EQ(CurrentDataVersion, 284);
}

TEST(DataVersions, WordIsWrittenLittleEndianAndReadIntoTheModuleWord) {
  TDataVersionKeeper keeper(0x1234);
  TMemoryStream stream;
  WriteDataVersion(stream);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{0x34, 0x12}));

  // The word is reset first, so the 0x1234 checked below must come from the read and not from the
  // keeper.
  DataVersion = CurrentDataVersion;
  stream.SetPosition(0);
  EXPECT_EQ(ReadDataVersion(stream), 0x1234);
  EXPECT_EQ(DataVersion, 0x1234);
}

TEST(DataVersions, KeeperRestoresTheWordAlsoWhenReadingFails) {
  {
    TDataVersionKeeper keeper;
    TMemoryStream stream(std::vector<uint8_t>{0x0E, 0x01}); // 270
    ReadDataVersion(stream);
    EXPECT_EQ(DataVersion, 270);
  }
  EXPECT_EQ(DataVersion, CurrentDataVersion);

  const auto readRecord = [] {
    TDataVersionKeeper keeper;
    // Only one byte follows the version, so ReadInt32 throws. The keeper's destructor still
    // restores the word while the stack unwinds.
    TMemoryStream stream(std::vector<uint8_t>{0x04, 0x01, 0x00}); // 260, then a field that is cut short
    ReadDataVersion(stream);
    TStreamEx::ReadInt32(stream);
  };
  EXPECT_THROW(readRecord(), EReadError);
  EXPECT_EQ(DataVersion, CurrentDataVersion);

  TMemoryStream shortStream(std::vector<uint8_t>{0x01});
  // No keeper guards this read, so the unchanged word shows that a one-byte stream fails before
  // the version is stored.
  EXPECT_THROW(ReadDataVersion(shortStream), EReadError);
  EXPECT_EQ(DataVersion, CurrentDataVersion);
}

TEST(DataVersions, KeeperWithAVersionSetsItForItsScope) {
  {
    TDataVersionKeeper keeper(OldestDataVersion);
    EXPECT_EQ(DataVersion, 256);
    EXPECT_EQ(keeper.Saved(), CurrentDataVersion);
  }
  EXPECT_EQ(DataVersion, CurrentDataVersion);
}

} // namespace

TEST(DataVersionWord, IsOneWordForTheWholeModule) {
  DataVersion = 270;
  uint16_t seen = 0;
  // The other thread sees 270, and its write of 300 is visible here after the join, so the word is
  // not thread-local.
  std::thread other([&seen] {
    seen = DataVersion;
    DataVersion = 300;
  });
  other.join();
  EXPECT_EQ(seen, 270);
  EXPECT_EQ(DataVersion, 300);
  // The word is reset by hand because no keeper guards this test.
  DataVersion = CurrentDataVersion;
}

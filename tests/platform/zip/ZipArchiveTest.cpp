// ZIP members extracted with bounds on what they may grow to, counted as they inflate.

#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/zip/ZipArchive.h"
#include "tests/support/TestFifo.h"

namespace fs = std::filesystem;

namespace {

class ZipArchiveTest : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = fs::path(QEL_TEST_BINARY_DIR) /
             (std::string("zip.") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }

  // An archive of one member "m", deflated or stored.
  std::string WriteZip(const std::string& aContent, bool aStored = false) {
    const std::string name = (Folder / "a.zip").string();
    int error = 0;
    zip_t* archive = zip_open(name.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    zip_source_t* source = zip_source_buffer(archive, aContent.data(), aContent.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "m", source, 0);
    EXPECT_GE(index, 0);
    if (aStored)
      EXPECT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    EXPECT_EQ(zip_close(archive), 0);
    return name;
  }

  // What extracting "m" under aLimits gives: its size, or the error.
  std::string Extract(const std::string& anArchive, const TZipExtractLimits& aLimits) {
    const std::string target = (Folder / "m.out").string();
    try {
      TZipArchive(anArchive).ExtractTo("m", target, aLimits);
    } catch (const Exception& e) {
      EXPECT_FALSE(fs::exists(target));
      return e.Message();
    }
    return std::to_string(fs::file_size(target));
  }

  // Offsets of a size field in the member's local header and in its central directory entry.
  struct THeaderField {
    size_t Local;
    size_t Central;
  };
  static constexpr THeaderField kCompressedSize{18, 20};
  static constexpr THeaderField kUncompressedSize{22, 24};

  // Makes the member's headers claim aValue in aField.
  static void SetHeaderField(const std::string& anArchive, THeaderField aField, uint32_t aValue) {
    std::string bytes;
    {
      std::ifstream in(anArchive, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto put32 = [&](size_t anAt) {
      for (int i = 0; i < 4; ++i)
        bytes[anAt + i] = static_cast<char>(aValue >> (8 * i));
    };
    put32(aField.Local);
    const size_t directory = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(directory, std::string::npos);
    put32(directory + aField.Central);
    std::ofstream(anArchive, std::ios::binary | std::ios::trunc) << bytes;
  }

  fs::path Folder;
};

// Text that deflate can hardly shrink.
std::string Noise(size_t aSize) {
  std::string text(aSize, ' ');
  uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>('!' + (state >> 16) % 90);
  }
  return text;
}

TEST_F(ZipArchiveTest, AMemberMayNotGrowPastItsSizeOrRatio) {
  const std::string zeros(300000, '0');
  struct Case {
    const char* Name;
    std::string Content;
    bool Stored;
    TZipExtractLimits Limits;
    std::string Result;
  } cases[] = {
      {"within the limits", Noise(5000), false, {}, "5000"},
      {"past the size", Noise(5000), false, {4096, 100, 1024}, "при распаковке больше 4096 байт"},
      {"past the ratio",
       zeros,
       false,
       {1 << 20, 100, 64 * 1024},
       "при распаковке больше своего сжатого размера более чем в 100 раз"},
      {"a ratio below the bound", zeros, false, {1 << 20, 10000, 64 * 1024}, "300000"},
      {"below the size the ratio is free", zeros, false, {1 << 20, 100, 512 * 1024}, "300000"},
      {"a stored member", zeros, true, {1 << 20, 100, 1024}, "300000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string archive = WriteZip(c.Content, c.Stored);
    const std::string result = Extract(archive, c.Limits);
    if (c.Result.front() >= '0' && c.Result.front() <= '9')
      EXPECT_EQ(result, c.Result);
    else
      EXPECT_EQ(result, "Файл \"m\" архива \"" + archive + "\" " + c.Result);
  }
}

TEST_F(ZipArchiveTest, AHeaderThatUnderstatesTheSizeDoesNotRaiseTheLimit) {
  const std::string archive = WriteZip(std::string(300000, '0'));
  // The member claims 100 bytes in its local header and in the central directory.
  SetHeaderField(archive, kUncompressedSize, 100);
  EXPECT_EQ(Extract(archive, {200000, 1000000, 0}),
            "Файл \"m\" архива \"" + archive + "\" при распаковке больше 200000 байт");
  EXPECT_EQ(Extract(archive, {}), "300000");
}

// The ratio is taken on the compressed bytes there are, not on what the header claims: some 20 KB that
// inflate to 20 MiB while claiming 10 MB compressed are refused once past 100 times the 20 KB.
TEST_F(ZipArchiveTest, AHeaderThatOverstatesTheCompressedSizeDoesNotRaiseTheRatio) {
  const std::string archive = WriteZip(std::string(20 << 20, '0'));
  ASSERT_LT(fs::file_size(archive), 25000u);
  SetHeaderField(archive, kCompressedSize, 10000000);
  EXPECT_EQ(Extract(archive, {}), "Файл \"m\" архива \"" + archive +
                                      "\" при распаковке больше своего сжатого размера более чем в 100 раз");
}

} // namespace

TEST_F(ZipArchiveTest, APipeInPlaceOfTheArchiveIsRefusedWithoutWaiting) {
  TTestFifo fifo((Folder / "pipe.zip").string());
  ASSERT_TRUE(fifo.Made());
  std::string message;
  EXPECT_TRUE(fifo.ReturnsAlone([&] {
    try {
      TZipArchive archive(fifo.FileName());
    } catch (const EZipError& e) {
      message = e.Message();
    }
  }));
  EXPECT_EQ(message, "Не удалось открыть архив \"" + fifo.FileName() + "\": Файл \"" + fifo.FileName() +
                         "\" является именованным каналом, а не обычным файлом");
}

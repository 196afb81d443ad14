/*
 * Checks that OpenRegularFile and the streams built on it refuse a named pipe, a character device
 * and a directory in every open mode, without blocking on the pipe, and that the EFOpenError
 * message names what the path is. A regular file opens with the requested access, with
 * close-on-exec set.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/Classes.h"
#include "tests/support/TestFifo.h"

namespace {

TEST(OpenRegularFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  const std::string folder = std::string(QEL_TEST_BINARY_DIR) + "/not-regular";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/folder");
  // The path is a symlink, so the check goes by what it points to, a character device, and not by
  // the link itself.
  std::filesystem::create_symlink("/dev/zero", folder + "/zero");
  TTestFifo fifo(folder + "/pipe");
  ASSERT_TRUE(fifo.Made());
  struct TCase {
    std::string File;
    uint16_t Mode;
    const char* Kind;
  } cases[] = {
      {fifo.FileName(), fmOpenRead, "именованным каналом"},
      {fifo.FileName(), fmOpenWrite, "именованным каналом"},
      {fifo.FileName(), fmOpenReadWrite, "именованным каналом"},
      {folder + "/zero", fmOpenRead, "символьным устройством"},
      {folder + "/folder", fmOpenRead, "каталогом"},
      {folder + "/folder", fmOpenReadWrite, "каталогом"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File + " " + std::to_string(c.Mode));
    std::string message;
    EXPECT_TRUE(fifo.ReturnsAlone([&] {
      try {
        TFileStream stream(c.File, c.Mode);
      } catch (const EFOpenError& e) {
        message = e.Message();
      }
    }));
    EXPECT_EQ(message, "Файл \"" + c.File + "\" является " + c.Kind + ", а не обычным файлом");
  }
  // What reads whole files goes the same way.
  EXPECT_TRUE(fifo.ReturnsAlone([&] { EXPECT_THROW(TMemoryStream().LoadFromFile(fifo.FileName()), EFOpenError); }));
  std::filesystem::remove_all(folder);
}

TEST(OpenRegularFile, ARegularFileIsReadAndWrittenAsUsual) {
  const std::string name = std::string(QEL_TEST_BINARY_DIR) + "/regular.bin";
  std::ofstream(name) << "abc";
  const int handle = OpenRegularFile(name, O_RDWR);
  ASSERT_GE(handle, 0);
  // Masking with O_ACCMODE and O_NONBLOCK shows the descriptor is read-write and not left
  // non-blocking.
  EXPECT_EQ(::fcntl(handle, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDWR);
  EXPECT_NE(::fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  ::close(handle);
  std::remove(name.c_str());
}

} // namespace

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/SystemReasons.h"

namespace {

// The reasons a user meets most are said in Russian; any other is the system's own text.
TEST(SystemReasons, CommonReasonsInRussianOthersAsTheSystemSaysThem) {
  const struct {
    int Error;
    const char* Reason;
  } cases[] = {
      {ENOENT, "нет такого файла или папки"},
      {EACCES, "нет прав доступа"},
      {EPERM, "нет прав доступа"},
      {EISDIR, "это папка"},
      {ELOOP, "символические ссылки образуют петлю"},
      {ENOSPC, "на диске нет места"},
      {EROFS, "файловая система доступна только для чтения"},
      {EMFILE, "открыто слишком много файлов"},
      {ENFILE, "открыто слишком много файлов"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SystemReason(c.Error), c.Reason) << c.Error;
  for (const int error : {EBUSY, EXDEV, EIO})
    EXPECT_EQ(SystemReason(error), std::strerror(error)) << error;
}

} // namespace

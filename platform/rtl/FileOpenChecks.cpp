/*
 * Tries the same non-blocking read-only open as OpenRegularFile and closes the file at once. It
 * turns the outcome into text: the system's reason for a failed open or fstat, or, for a file that
 * is not regular, the message CheckRegularFileMode raises, caught here.
 */
#include "platform/rtl/FileOpenChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SystemReasons.h"

std::string RegularFileOpenFailure(const std::string& aFileName) {
  // As OpenRegularFile opens: never waiting for the other end of a named pipe.
  const int handle = ::open(aFileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  const int error = handle < 0 ? errno : ::fstat(handle, &info) == 0 ? 0 : errno;
  if (handle >= 0) ::close(handle);
  if (error != 0) return Format("Файл \"%s\" не удалось открыть: %s", {aFileName, SystemReason(error)});
  try {
    CheckRegularFileMode(aFileName, info.st_mode);
  } catch (const EFOpenError& e) {
    return e.Message();
  }
  return {};
}

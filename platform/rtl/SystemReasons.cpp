/*
 * Turns an errno value into the reason shown to the user: fixed Russian texts for a few common
 * file errors, and strerror's own text for any other code.
 */
#include "platform/rtl/SystemReasons.h"

#include <cerrno>
#include <cstring>

std::string SystemReason(int anError) {
  switch (anError) {
  case ENOENT:
    return "нет такого файла или папки";
  case EACCES:
  case EPERM:
    return "нет прав доступа";
  case EISDIR:
    return "это папка";
  case ELOOP:
    return "символические ссылки образуют петлю";
  case ENOSPC:
    return "на диске нет места";
  case EROFS:
    return "файловая система доступна только для чтения";
  case EMFILE:
  case ENFILE:
    return "открыто слишком много файлов";
  default:
    return std::strerror(anError);
  }
}

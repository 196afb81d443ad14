#include "platform/host/store/SqliteFiles.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include "platform/korvan/Korvan_TLB.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SystemReasons.h"

namespace {

// The files SQLite keeps beside a database, by the suffix of their names.
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

} // namespace

bool SqliteFileExists(const std::string& aPath) {
  struct stat info;
  return stat(aPath.c_str(), &info) == 0;
}

void CheckSqliteSideFiles(const std::string& aPath, const std::string& aWhat) {
  for (const char* suffix : kSideFiles) {
    struct stat info;
    if (::stat((aPath + suffix).c_str(), &info) != 0) continue;
    try {
      CheckRegularFileMode(aPath + suffix, info.st_mode);
    } catch (const EFOpenError& e) {
      throw EKorvanHostError(aWhat + ": " + e.Message());
    }
  }
}

bool CheckSqliteFile(const std::string& aPath, const std::string& aWhat) {
  CheckSqliteSideFiles(aPath, aWhat);
  char header[100];
  int64_t got = 0;
  struct stat info = {};
  try {
    // Only a regular file: a named pipe would keep SQLite's open or first read waiting.
    TFileStream file(aPath, fmOpenRead);
    got = file.Read(header, sizeof header);
    if (::stat(aPath.c_str(), &info) != 0) info.st_nlink = 1;
  } catch (const EFOpenError& e) {
    throw EKorvanHostError(aWhat + ": " + e.Message());
  }
  // SQLite finds the journal and the log by the name it was given: programs that open one file by two
  // names keep two logs and two lock files, do not exclude each other and damage the file.
  if (info.st_nlink > 1)
    throw EKorvanHostError(Format("%s: у файла несколько имён (жёстких ссылок: %d), а программы, открывшие его "
                                  "под разными именами, не видят записи друг друга и повреждают базу данных; "
                                  "откройте копию файла",
                                  {aWhat, static_cast<int64_t>(info.st_nlink)}));
  return got == static_cast<int64_t>(sizeof header) && std::memcmp(header, "SQLite format 3", 16) == 0;
}

std::string WhySqliteFileNotWritable(const std::string& aPath) {
  const auto reason = [](int anError) -> std::string {
    switch (anError) {
    case EACCES:
    case EPERM: return "нет прав на запись";
    default:
      return SystemReason(anError);
    }
  };
  if (::faccessat(AT_FDCWD, aPath.c_str(), W_OK, AT_EACCESS) != 0) return reason(errno);
  // The log and its index are made beside the file.
  const std::string folder = std::filesystem::path(aPath).parent_path().string();
  if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "в папке базы данных нельзя создавать файлы: " + reason(errno);
  return {};
}

void CreateEmptySqliteFile(const std::string& aPath, const std::string& aFileName) {
  int file = ::open(aPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (file < 0) {
    if (errno == EEXIST) throw EKorvanHostError(Format("Файл \"%s\" уже существует", {aFileName}));
    throw EKorvanHostError(
        Format("Не удалось создать базу данных \"%s\": %s", {aFileName, SystemReason(errno)}));
  }
  ::close(file);
}

void RemoveSqliteFiles(const std::string& aPath) {
  ::unlink(aPath.c_str());
  for (const char* suffix : kSideFiles) ::unlink((aPath + suffix).c_str());
}

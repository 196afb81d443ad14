/*
 * Reads members of a ZIP archive through libzip and makes private temporary folders. TZipArchive
 * holds a read-only archive from construction to destruction, looks members up by their raw stored
 * names, and streams one member into a file while capping its unpacked size. TPrivateTempFolder
 * creates a uniquely named directory and deletes its whole tree on destruction.
 */
#include "platform/zip/ZipArchive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SystemReasons.h"

namespace {

struct TZipFileCloser {
  void operator()(zip_file_t* aFile) const { zip_fclose(aFile); }
};
struct TFileCloser {
  void operator()(FILE* aFile) const { std::fclose(aFile); }
};

} // namespace

TZipArchive::TZipArchive(const std::string& aFileName) : FFileName(aFileName) {
  // Opened as a regular file first: a named pipe in the archive's place is refused instead of waited on.
  int handle = -1;
  try {
    handle = OpenRegularFile(aFileName, O_RDONLY);
  } catch (const Exception& e) {
    throw EZipError(Format("Не удалось открыть архив \"%s\": %s", {aFileName, e.Message()}));
  }
  int error = 0;
  FArchive = zip_fdopen(handle, ZIP_RDONLY, &error); // owns the descriptor once it succeeds
  // On failure libzip has not taken the descriptor, so it is closed here before the numeric error
  // code is turned into text through a zip_error_t.
  if (!FArchive) {
    ::close(handle);
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    const std::string text = zip_error_strerror(&details);
    zip_error_fini(&details);
    throw EZipError(Format("Не удалось открыть архив \"%s\": %s", {aFileName, text}));
  }
}

TZipArchive::~TZipArchive() {
  if (FArchive) zip_discard(FArchive);
}

int64_t TZipArchive::Locate(std::string_view aName) const {
  const std::string name(aName);
  // A name with an embedded NUL would be cut short by c_str() and could match another member, so
  // it answers -1 as a missing member does.
  if (name.find('\0') != std::string::npos) return -1;
  return zip_name_locate(FArchive, name.c_str(), ZIP_FL_ENC_RAW);
}

bool TZipArchive::HasMember(std::string_view aName) const {
  return Locate(aName) >= 0;
}

// Answers aName itself on an exact match, otherwise the stored spelling of a case-insensitive
// match ("A.XML" finds "a.xml"), or empty when neither exists.
std::string TZipArchive::MemberName(std::string_view aName) const {
  if (HasMember(aName)) return std::string(aName);
  const std::string name(aName);
  if (name.find('\0') != std::string::npos) return {};
  const int64_t index = zip_name_locate(FArchive, name.c_str(), ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
  if (index < 0) return {};
  const char* stored = zip_get_name(FArchive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  return stored ? std::string(stored) : std::string();
}

void TZipArchive::ExtractTo(std::string_view aName, const std::string& aTargetFile,
                            const TZipExtractLimits& aLimits) const {
  const int64_t index = Locate(aName);
  if (index < 0) throw EZipError(Format("В архиве \"%s\" нет файла \"%s\"", {FFileName, aName}));
  // The compressed data of a member cannot exceed the archive, whatever its directory entry claims.
  std::error_code sizeError;
  // If the archive size cannot be read, compressed stays 0, which makes ratioLimit 0, so only
  // RatioFreeSize and MaxSize bound the output.
  uint64_t compressed = std::filesystem::file_size(FFileName, sizeError);
  if (sizeError) compressed = 0;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(FArchive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_COMP_SIZE) != 0)
    compressed = std::min<uint64_t>(compressed, stat.comp_size);
  const uint64_t ratioLimit =
      compressed > std::numeric_limits<uint64_t>::max() / std::max<uint64_t>(aLimits.MaxRatio, 1)
          ? std::numeric_limits<uint64_t>::max()
          : compressed * aLimits.MaxRatio;
  // Example: compressed 1000 and MaxRatio 100 give ratioLimit 100000; with RatioFreeSize 1048576
  // and MaxSize 10485760 the member may unpack to 1048576 bytes, so small members are not held to
  // the ratio.
  const uint64_t allowed = std::min(aLimits.MaxSize, std::max(aLimits.RatioFreeSize, ratioLimit));
  std::unique_ptr<zip_file_t, TZipFileCloser> member(
      zip_fopen_index(FArchive, static_cast<zip_uint64_t>(index), 0));
  if (!member)
    throw EZipError(Format("Не удалось прочитать файл \"%s\" архива \"%s\": %s",
                           {aName, FFileName, zip_strerror(FArchive)}));
  std::unique_ptr<FILE, TFileCloser> target(std::fopen(aTargetFile.c_str(), "wb"));
  if (!target)
    throw EFCreateError(Format("Не удалось создать файл \"%s\": %s", {aTargetFile, SystemReason(errno)}));
  std::vector<char> buffer(64 * 1024);
  bool written = true;
  std::string failure;
  uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(member.get(), buffer.data(), buffer.size());
    if (n < 0) {
      failure = Format("Не удалось прочитать файл \"%s\" архива \"%s\": %s",
                       {aName, FFileName, zip_file_strerror(member.get())});
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // The check comes before the write, so the chunk that crosses the limit never reaches the
    // file.
    if (total > allowed) {
      failure = allowed == aLimits.MaxSize
                    ? Format("Файл \"%s\" архива \"%s\" при распаковке больше %d байт",
                             {aName, FFileName, aLimits.MaxSize})
                    : Format("Файл \"%s\" архива \"%s\" при распаковке больше своего сжатого размера "
                             "более чем в %d раз",
                             {aName, FFileName, aLimits.MaxRatio});
      break;
    }
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), target.get()) != static_cast<size_t>(n)) {
      written = false;
      break;
    }
  }
  // release() keeps the deleter from closing the file again; fclose is checked because buffered
  // data may fail only when flushed.
  if (std::fclose(target.release()) != 0) written = false;
  if (failure.empty() && written) return;
  // Any failure removes the partial file; a read or limit failure is reported ahead of a write
  // failure.
  std::remove(aTargetFile.c_str());
  if (!failure.empty()) throw EZipError(failure);
  throw EFCreateError(Format("Не удалось записать файл \"%s\"", {aTargetFile}));
}

TPrivateTempFolder::TPrivateTempFolder(std::string_view aPrefix) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  // mkdtemp replaces the trailing XXXXXX in place and creates the directory with mode 0700, so
  // pattern then holds the real path.
  std::string pattern = (base / (std::string(aPrefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw EFCreateError(
        Format("Не удалось создать временную папку \"%s\": %s", {pattern, SystemReason(errno)}));
  FPath = std::move(pattern);
}

// Removes the folder with everything in it; errors are ignored so the destructor never throws.
TPrivateTempFolder::~TPrivateTempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

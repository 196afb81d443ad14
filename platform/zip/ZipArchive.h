#pragma once
// Reading of ZIP archives (stored and deflated members) and the private temporary folder their members
// are extracted into.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

// An archive that cannot be opened or a member that cannot be read; names the archive and the member.
QEL_DECLARE_EXCEPTION(EZipError, Exception);

struct zip;

// What one member may grow to while it is inflated, counted on the bytes written, whatever its header
// claims. A MIF of an object at the importer's point limit (a million coordinate lines of some 25
// bytes) is about 25 MB, so 64 MiB leaves room for more objects and the MID; coordinate text deflates
// about 3:1 and even repetitive MID rows stay near 20:1, while deflate reaches 1000:1 on repeated text,
// so beyond a first MiB a member may not grow past 100 times its compressed size.
struct TZipExtractLimits {
  uint64_t MaxSize = 64ull * 1024 * 1024;
  uint64_t MaxRatio = 100;
  uint64_t RatioFreeSize = 1024 * 1024;
};

// One archive open for reading; closed when the object goes.
class TZipArchive {
public:
  // Raises EZipError when the file is not a readable archive.
  explicit TZipArchive(const std::string& aFileName);
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  const std::string& FileName() const { return FFileName; }
  // Whether a member of exactly this name (its path inside the archive) exists.
  bool HasMember(std::string_view aName) const;
  // The stored name of the member called aName: aName when a member has it exactly, else that of the
  // first member whose name differs from it only in the case of Latin letters; empty when none.
  std::string MemberName(std::string_view aName) const;
  // Writes the member's content into aTargetFile, a file the caller names (never the member's own path);
  // an existing file is replaced. Raises EZipError when the member is missing or cannot be read or grows
  // past aLimits (checked as it is inflated), and EFCreateError when the target cannot be written; a
  // target left half written is removed.
  void ExtractTo(std::string_view aName, const std::string& aTargetFile,
                 const TZipExtractLimits& aLimits = TZipExtractLimits()) const;

private:
  int64_t Locate(std::string_view aName) const;

  std::string FFileName;
  zip* FArchive = nullptr;
};

// A folder of its own in the system temporary folder (made with mkdtemp, so only this process's user
// reads it and no earlier run's files are in it), removed with everything in it when the object goes.
class TPrivateTempFolder {
public:
  // Raises EFCreateError when no folder can be made.
  explicit TPrivateTempFolder(std::string_view aPrefix = "parvek");
  ~TPrivateTempFolder();
  TPrivateTempFolder(const TPrivateTempFolder&) = delete;
  TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

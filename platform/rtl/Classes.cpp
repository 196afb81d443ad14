/*
 * Implements the stream family declared with TObject. Class names are demangled from type_info.
 * TStream builds Size, exact-count reads and writes, and chunked copying on the virtual Read,
 * Write and Seek. TMemoryStream keeps its bytes in a vector with its own position, and TFileStream
 * wraps a POSIX descriptor. Existing files are opened through OpenRegularFile, which refuses
 * anything but a regular file without blocking on pipes or devices; creating a file does not go
 * through that check.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

// Falls back to the raw name when demangling fails; the unique_ptr frees the buffer that
// __cxa_demangle allocates.
std::string ClassNameOf(const std::type_info& aType) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(aType.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : aType.name();
  // drop namespace qualification but keep template arguments intact
  size_t angle = name.find('<');
  // Searching back from the first '<' keeps qualifiers inside template arguments:
  // "ns::TFoo<ns::TBar>" becomes "TFoo<ns::TBar>". Without a '<' the search starts at the end, so
  // "a::b::TFoo" becomes "TFoo".
  size_t colon = name.rfind("::", angle);
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

std::string TObject::ClassName() const { return ClassNameOf(typeid(*this)); }

// Gets the size by seeking to the end and back again, so the position is left unchanged.
int64_t TStream::Size() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw ENotSupportedException("Размер потока нельзя изменить"); }

// A short read, at end of stream or on failure, raises. A count of zero never calls Read, and a
// negative count raises at once.
void TStream::ReadBuffer(void* aBuffer, int64_t aCount) {
  if (aCount < 0 || (aCount != 0 && Read(aBuffer, aCount) != aCount)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* aBuffer, int64_t aCount) {
  if (aCount < 0 || (aCount != 0 && Write(aBuffer, aCount) != aCount)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& aSource, int64_t aCount) {
  // Zero means the whole source: it is rewound and its full size is copied, so a source already
  // read to the end is copied again from the start.
  if (aCount == 0) {
    aSource.SetPosition(0);
    aCount = aSource.Size();
  }
  const int64_t result = aCount;
  constexpr int64_t kChunk = 1 << 20;
  // Copies through one buffer of at most 1 MiB: 2.5 MiB goes as 1 MiB, 1 MiB and 0.5 MiB. A source
  // that runs short raises through ReadBuffer.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(aCount, kChunk)));
  while (aCount > 0) {
    int64_t n = std::min(aCount, kChunk);
    aSource.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    aCount -= n;
  }
  return result;
}

int64_t TMemoryStream::Read(void* aBuffer, int64_t aCount) {
  // After a Seek the position may lie past the end; reading there gives 0 bytes rather than
  // raising.
  if (aCount <= 0 || FPosition >= Size()) return 0;
  int64_t n = std::min(aCount, Size() - FPosition);
  std::memcpy(aBuffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return 0;
  int64_t end = FPosition + aCount;
  // Writing past the end grows the block and zero-fills the gap: with size 4 and position 10,
  // writing 2 bytes gives size 12, with bytes 4 to 9 zero.
  if (end > Size()) FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, aBuffer, static_cast<size_t>(aCount));
  FPosition = end;
  return aCount;
}

int64_t TMemoryStream::Seek(int64_t anOffset, TSeekOrigin anOrigin) {
  int64_t base = anOrigin == soBeginning ? 0 : anOrigin == soCurrent ? FPosition : Size();
  int64_t pos = base + anOffset;
  // Only a negative position raises; a position past the end is kept for the next Write.
  if (pos < 0) throw EStreamError("Недопустимая позиция в потоке");
  FPosition = pos;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t aSize) {
  if (aSize < 0) throw EStreamError("Недопустимый размер потока");
  FData.resize(static_cast<size_t>(aSize));
  if (FPosition > aSize) FPosition = aSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& aStream) {
  // Rewinds the source first, so its current position is ignored.
  aStream.SetPosition(0);
  int64_t size = aStream.Size();
  FData.resize(static_cast<size_t>(size));
  if (size) aStream.ReadBuffer(FData.data(), size);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& aStream) {
  // Writes every byte whatever this stream's position is.
  if (!FData.empty()) aStream.WriteBuffer(FData.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmCreate);
  SaveToStream(file);
}

namespace {

// What a file that is not a regular file is, as the predicate of "Файл ... является ...".
const char* FileKindWords(mode_t aMode) {
  if (S_ISDIR(aMode)) return "каталогом";
  if (S_ISFIFO(aMode)) return "именованным каналом";
  if (S_ISCHR(aMode)) return "символьным устройством";
  if (S_ISBLK(aMode)) return "блочным устройством";
  if (S_ISSOCK(aMode)) return "сокетом";
  return "особым файлом";
}

[[noreturn]] void RaiseOpenError(const std::string& aFileName, int anError) {
  throw EFOpenError(Format("Cannot open file \"%s\". %s", {aFileName, std::strerror(anError)}));
}

[[noreturn]] void RaiseNotRegular(const std::string& aFileName, mode_t aMode) {
  throw EFOpenError(Format("Файл \"%s\" является %s, а не обычным файлом", {aFileName, FileKindWords(aMode)}));
}

} // namespace

void CheckRegularFileMode(const std::string& aFileName, uint32_t aMode) {
  if (!S_ISREG(aMode)) RaiseNotRegular(aFileName, static_cast<mode_t>(aMode));
}

int OpenRegularFile(const std::string& aFileName, int aFlags) {
  // Without O_NONBLOCK the open of a named pipe waits for the other end, forever when none comes.
  const int handle = ::open(aFileName.c_str(), aFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info;
  if (handle < 0) {
    // errno is saved here, before stat can overwrite it.
    const int error = errno;
    // A pipe opened for writing without a reader, or a folder opened for writing, fails here.
    if (::stat(aFileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) RaiseNotRegular(aFileName, info.st_mode);
    RaiseOpenError(aFileName, error);
  }
  int error = 0;
  // If fstat fails, flags stays -1 and errno is fstat's. Setting error to -1 marks a file that is
  // not regular, which keeps it apart from the positive errno values.
  const int flags = ::fstat(handle, &info) == 0 ? ::fcntl(handle, F_GETFL) : -1;
  if (flags < 0) error = errno;
  else if (!S_ISREG(info.st_mode)) error = -1;
  // Reads and writes of the regular file wait as usual.
  else if (::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  if (error == 0) return handle;
  ::close(handle);
  if (error < 0) RaiseNotRegular(aFileName, info.st_mode);
  RaiseOpenError(aFileName, error);
}

TFileStream::TFileStream(const std::string& aFileName, uint16_t aMode) : FFileName(aFileName) {
  // fmCreate is recognised alone or with a share mode in its low byte, since the other modes leave
  // the high byte clear. The file is created or truncated with mode 0644 and is not checked for
  // being a regular file.
  if (aMode == fmCreate || (aMode & 0xFF00) == fmCreate) {
    FHandle = ::open(aFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FHandle < 0)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", {aFileName, std::strerror(errno)}));
    return;
  }
  int flags = O_RDONLY;
  // Only the two low bits choose the access; the value 3 matches neither branch and opens
  // read-only.
  if ((aMode & 0x0003) == fmOpenWrite) flags = O_WRONLY;
  else if ((aMode & 0x0003) == fmOpenReadWrite) flags = O_RDWR;
  FHandle = OpenRegularFile(aFileName, flags);
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// Loops until aCount bytes have arrived, retrying interrupted calls. End of file or an error stops
// the loop, and the shorter count is returned for ReadBuffer to judge.
int64_t TFileStream::Read(void* aBuffer, int64_t aCount) {
  int64_t total = 0;
  auto* p = static_cast<uint8_t*>(aBuffer);
  while (total < aCount) {
    ssize_t n = ::read(FHandle, p + total, static_cast<size_t>(aCount - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

// Works like Read: partial writes are continued, and a failure returns the count written so far.
int64_t TFileStream::Write(const void* aBuffer, int64_t aCount) {
  int64_t total = 0;
  auto* p = static_cast<const uint8_t*>(aBuffer);
  while (total < aCount) {
    ssize_t n = ::write(FHandle, p + total, static_cast<size_t>(aCount - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t anOffset, TSeekOrigin anOrigin) {
  int whence = anOrigin == soBeginning ? SEEK_SET : anOrigin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(FHandle, anOffset, whence);
  if (pos < 0) throw EStreamError("Недопустимая позиция в потоке");
  return pos;
}

void TFileStream::SetSize(int64_t aSize) {
  // Truncates or extends the file, then moves the position back within the new size.
  if (::ftruncate(FHandle, aSize) != 0) RaiseLastOSError(errno);
  if (Position() > aSize) SetPosition(aSize);
}

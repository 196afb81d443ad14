#pragma once
// Base object and the byte-stream family: the abstract stream, memory stream and file stream.

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/rtl/SysUtils.h"

// Root of the polymorphic object families; gives every object its class name.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The dynamic class name, without namespace qualification.
  std::string ClassName() const;
};

// Rectangle of integer window coordinates (left, top, right, bottom).
struct TRect {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};

// Point of integer window coordinates.
struct TPoint {
  int32_t X;
  int32_t Y;
  bool operator==(const TPoint&) const = default;
};

// Size in integer units (width, height).
struct TSize {
  int32_t cx;
  int32_t cy;
};

// Demangled, unqualified name of a type_info; used for class names in messages.
std::string ClassNameOf(const std::type_info& aType);

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

// Abstract byte stream with a position and a size.
class TStream : public TObject {
public:
  // Reads up to aCount bytes; returns how many were read.
  virtual int64_t Read(void* aBuffer, int64_t aCount) = 0;
  // Writes up to aCount bytes; returns how many were written.
  virtual int64_t Write(const void* aBuffer, int64_t aCount) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t anOffset, TSeekOrigin anOrigin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t aSize);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t aPosition) { Seek(aPosition, soBeginning); }
  // Bytes between the position and the end.
  int64_t Remaining() { return Size() - Position(); }

  // Reads exactly aCount bytes or raises EReadError "Stream read error".
  void ReadBuffer(void* aBuffer, int64_t aCount);
  // Writes exactly aCount bytes or raises EWriteError "Stream write error".
  void WriteBuffer(const void* aBuffer, int64_t aCount);
  // Copies aCount bytes from aSource's position; aCount 0 copies the whole of aSource from position 0.
  int64_t CopyFrom(TStream& aSource, int64_t aCount);
};

// Stream over a growable block of memory.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> aBytes) : FData(std::move(aBytes)) {}

  int64_t Read(void* aBuffer, int64_t aCount) override;
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  int64_t Seek(int64_t anOffset, TSeekOrigin anOrigin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t aSize) override;

  void Clear();
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }
  // Loads the whole of aStream (from position 0) or a file, and moves to position 0.
  void LoadFromStream(TStream& aStream);
  void LoadFromFile(const std::string& aFileName);
  void SaveToStream(TStream& aStream);
  void SaveToFile(const std::string& aFileName);

private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// File open modes: one access mode, optionally or-ed with a share mode (share modes are accepted and
// ignored here).
enum : uint16_t {
  fmCreate = 0xFF00,
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
};

// Opens an existing file by name for reading or writing (aFlags: O_RDONLY, O_WRONLY or O_RDWR) and
// returns its descriptor. Only a regular file is opened: the open never waits for the other end of a
// named pipe or on a device, and anything else raises EFOpenError saying what was found ("Файл \"%s\"
// является именованным каналом, а не обычным файлом"); other failures raise EFOpenError ("Cannot open
// file \"%s\". %s").
int OpenRegularFile(const std::string& aFileName, int aFlags);
// Raises what OpenRegularFile raises for a file that is not a regular one when aMode (a stat mode) is
// not that of a regular file.
void CheckRegularFileMode(const std::string& aFileName, uint32_t aMode);

// Stream over a file. Opening an existing file is OpenRegularFile; with fmCreate a failure raises
// EFCreateError ("Cannot create file \"%s\". %s").
class TFileStream : public TStream {
public:
  TFileStream(const std::string& aFileName, uint16_t aMode);
  ~TFileStream() override;

  int64_t Read(void* aBuffer, int64_t aCount) override;
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  int64_t Seek(int64_t anOffset, TSeekOrigin anOrigin) override;
  void SetSize(int64_t aSize) override;
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
  int FHandle = -1;
};

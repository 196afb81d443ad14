/*
 * Keeps a stream's bytes in a vector with a read and write position that may lie past the end,
 * capped at MaxStreamSize. Reads past the end give fewer bytes and S_FALSE, and writes past the
 * end grow the vector. CreateOleMemoryStream hands out a new stream holding one reference.
 * ReadWholeOleStream learns a stream's size by seeking to its end, then rewinds and reads it in
 * one call.
 */
#include "platform/com/OleStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {
// Largest size a memory stream grows to; larger requests answer STG_E_MEDIUMFULL.
constexpr uint64_t MaxStreamSize = uint64_t(1) << 31;
} // namespace

void* TOleMemoryStream::GetInterface(REFIID anIID) {
  if (anIID == IID_IUnknown || anIID == IID_ISequentialStream || anIID == IID_IStream)
    return static_cast<IStream*>(this);
  return nullptr;
}

HRESULT TOleMemoryStream::Read(void* aBuffer, uint32_t aCount, uint32_t* aRead) {
  if (aRead) *aRead = 0;
  if (!aBuffer && aCount) return STG_E_INVALIDPOINTER;
  // Example: with 10 bytes at position 8, asking for 5 gives available 2, n 2 and S_FALSE; a
  // position at or beyond the end gives 0.
  const uint64_t available = FPosition < FData.size() ? FData.size() - FPosition : 0;
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(aCount, available));
  if (n) std::memcpy(aBuffer, FData.data() + FPosition, n);
  FPosition += n;
  if (aRead) *aRead = n;
  return n == aCount ? S_OK : S_FALSE;
}

HRESULT TOleMemoryStream::Write(const void* aBuffer, uint32_t aCount, uint32_t* aWritten) {
  if (aWritten) *aWritten = 0;
  if (!aBuffer && aCount) return STG_E_INVALIDPOINTER;
  // This is checked before resizing, so the new size stays within 2^31. For example, writing 3
  // bytes at position 12 of a 10-byte stream grows it to 15 before the copy fills bytes 12 to 14.
  if (FPosition + aCount > MaxStreamSize) return STG_E_MEDIUMFULL;
  try {
    if (FPosition + aCount > FData.size()) FData.resize(FPosition + aCount);
  } catch (const std::bad_alloc&) {
    return STG_E_MEDIUMFULL;
  }
  if (aCount) std::memcpy(FData.data() + FPosition, aBuffer, aCount);
  FPosition += aCount;
  if (aWritten) *aWritten = aCount;
  return S_OK;
}

HRESULT TOleMemoryStream::Seek(int64_t aMove, uint32_t anOrigin, uint64_t* aNewPosition) {
  int64_t base;
  switch (anOrigin) {
  case STREAM_SEEK_SET: base = 0; break;
  case STREAM_SEEK_CUR: base = static_cast<int64_t>(FPosition); break;
  case STREAM_SEEK_END: base = static_cast<int64_t>(FData.size()); break;
  default: return STG_E_INVALIDFUNCTION;
  }
  if ((aMove < 0 && base + aMove < 0) || (aMove > 0 && aMove > static_cast<int64_t>(MaxStreamSize)))
    return STG_E_INVALIDFUNCTION;
  // Seeking beyond the end moves only the position; the size changes at the next write or SetSize.
  FPosition = static_cast<uint64_t>(base + aMove);
  if (aNewPosition) *aNewPosition = FPosition;
  return S_OK;
}

HRESULT TOleMemoryStream::SetSize(uint64_t aNewSize) {
  if (aNewSize > MaxStreamSize) return STG_E_MEDIUMFULL;
  try {
    // Shrinking leaves the position where it was, possibly past the new end.
    FData.resize(aNewSize);
  } catch (const std::bad_alloc&) {
    return STG_E_MEDIUMFULL;
  }
  return S_OK;
}

HRESULT TOleMemoryStream::CopyTo(IStream* aTarget, uint64_t aCount, uint64_t* aRead, uint64_t* aWritten) {
  if (aRead) *aRead = 0;
  if (aWritten) *aWritten = 0;
  if (!aTarget) return STG_E_INVALIDPOINTER;
  const uint64_t available = FPosition < FData.size() ? FData.size() - FPosition : 0;
  // Bounded by the uint32 count that Write takes, so one call copies at most that many bytes.
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({aCount, available, std::numeric_limits<uint32_t>::max()}));
  uint32_t written = 0;
  const HRESULT result = aTarget->Write(FData.data() + FPosition, n, &written);
  FPosition += n;
  if (aRead) *aRead = n;
  if (aWritten) *aWritten = written;
  return result;
}

HRESULT TOleMemoryStream::Commit(uint32_t) { return S_OK; }
HRESULT TOleMemoryStream::Revert() { return STG_E_INVALIDFUNCTION; }
HRESULT TOleMemoryStream::LockRegion(uint64_t, uint64_t, uint32_t) { return STG_E_INVALIDFUNCTION; }
HRESULT TOleMemoryStream::UnlockRegion(uint64_t, uint64_t, uint32_t) { return STG_E_INVALIDFUNCTION; }

HRESULT TOleMemoryStream::Stat(STATSTG* aStat, uint32_t) {
  if (!aStat) return STG_E_INVALIDPOINTER;
  *aStat = STATSTG();
  aStat->cbSize = FData.size();
  return S_OK;
}

HRESULT TOleMemoryStream::Clone(IStream** aClone) {
  if (!aClone) return STG_E_INVALIDPOINTER;
  *aClone = nullptr;
  return E_NOTIMPL;
}

HRESULT CreateOleMemoryStream(IStream** aStream) {
  if (!aStream) return E_POINTER;
  *aStream = nullptr;
  auto* stream = new (std::nothrow) TOleMemoryStream();
  if (!stream) return E_OUTOFMEMORY;
  // Takes the stream from count 0 to 1; that reference is the caller's.
  stream->AddRef();
  *aStream = stream;
  return S_OK;
}

bool ReadWholeOleStream(IStream* aStream, std::vector<uint8_t>& aBytes) {
  aBytes.clear();
  uint64_t size = 0;
  if (!aStream || FAILED(aStream->Seek(0, STREAM_SEEK_END, &size)) || FAILED(aStream->Seek(0, STREAM_SEEK_SET, nullptr)))
    return false;
  // Keeps size within the uint32 count that the single Read below takes.
  if (size > MaxStreamSize) return false;
  aBytes.resize(size);
  uint32_t read = 0;
  if (size && (FAILED(aStream->Read(aBytes.data(), static_cast<uint32_t>(size), &read)) || read != size)) return false;
  return true;
}

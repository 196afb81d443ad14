#pragma once
// The memory-backed IStream: a growable byte block with a position, freed with its last reference.

#include <vector>

#include "platform/com/ComObj.h"

class TOleMemoryStream : public TComObject, public IStream {
public:
  TOleMemoryStream() = default;
  explicit TOleMemoryStream(std::vector<uint8_t> aBytes) : FData(std::move(aBytes)) {}

  QEL_COM_IUNKNOWN

  HRESULT Read(void* aBuffer, uint32_t aCount, uint32_t* aRead) override;
  HRESULT Write(const void* aBuffer, uint32_t aCount, uint32_t* aWritten) override;
  HRESULT Seek(int64_t aMove, uint32_t anOrigin, uint64_t* aNewPosition) override;
  HRESULT SetSize(uint64_t aNewSize) override;
  HRESULT CopyTo(IStream* aTarget, uint64_t aCount, uint64_t* aRead, uint64_t* aWritten) override;
  HRESULT Commit(uint32_t aFlags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(uint64_t anOffset, uint64_t aCount, uint32_t aLockType) override;
  HRESULT UnlockRegion(uint64_t anOffset, uint64_t aCount, uint32_t aLockType) override;
  HRESULT Stat(STATSTG* aStat, uint32_t aFlags) override;
  HRESULT Clone(IStream** aClone) override;

  const std::vector<uint8_t>& Bytes() const { return FData; }

protected:
  void* GetInterface(REFIID anIID) override;

private:
  std::vector<uint8_t> FData;
  uint64_t FPosition = 0;
};

// A new, empty memory stream with one reference held by the caller; E_OUTOFMEMORY when it cannot be made.
HRESULT CreateOleMemoryStream(IStream** aStream);
// The whole content of a stream, read from its start; False when the stream fails.
bool ReadWholeOleStream(IStream* aStream, std::vector<uint8_t>& aBytes);

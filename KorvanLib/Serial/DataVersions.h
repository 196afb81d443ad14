#pragma once
// The version word shared by every binary form of host data: which layout a stream has.

#include <cstdint>

class TStream;

// The version written by every saver of this build.
constexpr uint16_t CurrentDataVersion = 284;
// The oldest layout; assumed for a stream that lacks its magic word.
constexpr uint16_t OldestDataVersion = 256;

// The module's version word: savers write it, readers without a version of their own follow it.
// Unprotected: serialisation runs on one thread at a time.
extern constinit uint16_t DataVersion;

// Keeps the version word of the moment and puts it back when it goes out of scope, also when a read
// fails; the readers that set the word from a stream hold one for the whole record.
class TDataVersionKeeper {
public:
  TDataVersionKeeper() : FSaved(DataVersion) {}
  // Remembers the word, then sets it to aVersion.
  explicit TDataVersionKeeper(uint16_t aVersion) : FSaved(DataVersion) { DataVersion = aVersion; }
  TDataVersionKeeper(const TDataVersionKeeper&) = delete;
  TDataVersionKeeper& operator=(const TDataVersionKeeper&) = delete;
  ~TDataVersionKeeper() { DataVersion = FSaved; }

  uint16_t Saved() const { return FSaved; }

private:
  uint16_t FSaved;
};

// Writes the current version word (16 bits, little-endian).
void WriteDataVersion(TStream& aStream);
// Reads a version word into DataVersion and returns it; a short stream raises the stream read error
// and leaves the word as it was.
uint16_t ReadDataVersion(TStream& aStream);

// The stand-in host's opening of a database file that may come from anywhere, with a side file beside it
// as a program killed while writing leaves one (a journal or a write-ahead log): the file is read as it
// would be after recovery, then refused, opened or opened for viewing; nothing but the store's own error
// may come out. Input: a selector byte (mod 3: no side file, "-journal", "-wal"), the file's length (16
// bits, little-endian), the file, then the side file.
#include <algorithm>
#include <cstdio>

#include "fuzz/FuzzSupport.h"
#include "platform/host/model/HostDb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize < 3) return 0;
  const std::string_view input = fuzz::Text(aData, aSize);
  const size_t length = std::min<size_t>(static_cast<size_t>(aData[1] | aData[2] << 8), aSize - 3);
  const char* const sides[] = {"", "-journal", "-wal"};
  const std::string side = sides[aData[0] % 3];
  const std::string file = fuzz::ScratchFile("store.gpkg", input.substr(3, length));
  for (const char* other : {"-journal", "-wal", "-shm"}) std::remove((file + other).c_str());
  if (!side.empty()) fuzz::ScratchFile("store.gpkg" + side, input.substr(3 + length));
  for (const bool view : {true, false}) {
    try {
      TRef<THostDb> db = view ? THostDb::OpenForViewing(file) : THostDb::Open(file);
      db->Areas()->Count();
    } catch (const EKorvanHostError&) {
    }
  }
  return 0;
}

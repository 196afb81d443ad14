// The stand-in host's read of the data text of a system object: Base64 text of one BSON document, of
// which the host takes the top-level keys "Name", "Guid", "Identity" and "OwnerID". A refused text raises
// the host's error; whatever it accepts must give a GUID in its one stored form.
#include "platform/host/model/HostSysHeader.h"
#include "platform/korvan/Korvan_TLB.h"
#include "platform/ole/Guid.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  THostSysHeader header;
  try {
    header = ReadHostSysHeader(fuzz::Text(aData, aSize));
  } catch (const EKorvanHostError&) {
    return 0;
  }
  if (header.Guid && !header.Guid->empty()) {
    TGUID guid;
    if (!TryStringToGUID(*header.Guid, guid) || GUIDToString(guid) != *header.Guid) __builtin_trap();
  }
  return 0;
}

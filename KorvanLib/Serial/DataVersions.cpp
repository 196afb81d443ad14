/*
 * Stores the shared version word and moves it to and from streams as a 16-bit integer; reading
 * overwrites the word.
 */
#include "KorvanLib/Serial/DataVersions.h"

#include "Libraries/QelLib/foundation/QelSysUtils.h"

constinit uint16_t DataVersion = CurrentDataVersion;

void WriteDataVersion(TStream& aStream) {
  TStreamEx::WriteInt16(aStream, static_cast<int16_t>(DataVersion));
}

uint16_t ReadDataVersion(TStream& aStream) {
  DataVersion = static_cast<uint16_t>(TStreamEx::ReadInt16(aStream));
  return DataVersion;
}

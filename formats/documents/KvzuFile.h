#pragma once
// The cadastral extract about a land plot: its parcels and the parcels formed from them.

#include <string>

#include "formats/elements/Parcel.h"
#include "formats/recognition/TalmirFile.h"

class TKvzuFile : public TTalmirFile {
public:
  TParcelList FParcels;
  TOffspringParcelList FOffspringParcels;

  TKvzuFile() = default;
  explicit TKvzuFile(std::string aFilename) : TTalmirFile(std::move(aFilename)) {}

protected:
  // The children of "/KVZU/Parcels"; a file without them loads nothing. Versions without a parcel class
  // (05, whose document element is another) raise ENotSupportedException naming the version: loading
  // nothing would let the import report an empty extract as done.
  void LoadData() override;
};

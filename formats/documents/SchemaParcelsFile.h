#pragma once
// The schema of parcels being formed on the cadastral plan.

#include <string>

#include "formats/elements/Parcel.h"
#include "formats/recognition/TalmirFile.h"

class TSchemaParcelsFile : public TTalmirFile {
public:
  TParcelList FParcels;

  explicit TSchemaParcelsFile(std::string aFilename) : TTalmirFile(std::move(aFilename)) {}

protected:
  // The children of "/SchemaParcels/NewParcels"; a file without them loads nothing. A version other
  // than 01 has no parcel class and raises ENotSupportedException naming it rather than load nothing.
  void LoadData() override;
};

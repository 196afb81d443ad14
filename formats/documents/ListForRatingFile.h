#pragma once
// The list of objects for cadastral rating: buildings, constructions, objects under construction,
// flats and land plots, read collection by collection with the sequential parser.

#include <string>

#include "formats/elements/Buildings.h"
#include "formats/elements/Constructions.h"
#include "formats/elements/Flats.h"
#include "formats/elements/Parcel.h"
#include "formats/recognition/TalmirFile.h"
#include "formats/elements/Uncompleteds.h"

class TListForRatingFile : public TTalmirFile {
public:
  Lfr::TBuildingList FBuildings;
  Lfr::TConstructionList FConstructions;
  Lfr::TUncompletedList FUncompleteds;
  Lfr::TFlatList FFlats;
  TParcelList FParcels;

  TListForRatingFile() = default;
  explicit TListForRatingFile(std::string aFilename) : TTalmirFile(std::move(aFilename)) {}

protected:
  // Every collection under "/ListForRating/Objects", in document order; collections of the same name
  // append to one list. An XML error raises (with line and column); the objects read before it stay.
  void LoadData() override;
};

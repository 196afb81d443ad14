#pragma once
// Member parcels of a united land use: number, state, area and contour of each.

#include <string>

#include "Libraries/QelLib/geometry/Contours.h"
#include "formats/elements/Area.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/core/TalmirElements.h"

// A member parcel; its own contour stays empty, the geometry is FEntitySpatial.
class TEntryParcel : public TContour, public TTalmirReadable {
public:
  std::string FCadastralNumber;
  std::string FState;
  TSubObject<TAreaOut> FArea;
  TSubObject<TEntitySpatial> FEntitySpatial; // created by the versioned class
};

class TKvzuEntryParcel06 : public TEntryParcel {
  QEL_TALMIR_ELEMENT(TKvzuEntryParcel06)
};

// The member parcels of one united land use.
class TEntryParcelList : public TTalmirElementList<TEntryParcel> {
public:
  // Acts on a "CompositionEZ" node only: one member per child "EntryParcel", appended.
  void LoadFromXml(const TXMLNode* aNode);
};

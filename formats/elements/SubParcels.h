#pragma once
// Parts of a parcel (sub-parcels): area, state, the encumbrance that forms the part and its contour.

#include <string>

#include "Libraries/QelLib/geometry/Contours.h"
#include "formats/elements/Area.h"
#include "formats/elements/Encumbrances.h"
#include "formats/elements/EntitySpatial.h"
#include "formats/core/TalmirElements.h"

// A part of a parcel; its own contour stays empty, the geometry is FEntitySpatial.
class TSubParcel : public TContour, public TTalmirReadable {
public:
  TSubObject<TAreaOut> FArea;
  std::string FState;
  TSubObject<TEncumbrance> FEncumbrance;
  TSubObject<TEntitySpatial> FEntitySpatial; // created by the versioned class
};

// The one part class of every schema: the spatial is read by the KVZU 06 reader, numbered by the
// part's "NumberRecord".
class TKvzuSubParcel : public TSubParcel {
  QEL_TALMIR_ELEMENT(TKvzuSubParcel)
};

// The parts of one parcel.
class TSubParcelList : public TTalmirElementList<TSubParcel> {
public:
  // Acts on a "SubParcels" node only: when it has "SubParcel" children, the list is cleared and one part
  // per such child is read.
  void LoadFromXml(const TXMLNode* aNode);
};

#pragma once
// The location of a parcel: whether it lies within the bounds of a landmark, its placement, the
// elaboration relative to the landmark and the address.

#include <string>

#include "formats/elements/Address.h"
#include "formats/elements/Elaboration.h"
#include "formats/core/TalmirElements.h"

// The common location fields; the address is created by each version with its own address class.
class TLocation : public TTalmirElement {
public:
  TShortText FInBounds;
  TShortText FPlaced;
  TSubObject<TElaboration> FElaboration;
  TSubObject<TAddress1> FAddress;
};

class TKptLocation10 : public TLocation {
  QEL_TALMIR_ELEMENT(TKptLocation10)
};
class TKptLocation09 : public TLocation {
  QEL_TALMIR_ELEMENT(TKptLocation09)
};
class TKptLocation08 : public TLocation {
  QEL_TALMIR_ELEMENT(TKptLocation08)
};
// KVZU 07 keeps the KVZU 06 address.
class TKvzuLocation07 : public TLocation {
  QEL_TALMIR_ELEMENT(TKvzuLocation07)
};
class TKvzuLocation06 : public TLocation {
  QEL_TALMIR_ELEMENT(TKvzuLocation06)
};
class TKpzuLocation06 : public TLocation {
  QEL_TALMIR_ELEMENT(TKpzuLocation06)
};
// List for rating: no placement.
class TLocationLfr05 : public TLocation {
  QEL_TALMIR_ELEMENT(TLocationLfr05)
};
// Unified-register schemas: the in-bounds mark as "1" or "0", and the address.
class TEKptLocation01 : public TLocation {
  QEL_TALMIR_ELEMENT(TEKptLocation01)
};

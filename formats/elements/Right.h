#pragma once
// A registered right on a parcel: its name and type, owners, share, registration and documents.

#include <string>

#include "formats/elements/Documents.h"
#include "formats/elements/Owners.h"
#include "formats/elements/Registration.h"
#include "formats/elements/Share.h"
#include "formats/core/TalmirElements.h"

class TRight : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRight)
  std::string FName;
  std::string FRightType;
  TOwners FOwners;
  TSubObject<TShare> FShare;
  std::string FShareText;
  std::string FDescription;
  TSubObject<TRegistration01> FRegistration;
  TDocumentList FDocuments;
};

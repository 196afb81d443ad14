#pragma once
// A registered right on a parcel: its name and type, owners, share, registration and documents.

#include <string>

#include "formats/Documents.h"
#include "formats/Owners.h"
#include "formats/Registration.h"
#include "formats/Share.h"
#include "formats/TalmirElements.h"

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

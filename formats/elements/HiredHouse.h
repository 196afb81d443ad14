#pragma once
// Use of a parcel for hired houses.

#include <string>

#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/elements/MunicipalHouse.h"
#include "formats/elements/OwnerHouse.h"
#include "formats/core/TalmirElements.h"

// The kind of use, municipal or owner arrangements and the document.
class THiredHouse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(THiredHouse)
  std::string FUseHiredHouse;
  TSubObject<TMunicipalHouse> FMunicipalHouse;
  TSubObject<TOwnerHouse> FOwnerHouse;
  TSubObject<TDocumentWithoutAppliedFile> FDocHiredHouse;
};

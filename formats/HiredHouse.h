#pragma once
// Use of a parcel for hired houses.

#include <string>

#include "formats/DocumentWithoutAppliedFile.h"
#include "formats/MunicipalHouse.h"
#include "formats/OwnerHouse.h"
#include "formats/TalmirElements.h"

// The kind of use, municipal or owner arrangements and the document.
class THiredHouse : public TTalmirElement {
  QEL_TALMIR_ELEMENT(THiredHouse)
  std::string FUseHiredHouse;
  TSubObject<TMunicipalHouse> FMunicipalHouse;
  TSubObject<TOwnerHouse> FOwnerHouse;
  TSubObject<TDocumentWithoutAppliedFile> FDocHiredHouse;
};

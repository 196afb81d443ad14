/*
 * Reads municipal hired-house acts as text and the building and development contracts as
 * subobjects, all from child elements.
 */
#include "formats/elements/MunicipalHouse.h"

QEL_TALMIR_FIELDS(TMunicipalHouse, Read(QEL_F(FActBuilding), "ActBuilding"),
                  Read(QEL_F(FActDevelopment), "ActDevelopment"),
                  Read(QEL_F(FContractBuilding), "ContractBuilding"),
                  Read(QEL_F(FContractDevelopment), "ContractDevelopment"))

/*
 * Reads each of a natural object's nine children into its own field, while the quarter numbers
 * load as a nested list with one item per child element.
 */
#include "formats/elements/NaturalObjects.h"

QEL_TALMIR_FIELDS(TNaturalObject, Read(QEL_F(FKind), "Kind"), Read(QEL_F(FForestry), "Forestry"),
                  Read(QEL_F(FForestUse), "ForestUse"), Read(QEL_F(FQuarterNumbers), "QuarterNumbers"),
                  Read(QEL_F(FProtectiveForest), "ProtectiveForest"), Read(QEL_F(FWaterObject), "WaterObject"),
                  Read(QEL_F(FWaterName), "WaterName"), Read(QEL_F(FNameOther), "NameOther"),
                  Read(QEL_F(FCharOther), "CharOther"))

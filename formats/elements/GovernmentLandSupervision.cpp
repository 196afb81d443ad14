/*
 * Reads the supervision event child of a parcel's state land supervision.
 */
#include "formats/elements/GovernmentLandSupervision.h"

QEL_TALMIR_FIELDS(TGovernmentLandSupervision, Read(QEL_F(FSupervisionEvent), "SupervisionEvent"))

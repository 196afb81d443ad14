/*
 * Binds a parcel's location relative to a landmark to its XML.
 */
#include "formats/elements/Elaboration.h"

// The distance is kept as text, unparsed.
QEL_TALMIR_FIELDS(TElaboration, Read(QEL_F(FReferenceMark), "ReferenceMark"), Read(QEL_F(FDistance), "Distance"),
                  Read(QEL_F(FDirection), "Direction"), Read(QEL_F(FLocationDescription), "LocationDescription"))

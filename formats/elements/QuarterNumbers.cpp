#include "formats/elements/QuarterNumbers.h"

// Each quarter item reads its QuarterNumber child, while the list type loads one item per child
// element.
QEL_TALMIR_FIELDS(TQuarterNumber, Read(QEL_F(FQuarterNumber), "QuarterNumber"))

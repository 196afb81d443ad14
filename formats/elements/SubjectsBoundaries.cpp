/*
 * Binds a neighbour name to the element's own text.
 */
#include "formats/elements/SubjectsBoundaries.h"

QEL_TALMIR_FIELDS(TSubjectsBoundary, Read(QEL_F(FName), kThisNode))

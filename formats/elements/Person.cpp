#include "formats/elements/Person.h"

// Loads FPersonFio from the person element itself rather than from a child, so FamilyName and its
// siblings sit directly under the person.
QEL_TALMIR_FIELDS(TPerson, Read(QEL_F(FPersonFio), kThisNode))

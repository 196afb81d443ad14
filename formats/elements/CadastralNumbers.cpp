/*
 * Binds one cadastral number to its element's own text.
 */
#include "formats/elements/CadastralNumbers.h"

// kThisNode takes the element's text itself, not a child's.
QEL_TALMIR_FIELDS(TCadastralNumber, Read(QEL_F(FCadastralNumber), kThisNode))

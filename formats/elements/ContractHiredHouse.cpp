/*
 * Binds a hired-house contract's name to its XML.
 */
#include "formats/elements/ContractHiredHouse.h"

// The name is the child text "ContractName".
QEL_TALMIR_FIELDS(TContractHiredHouse, Read(QEL_F(FContractName), "ContractName"))

/*
 * Reads the owner's decision text, and reads the ContractSupport child as a hired-house contract.
 */
#include "formats/elements/OwnerHouse.h"

QEL_TALMIR_FIELDS(TOwnerHouse, Read(QEL_F(FOwnerDecision), "OwnerDecision"),
                  Read(QEL_F(FContractSupport), "ContractSupport"))

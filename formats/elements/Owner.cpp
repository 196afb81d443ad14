/*
 * Reads an owner's Person, Organization and Governance children into three separate sub-objects.
 */
#include "formats/elements/Owner.h"

QEL_TALMIR_FIELDS(TOwner, Read(QEL_F(FPerson), "Person"), Read(QEL_F(FOrganization), "Organization"),
                  Read(QEL_F(FGovernance), "Governance"))

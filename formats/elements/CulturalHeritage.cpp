/*
 * Binds cultural heritage data to its four children.
 */
#include "formats/elements/CulturalHeritage.h"

namespace Lfr {

// The EGROKN entries and Document fill sub-objects, while RequirementsEnsure stays plain text.
QEL_TALMIR_FIELDS(TCulturalHeritage, Read(QEL_F(FInclusionEGROKN), "InclusionEGROKN"),
                  Read(QEL_F(FAssignmentEGROKN), "AssignmentEGROKN"),
                  Read(QEL_F(FRequirementsEnsure), "RequirementsEnsure"),
                  Read(QEL_F(FDocument), "Document"))

} // namespace Lfr

/*
 * Binds the extended cadastral cost's fields to its XML, with its dates kept as their child texts.
 */
#include "formats/elements/CadastralCostExt.h"

namespace Lfr {

// FValue is declared last in the class but bound first here. The six dates stay as read, unparsed.
// ApprovalDocument fills a TDocumentWithoutAppliedFile, whose IsEmpty tells whether any of its
// texts came.
QEL_TALMIR_FIELDS(TCadastralCostExt, Attribute(QEL_F(FValue), "Value"),
                  Read(QEL_F(FDateValuation), "DateValuation"),
                  Read(QEL_F(FDateEntering), "DateEntering"),
                  Read(QEL_F(FDateApproval), "DateApproval"),
                  Read(QEL_F(FApplicationDate), "ApplicationDate"),
                  Read(QEL_F(FRevisalStatementDate), "RevisalStatementDate"),
                  Read(QEL_F(FApplicationLastDate), "ApplicationLastDate"),
                  Read(QEL_F(FApprovalDocument), "ApprovalDocument"))

} // namespace Lfr

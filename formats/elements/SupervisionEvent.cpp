/*
 * Binds a land supervision event's fields to their XML names.
 */
#include "formats/elements/SupervisionEvent.h"

// FDocRequisites and FEliminationDocRequisites have the same type but are read from two different
// elements, the inspection's and the elimination's.
QEL_TALMIR_FIELDS(TSupervisionEvent, Read(QEL_F(FAgency), "Agency"),
                  Read(QEL_F(FEventName), "EventName"),
                  Read(QEL_F(FEventForm), "EventForm"),
                  Read(QEL_F(FInspectionEnd), "InspectionEnd"),
                  Read(QEL_F(FResultsEvent), "ResultsEvent"),
                  Read(QEL_F(FDocRequisites), "DocRequisites"),
                  Read(QEL_F(FElimination), "Elimination"),
                  Read(QEL_F(FEliminationDocRequisites), "EliminationDocRequisites"))

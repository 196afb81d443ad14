/*
 * Binds whether violations exist and which violations were identified.
 */
#include "formats/elements/ResultsEvent.h"

QEL_TALMIR_FIELDS(TResultsEvent, Read(QEL_F(FAvailabilityViolations), "AvailabilityViolations"),
                  Read(QEL_F(FIdentifiedViolations), "IdentifiedViolations"))

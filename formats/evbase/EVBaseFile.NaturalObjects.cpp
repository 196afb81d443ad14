/*
 * Pairs each data member of the natural-object and land-supervision classes in
 * EVBaseFile.NaturalObjects.h with the element name it is read from, one QEL_TALMIR_FIELDS entry
 * for each of the nine element classes and one Read per member, while the list classes get no
 * entry.
 */
#include "formats/evbase/EVBaseFile.NaturalObjects.h"

namespace EVBaseFile {

// Among the entries from here on, TSupervisionEvent holds both FDocRequisites, a list read from
// "doc_requisites", and FEliminationDocRequisites, a single TDocRequisite read from
// "elimination_doc_requisites"; TDocRequisite has number and date only, unlike TDocRequisiteMain
// of the land records.
QEL_TALMIR_FIELDS(TForest, Read(QEL_F(FForestQuarters), "forest_quarters"),
                  Read(QEL_F(FForestPurpose), "forest_purpose"),
                  Read(QEL_F(FForestCategory), "forest_category"))
QEL_TALMIR_FIELDS(TOtherNaturalObject, Read(QEL_F(FOtherObjectName), "other_object_name"),
                  Read(QEL_F(FOtherObjectPurpose), "other_object_purpose"))
QEL_TALMIR_FIELDS(TNaturalObjects, Read(QEL_F(FForests), "forests"), Read(QEL_F(FWaters), "waters"),
                  Read(QEL_F(FOtherNaturalObjects), "other_natural_objects"))
QEL_TALMIR_FIELDS(TIdentifiedViolations, Read(QEL_F(FTypeViolations), "type_violations"),
                  Read(QEL_F(FSignViolations), "sign_violations"), Read(QEL_F(FArea), "area"))
QEL_TALMIR_FIELDS(TResultsEvent, Read(QEL_F(FAvailabilityViolations), "availability_violations"),
                  Read(QEL_F(FIdentifiedViolations), "identified_violations"))
QEL_TALMIR_FIELDS(TDocRequisite, Read(QEL_F(FDocumentNumber), "document_number"),
                  Read(QEL_F(FDocumentDate), "document_date"))
QEL_TALMIR_FIELDS(TEliminationType, Read(QEL_F(FEliminationMark), "elimination_mark"),
                  Read(QEL_F(FEliminationAgency), "elimination_agency"))
QEL_TALMIR_FIELDS(TSupervisionEvent, Read(QEL_F(FAgency), "agency"), Read(QEL_F(FEventName), "event_name"),
                  Read(QEL_F(FEventForm), "event_form"), Read(QEL_F(FInspectionEnd), "inspection_end"),
                  Read(QEL_F(FResultsEvent), "results_event"), Read(QEL_F(FDocRequisites), "doc_requisites"),
                  Read(QEL_F(FElimination), "elimination"),
                  Read(QEL_F(FEliminationDocRequisites), "elimination_doc_requisites"))
QEL_TALMIR_FIELDS(TGovernmentLandSupervision, Read(QEL_F(FSupervisionEvents), "supervision_events"))

} // namespace EVBaseFile

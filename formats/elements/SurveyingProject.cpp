/*
 * Binds a surveying project's number and approval decision to XML.
 */
#include "formats/elements/SurveyingProject.h"

QEL_TALMIR_FIELDS(TSurveyingProject, Read(QEL_F(FSurveyProjectNum), "SurveyProjectNum"),
                  Read(QEL_F(FDecisionRequisites), "DecisionRequisites"))

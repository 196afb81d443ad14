/*
 * Binds document requisites and the united facility to child texts, and tells an unset document
 * apart.
 */
#include "formats/elements/DocumentWithoutAppliedFile.h"

// Each field reads the child of the same name without the F; FDesc comes from "Desc".
QEL_TALMIR_FIELDS(TDocumentWithoutAppliedFile, Read(QEL_F(FCodeDocument), "CodeDocument"),
                  Read(QEL_F(FName), "Name"),
                  Read(QEL_F(FSeries), "Series"),
                  Read(QEL_F(FNumber), "Number"),
                  Read(QEL_F(FDate), "Date"),
                  Read(QEL_F(FIssueOrgan), "IssueOrgan"),
                  Read(QEL_F(FDesc), "Desc"))

QEL_TALMIR_FIELDS(TFacilityUnited, Read(QEL_F(FCadastralNumber), "CadastralNumber"),
                  Read(QEL_F(FPurpose), "Purpose"),
                  Read(QEL_F(FName), "Name"))

bool TDocumentWithoutAppliedFile::IsEmpty() const {
  // Only when all seven are empty is this true; a document with just Date set, for example, is not
  // empty.
  return FCodeDocument.empty() && FName.empty() && FSeries.empty() && FNumber.empty() && FDate.empty() &&
         FIssueOrgan.empty() && FDesc.empty();
}

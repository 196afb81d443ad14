/*
 * Binds a document's fields to names in the document namespace or to plain names.
 */
#include "formats/elements/Documents.h"

// The code has three spellings, tried in order: namespaced, "Code_Document", then "CodeDocument".
// FDescription is read from "Desc".
QEL_TALMIR_FIELDS(TDocument, Read(QEL_F(FCode), DocumentNS(":CodeDocument")).Or("Code_Document").Or("CodeDocument"),
                  Read(QEL_F(FName), DocumentNS(":Name")).Or("Name"),
                  Read(QEL_F(FSeries), DocumentNS(":Series")).Or("Series"),
                  Read(QEL_F(FNumber), DocumentNS(":Number")).Or("Number"),
                  Read(QEL_F(FDate), DocumentNS(":Date")).Or("Date"),
                  Read(QEL_F(FIssueOrgan), DocumentNS(":IssueOrgan")).Or("IssueOrgan"),
                  Read(QEL_F(FDescription), DocumentNS(":Desc")).Or("Desc"))

/*
 * Loads the older rights-register extract into its element models. Most classes are described by a
 * field table: each entry binds a member to a tag (Read) or to an attribute of the element
 * (Attribute), and the shared reader walks that table when the element is loaded. Two classes load
 * by hand. TStringValueList turns every element, text or CDATA child into a TStringValue.
 * TCodeName reads a code and a name under tag names held in protected fields, so a subclass such
 * as TExtractRegion only has to change those names in its constructor. Every value is kept as the
 * text found in the file.
 */
#include "formats/evbase/EVBaseFile.ReestrExtract.h"

#include "formats/recognition/TalmirFileInfoData.h"

namespace EVBaseFile {

// Texts and lists of texts

QEL_TALMIR_FIELDS(TStringValue, Read(QEL_F(FValue), kThisNode))

void TStringValueList::LoadFromXml(const TXMLNode* aNode) {
  // A null node returns at once and leaves the list exactly as it was; nothing is added and no
  // error is raised.
  if (!aNode) return;
  // Only element, text and CDATA children pass; comments, processing instructions and other node
  // kinds are skipped. Each child that passes becomes one item through AddLoaded, in the order the
  // document gives them, so mixed content keeps its order. For example, `<X>a<b>c</b></X>` yields
  // two items: the bare text "a" and then the element b.
  for (const TXMLNode* child : aNode->ChildNodes())
    if (child->NodeType() == ntElement || child->NodeType() == ntText || child->NodeType() == ntCData)
      AddLoaded(child);
}
// The list reads from kThisNode, the explications element itself, not from a named child. Its
// children therefore become the items whatever their tag names are. TFloorPlanNo and TComplex
// inherit this, so every child of "FloorPlan_No" or "Complex" turns into one text.
QEL_TALMIR_FIELDS(TExplications, Read(QEL_F(FExplications), kThisNode))

// Addresses and subjects

void TCodeName::LoadFromXml(const TXMLNode* aNode) {
  // A null node returns before either field is read, so both keep the values they already had.
  if (!aNode) return;
  // The tag names are read at load time and not at construction, so a subclass constructor that
  // sets FCodeTagName and FNameTagName changes what is read. With the defaults, a Region element
  // is searched for "code", or else "Code".
  FCode = ReadValue(aNode, FCodeTagName);
  FName = ReadValue(aNode, FNameTagName);
}

// Only non-empty values become leaves. A code or name that was absent and one that was present but
// empty both produce no leaf, so the dump cannot tell them apart.
void TCodeName::DumpTo(TModelDump& aDump) const {
  // The leaf keys are the member names, not the tag names, so a TExtractRegion dump also shows
  // "FCode" and "FName".
  if (!FCode.empty()) aDump.Leaf("FCode", FCode);
  if (!FName.empty()) aDump.Leaf("FName", FName);
}

// The tags are the capitalised schema names, taken as they stand, such as "ID_Address" and
// "Code_OKATO". Region and Country are read as TCodeName, so each one expects a code and a name
// under "code"/"Code" and "name"/"Name". The other address levels from District to Apartment use
// TTypeName, and "Other" stays one text.
QEL_TALMIR_FIELDS(TExtAddress, Read(QEL_F(FIDAddress), "ID_Address"), Read(QEL_F(FContent), "Content"),
                  Read(QEL_F(FRegion), "Region"), Read(QEL_F(FCountry), "Country"),
                  Read(QEL_F(FCodeOKATO), "Code_OKATO"), Read(QEL_F(FCodeKLADR), "Code_KLADR"),
                  Read(QEL_F(FPostalCode), "Postal_Code"), Read(QEL_F(FDistrict), "District"),
                  Read(QEL_F(FCity), "City"), Read(QEL_F(FUrbanDistrict), "Urban_District"),
                  Read(QEL_F(FSovietVillage), "Soviet_Village"), Read(QEL_F(FLocality), "Locality"),
                  Read(QEL_F(FStreet), "Street"), Read(QEL_F(FLevel1), "Level1"),
                  Read(QEL_F(FLevel2), "Level2"), Read(QEL_F(FLevel3), "Level3"),
                  Read(QEL_F(FApartment), "Apartment"), Read(QEL_F(FOther), "Other"))
QEL_TALMIR_FIELDS(TDocPerson, Read(QEL_F(FContent), "Content"), Read(QEL_F(FTypeDocument), "Type_Document"),
                  Read(QEL_F(FName), "Name"), Read(QEL_F(FSeries), "Series"), Read(QEL_F(FNumber), "Number"),
                  Read(QEL_F(FDate), "Date"), Read(QEL_F(FIssueOrgan), "IssueOrgan"),
                  Read(QEL_F(FDeptCode), "DeptCode"))
QEL_TALMIR_FIELDS(TPerson, Read(QEL_F(FCodeSP), "Code_SP"), Read(QEL_F(FContent), "Content"),
                  Read(QEL_F(FFIO), "FIO"), Read(QEL_F(FDateBirth), "DateBirth"),
                  Read(QEL_F(FPlaceBirth), "Place_Birth"), Read(QEL_F(FCitizen), "Citizen"),
                  Read(QEL_F(FSex), "Sex"), Read(QEL_F(FDocument), "Document"), Read(QEL_F(FINN), "INN"),
                  Read(QEL_F(FLocation), "Location"), Read(QEL_F(FFactLocation), "FactLocation"),
                  Read(QEL_F(FSNILS), "SNILS"))
QEL_TALMIR_FIELDS(TOrganization, Read(QEL_F(FCodeSP), "Code_SP"), Read(QEL_F(FContent), "Content"),
                  Read(QEL_F(FCodeOPF), "Code_OPF"), Read(QEL_F(FName), "Name"),
                  Read(QEL_F(FCountry), "Country"), Read(QEL_F(FINN), "INN"),
                  Read(QEL_F(FCodeOGRN), "Code_OGRN"), Read(QEL_F(FRegDate), "RegDate"),
                  Read(QEL_F(FAgencyRegistration), "AgencyRegistration"), Read(QEL_F(FCodeCPP), "Code_CPP"),
                  Read(QEL_F(FLocation), "Location"), Read(QEL_F(FFactLocation), "FactLocation"),
                  Read(QEL_F(FEmail), "E-mail"))
QEL_TALMIR_FIELDS(TGovernance, Read(QEL_F(FCodeSP), "Code_SP"), Read(QEL_F(FContent), "Content"),
                  Read(QEL_F(FName), "Name"), Read(QEL_F(FOKATOCode), "OKATO_Code"),
                  Read(QEL_F(FRegNumber), "RegNumber"), Read(QEL_F(FRegDate), "RegDate"),
                  Read(QEL_F(FCountry), "Country"), Read(QEL_F(FAddress), "Address"))
QEL_TALMIR_FIELDS(TSubject, Read(QEL_F(FIDSubject), "ID_Subject"), Read(QEL_F(FPerson), "Person"),
                  Read(QEL_F(FOrganization), "Organization"), Read(QEL_F(FGovernance), "Governance"))

// Object description

QEL_TALMIR_FIELDS(TExtractArea, Read(QEL_F(FArea), "Area"), Read(QEL_F(FAreaText), "AreaText"),
                  Read(QEL_F(FUnit), "Unit"))
QEL_TALMIR_FIELDS(TObjectDesc, Read(QEL_F(FIDObject), "ID_Object"),
                  Read(QEL_F(FCadastralNumber), "CadastralNumber"),
                  Read(QEL_F(FConditionalNumber), "ConditionalNumber"),
                  Read(QEL_F(FObjectType), "ObjectType"), Read(QEL_F(FObjectTypeText), "ObjectTypeText"),
                  Read(QEL_F(FName), "Name"), Read(QEL_F(FAssignationCode), "Assignation_Code"),
                  Read(QEL_F(FAssignationCodeText), "Assignation_Code_Text"),
                  Read(QEL_F(FGroundCategory), "GroundCategory"),
                  Read(QEL_F(FGroundCategoryText), "GroundCategoryText"), Read(QEL_F(FArea), "Area"),
                  Read(QEL_F(FInvNo), "Inv_No"), Read(QEL_F(FFloor), "Floor"),
                  Read(QEL_F(FFloorPlanNo), "FloorPlan_No"), Read(QEL_F(FAddress), "Address"),
                  Read(QEL_F(FComplex), "Complex"))

// Envelope

QEL_TALMIR_FIELDS(TSender, Attribute(QEL_F(FKod), "Kod"), Attribute(QEL_F(FName), "Name"),
                  Attribute(QEL_F(FRegion), "Region"), Attribute(QEL_F(FDateUpload), "Date_Upload"),
                  Attribute(QEL_F(FAppointment), "Appointment"), Attribute(QEL_F(FFIO), "FIO"),
                  Attribute(QEL_F(FEMail), "E_Mail"), Attribute(QEL_F(FTelephone), "Telephone"))
QEL_TALMIR_FIELDS(TRecipient, Attribute(QEL_F(FKod), "Kod"), Attribute(QEL_F(FName), "Name"))
QEL_TALMIR_FIELDS(TEDocument, Attribute(QEL_F(FCodeType), "CodeType"), Attribute(QEL_F(FVersion), "Version"),
                  Attribute(QEL_F(FScope), "Scope"), Read(QEL_F(FSender), "Sender"),
                  Read(QEL_F(FRecipient), "Recipient"))

// Rights-register extract

QEL_TALMIR_FIELDS(
    TExtractAttribute, Attribute(QEL_F(FIDKUVI), "ID_KUVI"),
    Attribute(QEL_F(FExtractTypeCode), "ExtractTypeCode"),
    Attribute(QEL_F(FExtractTypeText), "ExtractTypeText"), Attribute(QEL_F(FExtractNumber), "ExtractNumber"),
    Attribute(QEL_F(FExtractDate), "ExtractDate"), Attribute(QEL_F(FRequeryNumber), "RequeryNumber"),
    Attribute(QEL_F(FRequeryDate), "RequeryDate"), Attribute(QEL_F(FOfficeNumber), "OfficeNumber"),
    Attribute(QEL_F(FOfficeDate), "OfficeDate"), Attribute(QEL_F(FExtractCount), "ExtractCount"),
    Attribute(QEL_F(FNoticeCount), "NoticeCount"), Attribute(QEL_F(FRefuseCount), "RefuseCount"),
    Attribute(QEL_F(FRegistrator), "Registrator"), Read(QEL_F(FReceivName), "ReceivName"),
    Read(QEL_F(FRepresentativ), "Representativ"), Read(QEL_F(FReceivAdress), "ReceivAdress"))
QEL_TALMIR_FIELDS(TTimeLag, Read(QEL_F(FInitialDate), "Initial_Date"), Read(QEL_F(FEndDate), "End_Date"))
QEL_TALMIR_FIELDS(THeadContent, Read(QEL_F(FIDRECKUVI), "ID_REC_KUVI"), Read(QEL_F(FTitle), "Title"),
                  Read(QEL_F(FDeptName), "DeptName"), Read(QEL_F(FExtractTitle), "ExtractTitle"),
                  Read(QEL_F(FContent), "Content"))
QEL_TALMIR_FIELDS(TFootContent, Read(QEL_F(FRecipient), "Recipient"),
                  Read(QEL_F(FExtractRegion), "ExtractRegion"), Read(QEL_F(FExtractDate), "ExtractDate"),
                  Read(QEL_F(FContent), "Content"))
QEL_TALMIR_FIELDS(TExtractObject, Read(QEL_F(FObjectDesc), "ObjectDesc"),
                  Read(QEL_F(FExttRecepientDetail), "ExttRecepientDetail"),
                  Read(QEL_F(FExttRecepientText), "ExttRecepientText"), Read(QEL_F(FExttDate), "ExttDate"),
                  Read(QEL_F(FExtractNumber), "ExtractNumber"))
QEL_TALMIR_FIELDS(TNoticeObject, Read(QEL_F(FObjectDesc), "ObjectDesc"),
                  Read(QEL_F(FNoticeText), "NoticeText"))
QEL_TALMIR_FIELDS(TObjectDetail, Read(QEL_F(FCadastralNumber), "CadastralNumber"),
                  Read(QEL_F(FConditionalNumber), "ConditionalNumber"),
                  Read(QEL_F(FObjectType), "ObjectType"), Read(QEL_F(FObjectTypeText), "ObjectTypeText"),
                  Read(QEL_F(FName), "Name"), Read(QEL_F(FObjectAddress), "ObjectAddress"))
QEL_TALMIR_FIELDS(TRefusalObject, Attribute(QEL_F(FRefusalType), "RefusalType"),
                  Attribute(QEL_F(FRefusalTypeText), "RefusalTypeText"),
                  Read(QEL_F(FTypeInfoText), "TypeInfoText"), Read(QEL_F(FObjectDetail), "ObjectDetail"),
                  Read(QEL_F(FObjectInfo), "ObjectInfo"), Read(QEL_F(FTextRefusal), "TextRefusal"))
QEL_TALMIR_FIELDS(TExtractObjectRight, Read(QEL_F(FHeadContent), "HeadContent"),
                  Read(QEL_F(FExtractObj), "ExtractObj"), Read(QEL_F(FFootContent), "FootContent"))
QEL_TALMIR_FIELDS(TNoticelObjInf, Read(QEL_F(FHeadContent), "HeadContent"),
                  Read(QEL_F(FNoticeObjects), "NoticeObj"), Read(QEL_F(FFootContent), "FootContent"))
QEL_TALMIR_FIELDS(TRefusalObj, Read(QEL_F(FHeadContent), "HeadContent"),
                  Read(QEL_F(FRefusalObjects), "RefusalObj"), Read(QEL_F(FFootContent), "FootContent"))
QEL_TALMIR_FIELDS(TReestrExtract, Read(QEL_F(FDeclarAttribute), "DeclarAttribute"),
                  Read(QEL_F(FTimeLag), "Time_lag"), Read(QEL_F(FExtractObjectRight), "ExtractObjectRight"),
                  Read(QEL_F(FNoticelObjInf), "NoticelObjInf"), Read(QEL_F(FRefusalObj), "RefusalObj"))

} // namespace EVBaseFile

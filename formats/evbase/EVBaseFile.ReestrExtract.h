#pragma once
// The older rights-register extract that a passport extract about a land plot carries beside the plot:
// the description of the object, the electronic-document envelope and the register's extract, notices
// and refusals with their subjects and addresses. Every value stays the text of the file.

#include <string>

#include "formats/evbase/EVBaseFile.Addresses.h"
#include "formats/evbase/EVBaseFile.h"

namespace EVBaseFile {

// ---------------------------------------------------------------------------------------------------------
// Texts and lists of texts

// The whole text of its own element, nested texts included.
class TStringValue : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TStringValue)
  std::string FValue;
};

class TStringValueList : public TTalmirElementList<TStringValue> {
public:
  // One item per child element, text or CDATA section of aNode, in document order: a bare text is a
  // value too.
  void LoadFromXml(const TXMLNode* aNode);
};

// One text per child of its own element, whatever the child's name.
class TExplications : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TExplications)
  TStringValueList FExplications;
};

class TFloorPlanNo : public TExplications {};
class TComplex : public TExplications {};

// ---------------------------------------------------------------------------------------------------------
// Addresses and subjects

// A code and a name, each read from the attribute or child of its tag name, else of the tag name
// capitalised.
class TCodeName : public TTalmirElement {
public:
  TCodeName() = default;
  void LoadFromXml(const TXMLNode* aNode) override;
  void DumpTo(TModelDump& aDump) const override;

  std::string FCode;
  std::string FName;

protected:
  std::string FCodeTagName = "code";
  std::string FNameTagName = "name";
};

// The region of a footer: "CodRegion" and "Region".
class TExtractRegion : public TCodeName {
public:
  TExtractRegion() {
    FCodeTagName = "CodRegion";
    FNameTagName = "Region";
  }
};

class TExtAddress : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TExtAddress)
  std::string FIDAddress;
  std::string FContent;
  TSubObject<TCodeName> FRegion;
  TSubObject<TCodeName> FCountry;
  std::string FCodeOKATO;
  std::string FCodeKLADR;
  std::string FPostalCode;
  TSubObject<TTypeName> FDistrict;
  TSubObject<TTypeName> FCity;
  TSubObject<TTypeName> FUrbanDistrict;
  TSubObject<TTypeName> FSovietVillage;
  TSubObject<TTypeName> FLocality;
  TSubObject<TTypeName> FStreet;
  TSubObject<TTypeName> FLevel1;
  TSubObject<TTypeName> FLevel2;
  TSubObject<TTypeName> FLevel3;
  TSubObject<TTypeName> FApartment;
  std::string FOther;
};

// An identity document of a person.
class TDocPerson : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TDocPerson)
  std::string FContent;
  std::string FTypeDocument;
  std::string FName;
  std::string FSeries;
  std::string FNumber;
  std::string FDate;
  std::string FIssueOrgan;
  std::string FDeptCode;
};

class TPerson : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TPerson)
  std::string FCodeSP;
  std::string FContent;
  TSubObject<TFio> FFIO;
  std::string FDateBirth;
  std::string FPlaceBirth;
  std::string FCitizen;
  std::string FSex;
  TSubObject<TDocPerson> FDocument;
  std::string FINN;
  TSubObject<TExtAddress> FLocation;
  TSubObject<TExtAddress> FFactLocation;
  std::string FSNILS;
};

class TOrganization : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TOrganization)
  std::string FCodeSP;
  std::string FContent;
  std::string FCodeOPF;
  std::string FName;
  std::string FCountry;
  std::string FINN;
  std::string FCodeOGRN;
  std::string FRegDate;
  std::string FAgencyRegistration;
  std::string FCodeCPP;
  TSubObject<TExtAddress> FLocation;
  TSubObject<TExtAddress> FFactLocation;
  std::string FEmail;
};

// A public authority; its address is a plain text.
class TGovernance : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TGovernance)
  std::string FCodeSP;
  std::string FContent;
  std::string FName;
  std::string FOKATOCode;
  std::string FRegNumber;
  std::string FRegDate;
  std::string FCountry;
  std::string FAddress;
};

// A person, an organisation or an authority.
class TSubject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSubject)
  std::string FIDSubject;
  TSubObject<TPerson> FPerson;
  TSubObject<TOrganization> FOrganization;
  TSubObject<TGovernance> FGovernance;
};

// ---------------------------------------------------------------------------------------------------------
// Object description

class TExtractArea : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TExtractArea)
  std::string FArea;
  std::string FAreaText;
  std::string FUnit;
};

// The object an extract, notice or passport is about.
class TObjectDesc : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TObjectDesc)
  std::string FIDObject;
  std::string FCadastralNumber;
  std::string FConditionalNumber;
  std::string FObjectType;
  std::string FObjectTypeText;
  std::string FName;
  std::string FAssignationCode;
  std::string FAssignationCodeText;
  std::string FGroundCategory;
  std::string FGroundCategoryText;
  TSubObject<TExtractArea> FArea;
  std::string FInvNo;
  std::string FFloor;
  TSubObject<TFloorPlanNo> FFloorPlanNo;
  TSubObject<TExtAddress> FAddress;
  TSubObject<TComplex> FComplex;
};

// ---------------------------------------------------------------------------------------------------------
// Envelope

// Sender of the electronic document; everything comes from its attributes.
class TSender : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TSender)
  std::string FKod;
  std::string FName;
  std::string FRegion;
  std::string FDateUpload;
  std::string FAppointment;
  std::string FFIO;
  std::string FEMail;
  std::string FTelephone;
};

class TRecipient : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRecipient)
  std::string FKod;
  std::string FName;
};

class TEDocument : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TEDocument)
  std::string FCodeType;
  std::string FVersion;
  std::string FScope;
  TSubObject<TSender> FSender;
  TSubObject<TRecipient> FRecipient;
};

// ---------------------------------------------------------------------------------------------------------
// Rights-register extract

class TExtractAttribute : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TExtractAttribute)
  std::string FIDKUVI;
  std::string FExtractTypeCode;
  std::string FExtractTypeText;
  std::string FExtractNumber;
  std::string FExtractDate;
  std::string FRequeryNumber;
  std::string FRequeryDate;
  std::string FOfficeNumber;
  std::string FOfficeDate;
  std::string FExtractCount;
  std::string FNoticeCount;
  std::string FRefuseCount;
  std::string FRegistrator;
  std::string FReceivName;
  std::string FRepresentativ;
  std::string FReceivAdress;
};

class TTimeLag : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TTimeLag)
  std::string FInitialDate;
  std::string FEndDate;
};

class THeadContent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(THeadContent)
  std::string FIDRECKUVI;
  std::string FTitle;
  std::string FDeptName;
  std::string FExtractTitle;
  std::string FContent;
};

class TFootContent : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TFootContent)
  std::string FRecipient;
  TSubObject<TExtractRegion> FExtractRegion;
  std::string FExtractDate;
  std::string FContent;
};

class TExtractObject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TExtractObject)
  TSubObject<TObjectDesc> FObjectDesc;
  TSubObject<TSubject> FExttRecepientDetail;
  std::string FExttRecepientText;
  std::string FExttDate;
  std::string FExtractNumber;
};

class TExtractObjects : public TTalmirElementList<TExtractObject> {};

class TNoticeObject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNoticeObject)
  TSubObject<TObjectDesc> FObjectDesc;
  std::string FNoticeText;
};

class TNoticeObjects : public TTalmirElementList<TNoticeObject> {};

class TObjectDetail : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TObjectDetail)
  std::string FCadastralNumber;
  std::string FConditionalNumber;
  std::string FObjectType;
  std::string FObjectTypeText;
  std::string FName;
  TSubObject<TExtAddress> FObjectAddress;
};

class TRefusalObject : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRefusalObject)
  std::string FRefusalType;
  std::string FRefusalTypeText;
  std::string FTypeInfoText;
  TSubObject<TObjectDetail> FObjectDetail;
  std::string FObjectInfo;
  std::string FTextRefusal;
};

class TRefusalObjects : public TTalmirElementList<TRefusalObject> {};

class TExtractObjectRight : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TExtractObjectRight)
  TSubObject<THeadContent> FHeadContent;
  TExtractObjects FExtractObj;
  TSubObject<TFootContent> FFootContent;
};

class TNoticelObjInf : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TNoticelObjInf)
  TSubObject<THeadContent> FHeadContent;
  TNoticeObjects FNoticeObjects;
  TSubObject<TFootContent> FFootContent;
};

class TRefusalObj : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TRefusalObj)
  TSubObject<THeadContent> FHeadContent;
  TRefusalObjects FRefusalObjects;
  TSubObject<TFootContent> FFootContent;
};

// The register's answer: extracts, notices of no data and refusals.
class TReestrExtract : public TTalmirElement {
  QEL_TALMIR_ELEMENT(TReestrExtract)
  TSubObject<TExtractAttribute> FDeclarAttribute;
  TSubObject<TTimeLag> FTimeLag;
  TSubObject<TExtractObjectRight> FExtractObjectRight;
  TSubObject<TNoticelObjInf> FNoticelObjInf;
  TSubObject<TRefusalObj> FRefusalObj;
};

} // namespace EVBaseFile

#pragma once
// The six unified-register extracts (base parameters and about the property of a land plot, a building
// or a construction): the document frame every extract shares and the documents with their own records.

#include <string>

#include "formats/evbase/EVBaseFile.Constructions.h"
#include "formats/evbase/EVBaseFile.Elements.h"
#include "formats/evbase/EVBaseFile.Lands.h"
#include "formats/evbase/EVBaseFile.Objects.h"
#include "formats/recognition/TalmirFile.h"

namespace EVBaseFile {

// ---------------------------------------------------------------------------------------------------------
// Documents

// The frame every extract shares; TRights is the type of its right records. Loading reads the document
// element of the given name whole and fills the model from it; a file with another document element
// leaves the model empty. Loading again starts from an empty model.
template <class TRights> class TExtractFileFrame : public TTalmirFile, public TTalmirReadable {
public:
  TSubObject<TDetailsStatementRealty> FDetailsStatement;
  TSubObject<TDetailsRequest> FDetailsRequest;
  TRights FRightRecords;
  TRestrictRecordsBaseParams FRestrictRecords;
  TSubObject<TOwnerlessRightRecordOut> FOwnerlessRightRecord;
  TDealRecordsType FDealRecords;
  std::string FRecipientStatement;
  std::string FStatus;
  std::string FGuid;

  // The model's content from a document element (nothing for nil), as loading does.
  void LoadFromXml(const TXMLNode* aNode) override { LoadRootNode(aNode); }
  static const TElementClass& ClassInfo();
  const TElementClass& ElementClass() const override { return ClassInfo(); }
  const std::string& RootName() const { return FRootName; }

protected:
  TExtractFileFrame(std::string aFilename, std::string aRootName);

  // Empties the model, finds the document element among the nodes of the document level and reads it.
  void LoadData() override;
  // Reads the sections of the document element through the field table of the document class.
  virtual void LoadRootNode(const TXMLNode* aNode);
  // Puts back the model a new document has; a class with fields of its own extends it.
  virtual void ClearModel();

private:
  std::string FRootName;
};

// The common part of the three extracts of base parameters.
class TExtractBaseParamsFile : public TExtractFileFrame<TRightRecords> {
protected:
  using TExtractFileFrame::TExtractFileFrame;
};

// The common part of the three extracts about the property.
class TExtractAboutPropertyFile : public TExtractFileFrame<TRightRecordsAboutProperty> {
protected:
  using TExtractFileFrame::TExtractFileFrame;
};

// Extract of the base parameters of a land plot ("extract_base_params_land").
class TExtractBaseParamsLandFile : public TExtractBaseParamsFile {
public:
  TSubObject<TLandRecordBaseParams> FLandRecord;

  explicit TExtractBaseParamsLandFile(std::string aFilename = {});
  static const TElementClass& ClassInfo();
  const TElementClass& ElementClass() const override { return ClassInfo(); }

protected:
  void ClearModel() override;
};

// Extract of the base parameters of a building ("extract_base_params_build"): where its rooms and
// car-parking spaces lie.
class TExtractBaseParamsBuildFile : public TExtractBaseParamsFile {
public:
  TSubObject<TBuildRecordBaseParams> FBuildRecord;
  TRoomLocationInBuild FRoomRecords;
  TCarParkingSpaceLocationInBuild FCarParkingSpaceRecords;

  explicit TExtractBaseParamsBuildFile(std::string aFilename = {});
  static const TElementClass& ClassInfo();
  const TElementClass& ElementClass() const override { return ClassInfo(); }

protected:
  void ClearModel() override;
};

// Extract of the base parameters of a construction ("extract_base_params_construction").
class TExtractBaseParamsConstructionFile : public TExtractBaseParamsFile {
public:
  TSubObject<TConstructionRecordBaseParams> FConstructionRecord;
  TRoomLocationInBuild FRoomRecords;
  TCarParkingSpaceLocationInBuild FCarParkingSpaceRecords;

  explicit TExtractBaseParamsConstructionFile(std::string aFilename = {});
  static const TElementClass& ClassInfo();
  const TElementClass& ElementClass() const override { return ClassInfo(); }

protected:
  void ClearModel() override;
};

// Extract about a land plot ("extract_about_property_land"). Its own right and restriction lists hide
// the inherited ones; both pairs are loaded, the own restrictions in the land-plot variant.
class TExtractAboutPropertyLandFile : public TExtractAboutPropertyFile {
public:
  TSubObject<TLandRecordAboutProperty> FLandRecord;
  TRightRecordsAboutProperty FRightRecords;
  TRestrictRecordsBaseParamsLand FRestrictRecords;
  TClaimRecordsOut FClaimRecords;
  TSubObject<TNonRegistrabilitys> FNonRegistrabilitys;

  explicit TExtractAboutPropertyLandFile(std::string aFilename = {});
  static const TElementClass& ClassInfo();
  const TElementClass& ElementClass() const override { return ClassInfo(); }

protected:
  void ClearModel() override;
};

// Extract about a building ("extract_about_property_build") with the records of its rooms and
// car-parking spaces.
class TExtractAboutPropertyBuildFile : public TExtractAboutPropertyFile {
public:
  TSubObject<TBuildRecordAboutProperty> FBuildRecord;
  TParamsRoomObject FRoomRecords;
  TParamsCarParkingSpaceObject FCarParkingSpaceRecords;
  TClaimRecordsOut FClaimRecords;

  explicit TExtractAboutPropertyBuildFile(std::string aFilename = {});
  static const TElementClass& ClassInfo();
  const TElementClass& ElementClass() const override { return ClassInfo(); }

protected:
  void ClearModel() override;
};

// Extract about a construction ("extract_about_property_construction").
class TExtractAboutPropertyConstructionFile : public TExtractAboutPropertyFile {
public:
  TSubObject<TConstructionRecordAboutProperty> FConstructionRecord;
  TParamsRoomObject FRoomRecords;
  TParamsCarParkingSpaceObject FCarParkingSpaceRecords;
  TClaimRecordsOut FClaimRecords;

  explicit TExtractAboutPropertyConstructionFile(std::string aFilename = {});
  static const TElementClass& ClassInfo();
  const TElementClass& ElementClass() const override { return ClassInfo(); }

protected:
  void ClearModel() override;
};

} // namespace EVBaseFile

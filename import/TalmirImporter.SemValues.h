#pragma once
// The attribute values of imported objects: the one checked way every value is written, the writers that
// several object kinds share (address, cost, area, elaboration, utilization, territorial zone) and the
// multi-record tables of rights, encumbrances, right holders, documents and parameters.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/korvan/Korvan_TLB.h"
#include "platform/ole/Variant.h"

class TTalmirImporter;
class TAddress1;
class TCadastralCost;
class TElaboration;
class TUtilization;
class TTerritorialZone;
class TRights;
class TOwners;
class TDocument;
class TDocumentList;
class TEncumbrance;
class TEncumbranceList;
class TKeyParameterList;
class TDocumentWithoutAppliedFile;
namespace Lfr {
class TCadastralCostExt;
}
namespace EVBaseFile {
class TAddressLocation;
class TRightRecords;
class TRightHoldersOut;
class TUnderlyingDocumentsOut;
class TRestrictRecordsBaseParams;
class TRestrictRecordsBaseParamsLand;
class TBaseParameters;
} // namespace EVBaseFile

// Writes one value into record aRecord of the object's table. Texts are trimmed; an empty text is written
// as Null. Against the schema field: a text longer than the field (for a field with a reference book, than
// the book's field "NAME") is not written, with a warning, and so is a code its reference book lacks;
// numbers and dates go as texts, for the host to convert. Any other failure (host, missing schema field
// or book) becomes an error line; nothing leaves. What is not written keeps the field's earlier value.
void SetSemValue(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                 int32_t aRecord, const TVariant& aValue, std::string_view aFieldName);
void SetSemValue(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                 int32_t aRecord, std::string_view aText, std::string_view aFieldName);
inline void SetSemValue(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                        int32_t aRecord, const std::string& aText, std::string_view aFieldName) {
  SetSemValue(anImporter, anObject, aTableCaption, aRecord, std::string_view(aText), aFieldName);
}
inline void SetSemValue(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                        int32_t aRecord, const char* aText, std::string_view aFieldName) {
  SetSemValue(anImporter, anObject, aTableCaption, aRecord, std::string_view(aText), aFieldName);
}
// Values of one record of an object's table, each checked as SetSemValue checks it when it is set (its
// warnings then), handed to the host together by Write, which adds the error lines in the values' order.
class TSemValueGroup {
public:
  TSemValueGroup(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                 int32_t aRecord)
      : FImporter(anImporter), FObject(anObject), FTable(aTableCaption), FRecord(aRecord) {}
  TSemValueGroup(const TSemValueGroup&) = delete;
  TSemValueGroup& operator=(const TSemValueGroup&) = delete;

  // What SetSemValue would write of the text (a copy is kept).
  void Set(std::string_view aText, std::string_view aFieldName);
  // Hands the values set to the host, then adds the error lines; the group is empty again.
  void Write();

  TTalmirImporter& Importer() { return FImporter; }
  IKorvanMapObject& Object() { return FObject; }
  std::string_view TableCaption() const { return FTable; }

private:
  struct TQueued {
    const std::string* Field;
    size_t TextAt;
    size_t TextLength;
    bool Null;
  };

  TTalmirImporter& FImporter;
  IKorvanMapObject& FObject;
  const std::string_view FTable;
  const int32_t FRecord;
  const std::string* FHostTable = nullptr;
  std::vector<TQueued> FQueued;
  std::string FTexts;
  // A value that failed its checks: its message, after how many values queued.
  std::vector<std::pair<size_t, std::string>> FFailed;
};

// Whether a text, trimmed, fits the field it would be written to: aMaxLength is the most characters
// (not bytes) the field takes, the field's size or, for a field with a reference book, the size of the
// book's field "NAME"; -1, and any text fits, when the schema gives no limit.
bool FitsSemField(TTalmirImporter& anImporter, std::string_view aTableCaption, std::string_view aFieldName,
                  std::string_view aText, int32_t& aMaxLength);
// Deletes every record of the object in that table.
void DeleteSemRecords(IKorvanSemData& aSemData, std::string_view aTableCaption);

// The 28 address fields.
void WriteAddress(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                  const TAddress1& anAddress);
void WriteAddress(TSemValueGroup& aValues, const TAddress1& anAddress);
void WriteExtractAddress(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                         const EVBaseFile::TAddressLocation& aLocation);

// Small writers on record 0.
void WriteCadastralCost(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                        const TCadastralCost& aCost);
void WriteCadastralCost(TSemValueGroup& aValues, const TCadastralCost& aCost);
void WriteLfrCadastralCost(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                           const Lfr::TCadastralCostExt& aCost);
// Empties the document table and writes one record from the document.
void WriteApprovalDocument(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                           const TDocumentWithoutAppliedFile& aDocument);
void WriteArea055(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                  std::string_view anArea);
void WriteElaboration(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                      const TElaboration& anElaboration);
void WriteElaboration(TSemValueGroup& aValues, const TElaboration& anElaboration);
void WriteUtilization(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                      const TUtilization& anUtilization);
void WriteUtilization(TSemValueGroup& aValues, const TUtilization& anUtilization);
void WriteTerritorialZone(TTalmirImporter& anImporter, IKorvanMapObject& anObject, std::string_view aTableCaption,
                          const TTerritorialZone& aZone);

// Rights of land-plot extracts, passports and lists: empties the rights, right holders and documents, then
// one record per right with its owners and documents.
void WriteRights(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TRights& aRights);
// One right-holder record per owner; anInFavour tells persons in whose favour an encumbrance is.
void WriteOwners(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TOwners& anOwners, bool anInFavour);
void WriteDocuments(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TDocumentList& aDocuments);
void WriteDocument(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TDocument& aDocument);
// Empties the encumbrances, then one record per encumbrance with its owners in favour and its document,
// appended after the records WriteRights wrote.
void WriteEncumbrances(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TEncumbranceList& anEncumbrances);
// One encumbrance record with its owners in favour and its one document (the table is not emptied).
void WriteEncumbrance(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TEncumbrance& anEncumbrance);

// Rights and restrictions of unified-register extracts.
void WriteRightRecords(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const EVBaseFile::TRightRecords& aRecords);
void WriteRightHolders(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                       const EVBaseFile::TRightHoldersOut& aHolders);
void WriteUnderlyingDocuments(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                              const EVBaseFile::TUnderlyingDocumentsOut& aDocuments);
void WriteRestrictRecords(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                          const EVBaseFile::TRestrictRecordsBaseParams& aRecords);
void WriteRestrictRecords(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                          const EVBaseFile::TRestrictRecordsBaseParamsLand& aRecords);

// Parameters of constructions and uncompleted objects: a non-empty list replaces the table's records, an
// empty one leaves them. A value that is no finite number ('.' or ',' as separator) is written as Null
// with a warning.
void WriteKeyParameters(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TKeyParameterList& aParameters);
void WriteConstructionParameters(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                                 const EVBaseFile::TBaseParameters& aParameters);

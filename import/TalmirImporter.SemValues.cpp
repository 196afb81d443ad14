/*
 * Writes values read from cadastral documents into the semantic tables of map objects. Each text
 * is trimmed, checked against the field's length limit and, where the field links to a reference
 * book, against the book's codes; a text that fails either check is dropped with a warning and the
 * object still counts as imported. SetSemValue writes one value at a time and turns a thrown
 * failure into an error line. TSemValueGroup instead queues the values of one record, and Write
 * sends them to the host in a single call, then reports errors in the order the values were set.
 * The list writers (rights, encumbrances, parameters and the like) add one record per item and
 * call CheckStopped after most items; the writers that own a table delete its old records first.
 */
#include "import/TalmirImporter.SemValues.h"

#include <cmath>
#include <type_traits>

#include "Libraries/QelLib/foundation/ExceptionUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "formats/elements/Address.h"
#include "formats/elements/CadastralCost.h"
#include "formats/elements/CadastralCostExt.h"
#include "formats/elements/DocumentWithoutAppliedFile.h"
#include "formats/elements/Documents.h"
#include "formats/elements/Elaboration.h"
#include "formats/elements/Encumbrances.h"
#include "formats/elements/KeyParameters.h"
#include "formats/elements/Owner.h"
#include "formats/elements/Owners.h"
#include "formats/elements/Right.h"
#include "formats/elements/Rights.h"
#include "formats/elements/TerritorialZone.h"
#include "formats/elements/Utilization.h"
#include "formats/evbase/EVBaseFile.h"
#include "import/TableStructure.h"
#include "import/TalmirImporter.Structure.h"
#include "import/TalmirImporter.h"
#include "platform/text/CodePages.h"

using namespace EVBaseFile;

namespace {

using std::string_view;

// The text of a member of a sub-object that may be nil.
template <class T> const std::string& TextOf(const T* anObject, std::string T::*aMember) {
  // A function-local static gives the nil case a reference that stays valid after return. Callers
  // then store the empty text as Null (WriteText) or queue it as a null value
  // (TSemValueGroup::Set).
  static const std::string empty;
  return anObject ? anObject->*aMember : empty;
}

// Gives the object's layer name for warning texts, or an empty name when the host has no active
// database.
std::string LayerName(TTalmirImporter& anImporter, IKorvanMapObject& anObject) {
  TRef<IKorvanDb> db = anImporter.Korvan().ActiveDb();
  if (!db) return {};
  return db->GetLayer(anObject.LayerId())->Name();
}

// A number of the file: '.' or ',' as decimal separator. Infinity and NaN are no numbers of the file.
bool TryFileNumber(string_view aText, double& aValue) {
  // The text is trimmed before parsing, and a text that parses to an infinite or NaN value is
  // refused by isfinite.
  return TryStrToFloatInv(TrimText(aText), aValue) && std::isfinite(aValue);
}

// A MaxLength of zero or less means no limit. The byte count is checked first, and characters are
// counted only when the bytes exceed the limit. With a limit of 5, "Омск" is 8 bytes but 4
// characters and fits; "Москва" is 12 bytes and 6 characters and is refused.
bool FitsField(const TTalmirImporter::TSemField& aField, string_view aTrimmedText) {
  // A text of fewer bytes than the limit has fewer characters too.
  return aField.MaxLength <= 0 || aTrimmedText.size() <= static_cast<size_t>(aField.MaxLength) ||
         Utf8Length(aTrimmedText) <= static_cast<size_t>(aField.MaxLength);
}

// A text that does not fit is refused whole: a cut number or name would be another one.
void WarnTooLong(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TTalmirImporter::TSemField& aField,
                 string_view aText, string_view aFieldName, string_view aTableCaption) {
  // The message quotes the trimmed text and gives the limit in characters, which is the unit
  // FitsField applies in the end.
  anImporter.AddWarning(Format("Слой: \"%s\", Объект \"%s\": Значение \"%s\" превышает размер поля \"%s\" (%d "
                               "символов) в таблице \"%s\". Это значение было проигнорировано и не записано в поле "
                               "объекта. Сам объект импортирован.",
                               {LayerName(anImporter, anObject), anObject.Id(), aText, aFieldName, aField.MaxLength,
                                aTableCaption}));
}

// Returned rather than thrown so that each caller throws at its own point. Its message already
// carries the critical prefix, so the catching SetSemValue passes it on unchanged.
ENonDideveException MissingField(string_view aFieldName, string_view aTableCaption) {
  return ENonDideveException(
      Format("Критическая ошибка: Не найдено поле \"%s\" в таблице \"%s\"", {aFieldName, aTableCaption}));
}

// Whether a text (not empty) may go into the field: a field with a reference book takes only its codes; any
// other text is refused with a warning.
bool CodeInBook(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TTableStructure& aSchema,
                const TTalmirImporter::TSemField& aField, string_view aText) {
  // Callers reach this only after checking that aField.Field is set. An empty GUID on the link
  // means the field has no reference book, and then any text is accepted.
  const TField& field = *aField.Field;
  if (field.FRefBookLink->FGuid.empty()) return true;
  // The importer's cached book is used when there is one; otherwise the book is looked up through
  // the schema.
  const TRefBook& book = aField.RefBook ? *aField.RefBook : GetFieldRefBook(aSchema, field);
  if (book.ExistCodeValue(aText)) return true;
  anImporter.AddWarning(Format("Слой: \"%s\", Объект \"%s\", Поле \"%s\": Значение поля \"%s\" является "
                               "недопустимым в качестве ключевого поля для справочника \"%s\". Это значение "
                               "было проигнорировано и не записано в поле объекта. Сам объект импортирован.",
                               {LayerName(anImporter, anObject), anObject.Id(), field.FCaption, aText, book.FCaption}));
  return false;
}

} // namespace

// Performs only the length check, with no warning. The limit is handed back through aMaxLength
// even when the text fits, so the caller can word its own message.
bool FitsSemField(TTalmirImporter& anImporter, string_view aTableCaption, string_view aFieldName,
                  string_view aText, int32_t& aMaxLength) {
  const TTalmirImporter::TSemField& field = anImporter.SemField(aTableCaption, aFieldName);
  aMaxLength = field.MaxLength;
  return FitsField(field, TrimText(aText));
}

// The length check runs before the check that the field exists, so an overlong text is warned
// about and skipped even for an unknown field. A value refused by the length or book check is not
// queued at all.
void TSemValueGroup::Set(string_view aText, string_view aFieldName) {
  try {
    const TTableStructure& schema = ImportSchema(FImporter);
    const TTalmirImporter::TSemField& semField = FImporter.SemField(FTable, aFieldName);
    const TField* field = semField.Field;
    const string_view text = TrimText(aText);
    if (!FitsField(semField, text)) {
      WarnTooLong(FImporter, FObject, semField, text, aFieldName, FTable);
      return;
    }
    // Anything thrown from here on is kept in FFailed instead of escaping. It is tagged with the
    // number of values queued so far, so Write can put the message in its place among the values'
    // own failures.
    if (!field) throw MissingField(aFieldName, FTable);
    if (!text.empty() && !CodeInBook(FImporter, FObject, schema, semField, text)) return;
    // The first accepted field fixes the table, and Write sends every queued value to it.
    if (!FHostTable) FHostTable = &semField.Table;
    // The entry stores an offset and a length into FTexts, not a view into it. Appending to FTexts
    // may reallocate it, and aText may be a temporary that dies when this call returns. An empty
    // text is queued as null.
    FQueued.push_back({&semField.Name, FTexts.size(), text.size(), text.empty()});
    FTexts.append(text);
  } catch (const std::exception& e) {
    FFailed.emplace_back(FQueued.size(), e.what());
  }
}

// Views into FTexts are made only here, once the buffer has stopped growing. SetValues is expected
// to return its failures sorted by value index, which the merge below relies on.
void TSemValueGroup::Write() {
  std::vector<TKorvanValueFailure> failures;
  if (!FQueued.empty()) {
    std::vector<TKorvanFieldValue> values;
    values.reserve(FQueued.size());
    for (const TQueued& queued : FQueued)
      values.push_back({queued.Field, string_view(FTexts).substr(queued.TextAt, queued.TextLength), queued.Null});
    try {
      // A single call writes the whole record. If it throws, the catch puts the same message
      // against every value.
      FImporter.SemDataOf(FObject).SetValues(*FHostTable, FRecord, values, failures);
    } catch (const std::exception& e) {
      // What each value would have met on its own.
      failures.clear();
      for (size_t i = 0; i < values.size(); ++i) failures.push_back({i, e.what()});
    }
  }
  // The error lines in the values' order: a failed check stands after the values queued before it.
  size_t next = 0;
  // A merge step. Example: A and B are queued (indices 0 and 1), the check of C fails with
  // queuedBefore 2, and D is queued as index 2. With host failures on indices 0 and 2, the lines
  // come out as A's failure, then C's message, then D's failure.
  for (const auto& [queuedBefore, message] : FFailed) {
    while (next < failures.size() && failures[next].Index < queuedBefore) FImporter.AddError(failures[next++].Message);
    FImporter.AddError(message);
  }
  while (next < failures.size()) FImporter.AddError(failures[next++].Message);
  // Resetting all state, the host table included, lets the same group collect and write another
  // batch.
  FQueued.clear();
  FTexts.clear();
  FFailed.clear();
  FHostTable = nullptr;
}

namespace {

// Throws when the field does not exist. Every caller reaches it through a SetSemValue overload,
// which catches the exception and logs it.
void WriteText(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption, int32_t aRecord,
               string_view aValue, string_view aFieldName) {
  const TTableStructure& schema = ImportSchema(anImporter);
  const TTalmirImporter::TSemField& semField = anImporter.SemField(aTableCaption, aFieldName);
  const TField* field = semField.Field;
  const std::string_view text = TrimText(aValue);
  if (!FitsField(semField, text)) {
    WarnTooLong(anImporter, anObject, semField, text, aFieldName, aTableCaption);
    return;
  }
  if (!field) throw MissingField(aFieldName, aTableCaption);
  IKorvanSemData& data = anImporter.SemDataOf(anObject);
  // An empty text writes an explicit Null, so an absent value clears whatever the field held
  // before. The reference-book check is not applied to it.
  if (text.empty()) {
    data.SetValue(semField.Table, semField.Name, TVariant::Null(), aRecord);
    return;
  }
  if (!CodeInBook(anImporter, anObject, schema, semField, text)) return;
  // Numbers and dates too go as texts: the host converts them to the field's type, and what it cannot
  // convert is its failure.
  data.SetValue(semField.Table, semField.Name, anImporter.TextValue(text), aRecord);
}

// A parameter value, written directly: a finite number, or Null with a warning.
void WriteParameterValue(TTalmirImporter& anImporter, IKorvanMapObject& anObject, IKorvanSemData& aData,
                         int32_t aRecord, string_view aValue) {
  // Writes to the parameters table and its "Value" field by those names, without the length and
  // reference-book checks. An empty value writes nothing and gives no warning, while a non-number
  // is stored as Null with a warning.
  if (aValue.empty()) return;
  double number;
  if (TryFileNumber(aValue, number)) {
    aData.SetValue(std::string(kTableRealtyParameters), "Value", TVariant(number), aRecord);
    return;
  }
  anImporter.AddWarning(Format("Слой: \"%s\", Объект \"%s\", Поле \"%s\": Значение \"%s\" не является числом. В поле "
                               "объекта записано пустое значение. Сам объект импортирован.",
                               {LayerName(anImporter, anObject), anObject.Id(), "Value", aValue}));
  aData.SetValue(std::string(kTableRealtyParameters), "Value", TVariant::Null(), aRecord);
}

void WriteParameter(TTalmirImporter& anImporter, IKorvanMapObject& anObject, IKorvanSemData& aData,
                    string_view aCode, string_view aValue) {
  // Each parameter gets a record of its own: the code goes into "Parameter" and the value is
  // written after it through WriteParameterValue.
  const int32_t record = aData.AddRecord(std::string(kTableRealtyParameters));
  aData.SetValue(std::string(kTableRealtyParameters), "Parameter", TVariant(aCode), record);
  WriteParameterValue(anImporter, anObject, aData, record, aValue);
}

// Both parts are kept as they are, so "1" and "3" give "1 / 3" and a missing denominator gives "1
// / ". Only when both parts are empty is the result empty, and callers then skip the field.
std::string ShareText(const std::string& aNumerator, const std::string& aDenominator) {
  if (aNumerator.empty() && aDenominator.empty()) return {};
  return Format("%s / %s", {aNumerator, aDenominator});
}

// Returns the new record's index, which the caller passes as aRecord to every value of that
// record.
int32_t AddRecord(IKorvanMapObject& anObject, string_view aTable) {
  return anObject.SemData()->AddRecord(std::string(aTable));
}

// Serves both record-list types used by the overloads of WriteRestrictRecords. Existing
// encumbrance records are removed first. The restriction number fills both "EncumbranceName" and
// "RegNumber", and a missing data block leaves every text empty, which is written as Null.
template <class TRecords>
void WriteRestrictRecordList(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TRecords& aRecords) {
  DeleteSemRecords(*anObject.SemData(), kTableEncumbrances);
  for (int32_t i = 0; i < aRecords.Count(); ++i) {
    const auto& record = *aRecords.Items(i);
    const int32_t r = AddRecord(anObject, kTableEncumbrances);
    const auto* data = record.FRestrictionsEncumbrancesData.Get();
    const std::string& number = TextOf(data, &std::remove_cvref_t<decltype(*data)>::FRestrictionEncumbranceNumber);
    SetSemValue(anImporter, anObject, kTableEncumbrances, r, number, "EncumbranceName");
    SetSemValue(anImporter, anObject, kTableEncumbrances, r,
                TextOf(data ? data->FRestrictionEncumbranceType.Get() : nullptr, &TDict::FCode), "EncumbranceType");
    SetSemValue(anImporter, anObject, kTableEncumbrances, r, number, "RegNumber");
    SetSemValue(anImporter, anObject, kTableEncumbrances, r,
                TextOf(record.FRecordInfo.Get(), &TRegistrationDate::FRegistrationDate), "RegDate");
    // Checks for a stop request once per record, after all of its values have been written.
    anImporter.CheckStopped();
  }
}

} // namespace

// Strings take the checked text path. Any other variant, such as the bool that WriteOwners passes,
// goes straight to the host, with empty and null variants both written as Null.
void SetSemValue(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption, int32_t aRecord,
                 const TVariant& aValue, string_view aFieldName) {
  try {
    if (aValue.IsString()) {
      WriteText(anImporter, anObject, aTableCaption, aRecord, aValue.StringRef(), aFieldName);
      return;
    }
    const TVariant value = aValue.IsEmptyOrNull() ? TVariant::Null() : aValue;
    const TTalmirImporter::TSemField& field = anImporter.SemField(aTableCaption, aFieldName);
    anImporter.SemDataOf(anObject).SetValue(field.Table, field.Name, value, aRecord);
  } catch (const std::exception& e) {
    // Any failure from the field lookup or the host becomes an error line, and writing goes on
    // with the next value.
    anImporter.AddError(Format("%s", {e.what()}));
  }
}

void SetSemValue(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption, int32_t aRecord,
                 string_view aText, string_view aFieldName) {
  try {
    WriteText(anImporter, anObject, aTableCaption, aRecord, aText, aFieldName);
  } catch (const std::exception& e) {
    anImporter.AddError(Format("%s", {e.what()}));
  }
}

// Walks from the last index down, so each index it deletes is still below the count left by the
// deletions before it.
void DeleteSemRecords(IKorvanSemData& aSemData, string_view aTableCaption) {
  const std::string table(aTableCaption);
  for (int32_t i = aSemData.RecordCount(table) - 1; i >= 0; --i)
    aSemData.DeleteRecord(table, i);
}

// Record 0 of the table gets the whole address from one group, so all the address fields reach the
// host in a single SetValues call.
void WriteAddress(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption,
                  const TAddress1& anAddress) {
  TSemValueGroup values(anImporter, anObject, aTableCaption, 0);
  WriteAddress(values, anAddress);
  values.Write();
}

void WriteAddress(TSemValueGroup& aValues, const TAddress1& anAddress) {
  const auto set = [&](string_view aValue, string_view aField) { aValues.Set(aValue, aField); };
  // A missing part of the address queues two empty texts. These go to the host as nulls and clear
  // both the type field and the name field.
  const auto typedName = [&](const TTypedName* aName, string_view aTypeField, string_view aNameField) {
    set(TextOf(aName, &TTypedName::FTypeCode), aTypeField);
    set(TextOf(aName, &TTypedName::FName), aNameField);
  };
  const auto typedValue = [&](const TTypedValue* aValue, string_view aTypeField, string_view aValueField) {
    set(TextOf(aValue, &TTypedValue::FTypeCode), aTypeField);
    set(TextOf(aValue, &TTypedValue::FValue), aValueField);
  };
  set(anAddress.FOKATO, "LocAddressOKATO");
  set(anAddress.FKLADR, "LocAddressKLADR");
  set(anAddress.FOKTMO, "LocAddressOKTMO");
  set(anAddress.FPostalCode, "LocAddressPostalCode");
  set(anAddress.FRegion, "LocAddressRegion");
  typedName(anAddress.FDistrict.Get(), "LocAddressDistrictType", "LocAddressDistrict");
  typedName(anAddress.FCity.Get(), "LocAddressCityType", "LocAddressCity");
  typedName(anAddress.FUrbanDistrict.Get(), "LocAddressUrbanDistrictType", "LocAddressUrbanDistrict");
  typedName(anAddress.FSovietVillage.Get(), "LocAddressSovietVillageType", "LocAddressSovietVillage");
  typedName(anAddress.FLocality.Get(), "LocAddressLocalityType", "LocAddressLocality");
  typedName(anAddress.FStreet.Get(), "LocAddressStreetType", "LocAddressStreet");
  typedValue(anAddress.FLevel1.Get(), "LocAddressLevel1Type", "LocAddressLevel1");
  typedValue(anAddress.FLevel2.Get(), "LocAddressLevel2Type", "LocAddressLevel2");
  typedValue(anAddress.FLevel3.Get(), "LocAddressLevel3Type", "LocAddressLevel3");
  typedValue(anAddress.FApartment.Get(), "LocAddressApartmentType", "LocAddressApartment");
  set(anAddress.FOther, "LocAddressOther");
  set(anAddress.FNote, "LocAddressNote");
  set(anAddress.FFIAS, "LocAddressReadable");
}

// Unlike WriteAddress, this writes each field with its own SetSemValue call. Settlement levels
// come from FLevelSettlement and the street and lower levels from FDetailedLevel. A nil anywhere
// along the chain turns the fields below it into empty texts, which are written as Null.
void WriteExtractAddress(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption,
                         const TAddressLocation& aLocation) {
  const auto set = [&](string_view aValue, string_view aField) {
    SetSemValue(anImporter, anObject, aTableCaption, 0, aValue, aField);
  };
  const auto typeName = [&](const TTypeName* aName, string_view aTypeField, string_view aNameField) {
    set(TextOf(aName, &TTypeName::FType), aTypeField);
    set(TextOf(aName, &TTypeName::FName), aNameField);
  };
  const TAddressMain* address = aLocation.FAddress.Get();
  const TAddress* fias = address ? address->FAddressFias.Get() : nullptr;
  const TAddressCity* s = fias ? fias->FLevelSettlement.Get() : nullptr;
  const TDetailedLevel* d = fias ? fias->FDetailedLevel.Get() : nullptr;
  set(TextOf(s, &TAddressCity::FOkato), "LocAddressOKATO");
  set(TextOf(s, &TAddressCity::FKladr), "LocAddressKLADR");
  set(TextOf(s, &TAddressCity::FOktmo), "LocAddressOKTMO");
  set(TextOf(s, &TAddressCity::FPostalCode), "LocAddressPostalCode");
  set(TextOf(s ? s->FRegion.Get() : nullptr, &TDict::FCode), "LocAddressRegion");
  typeName(s ? s->FDistrict.Get() : nullptr, "LocAddressDistrictType", "LocAddressDistrict");
  typeName(s ? s->FCity.Get() : nullptr, "LocAddressCityType", "LocAddressCity");
  typeName(s ? s->FUrbanDistrict.Get() : nullptr, "LocAddressUrbanDistrictType", "LocAddressUrbanDistrict");
  typeName(s ? s->FSovietVillage.Get() : nullptr, "LocAddressSovietVillageType", "LocAddressSovietVillage");
  typeName(s ? s->FLocality.Get() : nullptr, "LocAddressLocalityType", "LocAddressLocality");
  typeName(d ? d->FStreet.Get() : nullptr, "LocAddressStreetType", "LocAddressStreet");
  typeName(d ? d->FLevel1.Get() : nullptr, "LocAddressLevel1Type", "LocAddressLevel1");
  typeName(d ? d->FLevel2.Get() : nullptr, "LocAddressLevel2Type", "LocAddressLevel2");
  typeName(d ? d->FLevel3.Get() : nullptr, "LocAddressLevel3Type", "LocAddressLevel3");
  typeName(d ? d->FApartment.Get() : nullptr, "LocAddressApartmentType", "LocAddressApartment");
  set(TextOf(d, &TDetailedLevel::FOther), "LocAddressOther");
  set(TextOf(address, &TAddressMain::FNote), "LocAddressNote");
  set(TextOf(address, &TAddressMain::FReadableAddress), "LocAddressReadable");
}

void WriteCadastralCost(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption,
                        const TCadastralCost& aCost) {
  TSemValueGroup values(anImporter, anObject, aTableCaption, 0);
  WriteCadastralCost(values, aCost);
  values.Write();
}

// When the cost value is empty, nothing is written, the unit code included. Otherwise the unit is
// queued before the value.
void WriteCadastralCost(TSemValueGroup& aValues, const TCadastralCost& aCost) {
  if (aCost.FValue.empty()) return;
  aValues.Set(aCost.FUnitCode, "CadastralCostType");
  aValues.Set(aCost.FValue, "CadastralCost");
}

void WriteLfrCadastralCost(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption,
                           const Lfr::TCadastralCostExt& aCost) {
  // An empty value skips both the cost and the document. The document is written only when it is
  // present and not empty.
  if (aCost.FValue.empty()) return;
  SetSemValue(anImporter, anObject, aTableCaption, 0, aCost.FValue, "CadastralCost");
  if (const TDocumentWithoutAppliedFile* document = aCost.FApprovalDocument.Get(); document && !document->IsEmpty())
    WriteApprovalDocument(anImporter, anObject, *document);
}

void WriteApprovalDocument(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                           const TDocumentWithoutAppliedFile& aDocument) {
  // Old document requisites are deleted first, so the approval document ends up as the only record
  // in that table.
  DeleteSemRecords(*anObject.SemData(), kTableDocumentRequisites);
  const int32_t r = AddRecord(anObject, kTableDocumentRequisites);
  const auto set = [&](string_view aValue, string_view aField) {
    SetSemValue(anImporter, anObject, kTableDocumentRequisites, r, aValue, aField);
  };
  set(aDocument.FCodeDocument, "DocumentCode");
  set(aDocument.FName, "DocumentName");
  set(aDocument.FSeries, "DocumentSeries");
  set(aDocument.FNumber, "DocumentNumber");
  set(aDocument.FDate, "DocumentDate");
  set(aDocument.FIssueOrgan, "DocumentIssueOrgan");
  set(aDocument.FDesc, "SpecialDescription");
}

void WriteArea055(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption,
                  string_view anArea) {
  // When the area is empty, neither the type code nor the area is written.
  if (anArea.empty()) return;
  SetSemValue(anImporter, anObject, aTableCaption, 0, "055", "AreaType");
  SetSemValue(anImporter, anObject, aTableCaption, 0, anArea, "Area");
}

void WriteElaboration(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption,
                      const TElaboration& anElaboration) {
  TSemValueGroup values(anImporter, anObject, aTableCaption, 0);
  WriteElaboration(values, anElaboration);
  values.Write();
}

// Adds the three location-detail fields to the group's record and leaves the sending to the
// caller's Write.
void WriteElaboration(TSemValueGroup& aValues, const TElaboration& anElaboration) {
  aValues.Set(anElaboration.FReferenceMark, "LocElaborReferenceMark");
  aValues.Set(anElaboration.FDistance, "LocElaborDistance");
  aValues.Set(anElaboration.FDirection, "LocElaborDirection");
}

void WriteUtilization(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption,
                      const TUtilization& anUtilization) {
  TSemValueGroup values(anImporter, anObject, aTableCaption, 0);
  WriteUtilization(values, anUtilization);
  values.Write();
}

void WriteUtilization(TSemValueGroup& aValues, const TUtilization& anUtilization) {
  aValues.Set(anUtilization.FUtilizationCode, "Utilization");
  aValues.Set(anUtilization.FByDoc, "UtilizationByDoc");
}

void WriteTerritorialZone(TTalmirImporter& anImporter, IKorvanMapObject& anObject, string_view aTableCaption,
                          const TTerritorialZone& aZone) {
  SetSemValue(anImporter, anObject, aTableCaption, 0, aZone.FAccountNumber, "TerZoneAccountNumber");
  SetSemValue(anImporter, anObject, aTableCaption, 0, aZone.FNameZone, "TerZoneNameZone");
}

// The rights, owners and documents tables are all cleared once, before the loop. Each right then
// appends its own owner and document records, so clearing inside the loop would drop the records
// of earlier rights.
void WriteRights(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TRights& aRights) {
  TRef<IKorvanSemData> data = anObject.SemData();
  DeleteSemRecords(*data, kTableRights);
  DeleteSemRecords(*data, kTableRightOwners);
  DeleteSemRecords(*data, kTableDocumentRequisites);
  for (int32_t i = 0; i < aRights.Count(); ++i) {
    const TRight& right = *aRights.Items(i);
    const int32_t r = AddRecord(anObject, kTableRights);
    const auto set = [&](string_view aValue, string_view aField) {
      SetSemValue(anImporter, anObject, kTableRights, r, aValue, aField);
    };
    set(right.FRightType, "RightType");
    if (const TShare* share = right.FShare.Get()) {
      const std::string text = ShareText(share->FNumerator, share->FDenominator);
      // A missing or fully empty share skips "RightShare" on the new record instead of writing
      // Null there.
      if (!text.empty()) set(text, "RightShare");
    }
    set(right.FShareText, "RightShareText");
    set(right.FDescription, "SpecialDescription");
    set(TextOf(right.FRegistration.Get(), &TRegistration01::FRegNumber), "RegNumber");
    set(TextOf(right.FRegistration.Get(), &TRegistration01::FRegDate), "RegDate");
    WriteOwners(anImporter, anObject, right.FOwners, false);
    WriteDocuments(anImporter, anObject, right.FDocuments);
    anImporter.CheckStopped();
  }
}

// Appends records and never clears them; WriteRights and WriteEncumbrances clear the owners table
// themselves. The flag is written to every owner record this call adds.
void WriteOwners(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TOwners& anOwners, bool anInFavour) {
  for (int32_t i = 0; i < anOwners.Count(); ++i) {
    const TOwner& owner = *anOwners.Items(i);
    const int32_t r = AddRecord(anObject, kTableRightOwners);
    const auto set = [&](string_view aValue, string_view aField) {
      SetSemValue(anImporter, anObject, kTableRightOwners, r, aValue, aField);
    };
    const TPersonFio* fio = owner.FPerson ? owner.FPerson->FPersonFio.Get() : nullptr;
    set(TextOf(fio, &TPersonFio::FFamilyName), "PersonFamilyName");
    set(TextOf(fio, &TPersonFio::FFirstName), "PersonFirstName");
    set(TextOf(fio, &TPersonFio::FPatronymic), "PersonPatronymic");
    set(TextOf<TNameOwner>(owner.FOrganization.Get(), &TNameOwner::FName), "OrganizationName");
    set(TextOf<TNameOwner>(owner.FGovernance.Get(), &TNameOwner::FName), "GovernanceName");
    // A bool variant takes SetSemValue's non-text path, so no length or reference-book check
    // applies to it.
    SetSemValue(anImporter, anObject, kTableRightOwners, r, TVariant(anInFavour), "RestrictionInFavorem");
    anImporter.CheckStopped();
  }
}

// Appends one requisites record per document and never clears that table; WriteRights clears it
// itself.
void WriteDocuments(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TDocumentList& aDocuments) {
  for (int32_t i = 0; i < aDocuments.Count(); ++i) {
    WriteDocument(anImporter, anObject, *aDocuments.Items(i));
    anImporter.CheckStopped();
  }
}

void WriteDocument(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TDocument& aDocument) {
  const int32_t r = AddRecord(anObject, kTableDocumentRequisites);
  const auto set = [&](string_view aValue, string_view aField) {
    SetSemValue(anImporter, anObject, kTableDocumentRequisites, r, aValue, aField);
  };
  set(aDocument.FCode, "DocumentCode");
  set(aDocument.FName, "DocumentName");
  set(aDocument.FSeries, "DocumentSeries");
  set(aDocument.FNumber, "DocumentNumber");
  set(aDocument.FDate, "DocumentDate");
  set(aDocument.FIssueOrgan, "DocumentIssueOrgan");
  set(aDocument.FDescription, "SpecialDescription");
}

// Only the encumbrances table is cleared. The owner and document records of each encumbrance are
// appended to whatever those tables already hold.
void WriteEncumbrances(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TEncumbranceList& anEncumbrances) {
  DeleteSemRecords(*anObject.SemData(), kTableEncumbrances);
  for (int32_t i = 0; i < anEncumbrances.Count(); ++i) {
    WriteEncumbrance(anImporter, anObject, *anEncumbrances.Items(i));
    anImporter.CheckStopped();
  }
}

void WriteEncumbrance(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TEncumbrance& anEncumbrance) {
  const int32_t r = AddRecord(anObject, kTableEncumbrances);
  const auto set = [&](string_view aValue, string_view aField) {
    SetSemValue(anImporter, anObject, kTableEncumbrances, r, aValue, aField);
  };
  set(anEncumbrance.FName, "EncumbranceName");
  set(anEncumbrance.FTypeCode, "EncumbranceType");
  set(anEncumbrance.FAccountNumber, "AccountNumber");
  set(anEncumbrance.FCadastralNumberRestriction, "CadastralNumberRestrict");
  set(TextOf(anEncumbrance.FRegistration.Get(), &TRegistration01::FRegNumber), "RegNumber");
  set(TextOf(anEncumbrance.FRegistration.Get(), &TRegistration01::FRegDate), "RegDate");
  set(TextOf(anEncumbrance.FDuration.Get(), &TDuration::FStarted), "Started");
  set(TextOf(anEncumbrance.FDuration.Get(), &TDuration::FStopped), "Stopped");
  set(TextOf(anEncumbrance.FDuration.Get(), &TDuration::FTerm), "Term");
  // Owners of an encumbrance are written with the in-favour flag set, unlike the owners of a
  // right.
  WriteOwners(anImporter, anObject, anEncumbrance.FOwnersRestrictionInFavorem, true);
  WriteDocument(anImporter, anObject, *anEncumbrance.FDocument);
}

// The register-form counterpart of WriteRights, and it clears the same three tables for the same
// reason. A record without right data still gets a rights record, along with its holders and
// documents.
void WriteRightRecords(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TRightRecords& aRecords) {
  TRef<IKorvanSemData> data = anObject.SemData();
  DeleteSemRecords(*data, kTableRights);
  DeleteSemRecords(*data, kTableRightOwners);
  DeleteSemRecords(*data, kTableDocumentRequisites);
  for (int32_t i = 0; i < aRecords.Count(); ++i) {
    const TRightRecord& record = *aRecords.Items(i);
    const int32_t r = AddRecord(anObject, kTableRights);
    const auto set = [&](string_view aValue, string_view aField) {
      SetSemValue(anImporter, anObject, kTableRights, r, aValue, aField);
    };
    // Only this branch writes the right's fields; a record without right data keeps its rights
    // record with none of them written.
    if (const TRightDataReinstatement* right = record.FRightData.Get()) {
      set(TextOf(right->FRightType.Get(), &TDict::FCode), "RightType");
      const TShares* shares = right->FShares.Get();
      const ::TShare* share = shares ? shares->FShare.Get() : nullptr;
      const std::string text =
          ShareText(TextOf(share, &::TShare::FNumerator), TextOf(share, &::TShare::FDenominator));
      if (!text.empty()) set(text, "RightShare");
      set(right->FShareDescription, "RightShareText");
      set(right->FRightNumber, "RegNumber");
    }
    // Holders and documents are appended after the rights record, and their tables were cleared
    // before the loop.
    WriteRightHolders(anImporter, anObject, record.FRightHolders);
    WriteUnderlyingDocuments(anImporter, anObject, record.FUnderlyingDocuments);
    anImporter.CheckStopped();
  }
}

void WriteRightHolders(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TRightHoldersOut& aHolders) {
  for (int32_t i = 0; i < aHolders.Count(); ++i) {
    const TRightHolderOut& holder = *aHolders.Items(i);
    const int32_t r = AddRecord(anObject, kTableRightOwners);
    const auto set = [&](string_view aValue, string_view aField) {
      SetSemValue(anImporter, anObject, kTableRightOwners, r, aValue, aField);
    };
    // A holder that is not an individual gives empty name texts, which are written as Null.
    // Likewise, organization and governance names are Null when there is no legal entity.
    const TIndividualOut* person = holder.FIndividual.Get();
    set(TextOf(person, &TIndividualOut::FSurname), "PersonFamilyName");
    set(TextOf(person, &TIndividualOut::FName), "PersonFirstName");
    set(TextOf(person, &TIndividualOut::FPatronymic), "PersonPatronymic");
    const TLegalEntityOut* legal = holder.FLegalEntity.Get();
    const TEntityOut* entity = legal ? legal->FEntity.Get() : nullptr;
    set(TextOf(entity ? entity->FResident.Get() : nullptr, &TResidentOut::FName), "OrganizationName");
    set(TextOf(entity ? entity->FGovementEntity.Get() : nullptr, &TGovementEntity::FFullName), "GovernanceName");
    anImporter.CheckStopped();
  }
}

void WriteUnderlyingDocuments(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                              const TUnderlyingDocumentsOut& aDocuments) {
  for (int32_t i = 0; i < aDocuments.Count(); ++i) {
    const TUnderlyingDocumentOut& document = *aDocuments.Items(i);
    const int32_t r = AddRecord(anObject, kTableDocumentRequisites);
    const auto set = [&](string_view aValue, string_view aField) {
      SetSemValue(anImporter, anObject, kTableDocumentRequisites, r, aValue, aField);
    };
    // The field holds the document kind's code, as the reference book linked to it has them.
    set(TextOf(document.FDocumentCode.Get(), &TDict::FCode), "DocumentCode");
    set(document.FDocumentName, "DocumentName");
    set(document.FDocumentSeries, "DocumentSeries");
    set(document.FDocumentNumber, "DocumentNumber");
    set(document.FDocumentDate, "DocumentDate");
    set(document.FDocumentIssuer, "DocumentIssueOrgan");
    set(document.FSpecialMarks, "SpecialDescription");
    anImporter.CheckStopped();
  }
}

// Both overloads pass their list to the same template, which handles the two record-list types in
// the same way.
void WriteRestrictRecords(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                          const TRestrictRecordsBaseParams& aRecords) {
  WriteRestrictRecordList(anImporter, anObject, aRecords);
}

void WriteRestrictRecords(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                          const TRestrictRecordsBaseParamsLand& aRecords) {
  WriteRestrictRecordList(anImporter, anObject, aRecords);
}

void WriteKeyParameters(TTalmirImporter& anImporter, IKorvanMapObject& anObject, const TKeyParameterList& aParameters) {
  // An empty list returns before any records are deleted, so the parameters already stored on the
  // object are kept.
  if (aParameters.Count() == 0) return;
  TRef<IKorvanSemData> data = anObject.SemData();
  DeleteSemRecords(*data, kTableRealtyParameters);
  for (int32_t i = 0; i < aParameters.Count(); ++i) {
    const TKeyParameter& parameter = *aParameters.Items(i);
    WriteParameter(anImporter, anObject, *data, parameter.FTypeCode, parameter.FValue);
    anImporter.CheckStopped();
  }
}

void WriteConstructionParameters(TTalmirImporter& anImporter, IKorvanMapObject& anObject,
                                 const TBaseParameters& aParameters) {
  // An empty list leaves the stored parameters as they are. Otherwise each parameter adds one
  // record for every non-empty measure, using the code paired with that measure here. For example,
  // a height of "12" with every other measure empty gives one record with Parameter "04" and Value
  // 12.
  if (aParameters.Count() == 0) return;
  TRef<IKorvanSemData> data = anObject.SemData();
  DeleteSemRecords(*data, kTableRealtyParameters);
  for (int32_t i = 0; i < aParameters.Count(); ++i) {
    const TBaseParameter& parameter = *aParameters.Items(i);
    const std::pair<string_view, const std::string*> measures[] = {
        {"01", &parameter.FExtension}, {"02", &parameter.FDepth},    {"03", &parameter.FVolume},
        {"04", &parameter.FHeight},    {"05", &parameter.FArea},     {"06", &parameter.FBuiltUpArea},
        {"07", &parameter.FOccurenceDepth}};
    for (const auto& [code, value] : measures)
      if (!value->empty()) WriteParameter(anImporter, anObject, *data, code, *value);
  }
}

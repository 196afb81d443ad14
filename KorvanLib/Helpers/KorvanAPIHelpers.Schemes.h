#pragma once
// Mapping schemes between two layers: which source object becomes which target object, which field of
// which source table feeds which target field, and field values to set; each kept as a BSON document
// (and most as JSON) with the ids as they are held. A scheme moves to another database through
// ToGlobalID and ToLocalID with the convertors of the two databases.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanLib/MapObjects/KorvanData.MapObjectsData.h"
#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Model/KorvanIDConvertors.h"
#include "KorvanLib/Model/KorvanIDs.h"
#include "Libraries/QelLib/serial/BSON.h"
#include "Libraries/QelLib/serial/QelLib.JSON.h"
#include "platform/rtl/Classes.h"

// A source object id and the id it becomes.
class TIDPair : public TObject {
public:
  TIDPair() = default;
  // Both texts are 12-digit local ids; another text raises "Invalid identifier: [...]".
  TIDPair(std::string_view aSourceID, std::string_view aTargetID);
  void Assign(std::string_view aSourceID, std::string_view aTargetID);

  // {"SourceID", "TargetID"} in the text form of ids, as they are held.
  virtual TRef<IBSONObject> ToBson() const;
  // A bad document raises and changes nothing.
  virtual void FromBson(const TRef<IBSONObject>& aBson);

  TKorvanID SourceID;
  TKorvanID TargetID;
};

// A source field of a source table and the target field of a target table. The inherited ids are the
// tables: a 12-digit local id text gives the table's id, any other text (a name, "@" and a name for the
// key fields that join two tables) the table's name.
class TFieldIDPair : public TIDPair {
public:
  TFieldIDPair() = default;
  TFieldIDPair(std::string_view aSourceTable, std::string_view aSourceFieldName,
               std::string_view aTargetTable, std::string_view aTargetFieldName);
  void Assign(std::string_view aSourceTable, std::string_view aSourceFieldName, std::string_view aTargetTable,
              std::string_view aTargetFieldName);

  // The text a table was given by: the id text when it has an id, else its name.
  static std::string TableText(const TKorvanID& aTable);
  static TKorvanID TableFromText(std::string_view aText);

  // {"SourceID", "TargetID", "SourceFieldName", "TargetFieldName"}; an absent field name reads as "".
  TRef<IBSONObject> ToBson() const override;
  void FromBson(const TRef<IBSONObject>& aBson) override;

  std::string SourceFieldName;
  std::string TargetFieldName;
};

// Two field names.
class TFieldNamePair : public TObject {
public:
  TFieldNamePair(std::string aSourceFieldName, std::string aTargetFieldName)
      : SourceFieldName(std::move(aSourceFieldName)), TargetFieldName(std::move(aTargetFieldName)) {}

  TRef<IJSONObject> ToJson() const;
  void FromJson(const TRef<IJSONObject>& aJson);

  std::string SourceFieldName;
  std::string TargetFieldName;
};

// Field names to map between two tables, in order.
class TFieldNamesMapper : public TRefObject {
public:
  void Add(std::string_view aSourceFieldName, std::string_view aTargetFieldName);
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TFieldNamePair& GetItem(int32_t anIndex) const;
  void Clear() { FList.clear(); }

  // {"List": [{"SourceFieldName", "TargetFieldName"}, ...]}
  TRef<IJSONObject> ToJson() const;
  // Appends the pairs read; a bad object raises, the pairs read before it stay.
  void FromJson(const TRef<IJSONObject>& aJson);

private:
  std::vector<std::unique_ptr<TFieldNamePair>> FList;
};

// Field pairs in order; one table identity (the pair's own ids) serves adding, lookup, conversion and
// inversion.
class TFieldMapper : public TRefObject {
public:
  // The tables as local id texts or names (see TFieldIDPair).
  TFieldIDPair& Add(std::string_view aSourceTable, std::string_view aSourceField,
                    std::string_view aTargetTable, std::string_view aTargetField);
  // A pair of the key fields that join the tables: both table texts get "@" in front.
  TFieldIDPair& AddKeys(std::string_view aSourceTable, std::string_view aSourceField,
                        std::string_view aTargetTable, std::string_view aTargetField);
  // Replaces the pairs by one per name pair, between the two tables.
  void Assign(const TFieldNamesMapper& aMapper, std::string_view aSourceTable, std::string_view aTargetTable);
  // Appends the source field of every pair whose source table text equals aSourceTable exactly.
  void GetFields(std::string_view aSourceTable, std::vector<std::string>& aList) const;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TFieldIDPair& GetItem(int32_t anIndex) const;
  void Clear() { FList.clear(); }

  // {"List": [field pair document, ...]}; reading appends, and the pairs read before a bad one stay.
  TRef<IBSONObject> ToBson() const;
  void FromBson(const TRef<IBSONObject>& aBson);
  TRef<IJSONObject> ToJson() const;
  void FromJson(const TRef<IJSONObject>& aJson);

  // The table ids of every pair in the convertor's form (TKorvanIDConvertor::KorvanIDToGlobalID,
  // KorvanIDToLocalID); names stay. All or nothing.
  void ToGlobalID(IKorvanIDConvertor* aConverter);
  void ToLocalID(IKorvanIDConvertor* aConverter);
  // Appends to aMapper each pair with source and target swapped.
  void GetInverseMapper(TFieldMapper& aMapper) const;

private:
  friend class TKorvanObjectsScheme;
  std::vector<std::unique_ptr<TFieldIDPair>> FList;
};

// Source object ids and the ids they become.
class TKorvanIDMapper : public TRefObject {
public:
  TIDPair& Add(std::string_view aSourceID, std::string_view aTargetID);
  // Ids are compared as their 12-digit texts, exactly; the first pair wins.
  bool IsInScheme(std::string_view anID) const;
  // The target id text of anID; anID unchanged when no pair has it.
  std::string Convert(std::string_view anID) const;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  TIDPair& GetItem(int32_t anIndex) const;
  void Clear() { FList.clear(); }

  // {"List": [id pair document, ...]}; reading appends, and the pairs read before a bad one stay.
  TRef<IBSONObject> ToBson() const;
  void FromBson(const TRef<IBSONObject>& aBson);

  // Both ids of every pair in the convertor's form. All or nothing.
  void ToGlobalID(IKorvanIDConvertor* aConverter);
  void ToLocalID(IKorvanIDConvertor* aConverter);
  // Appends to aMapper each pair with source and target swapped.
  void GetInverseMapper(TKorvanIDMapper& aMapper) const;

private:
  friend class TKorvanObjectsScheme;
  std::vector<std::unique_ptr<TIDPair>> FList;
};

// Field values to set, in order.
class TFieldSetter : public TRefObject {
public:
  TFieldSetter() : FList(true) {}

  TFieldValue* Add(std::string_view aName, TFieldValueType aType, const TVariant& aValue);
  int32_t Count() const { return FList.Count(); }
  TFieldValue* GetItem(int32_t anIndex) const { return FList.Items(anIndex); }
  void Clear() { FList.Clear(); }

  // {"List": [field value document, ...]}; reading appends, and the values read before a bad one stay.
  TRef<IBSONObject> ToBson() const;
  void FromBson(const TRef<IBSONObject>& aBson);
  TRef<IJSONObject> ToJson() const;
  void FromJson(const TRef<IJSONObject>& aJson);

private:
  Generics::TRefObjectList<TFieldValue> FList;
};

// How the objects of one layer are carried over to another.
class TKorvanObjectsScheme : public TRefObject {
public:
  TKorvanObjectsScheme();

  bool IncludeTopoLinks() const { return FIncludeTopoLinks; }
  void SetIncludeTopoLinks(bool aValue) { FIncludeTopoLinks = aValue; }
  TKorvanIDMapper& IDMapper() const { return *FIDMapper; }
  TFieldMapper& FieldMapper() const { return *FFieldMapper; }

  // The id mapper, then the field mapper.
  void ToGlobalID(IKorvanIDConvertor* aConverter);
  void ToLocalID(IKorvanIDConvertor* aConverter);

  // {"IncludeTopoLinks", "IDMapper", "FieldMapper"} with the ids as they are held; the convertor is not
  // used either way. Reading sets IncludeTopoLinks (False when missing) and appends to the id mapper,
  // then to the field mapper; a bad document raises, and what was read before it stays.
  TRef<IBSONObject> ToBson(IKorvanIDConvertor* aConvertor) const;
  void FromBson(const TRef<IBSONObject>& aBson, IKorvanIDConvertor* aConvertor);

  // A new scheme with the same IncludeTopoLinks and both mappers inverted.
  TRef<TKorvanObjectsScheme> CreateInverseScheme() const;

private:
  bool FIncludeTopoLinks = true;
  TRef<TKorvanIDMapper> FIDMapper;
  TRef<TFieldMapper> FFieldMapper;
};

#pragma once
// BSON documents: typed values, objects and arrays behind counted interfaces, the factory TBSON, and
// their binary form (BSON with date-times in whole seconds and GUIDs written as binary subtype 4).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "platform/rtl/RefObjects.h"
#include "platform/ole/Guid.h"

class IJSONObject;
class IJSONArray;
class TBSONBase;
class TBSONDocument;
class TBSONValue;
class IBSONObject;
class IBSONArray;

// Days since 30.12.1899; the fraction (taken positive) is the time of day.
using TDateTime = double;

// Time stamp of the run-time library: milliseconds since midnight and the day number counted from
// 1 January of year 1 as day 1.
struct TTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
  bool operator==(const TTimeStamp&) const = default;
};

TTimeStamp DateTimeToTimeStamp(TDateTime aDateTime);
TDateTime TimeStampToDateTime(const TTimeStamp& aTimeStamp);

using TBSONObjectID = std::array<uint8_t, 12>;

// A BSON timestamp: a time stamp and an increment.
struct TBSONTimestamp {
  TTimeStamp Timestamp;
  int32_t Increment = 0;

  void Initialize(const TTimeStamp& aTimestamp, int32_t anIncrement);
  static TBSONTimestamp Create(const TTimeStamp& aTimestamp, int32_t anIncrement);
  bool IsEqual(const TBSONTimestamp& aBSONTimestamp) const;
};

QEL_DECLARE_EXCEPTION(EBSONException, Exception);
QEL_DECLARE_EXCEPTION(EBSONTypeConvertException, EBSONException);
QEL_DECLARE_EXCEPTION(EBSONAlreadyLinkedException, EBSONException);

// Gives the implementing object behind an interface of this unit.
class IGetImp : public virtual IInterface {
public:
  virtual TBSONBase* GetImp() = 0;
};

// What values, objects and arrays share: the diagnostic text, emptying and the binary form.
class IBSONAncestor : public virtual IGetImp {
public:
  virtual std::string ToString() = 0;
  virtual void Clear() = 0;
  // A document reads and writes itself whole; a value writes its whole element and reads its payload.
  virtual void ReadStream(TStream& aStream) = 0;
  virtual void WriteStream(TStream& aStream) = 0;
};

// One named, typed value; the typed accessors raise EBSONTypeConvertException for another type.
class IBSONValue : public IBSONAncestor {
public:
  virtual TRef<IBSONValue> Clone() = 0;
  virtual std::string Name() = 0;
  virtual uint8_t VType() = 0;
  virtual bool IsString() = 0;
  virtual bool IsInt64() = 0;
  virtual bool IsNull() = 0;
  virtual TBSONObjectID AsObjectID() = 0;
  virtual void SetAsObjectID(const TBSONObjectID& aValue) = 0;
  virtual int32_t AsInteger() = 0;
  virtual void SetAsInteger(int32_t aValue) = 0;
  virtual double AsDouble() = 0;
  virtual void SetAsDouble(double aValue) = 0;
  virtual int64_t AsInt64() = 0;
  virtual void SetAsInt64(int64_t aValue) = 0;
  virtual std::string AsString() = 0;
  virtual std::string AsStringDef(const std::string& aDefault) = 0;
  virtual void SetAsString(const std::string& aValue) = 0;
  virtual bool AsBoolean() = 0;
  virtual bool AsBooleanDef(bool aDefault) = 0;
  virtual void SetAsBoolean(bool aValue) = 0;
  virtual TBytes AsBinary() = 0;
  virtual void SetAsBinary(const TBytes& aValue) = 0;
  virtual TGUID AsGUID() = 0;
  virtual void SetAsGUID(const TGUID& aValue) = 0;
  virtual TDateTime AsDateTime() = 0;
  virtual void SetAsDateTime(TDateTime aValue) = 0;
  virtual TBSONTimestamp AsTimestamp() = 0;
  virtual void SetAsTimestamp(const TBSONTimestamp& aValue) = 0;
  virtual TRef<IBSONObject> AsBSONObject() = 0;
  virtual void SetAsBSONObject(const TRef<IBSONObject>& aValue) = 0;
  virtual TRef<IBSONArray> AsBSONArray() = 0;
  virtual void SetAsBSONArray(const TRef<IBSONArray>& aValue) = 0;
};

// A document used as an object: values by unique name (compared exactly), in insertion order.
class IBSONObject : public IBSONAncestor {
public:
  virtual TRef<IBSONObject> Clone() = 0;
  // Appends aValue itself under aName (a nil or null value as a new null value).
  virtual TRef<IBSONValue> Add(const std::string& aName, const TRef<IBSONValue>& aValue) = 0;
  virtual TRef<IBSONValue> AddNull(const std::string& aName) = 0;
  virtual TRef<IBSONValue> AddInteger(const std::string& aName, int32_t aValue) = 0;
  virtual TRef<IBSONValue> AddDouble(const std::string& aName, double aValue) = 0;
  virtual TRef<IBSONValue> AddInt64(const std::string& aName, int64_t aValue) = 0;
  virtual TRef<IBSONValue> AddString(const std::string& aName, const std::string& aValue) = 0;
  virtual TRef<IBSONValue> AddBoolean(const std::string& aName, bool aValue) = 0;
  virtual TRef<IBSONValue> AddBinary(const std::string& aName, const TBytes& aValue) = 0;
  virtual TRef<IBSONValue> AddGUID(const std::string& aName, const TGUID& aValue) = 0;
  virtual TRef<IBSONValue> AddDateTime(const std::string& aName, TDateTime aValue) = 0;
  virtual TRef<IBSONValue> AddTimestamp(const std::string& aName, const TBSONTimestamp& aValue) = 0;
  // aValue: 12 decimal digits, one per byte; any other length gives the null ObjectID.
  virtual TRef<IBSONValue> AddObjectID(const std::string& aName, const std::string& aValue) = 0;
  // Adds a value over anObject (a new empty object when nil) and returns that document.
  virtual TRef<IBSONObject> AddObject(const std::string& aName, const TRef<IBSONObject>& anObject) = 0;
  virtual TRef<IBSONArray> AddArray(const std::string& aName, const TRef<IBSONArray>& anArray) = 0;
  virtual void Remove(const std::string& aName) = 0;
  // An index out of range is ignored.
  virtual void Delete(int32_t anIndex) = 0;
  virtual bool HasProperty(const std::string& aPropertyName) = 0;
  virtual int32_t IndexOf(const std::string& aName) = 0;
  virtual TRef<IBSONValue> Items(int32_t anIndex) = 0;
  // The value of that name, or the shared null value.
  virtual TRef<IBSONValue> Values(const std::string& aName) = 0;
  virtual void SetValues(const std::string& aName, const TRef<IBSONValue>& aValue) = 0;
  virtual int32_t Count() = 0;
};

// A document used as an array: values by position; added items carry an empty name.
class IBSONArray : public IBSONAncestor {
public:
  virtual TRef<IBSONArray> Clone() = 0;
  virtual TRef<IBSONValue> AddNull() = 0;
  virtual TRef<IBSONValue> AddInteger(int32_t aValue) = 0;
  virtual TRef<IBSONValue> AddDouble(double aValue) = 0;
  virtual TRef<IBSONValue> AddInt64(int64_t aValue) = 0;
  virtual TRef<IBSONValue> AddString(const std::string& aValue) = 0;
  virtual TRef<IBSONValue> AddBoolean(bool aValue) = 0;
  virtual TRef<IBSONValue> AddBinary(const TBytes& aValue) = 0;
  virtual TRef<IBSONValue> AddGUID(const TGUID& aValue) = 0;
  virtual TRef<IBSONValue> AddDateTime(TDateTime aValue) = 0;
  virtual TRef<IBSONValue> AddTimestamp(const TBSONTimestamp& aValue) = 0;
  virtual TRef<IBSONValue> AddObjectID(const std::string& aValue) = 0;
  virtual TRef<IBSONObject> AddObject(const TRef<IBSONObject>& anObject) = 0;
  virtual TRef<IBSONArray> AddArray(const TRef<IBSONArray>& anArray) = 0;
  virtual void Delete(int32_t anIndex) = 0;
  virtual TRef<IBSONValue> Items(int32_t anIndex) = 0;
  virtual int32_t Count() = 0;
};

// Factory of documents and values, and the file and byte forms of documents.
class TBSON {
public:
  TBSON() = delete;

  static TRef<IBSONObject> CreateBSONObject();
  static TRef<IBSONArray> CreateBSONArray();
  static TRef<IBSONValue> IntValue(int32_t aValue);
  static TRef<IBSONValue> DoubleValue(double aValue);
  static TRef<IBSONValue> Int64Value(int64_t aValue);
  static TRef<IBSONValue> StringValue(const std::string& aValue);
  static TRef<IBSONValue> BooleanValue(bool aValue);
  static TRef<IBSONValue> BinaryValue(const TBytes& aValue);
  static TRef<IBSONValue> GUIDValue(const TGUID& aValue);
  static TRef<IBSONValue> DateTimeValue(TDateTime aValue);
  static TRef<IBSONValue> TimestampValue(const TBSONTimestamp& aValue);
  // A value over the document (a new empty one when nil); the document gets linked.
  static TRef<IBSONValue> ObjectValue(const TRef<IBSONObject>& aValue);
  static TRef<IBSONValue> ArrayValue(const TRef<IBSONArray>& aValue);
  // The shared null value (code 10, empty name).
  static TRef<IBSONValue> Null();
  // Nil when aNullIfEmpty and the list is empty, else a new array of one string item per entry.
  static TRef<IBSONArray> ToBSONArray(const std::vector<std::string>& aValue, bool aNullIfEmpty);
  // The AsString of every item (a null item gives empty text); empty for nil.
  static std::vector<std::string> ToStringArray(const TRef<IBSONArray>& aValue);

  static TRef<IBSONObject> LoadBSONObjectFromFile(const std::string& aFileName);
  static TRef<IBSONArray> LoadBSONArrayFromFile(const std::string& aFileName);
  // Nothing for nil; the file is created only once the whole document has been written in memory.
  static void SaveToFile(IBSONAncestor* aBSONDocument, const std::string& aFileName);
  static TBytes BSONObjectToBytes(const TRef<IBSONObject>& aBSONObject);
  static TBytes BSONArrayToBytes(const TRef<IBSONArray>& aBSONArray);
  static TRef<IBSONObject> BSONObjectFromBytes(const TBytes& aValue);
  static TRef<IBSONArray> BSONArrayFromBytes(const TBytes& aValue);

  // Copies of JSON content (BSON.Helpers.h): every pair or item, recursively, appended to the target;
  // the target is returned.
  static TRef<IBSONObject> JSONToBSONObject(const TRef<IJSONObject>& aJSONObject,
                                            const TRef<IBSONObject>& aBSONObject);
  static TRef<IBSONArray> JSONToBSONArray(const TRef<IJSONArray>& aJSONArray,
                                          const TRef<IBSONArray>& aBSONArray);
};

// ---- Implementation classes ----

// Counted base of values and documents.
class TBSONBase : public TRefObject, public virtual IGetImp {
public:
  TBSONBase* GetImp() override { return this; }
};

// A value without content: null (code 10, also the read form of code 6), min and max keys, and the
// base of every typed value; the typed accessors of the base raise or answer the null defaults.
class TBSONValue : public TBSONBase, public IBSONValue {
public:
  TBSONValue(std::string aName, uint8_t aType);
  explicit TBSONValue(uint8_t aType) : TBSONValue(std::string(), aType) {}
  // The class of an element code, empty; an unknown code raises EBSONException.
  static TRef<TBSONValue> CreateByType(const std::string& aName, uint8_t anElementType);

  std::string ToString() override;
  void Clear() override {}
  void ReadStream(TStream&) override {}
  void WriteStream(TStream& aStream) override;

  TRef<IBSONValue> Clone() override;
  std::string Name() override { return FName; }
  uint8_t VType() override { return FType; }
  bool IsString() override;
  bool IsInt64() override;
  bool IsNull() override { return FIsNull; }
  TBSONObjectID AsObjectID() override { return TBSONObjectID(); }
  void SetAsObjectID(const TBSONObjectID&) override {}
  int32_t AsInteger() override;
  void SetAsInteger(int32_t aValue) override;
  double AsDouble() override;
  void SetAsDouble(double aValue) override;
  int64_t AsInt64() override;
  void SetAsInt64(int64_t aValue) override;
  std::string AsString() override;
  std::string AsStringDef(const std::string& aDefault) override;
  void SetAsString(const std::string& aValue) override;
  bool AsBoolean() override;
  bool AsBooleanDef(bool aDefault) override;
  void SetAsBoolean(bool aValue) override;
  TBytes AsBinary() override;
  void SetAsBinary(const TBytes& aValue) override;
  TGUID AsGUID() override;
  void SetAsGUID(const TGUID& aValue) override;
  TDateTime AsDateTime() override;
  void SetAsDateTime(TDateTime aValue) override;
  TBSONTimestamp AsTimestamp() override;
  void SetAsTimestamp(const TBSONTimestamp& aValue) override;
  TRef<IBSONObject> AsBSONObject() override { return nullptr; }
  void SetAsBSONObject(const TRef<IBSONObject>&) override {}
  TRef<IBSONArray> AsBSONArray() override { return nullptr; }
  void SetAsBSONArray(const TRef<IBSONArray>&) override {}

protected:
  // The part of the text form after the name.
  virtual std::string ContentText() { return "null"; }
  virtual void WritePayload(TStream&) {}

  std::string FName;
  uint8_t FType;
  bool FIsNull;

  friend class TBSONDocument;
};

class TBSONDoubleValue : public TBSONValue {
public:
  explicit TBSONDoubleValue(std::string aName, double aData = 0);
  void Clear() override { FData = 0; }
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  double AsDouble() override { return FData; }
  void SetAsDouble(double aValue) override { FData = aValue; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  double FData;
};

// UTF-8 text; also the base of code, symbol and DB reference values.
class TBSONStringValue : public TBSONValue {
public:
  explicit TBSONStringValue(std::string aName, std::string aData = {}, uint8_t aType = 2);
  void Clear() override { FData.clear(); }
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  std::string AsString() override { return FData; }
  void SetAsString(const std::string& aValue) override { FData = aValue; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

  std::string FData;
};

// A value holding an object or array document (never nil: an empty one stands in).
class TBSONDocumentValue : public TBSONValue {
public:
  TBSONDocumentValue(std::string aName, uint8_t aType, TRef<TBSONDocument> aData);
  void Clear() override;
  void ReadStream(TStream& aStream) override;
  TBSONDocument* Document() const { return FData.Get(); }

protected:
  void WritePayload(TStream& aStream) override;
  // Replaces the document by a deep copy of aDocument (an empty one for nil).
  void AssignCopy(IBSONAncestor* aDocument);

  TRef<TBSONDocument> FData;
};

class TBSONObjectValue : public TBSONDocumentValue {
public:
  // Over aData, linked by the caller (a new document for nil).
  TBSONObjectValue(std::string aName, TRef<TBSONDocument> aData);
  TRef<IBSONValue> Clone() override;
  TRef<IBSONObject> AsBSONObject() override;
  void SetAsBSONObject(const TRef<IBSONObject>& aValue) override;

protected:
  std::string ContentText() override;
};

class TBSONArrayValue : public TBSONDocumentValue {
public:
  TBSONArrayValue(std::string aName, TRef<TBSONDocument> aData);
  TRef<IBSONValue> Clone() override;
  TRef<IBSONArray> AsBSONArray() override;
  void SetAsBSONArray(const TRef<IBSONArray>& aValue) override;

protected:
  std::string ContentText() override;
};

// Bytes with a subtype; GUIDs are subtype 3 in memory order, subtype 4 big-endian.
class TBSONBinaryValue : public TBSONValue {
public:
  explicit TBSONBinaryValue(std::string aName, TBytes aData = {}, uint8_t aSubtype = 0);
  void Clear() override { FData.clear(); }
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  TBytes AsBinary() override { return FData; }
  // The bytes only; the subtype stays.
  void SetAsBinary(const TBytes& aValue) override { FData = aValue; }
  TGUID AsGUID() override;
  void SetAsGUID(const TGUID& aValue) override;
  uint8_t Subtype() const { return FSubtype; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  uint8_t FSubtype;
  TBytes FData;
};

class TBSONObjectIDValue : public TBSONValue {
public:
  explicit TBSONObjectIDValue(std::string aName, const TBSONObjectID& aData = {});
  void Clear() override { FData = {}; }
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  TBSONObjectID AsObjectID() override { return FData; }
  void SetAsObjectID(const TBSONObjectID& aValue) override { FData = aValue; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  TBSONObjectID FData;
};

class TBSONBooleanValue : public TBSONValue {
public:
  explicit TBSONBooleanValue(std::string aName, bool aData = false);
  void Clear() override { FData = false; }
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  bool AsBoolean() override { return FData; }
  void SetAsBoolean(bool aValue) override { FData = aValue; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  bool FData;
};

// A date-time, written as whole seconds since 1970 (UTC) times 1000.
class TBSONDatetimeValue : public TBSONValue {
public:
  explicit TBSONDatetimeValue(std::string aName, TDateTime aData = 0);
  void Clear() override { FData = 0; }
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  TDateTime AsDateTime() override { return FData; }
  void SetAsDateTime(TDateTime aValue) override { FData = aValue; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  TDateTime FData;
};

class TBSONRegExValue : public TBSONValue {
public:
  explicit TBSONRegExValue(std::string aName, std::string aPattern = {}, std::string anOptions = {});
  void Clear() override;
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  std::string FPattern;
  std::string FOptions;
};

// Read and dropped by the document reader.
class TBSONDBRefValue : public TBSONStringValue {
public:
  explicit TBSONDBRefValue(std::string aName);
  void Clear() override;
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  TBSONObjectID AsObjectID() override { return FValue; }
  void SetAsObjectID(const TBSONObjectID& aValue) override { FValue = aValue; }

protected:
  void WritePayload(TStream& aStream) override;

private:
  TBSONObjectID FValue{};
};

class TBSONJSValue : public TBSONStringValue {
public:
  explicit TBSONJSValue(std::string aName) : TBSONStringValue(std::move(aName), {}, 13) {}
  TRef<IBSONValue> Clone() override;
};

// Read and dropped by the document reader.
class TBSONSymbolValue : public TBSONStringValue {
public:
  explicit TBSONSymbolValue(std::string aName) : TBSONStringValue(std::move(aName), {}, 14) {}
  TRef<IBSONValue> Clone() override;
};

// Code with scope; read and dropped by the document reader.
class TBSONScopedJSValue : public TBSONValue {
public:
  explicit TBSONScopedJSValue(std::string aName);
  void ReadStream(TStream& aStream) override;

protected:
  void WritePayload(TStream& aStream) override;

private:
  int32_t FLen = 0;
  std::string FCode;
  TRef<TBSONDocument> FScope;
};

class TBSONIntValue : public TBSONValue {
public:
  explicit TBSONIntValue(std::string aName, int32_t aData = 0);
  void Clear() override { FData = 0; }
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  int32_t AsInteger() override { return FData; }
  void SetAsInteger(int32_t aValue) override { FData = aValue; }
  double AsDouble() override { return FData; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  int32_t FData;
};

class TBSONTimestampValue : public TBSONValue {
public:
  explicit TBSONTimestampValue(std::string aName, const TBSONTimestamp& aData = {});
  void Clear() override;
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  TBSONTimestamp AsTimestamp() override { return FData; }
  void SetAsTimestamp(const TBSONTimestamp& aValue) override { FData = aValue; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  TBSONTimestamp FData;
};

class TBSONInt64Value : public TBSONValue {
public:
  explicit TBSONInt64Value(std::string aName, int64_t aData = 0);
  void Clear() override { FData = 0; }
  void ReadStream(TStream& aStream) override;
  TRef<IBSONValue> Clone() override;
  int64_t AsInt64() override { return FData; }
  void SetAsInt64(int64_t aValue) override { FData = aValue; }

protected:
  std::string ContentText() override;
  void WritePayload(TStream& aStream) override;

private:
  int64_t FData;
};

// 128-bit decimal; its 16 bytes are read and dropped.
class TBSONDecimalValue : public TBSONValue {
public:
  explicit TBSONDecimalValue(std::string aName) : TBSONValue(std::move(aName), 19) {}
  void ReadStream(TStream& aStream) override;

protected:
  void WritePayload(TStream& aStream) override;
};

// The items of a document, owned.
class TBSONValueList {
public:
  TBSONValueList() : FItems(true) {}
  // Clears, then appends a Clone of every item of aListToCopy.
  void AssignFrom(const TBSONValueList& aListToCopy);
  void Clear();
  void Add(TBSONValue* aNewBSONValue) { FItems.Add(aNewBSONValue); }
  void Delete(int32_t anIndex) { FItems.Delete(anIndex); }
  TBSONValue* GetItem(int32_t anIndex) const { return FItems.Items(anIndex); }
  // The replaced value is released.
  void SetItem(int32_t anIndex, TBSONValue* aValue);
  TBSONValue* Items(int32_t anIndex) const { return FItems.Items(anIndex); }
  int32_t Count() const { return FItems.Count(); }

private:
  Generics::TRefObjectList<TBSONValue> FItems;
};

namespace bson_detail {
// The object side of a document: its own Clone and text.
class TBSONObjectSide : public IBSONObject {
public:
  TRef<IBSONObject> Clone() final;
  std::string ToString() final;
};

// The array side of a document: its own Clone and text.
class TBSONArraySide : public IBSONArray {
public:
  TRef<IBSONArray> Clone() final;
  std::string ToString() final;
};
} // namespace bson_detail

// A document; whether it is an object or an array depends only on the interface it is used through.
// A document is placed into one holder only, and never into itself.
class TBSONDocument : public TBSONBase,
                      public bson_detail::TBSONObjectSide,
                      public bson_detail::TBSONArraySide {
public:
  TBSONDocument() = default;

  void Clear() override { FItems.Clear(); }
  void ReadStream(TStream& aStream) override;
  void WriteStream(TStream& aStream) override;

  TRef<IBSONValue> Add(const std::string& aName, const TRef<IBSONValue>& aValue) override;
  TRef<IBSONValue> AddNull(const std::string& aName) override;
  TRef<IBSONValue> AddInteger(const std::string& aName, int32_t aValue) override;
  TRef<IBSONValue> AddDouble(const std::string& aName, double aValue) override;
  TRef<IBSONValue> AddInt64(const std::string& aName, int64_t aValue) override;
  TRef<IBSONValue> AddString(const std::string& aName, const std::string& aValue) override;
  TRef<IBSONValue> AddBoolean(const std::string& aName, bool aValue) override;
  TRef<IBSONValue> AddBinary(const std::string& aName, const TBytes& aValue) override;
  TRef<IBSONValue> AddGUID(const std::string& aName, const TGUID& aValue) override;
  TRef<IBSONValue> AddDateTime(const std::string& aName, TDateTime aValue) override;
  TRef<IBSONValue> AddTimestamp(const std::string& aName, const TBSONTimestamp& aValue) override;
  TRef<IBSONValue> AddObjectID(const std::string& aName, const std::string& aValue) override;
  TRef<IBSONObject> AddObject(const std::string& aName, const TRef<IBSONObject>& anObject) override;
  TRef<IBSONArray> AddArray(const std::string& aName, const TRef<IBSONArray>& anArray) override;
  void Remove(const std::string& aName) override { Delete(IndexOf(aName)); }
  bool HasProperty(const std::string& aPropertyName) override { return IndexOf(aPropertyName) != -1; }
  int32_t IndexOf(const std::string& aName) override;
  TRef<IBSONValue> Values(const std::string& aName) override;
  void SetValues(const std::string& aName, const TRef<IBSONValue>& aValue) override;

  TRef<IBSONValue> AddNull() override;
  TRef<IBSONValue> AddInteger(int32_t aValue) override;
  TRef<IBSONValue> AddDouble(double aValue) override;
  TRef<IBSONValue> AddInt64(int64_t aValue) override;
  TRef<IBSONValue> AddString(const std::string& aValue) override;
  TRef<IBSONValue> AddBoolean(bool aValue) override;
  TRef<IBSONValue> AddBinary(const TBytes& aValue) override;
  TRef<IBSONValue> AddGUID(const TGUID& aValue) override;
  TRef<IBSONValue> AddDateTime(TDateTime aValue) override;
  TRef<IBSONValue> AddTimestamp(const TBSONTimestamp& aValue) override;
  TRef<IBSONValue> AddObjectID(const std::string& aValue) override;
  TRef<IBSONObject> AddObject(const TRef<IBSONObject>& anObject) override;
  TRef<IBSONArray> AddArray(const TRef<IBSONArray>& anArray) override;

  void Delete(int32_t anIndex) override;
  TRef<IBSONValue> Items(int32_t anIndex) override { return FItems.Items(anIndex); }
  int32_t Count() override { return FItems.Count(); }

  // A new unlinked document holding a Clone of every item.
  TRef<TBSONDocument> CloneDocument() const;
  std::string ObjectText() const;
  std::string ArrayText() const;
  const TBSONValueList& ItemList() const { return FItems; }
  bool AlreadyLinked() const { return FAlreadyLinked; }
  // Raises when the document is linked already or would come to hold aHolder; else marks it linked.
  void Link(const TBSONDocument* aHolder);
  // Raises when aValue is or holds aHolder.
  static void CheckNoCycle(TBSONValue* aValue, const TBSONDocument* aHolder);

private:
  void CheckNewName(const std::string& aName);
  TRef<IBSONValue> AppendNamed(const std::string& aName, TRef<TBSONValue> aValue);
  TRef<IBSONValue> AppendItem(TRef<TBSONValue> aValue);

  TBSONValueList FItems;
  bool FAlreadyLinked = false;
};

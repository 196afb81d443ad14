#pragma once
// JSON value model: the counted interfaces of values, objects and arrays, the value record TJSONValue,
// the factory TJSON and the abstract reader and writer.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "platform/rtl/RefObjects.h"
#include "platform/ole/Guid.h"

enum TJSONType : uint8_t {
  jtNull,
  jtInt,
  jtInt64,
  jtDouble,
  jtBool,
  jtString,
  jtGUID,
  jtBinary,
  jtObject,
  jtArray
};

enum TJSONOutputView : uint8_t { jovDefault, jovFormat };
enum TJSONOutputOption : uint8_t { EncodeBelow32, EncodeAbove127 };

// Set of TJSONOutputOption.
class TJSONOutputOptions {
public:
  TJSONOutputOptions() = default;
  TJSONOutputOptions(std::initializer_list<TJSONOutputOption> anOptions) {
    for (auto option : anOptions)
      FBits |= static_cast<uint8_t>(1u << option);
  }
  bool Contains(TJSONOutputOption anOption) const { return (FBits >> anOption) & 1u; }
  bool IsEmpty() const { return FBits == 0; }

private:
  uint8_t FBits = 0;
};

// Parameters of the model's text forms.
struct TJSONStrParams {
  TJSONOutputOptions OutputOptions;
  TJSONOutputView Format = jovDefault;
};

QEL_DECLARE_EXCEPTION(EQelSysJSONException, Exception);
QEL_DECLARE_EXCEPTION(EQelSysJSONParseException, EQelSysJSONException);
QEL_DECLARE_EXCEPTION(EQelSysJSONPropertyNotFoundException, EQelSysJSONException);
QEL_DECLARE_EXCEPTION(EQelSysJSONAlreadyLinkedException, EQelSysJSONException);

class IJSONValue;
class IJSONObject;
class IJSONArray;
class TJSONPair;
class TJSONValue;

// What values, objects and arrays share: emptying and the compact text form.
class IJSONAncestor : public virtual IInterface {
public:
  virtual void Clear() = 0;
  virtual std::string ToString() = 0;
  virtual std::string ToString(const TJSONStrParams& aParams) = 0;
};

// One typed JSON value; text holding a GUID or Base64 turns into a GUID or bytes when read as such.
class IJSONValue : public virtual IJSONAncestor {
public:
  virtual TRef<IJSONValue> Clone() = 0;
  virtual bool IsEqual(const TRef<IJSONValue>& aJSONValue) = 0;
  virtual bool IsNull() = 0;
  virtual bool IsArray() = 0;
  virtual bool IsObject() = 0;
  virtual TJSONType GetType() = 0;

  virtual int32_t GetAsInt() = 0;
  virtual int64_t GetAsInt64() = 0;
  virtual double GetAsDouble() = 0;
  virtual bool GetAsBool() = 0;
  virtual std::string GetAsString() = 0;
  virtual TGUID GetAsGUID() = 0;
  virtual TBytes GetAsBinary() = 0;
  virtual TRef<IJSONObject> GetAsObject() = 0;
  virtual TRef<IJSONArray> GetAsArray() = 0;

  virtual void SetAsInt(int32_t aValue) = 0;
  virtual void SetAsInt64(int64_t aValue) = 0;
  virtual void SetAsDouble(double aValue) = 0;
  virtual void SetAsBool(bool aValue) = 0;
  virtual void SetAsString(const std::string& aValue) = 0;
  virtual void SetAsGUID(const TGUID& aValue) = 0;
  virtual void SetAsBinary(const TBytes& aValue) = 0;
  virtual void SetAsObject(const TRef<IJSONObject>& aValue) = 0;
  virtual void SetAsArray(const TRef<IJSONArray>& aValue) = 0;
};

// Named values in insertion order; names are unique and compared exactly.
class IJSONObject : public virtual IJSONAncestor {
public:
  virtual TRef<IJSONObject> Clone() = 0;
  virtual bool IsEqual(const TRef<IJSONObject>& aJSONObject) = 0;
  virtual bool IsEmpty() = 0;
  virtual TRef<IJSONValue> Add(const std::string& aName) = 0;
  virtual TRef<IJSONValue> Add(const std::string& aName, int32_t aValue) = 0;
  virtual TRef<IJSONValue> Add(const std::string& aName, double aValue) = 0;
  virtual TRef<IJSONValue> Add(const std::string& aName, bool aValue) = 0;
  virtual TRef<IJSONValue> Add(const std::string& aName, const std::string& aValue) = 0;
  virtual TRef<IJSONValue> Add(const std::string& aName, const TGUID& aValue) = 0;
  virtual TRef<IJSONValue> Add(const std::string& aName, const TBytes& aValue) = 0;
  // A literal is text, not a Boolean.
  TRef<IJSONValue> Add(const std::string& aName, const char* aValue) {
    return Add(aName, std::string(aValue));
  }
  virtual TRef<IJSONValue> AddInt64(const std::string& aName, int64_t aValue) = 0;
  virtual TRef<IJSONObject> AddObject(const std::string& aName, const TRef<IJSONObject>& anObject) = 0;
  virtual TRef<IJSONArray> AddArray(const std::string& aName, const TRef<IJSONArray>& anArray) = 0;
  virtual TRef<IJSONValue> AddValue(const std::string& aName, const TRef<IJSONValue>& aValue) = 0;
  virtual bool Remove(const std::string& aName) = 0;
  virtual bool HasProperty(const std::string& aName) = 0;
  virtual int32_t IndexOf(const std::string& aName) = 0;
  virtual TJSONValue GetValue(const std::string& aName) = 0;
  virtual TJSONValue TryGetValue(const std::string& aName) = 0;
  virtual bool TryGetValue(const std::string& aName, TJSONValue& aJSONValue) = 0;
  virtual TJSONValue Values(const std::string& aName) = 0;
  virtual void SetValues(const std::string& aName, const TJSONValue& aValue) = 0;
  virtual TJSONPair* Pairs(int32_t anIndex) = 0;
  virtual int32_t Count() = 0;
  virtual TRef<IJSONValue> AsJSONValue() = 0;
};

// Values by position.
class IJSONArray : public virtual IJSONAncestor {
public:
  virtual TRef<IJSONArray> Clone() = 0;
  virtual bool IsEqual(const TRef<IJSONArray>& aJSONArray) = 0;
  virtual bool IsEmpty() = 0;
  virtual TRef<IJSONValue> Add() = 0;
  virtual TRef<IJSONValue> Add(int32_t aValue) = 0;
  virtual TRef<IJSONValue> Add(double aValue) = 0;
  virtual TRef<IJSONValue> Add(bool aValue) = 0;
  virtual TRef<IJSONValue> Add(const std::string& aValue) = 0;
  virtual TRef<IJSONValue> Add(const TGUID& aValue) = 0;
  virtual TRef<IJSONValue> Add(const TBytes& aValue) = 0;
  // A literal is text, not a Boolean.
  TRef<IJSONValue> Add(const char* aValue) { return Add(std::string(aValue)); }
  virtual TRef<IJSONValue> AddInt64(int64_t aValue) = 0;
  virtual TRef<IJSONObject> AddObject(const TRef<IJSONObject>& anObject) = 0;
  virtual TRef<IJSONArray> AddArray(const TRef<IJSONArray>& anArray) = 0;
  virtual TRef<IJSONValue> AddValue(const TRef<IJSONValue>& aValue) = 0;
  virtual void Delete(int32_t anIndex) = 0;
  virtual TJSONValue Items(int32_t anIndex) = 0;
  virtual int32_t Count() = 0;
  virtual TRef<IJSONValue> AsJSONValue() = 0;
};

// The content of a value. Integer, Int64, Double, Boolean and GUID share one 16-byte storage: writing
// one overwrites the others (a 32-bit write only its first four bytes); text, bytes, object and array
// are kept apart.
struct TInternalJSONValue {
  TJSONType JVType = jtNull;
  std::string AsString;
  TBytes AsBinary;
  TRef<IJSONObject> AsObject;
  TRef<IJSONArray> AsArray;

  int32_t AsInt() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBool() const; // the first byte
  TGUID AsGUID() const;
  void SetAsInt(int32_t aValue);
  void SetAsInt64(int64_t aValue);
  void SetAsDouble(double aValue);
  void SetAsBool(bool aValue);
  void SetAsGUID(const TGUID& aValue);

  // Copies the content; the object or array of the value's type is copied deeply, an object or array
  // kept from an earlier type is not carried over.
  void Clone(TInternalJSONValue& aDest) const;

private:
  alignas(8) uint8_t FStorage[16] = {};
};

// Convenience record: either wraps a value (FJSONValue set, its type cached) or carries a plain content
// (no value; type and content in FInternalJSONValue), as built by the implicit conversions.
class TJSONValue {
public:
  TRef<IJSONValue> FJSONValue;
  TInternalJSONValue FInternalJSONValue;

  TJSONValue() = default;
  // Wraps aJSONValue and caches its type.
  explicit TJSONValue(const TRef<IJSONValue>& aJSONValue);
  static TJSONValue CreateByValue(const TRef<IJSONValue>& aJSONValue) { return TJSONValue(aJSONValue); }

  TJSONValue(int32_t aValue);
  TJSONValue(int64_t aValue);
  TJSONValue(double aValue);
  TJSONValue(bool aValue);
  TJSONValue(const std::string& aValue);
  TJSONValue(const char* aValue) : TJSONValue(std::string(aValue)) {}
  TJSONValue(const TGUID& aValue);
  TJSONValue(const TBytes& aValue);
  TJSONValue(const TRef<IJSONObject>& aValue);
  TJSONValue(const TRef<IJSONArray>& aValue);

  TJSONType GetType() const { return FInternalJSONValue.JVType; }
  bool IsNull() const { return GetType() == jtNull; }
  bool IsArray() const { return GetType() == jtArray; }
  bool IsObject() const { return GetType() == jtObject; }

  // The wrapped value's getters; a record without a value reads its own content the same way.
  operator int32_t() const;
  operator int64_t() const;
  operator double() const;
  operator bool() const;
  operator std::string() const;
  operator TGUID() const;
  operator TBytes() const;
  operator TRef<IJSONObject>() const;
  operator TRef<IJSONArray>() const;

  // True with the text when the cached type is jtString, else False and empty text.
  bool TryGetAsString(std::string& aValue) const;

  // aDefaultValue when the cached type is jtNull, else the value's getter.
  int32_t DefInt(int32_t aDefaultValue) const;
  int64_t DefInt64(int64_t aDefaultValue) const;
  double DefDouble(double aDefaultValue) const;
  bool DefBool(bool aDefaultValue) const;
  std::string DefString(const std::string& aDefaultValue) const;
  TGUID DefGUID(const TGUID& aDefaultValue) const;
  TBytes DefBinary(const TBytes& aDefaultValue) const;
};

// Factory of the model.
class TJSON {
public:
  TJSON() = delete;

  static TRef<IJSONObject> JSONObject();
  static TRef<IJSONArray> JSONArray();
  static TRef<IJSONValue> JSONValue();
  static TRef<IJSONValue> JSONValue(int32_t aValue);
  static TRef<IJSONValue> JSONValue(double aValue);
  static TRef<IJSONValue> JSONValue(bool aValue);
  static TRef<IJSONValue> JSONValue(const std::string& aValue);
  static TRef<IJSONValue> JSONValue(const char* aValue) { return JSONValue(std::string(aValue)); }
  static TRef<IJSONValue> JSONValue(const TGUID& aValue);
  static TRef<IJSONValue> JSONValue(const TBytes& aValue);
  static TRef<IJSONValue> JSONInt64Value(int64_t aValue);
  // A new array with one text value per entry, in order.
  static TRef<IJSONArray> ToJSONArray(const std::vector<std::string>& aValue);
  // The texts of an array value's items (DefString("")); empty for nil, a null value or a non-array.
  static std::vector<std::string> FromJSONArray(const TRef<IJSONValue>& aValue);
  // A new value parsed from JSON text.
  static TRef<IJSONValue> FromJSONString(std::string_view aJSONString);
};

// Writes a value somewhere.
class TJSONWriter : public TObject {
public:
  // Asserts that aValue is given, then DoWriteValue.
  void Write(const TRef<IJSONValue>& aValue);

protected:
  virtual void DoWriteValue(const TRef<IJSONValue>& aValue) = 0;
};

// Reads a value from somewhere.
class TJSONReader : public TObject {
public:
  // Asserts that aValue is given, fills it by DoReadValue and returns it.
  TRef<IJSONValue> Read(const TRef<IJSONValue>& aValue);
  // Reads into a new null value and returns it.
  TRef<IJSONValue> CreateAndRead();

protected:
  virtual void DoReadValue(const TRef<IJSONValue>& aValue) = 0;
};

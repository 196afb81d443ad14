/*
 * Reads, writes, prints and edits BSON documents kept as a tree. A TBSONDocument holds an ordered
 * list of TBSONValue elements, and each object or array element holds a further TBSONDocument, so
 * one document class serves both the object and the array interface. Reading walks a stream
 * element by element: CreateByType turns each type code into an empty value, and that value reads
 * its own payload. Writing goes the other way, and each document buffers its elements in memory so
 * that it knows its length first. A document placed into another is linked once and checked for
 * cycles. Dates pass between OLE day counts, Unix milliseconds and time stamps through the helper
 * conversions.
 */
#include "Libraries/QelLib/serial/BSON.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/ole/Variant.h"
#include "platform/text/CodePages.h"

namespace {

// Element type codes, written as the byte before each element's name. CreateByType maps each one
// to a value class and raises for any code not listed.
enum : uint8_t {
  kDouble = 1,
  kString = 2,
  kObject = 3,
  kArray = 4,
  kBinary = 5,
  kUndefined = 6,
  kObjectID = 7,
  kBoolean = 8,
  kDatetime = 9,
  kNull = 10,
  kRegEx = 11,
  kDBRef = 12,
  kJS = 13,
  kSymbol = 14,
  kScopedJS = 15,
  kInt = 16,
  kTimestamp = 17,
  kInt64 = 18,
  kDecimal = 19,
  kMaxKey = 127,
  kMinKey = 255,
};

// Binary subtypes. Subtype 3 keeps GUID bytes in memory order and subtype 4 in big-endian field
// order, which is how GUIDFromData and WritePayload read them.
enum : uint8_t { kSubtypeGeneric = 0, kSubtypeUUIDOld = 3, kSubtypeUUID = 4 };

// Messages raised while reading and editing. kAlreadyExists takes the name through Format.
const char* const kStructureError = "Ошибка в структуре данных BSON.";
const char* const kAlreadyExists = "Свойство с именем %s уже существует";
const char* const kNotImplemented = "TBSONDocument.Add - не реализовано";
const char* const kAlreadyLinked =
    "Ошибка добавления объекта: добавляемая BSON-сущность уже принадлежит другому "
    "BSON-объекту или BSON-массиву";
const char* const kContainsItself =
    "Ошибка добавления: BSON-объект или BSON-массив не может содержать сам себя";
const char* const kInvalidCast = "Неприводимые типы. Присвоение невозможно";

constexpr double kUnixDateDelta = 25569;        // 30.12.1899 .. 01.01.1970 in days
constexpr int64_t kTimeStampDateDelta = 693594; // day number of 30.12.1899 counted from 01.01.0001 as day 1
// The day number of 01.01.1970 on the same count: 693594 + 25569 = 719163. Timestamp values count
// their stream seconds from this day.
constexpr int64_t kTimeStampUnixDate = kTimeStampDateDelta + 25569;
constexpr double kMSecsPerDay = 86400000.0;

// Nesting deeper than this is refused when reading: every level costs native stack in reading,
// copying, printing and freeing the model.
constexpr int kMaxReadDepth = 512;
// Kept per thread, so a read on one thread counts only its own nesting. TReadDepth keeps the count
// balanced.
thread_local int gReadDepth = 0;

// Guard held for one document level. The constructor raises at the limit before it counts, so a
// refused level never runs the destructor's decrement and the count stays exact. For example, the
// 513th nested document raises the structure error.
class TReadDepth {
public:
  TReadDepth() {
    if (gReadDepth >= kMaxReadDepth) throw Exception(kStructureError);
    ++gReadDepth;
  }
  ~TReadDepth() { --gReadDepth; }
  TReadDepth(const TReadDepth&) = delete;
  TReadDepth& operator=(const TReadDepth&) = delete;
};

[[noreturn]] void RaiseConvert(const char* aTypeWord) {
  throw EBSONTypeConvertException(std::string("Ошибка преобразования типа: ") + aTypeWord);
}

// An OLE date as a continuous day count (the time of a negative date counts forward from its day).
double LinearDays(TDateTime aValue) {
  // Example: -1.25 means the day before 30.12.1899 at 06:00. It has day -1 and time 0.25, which
  // gives -0.75, so time runs upward across zero.
  const double day = std::trunc(aValue);
  return day + std::fabs(aValue - day);
}

// Inverse of LinearDays. -0.75 floors to day -1 with time 0.25 and comes back as -1.25. A whole
// negative day such as -2 has zero time and stays as it is.
TDateTime FromLinearDays(double aDays) {
  if (aDays >= 0) return aDays;
  const double day = std::floor(aDays);
  const double time = aDays - day;
  return time == 0 ? day : day - time;
}

// Milliseconds since 1970 of a date-time taken as UTC, rounded to the millisecond.
int64_t DateTimeToUnixMSecs(TDateTime aValue) {
  // The value is rounded to the millisecond before the range check. Any magnitude at or beyond
  // 9e18, and NaN, raises instead of overflowing the int64 cast. Example: 25569.5 gives 43200000.
  const double msecs = std::round((LinearDays(aValue) - kUnixDateDelta) * kMSecsPerDay);
  if (!(std::fabs(msecs) < 9.0e18))
    throw EConvertError("Invalid date-time value: " + FloatToStrGeneral(aValue));
  return static_cast<int64_t>(msecs);
}

TDateTime UnixSecondsToDateTime(int64_t aSeconds) {
  // Example: 86400 seconds give linear day 25570. That is not negative, so FromLinearDays returns
  // it unchanged.
  return FromLinearDays(kUnixDateDelta + static_cast<double>(aSeconds) / 86400.0);
}

std::string DateTimeText(TDateTime aValue) {
  return TVariant::Date(aValue).AsString();
}

// Two upper-case hex digits per byte, high nibble first: {0x1F, 0xA0} gives "1FA0".
std::string HexText(const uint8_t* aBytes, size_t aCount) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(aCount * 2);
  for (size_t i = 0; i < aCount; ++i) {
    text.push_back(kHex[aBytes[i] >> 4]);
    text.push_back(kHex[aBytes[i] & 0xF]);
  }
  return text;
}

std::string QuotedEscaped(std::string_view aText) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(aText.size() + 2);
  out.push_back('"');
  for (char c : aText) {
    const auto code = static_cast<unsigned char>(c);
    switch (c) {
    case '\b':
      out += "\\b";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\r':
      out += "\\r";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      if (code < 32) {
        out += "\\u00";
        out.push_back(kHex[code >> 4]);
        out.push_back(kHex[code & 0xF]);
      } else {
        out.push_back(c);
      }
    }
  }
  out.push_back('"');
  return out;
}

// Bytes read from a stream as text: kept when they are UTF-8, else decoded with U+FFFD replacements.
std::string Utf8Text(std::string aBytes) {
  if (IsValidUtf8(aBytes)) return aBytes;
  return ToUtf8(aBytes, CP_UTF8);
}

// Element names and regular-expression parts end at the first zero byte.
std::string ReadCString(TStream& aStream) {
  // Reads byte by byte up to the terminator, which is consumed but not kept.
  std::string bytes;
  for (uint8_t b = TStreamEx::ReadUInt8(aStream); b != 0; b = TStreamEx::ReadUInt8(aStream))
    bytes.push_back(static_cast<char>(b));
  return Utf8Text(std::move(bytes));
}

void WriteCString(TStream& aStream, std::string_view aText) {
  // A zero byte inside would end the text early and shift everything after it.
  if (aText.find('\0') != std::string_view::npos)
    throw EBSONException("BSON text contains a zero byte: " + std::string(aText.substr(0, aText.find('\0'))));
  // Written without a length prefix: the text, then one zero byte.
  aStream.WriteBuffer(aText.data(), static_cast<int64_t>(aText.size()));
  TStreamEx::WriteUInt8(aStream, 0);
}

std::string ReadString(TStream& aStream) {
  // The stored length counts the terminating zero, so "ab" is stored as 3 followed by 'a', 'b', 0.
  // A length of 0 returns empty text and reads no terminator.
  const int32_t length = TStreamEx::ReadInt32(aStream);
  // No writer gives a negative length: one is a failed consistency check of the reader.
  QEL_ASSERT(length >= 0, "");
  if (length == 0) return std::string();
  // The declared size goes through CheckRemaining before a buffer of that size is allocated.
  TStreamEx::CheckRemaining(aStream, length - 1);
  std::string bytes(static_cast<size_t>(length - 1), '\0');
  aStream.ReadBuffer(bytes.data(), length - 1);
  // The terminator byte is consumed without being checked.
  TStreamEx::ReadUInt8(aStream);
  return Utf8Text(std::move(bytes));
}

void WriteString(TStream& aStream, std::string_view aText) {
  // The stored length is size + 1, so size must stay below the int32 maximum for it to fit. Unlike
  // WriteCString, zero bytes inside are allowed, because the length prefix carries the size.
  if (aText.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EBSONException("BSON string too long");
  TStreamEx::WriteInt32(aStream, static_cast<int32_t>(aText.size() + 1));
  aStream.WriteBuffer(aText.data(), static_cast<int64_t>(aText.size()));
  TStreamEx::WriteUInt8(aStream, 0);
}

// Fills the whole array, so its size N sets how many bytes each fixed-width field takes from the
// stream.
template <size_t N> void ReadFixed(TStream& aStream, std::array<uint8_t, N>& aBytes) {
  aStream.ReadBuffer(aBytes.data(), N);
}

// The GUID of binary data: big-endian fields for subtype 4, memory order otherwise; fewer than 16 bytes
// raise the GUID byte-array error.
TGUID GUIDFromData(const TBytes& aData, uint8_t aSubtype) {
  // Only the first 16 bytes of longer data are used. The second argument asks for big-endian
  // reading only for subtype 4.
  if (aData.size() <= 16) return TGUIDEx::Create(aData, aSubtype == kSubtypeUUID);
  return TGUIDEx::Create(TBytes(aData.begin(), aData.begin() + 16), aSubtype == kSubtypeUUID);
}

// Whether the reader drops elements of this code.
bool IsDropped(uint8_t aType) {
  // Elements of these codes are still read in full by their own ReadStream, so the stream stays in
  // step; they just never reach the item list.
  return aType == kUndefined || aType == kDBRef || aType == kSymbol || aType == kScopedJS ||
         aType == kDecimal;
}

// Recovers the implementation behind an interface value. A nil value, or one of another
// implementation, raises kNotImplemented.
TBSONValue* ValueImp(IBSONValue* aValue) {
  auto* imp = aValue ? dynamic_cast<TBSONValue*>(aValue->GetImp()) : nullptr;
  if (!imp) throw Exception(kNotImplemented);
  return imp;
}

// Same rule for documents: only a TBSONDocument behind the interface is accepted.
TBSONDocument* DocumentImp(IBSONAncestor* aDocument) {
  auto* imp = aDocument ? dynamic_cast<TBSONDocument*>(aDocument->GetImp()) : nullptr;
  if (!imp) throw Exception(kNotImplemented);
  return imp;
}

// The document to place into aHolder (nil: a free-standing value): a new one for nil, else aDocument
// itself, linked.
TRef<TBSONDocument> LinkDocument(IBSONAncestor* aDocument, const TBSONDocument* aHolder) {
  // A new document is linked at once, so it can never be placed into a second holder later.
  if (!aDocument) {
    TRef<TBSONDocument> created = MakeRef<TBSONDocument>();
    created->Link(nullptr);
    return created;
  }
  // Link raises when the document already has a holder or when aHolder lies inside it. On success
  // the same document, not a copy, is shared with the caller.
  TBSONDocument* imp = DocumentImp(aDocument);
  imp->Link(aHolder);
  return TRef<TBSONDocument>(imp);
}

// Whether aTarget is aStart or lies anywhere inside it.
bool Reaches(const TBSONDocument* aStart, const TBSONDocument* aTarget) {
  // Walks with an explicit stack, so deep nesting costs heap memory, not native stack. The visited
  // set stops a document reached twice from being walked again.
  std::vector<const TBSONDocument*> pending{aStart};
  std::unordered_set<const TBSONDocument*> visited;
  while (!pending.empty()) {
    const TBSONDocument* document = pending.back();
    pending.pop_back();
    if (document == aTarget) return true;
    if (!visited.insert(document).second) continue;
    const TBSONValueList& items = document->ItemList();
    for (int32_t i = 0; i < items.Count(); ++i)
      if (auto* holder = dynamic_cast<TBSONDocumentValue*>(items.Items(i)))
        pending.push_back(holder->Document());
  }
  return false;
}

TBSONObjectID ObjectIDFromText(const std::string& aText) {
  TBSONObjectID id{};
  // A text whose character count differs from the identifier's byte count returns the
  // value-initialized identifier. The check counts UTF-8 characters, while the loop below walks
  // bytes.
  if (Utf8Length(aText) != id.size()) return id;
  for (size_t i = 0; i < aText.size(); ++i) {
    // Each character must be a decimal digit and is stored as its digit value, one per byte: "7"
    // becomes the byte 7. The error quotes the first character of the text from the bad position
    // on.
    if (aText[i] < '0' || aText[i] > '9') {
      const std::string_view rest = std::string_view(aText).substr(i);
      throw EConvertError(Format("'%s' is not a valid integer value", {Utf8Left(rest, 1)}));
    }
    id[i] = static_cast<uint8_t>(aText[i] - '0');
  }
  return id;
}

} // namespace

// ---- Time stamps ----

TTimeStamp DateTimeToTimeStamp(TDateTime aDateTime) {
  // Example: 1.5 gives day 1 and 43200000 ms, stored as Date 693595 and Time 43200000. The 7e8-day
  // bound keeps day + 693594 within int32.
  const double days = LinearDays(aDateTime);
  if (!(std::fabs(days) < 7.0e8))
    throw EConvertError("Invalid date-time value: " + FloatToStrGeneral(aDateTime));
  int64_t day = static_cast<int64_t>(std::floor(days));
  int64_t msecs = std::llround((days - static_cast<double>(day)) * kMSecsPerDay);
  // Rounding can reach a whole day when the time is within half a millisecond of midnight. That
  // day is carried forward so that Time stays below 86400000.
  if (msecs >= static_cast<int64_t>(kMSecsPerDay)) {
    msecs -= static_cast<int64_t>(kMSecsPerDay);
    ++day;
  }
  return TTimeStamp{static_cast<int32_t>(msecs), static_cast<int32_t>(day + kTimeStampDateDelta)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& aTimeStamp) {
  // Inverse through the linear day count: Date 693595 with Time 43200000 gives 1.5.
  return FromLinearDays(static_cast<double>(aTimeStamp.Date - kTimeStampDateDelta) +
                        aTimeStamp.Time / kMSecsPerDay);
}

void TBSONTimestamp::Initialize(const TTimeStamp& aTimestamp, int32_t anIncrement) {
  Timestamp = aTimestamp;
  Increment = anIncrement;
}

TBSONTimestamp TBSONTimestamp::Create(const TTimeStamp& aTimestamp, int32_t anIncrement) {
  TBSONTimestamp result;
  result.Initialize(aTimestamp, anIncrement);
  return result;
}

// Equal only when both the time stamp, through its ==, and the increment match.
bool TBSONTimestamp::IsEqual(const TBSONTimestamp& aBSONTimestamp) const {
  return Timestamp == aBSONTimestamp.Timestamp && Increment == aBSONTimestamp.Increment;
}

// ---- TBSONValue ----

TBSONValue::TBSONValue(std::string aName, uint8_t aType)
    : FName(std::move(aName)), FType(aType), FIsNull(aType == kNull) {}

// Maps a stream type code to an empty value of its class, which ReadStream then fills. Undefined
// becomes a plain null value, and MaxKey and MinKey become bare values that keep their own code.
// Any other code raises, which ends the document read.
TRef<TBSONValue> TBSONValue::CreateByType(const std::string& aName, uint8_t anElementType) {
  switch (anElementType) {
  case kDouble:
    return MakeRef<TBSONDoubleValue>(aName);
  case kString:
    return MakeRef<TBSONStringValue>(aName);
  case kObject:
    return MakeRef<TBSONObjectValue>(aName, nullptr);
  case kArray:
    return MakeRef<TBSONArrayValue>(aName, nullptr);
  case kBinary:
    return MakeRef<TBSONBinaryValue>(aName);
  case kUndefined:
    return MakeRef<TBSONValue>(aName, kNull);
  case kObjectID:
    return MakeRef<TBSONObjectIDValue>(aName);
  case kBoolean:
    return MakeRef<TBSONBooleanValue>(aName);
  case kDatetime:
    return MakeRef<TBSONDatetimeValue>(aName);
  case kNull:
    return MakeRef<TBSONValue>(aName, kNull);
  case kRegEx:
    return MakeRef<TBSONRegExValue>(aName);
  case kDBRef:
    return MakeRef<TBSONDBRefValue>(aName);
  case kJS:
    return MakeRef<TBSONJSValue>(aName);
  case kSymbol:
    return MakeRef<TBSONSymbolValue>(aName);
  case kScopedJS:
    return MakeRef<TBSONScopedJSValue>(aName);
  case kInt:
    return MakeRef<TBSONIntValue>(aName);
  case kTimestamp:
    return MakeRef<TBSONTimestampValue>(aName);
  case kInt64:
    return MakeRef<TBSONInt64Value>(aName);
  case kDecimal:
    return MakeRef<TBSONDecimalValue>(aName);
  case kMaxKey:
  case kMinKey:
    return MakeRef<TBSONValue>(aName, anElementType);
  default:
    throw EBSONException("unimplemented element handler " + std::to_string(anElementType));
  }
}

std::string TBSONValue::ToString() {
  // Prints one element as its quoted name, a colon and its content, such as "n" : 5. ArrayText
  // uses ContentText alone.
  return "\"" + FName + "\" : " + ContentText();
}

// Every element is laid out as a type byte, then the name as a zero-terminated text, then the
// payload that the subclass writes.
void TBSONValue::WriteStream(TStream& aStream) {
  TStreamEx::WriteUInt8(aStream, FType);
  WriteCString(aStream, FName);
  WritePayload(aStream);
}

// Copies only the name and type, which is all that a null, MaxKey or MinKey value has.
TRef<IBSONValue> TBSONValue::Clone() {
  return MakeRef<TBSONValue>(FName, FType);
}

bool TBSONValue::IsString() {
  return FType == kString;
}
bool TBSONValue::IsInt64() {
  return FType == kInt64;
}

int32_t TBSONValue::AsInteger() {
  // The base As methods serve null values. A null value reads as 0, empty or false; any other
  // value that does not override the method raises a conversion error. The base Set methods always
  // raise.
  if (!FIsNull) RaiseConvert("Integer");
  return 0;
}
void TBSONValue::SetAsInteger(int32_t) {
  RaiseConvert("Integer");
}

double TBSONValue::AsDouble() {
  if (!FIsNull) RaiseConvert("Double");
  return 0;
}
void TBSONValue::SetAsDouble(double) {
  RaiseConvert("Double");
}

int64_t TBSONValue::AsInt64() {
  if (!FIsNull) RaiseConvert("Int64");
  return 0;
}
void TBSONValue::SetAsInt64(int64_t) {
  RaiseConvert("Int64");
}

std::string TBSONValue::AsString() {
  if (!FIsNull) RaiseConvert("String");
  return std::string();
}
std::string TBSONValue::AsStringDef(const std::string& aDefault) {
  // For a non-null value the virtual AsString answers, so a string subclass gives its text and any
  // other type raises.
  return FIsNull ? aDefault : AsString();
}
void TBSONValue::SetAsString(const std::string&) {
  RaiseConvert("string");
}

bool TBSONValue::AsBoolean() {
  if (!FIsNull) RaiseConvert("Boolean");
  return false;
}
bool TBSONValue::AsBooleanDef(bool aDefault) {
  return FIsNull ? aDefault : AsBoolean();
}
void TBSONValue::SetAsBoolean(bool) {
  RaiseConvert("Boolean");
}

TBytes TBSONValue::AsBinary() {
  if (!FIsNull) RaiseConvert("TBytes");
  return TBytes();
}
void TBSONValue::SetAsBinary(const TBytes&) {
  RaiseConvert("TBytes");
}

TGUID TBSONValue::AsGUID() {
  if (!FIsNull) RaiseConvert("TGUID");
  return TGUID();
}
void TBSONValue::SetAsGUID(const TGUID&) {
  RaiseConvert("TGUID");
}

TDateTime TBSONValue::AsDateTime() {
  if (!FIsNull) RaiseConvert("TDateTime");
  return 0;
}
void TBSONValue::SetAsDateTime(TDateTime) {
  RaiseConvert("TDateTime");
}

TBSONTimestamp TBSONValue::AsTimestamp() {
  // Raises even for a null value, unlike the other As methods.
  RaiseConvert("TBSONTimeStamp");
}
void TBSONValue::SetAsTimestamp(const TBSONTimestamp&) {
  RaiseConvert("TBSONTimeStamp");
}

// ---- Typed values ----

TBSONDoubleValue::TBSONDoubleValue(std::string aName, double aData)
    : TBSONValue(std::move(aName), kDouble), FData(aData) {}
void TBSONDoubleValue::ReadStream(TStream& aStream) {
  FData = TStreamEx::ReadDouble(aStream);
}
TRef<IBSONValue> TBSONDoubleValue::Clone() {
  return MakeRef<TBSONDoubleValue>(FName, FData);
}
std::string TBSONDoubleValue::ContentText() {
  return FloatToStrInv(FData);
}
void TBSONDoubleValue::WritePayload(TStream& aStream) {
  TStreamEx::WriteDouble(aStream, FData);
}

TBSONStringValue::TBSONStringValue(std::string aName, std::string aData, uint8_t aType)
    : TBSONValue(std::move(aName), aType), FData(std::move(aData)) {}
void TBSONStringValue::ReadStream(TStream& aStream) {
  FData = ::ReadString(aStream);
}
TRef<IBSONValue> TBSONStringValue::Clone() {
  return MakeRef<TBSONStringValue>(FName, FData);
}
std::string TBSONStringValue::ContentText() {
  // Printed with JSON escapes. The RegEx text further down is not escaped.
  return QuotedEscaped(FData);
}
void TBSONStringValue::WritePayload(TStream& aStream) {
  ::WriteString(aStream, FData);
}

TBSONDocumentValue::TBSONDocumentValue(std::string aName, uint8_t aType, TRef<TBSONDocument> aData)
    : TBSONValue(std::move(aName), aType), FData(std::move(aData)) {
  // A document made here belongs to this value as much as one passed in.
  if (!FData) FData = LinkDocument(nullptr, nullptr);
}
// Empties the held document itself, and any reference handed out by AsBSONObject or AsBSONArray
// sees the change.
void TBSONDocumentValue::Clear() {
  FData->Clear();
}
void TBSONDocumentValue::ReadStream(TStream& aStream) {
  FData->ReadStream(aStream);
}
void TBSONDocumentValue::WritePayload(TStream& aStream) {
  FData->WriteStream(aStream);
}

void TBSONDocumentValue::AssignCopy(IBSONAncestor* aDocument) {
  // A nil document leaves an empty one, so that printing and writing the value stay defined.
  // A deep copy is a new document of its own, not linked: it may be placed into a holder.
  FData = aDocument ? DocumentImp(aDocument)->CloneDocument() : MakeRef<TBSONDocument>();
}

TBSONObjectValue::TBSONObjectValue(std::string aName, TRef<TBSONDocument> aData)
    : TBSONDocumentValue(std::move(aName), kObject, std::move(aData)) {}
TRef<IBSONValue> TBSONObjectValue::Clone() {
  // A clone holds its own deep copy, so an edit on either side does not show in the other.
  return MakeRef<TBSONObjectValue>(FName, FData->CloneDocument());
}
TRef<IBSONObject> TBSONObjectValue::AsBSONObject() {
  // Returns the held document itself, so a change made through it changes this value.
  return TRef<IBSONObject>(FData.Get());
}
void TBSONObjectValue::SetAsBSONObject(const TRef<IBSONObject>& aValue) {
  AssignCopy(aValue.Get());
}
std::string TBSONObjectValue::ContentText() {
  return FData->ObjectText();
}

TBSONArrayValue::TBSONArrayValue(std::string aName, TRef<TBSONDocument> aData)
    : TBSONDocumentValue(std::move(aName), kArray, std::move(aData)) {}
TRef<IBSONValue> TBSONArrayValue::Clone() {
  return MakeRef<TBSONArrayValue>(FName, FData->CloneDocument());
}
TRef<IBSONArray> TBSONArrayValue::AsBSONArray() {
  return TRef<IBSONArray>(FData.Get());
}
void TBSONArrayValue::SetAsBSONArray(const TRef<IBSONArray>& aValue) {
  AssignCopy(aValue.Get());
}
std::string TBSONArrayValue::ContentText() {
  return FData->ArrayText();
}

TBSONBinaryValue::TBSONBinaryValue(std::string aName, TBytes aData, uint8_t aSubtype)
    : TBSONValue(std::move(aName), kBinary), FSubtype(aSubtype), FData(std::move(aData)) {}

void TBSONBinaryValue::ReadStream(TStream& aStream) {
  // Laid out as a byte count, a subtype byte, then the bytes. The count goes through
  // CheckRemaining before the bytes are read.
  const int32_t count = TStreamEx::ReadInt32(aStream);
  FSubtype = TStreamEx::ReadUInt8(aStream);
  TStreamEx::CheckRemaining(aStream, count);
  FData = ReadBytesFromStream(aStream, count);
}

TRef<IBSONValue> TBSONBinaryValue::Clone() {
  return MakeRef<TBSONBinaryValue>(FName, FData, FSubtype);
}

TGUID TBSONBinaryValue::AsGUID() {
  return GUIDFromData(FData, FSubtype);
}

void TBSONBinaryValue::SetAsGUID(const TGUID& aValue) {
  // A GUID set here is kept in memory order under subtype 3. WritePayload turns it into subtype 4
  // on output.
  FData = TGUIDEx::ToByteArray(aValue, geLittleEndian);
  FSubtype = kSubtypeUUIDOld;
}

std::string TBSONBinaryValue::ContentText() {
  // The two GUID subtypes print as GUID text; every other subtype prints as hex.
  if (FSubtype == kSubtypeUUIDOld || FSubtype == kSubtypeUUID) return "\"" + GUIDToString(AsGUID()) + "\"";
  return "\"" + HexText(FData.data(), FData.size()) + "\"";
}

void TBSONBinaryValue::WritePayload(TStream& aStream) {
  if (FData.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw EBSONException("BSON binary value too long");
  // Example: a value set through SetAsGUID (subtype 3) is written as subtype 4 with the same GUID
  // in big-endian order, so reading it back and calling AsGUID gives the same GUID. Data shorter
  // than 16 bytes raises in GUIDFromData before the tail is appended.
  uint8_t subtype = FSubtype;
  TBytes data;
  const TBytes* bytes = &FData;
  if (subtype == kSubtypeUUIDOld) {
    // Stored as the standard UUID form; bytes after the first 16 follow unchanged.
    data = TGUIDEx::ToByteArray(GUIDFromData(FData, kSubtypeUUIDOld), geBigEndian);
    data.insert(data.end(), FData.begin() + 16, FData.end());
    subtype = kSubtypeUUID;
    bytes = &data;
  }
  TStreamEx::WriteInt32(aStream, static_cast<int32_t>(bytes->size()));
  TStreamEx::WriteUInt8(aStream, subtype);
  WriteBytesToStream(aStream, *bytes);
}

TBSONObjectIDValue::TBSONObjectIDValue(std::string aName, const TBSONObjectID& aData)
    : TBSONValue(std::move(aName), kObjectID), FData(aData) {}
void TBSONObjectIDValue::ReadStream(TStream& aStream) {
  // Reads exactly as many bytes as the identifier array holds.
  ReadFixed(aStream, FData);
}
TRef<IBSONValue> TBSONObjectIDValue::Clone() {
  return MakeRef<TBSONObjectIDValue>(FName, FData);
}
std::string TBSONObjectIDValue::ContentText() {
  return "ObjectID(\"" + HexText(FData.data(), FData.size()) + "\")";
}
void TBSONObjectIDValue::WritePayload(TStream& aStream) {
  aStream.WriteBuffer(FData.data(), FData.size());
}

TBSONBooleanValue::TBSONBooleanValue(std::string aName, bool aData)
    : TBSONValue(std::move(aName), kBoolean), FData(aData) {}
void TBSONBooleanValue::ReadStream(TStream& aStream) {
  // Only the byte 1 reads as true; any other byte, 2 included, reads as false.
  FData = TStreamEx::ReadUInt8(aStream) == 1;
}
TRef<IBSONValue> TBSONBooleanValue::Clone() {
  return MakeRef<TBSONBooleanValue>(FName, FData);
}
std::string TBSONBooleanValue::ContentText() {
  return FData ? "true" : "false";
}
void TBSONBooleanValue::WritePayload(TStream& aStream) {
  TStreamEx::WriteUInt8(aStream, FData ? 1 : 0);
}

TBSONDatetimeValue::TBSONDatetimeValue(std::string aName, TDateTime aData)
    : TBSONValue(std::move(aName), kDatetime), FData(aData) {}
void TBSONDatetimeValue::ReadStream(TStream& aStream) {
  // Integer division drops the milliseconds toward zero: 1500 ms gives 1 s and -1500 ms gives -1
  // s.
  FData = UnixSecondsToDateTime(TStreamEx::ReadInt64(aStream) / 1000);
}
TRef<IBSONValue> TBSONDatetimeValue::Clone() {
  return MakeRef<TBSONDatetimeValue>(FName, FData);
}
std::string TBSONDatetimeValue::ContentText() {
  return DateTimeText(FData);
}
void TBSONDatetimeValue::WritePayload(TStream& aStream) {
  // Whole seconds, the fraction dropped toward 1970.
  TStreamEx::WriteInt64(aStream, DateTimeToUnixMSecs(FData) / 1000 * 1000);
}

TBSONRegExValue::TBSONRegExValue(std::string aName, std::string aPattern, std::string anOptions)
    : TBSONValue(std::move(aName), kRegEx), FPattern(std::move(aPattern)), FOptions(std::move(anOptions)) {}
void TBSONRegExValue::Clear() {
  FPattern.clear();
  FOptions.clear();
}
void TBSONRegExValue::ReadStream(TStream& aStream) {
  FPattern = ReadCString(aStream);
  FOptions = ReadCString(aStream);
}
TRef<IBSONValue> TBSONRegExValue::Clone() {
  return MakeRef<TBSONRegExValue>(FName, FPattern, FOptions);
}
std::string TBSONRegExValue::ContentText() {
  // Printed without escaping, so a quote inside the pattern is not marked.
  return "\"" + FPattern + "\" \"" + FOptions + "\"";
}
void TBSONRegExValue::WritePayload(TStream& aStream) {
  WriteCString(aStream, FPattern);
  WriteCString(aStream, FOptions);
}

TBSONDBRefValue::TBSONDBRefValue(std::string aName) : TBSONStringValue(std::move(aName), {}, kDBRef) {}
void TBSONDBRefValue::Clear() {
  TBSONStringValue::Clear();
  FValue = {};
}
// A string followed by a fixed-size field read into FValue. The document reader drops the whole
// element after reading it.
void TBSONDBRefValue::ReadStream(TStream& aStream) {
  TBSONStringValue::ReadStream(aStream);
  ReadFixed(aStream, FValue);
}
TRef<IBSONValue> TBSONDBRefValue::Clone() {
  // The copy's string and fixed field are set directly, because the constructor takes only the
  // name.
  TRef<TBSONDBRefValue> copy = MakeRef<TBSONDBRefValue>(FName);
  copy->FData = FData;
  copy->FValue = FValue;
  return copy;
}
void TBSONDBRefValue::WritePayload(TStream& aStream) {
  TBSONStringValue::WritePayload(aStream);
  aStream.WriteBuffer(FValue.data(), FValue.size());
}

TRef<IBSONValue> TBSONJSValue::Clone() {
  TRef<TBSONJSValue> copy = MakeRef<TBSONJSValue>(FName);
  copy->FData = FData;
  return copy;
}

TRef<IBSONValue> TBSONSymbolValue::Clone() {
  TRef<TBSONSymbolValue> copy = MakeRef<TBSONSymbolValue>(FName);
  copy->FData = FData;
  return copy;
}

TBSONScopedJSValue::TBSONScopedJSValue(std::string aName)
    : TBSONValue(std::move(aName), kScopedJS), FScope(MakeRef<TBSONDocument>()) {}
void TBSONScopedJSValue::ReadStream(TStream& aStream) {
  // The leading total length is stored but does not bound the read: the code and the scope each
  // end by their own framing.
  FLen = TStreamEx::ReadInt32(aStream);
  FCode = ::ReadString(aStream);
  FScope->ReadStream(aStream);
}
void TBSONScopedJSValue::WritePayload(TStream& aStream) {
  // The body is built in memory first, because the total length must come before it. The total
  // counts its own 4 bytes, so a 20-byte body gives 24.
  TBytesStream body;
  ::WriteString(body, FCode);
  FScope->WriteStream(body);
  TStreamEx::WriteInt32(aStream, static_cast<int32_t>(body.Size() + 4));
  WriteBytesToStream(aStream, body.Bytes());
}

TBSONIntValue::TBSONIntValue(std::string aName, int32_t aData)
    : TBSONValue(std::move(aName), kInt), FData(aData) {}
void TBSONIntValue::ReadStream(TStream& aStream) {
  FData = TStreamEx::ReadInt32(aStream);
}
TRef<IBSONValue> TBSONIntValue::Clone() {
  return MakeRef<TBSONIntValue>(FName, FData);
}
std::string TBSONIntValue::ContentText() {
  return std::to_string(FData);
}
void TBSONIntValue::WritePayload(TStream& aStream) {
  TStreamEx::WriteInt32(aStream, FData);
}

TBSONTimestampValue::TBSONTimestampValue(std::string aName, const TBSONTimestamp& aData)
    : TBSONValue(std::move(aName), kTimestamp), FData(aData) {}
void TBSONTimestampValue::Clear() {
  // Resets to the time stamp of date 0, which is Date 693594 with Time 0, and an increment of 0.
  FData = TBSONTimestamp::Create(DateTimeToTimeStamp(0), 0);
}
void TBSONTimestampValue::ReadStream(TStream& aStream) {
  // The increment comes first in the stream, then the seconds since 1970. Example: 90000 seconds
  // give Date 719164 (719163 + 1) and Time 3600000.
  const uint32_t increment = TStreamEx::ReadUInt32(aStream);
  const uint32_t seconds = TStreamEx::ReadUInt32(aStream);
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(kTimeStampUnixDate + seconds / 86400);
  stamp.Time = static_cast<int32_t>(seconds % 86400 * 1000);
  FData = TBSONTimestamp::Create(stamp, static_cast<int32_t>(increment));
}
TRef<IBSONValue> TBSONTimestampValue::Clone() {
  return MakeRef<TBSONTimestampValue>(FName, FData);
}
std::string TBSONTimestampValue::ContentText() {
  return DateTimeText(TimeStampToDateTime(FData.Timestamp));
}
void TBSONTimestampValue::WritePayload(TStream& aStream) {
  // Inverse of ReadStream: Date 719164 with Time 3600000 gives 90000. Milliseconds below a second
  // are dropped, and the uint32 cast keeps only the low 32 bits.
  const int64_t seconds =
      (static_cast<int64_t>(FData.Timestamp.Date) - kTimeStampUnixDate) * 86400 + FData.Timestamp.Time / 1000;
  TStreamEx::WriteUInt32(aStream, static_cast<uint32_t>(FData.Increment));
  TStreamEx::WriteUInt32(aStream, static_cast<uint32_t>(seconds));
}

TBSONInt64Value::TBSONInt64Value(std::string aName, int64_t aData)
    : TBSONValue(std::move(aName), kInt64), FData(aData) {}
void TBSONInt64Value::ReadStream(TStream& aStream) {
  FData = TStreamEx::ReadInt64(aStream);
}
TRef<IBSONValue> TBSONInt64Value::Clone() {
  return MakeRef<TBSONInt64Value>(FName, FData);
}
std::string TBSONInt64Value::ContentText() {
  return std::to_string(FData);
}
void TBSONInt64Value::WritePayload(TStream& aStream) {
  TStreamEx::WriteInt64(aStream, FData);
}

void TBSONDecimalValue::ReadStream(TStream& aStream) {
  // The 16 bytes are read only to keep the stream in step and are then discarded. The document
  // reader drops decimals anyway.
  std::array<uint8_t, 16> bytes;
  ReadFixed(aStream, bytes);
}
void TBSONDecimalValue::WritePayload(TStream& aStream) {
  // No decimal content is kept, so the payload is 16 zero bytes of the right width.
  const std::array<uint8_t, 16> zero{};
  aStream.WriteBuffer(zero.data(), zero.size());
}

// ---- TBSONValueList ----

void TBSONValueList::AssignFrom(const TBSONValueList& aListToCopy) {
  // Without this check, assigning a list to itself would clear the source before copying from it.
  if (&aListToCopy == this) return;
  Clear();
  for (TBSONValue* item : aListToCopy.FItems) {
    // Each item is deep-copied through Clone. ValueImp recovers the implementation and raises for
    // a clone of another implementation.
    TRef<IBSONValue> copy = item->Clone();
    FItems.Add(ValueImp(copy.Get()));
  }
}

void TBSONValueList::Clear() {
  // Deletes from the end until the list is empty.
  while (FItems.Count() > 0)
    FItems.Delete(FItems.Count() - 1);
}

void TBSONValueList::SetItem(int32_t anIndex, TBSONValue* aValue) {
  FItems.SetItems(anIndex, aValue);
}

// ---- TBSONDocument ----

TRef<IBSONObject> bson_detail::TBSONObjectSide::Clone() {
  // One TBSONDocument serves both interfaces. The object and array sides differ only in printing:
  // ObjectText shows names and ArrayText does not.
  return TRef<IBSONObject>(static_cast<TBSONDocument*>(this)->CloneDocument().Get());
}
std::string bson_detail::TBSONObjectSide::ToString() {
  return static_cast<TBSONDocument*>(this)->ObjectText();
}

TRef<IBSONArray> bson_detail::TBSONArraySide::Clone() {
  return TRef<IBSONArray>(static_cast<TBSONDocument*>(this)->CloneDocument().Get());
}
std::string bson_detail::TBSONArraySide::ToString() {
  return static_cast<TBSONDocument*>(this)->ArrayText();
}

TRef<TBSONDocument> TBSONDocument::CloneDocument() const {
  // The copy is new and unlinked, so it may still be placed into a holder.
  TRef<TBSONDocument> copy = MakeRef<TBSONDocument>();
  copy->FItems.AssignFrom(FItems);
  return copy;
}

std::string TBSONDocument::ObjectText() const {
  // Example: items n = 1 and s = "a" print as {"n" : 1, "s" : "a"}.
  std::string text = "{";
  for (int32_t i = 0; i < FItems.Count(); ++i) {
    if (i > 0) text += ", ";
    text += FItems.Items(i)->ToString();
  }
  return text + "}";
}

std::string TBSONDocument::ArrayText() const {
  // Names are left out and each item gets a leading space, so items 1 and 2 print as [ 1,  2].
  std::string text = "[";
  for (int32_t i = 0; i < FItems.Count(); ++i) {
    if (i > 0) text += ", ";
    text += " " + FItems.Items(i)->ContentText();
  }
  return text + "]";
}

void TBSONDocument::Link(const TBSONDocument* aHolder) {
  // A document may have only one holder, so a second Link raises. The cycle check runs before the
  // flag is set, so a refused link leaves the document free to be placed elsewhere.
  if (FAlreadyLinked) throw EBSONAlreadyLinkedException(kAlreadyLinked);
  if (aHolder && Reaches(this, aHolder)) throw EBSONException(kContainsItself);
  FAlreadyLinked = true;
}

void TBSONDocument::CheckNoCycle(TBSONValue* aValue, const TBSONDocument* aHolder) {
  // Only object and array values can close a cycle. The value is refused if the holder lies
  // anywhere inside the value's own document.
  if (auto* holder = dynamic_cast<TBSONDocumentValue*>(aValue))
    if (Reaches(holder->Document(), aHolder)) throw EBSONException(kContainsItself);
}

void TBSONDocument::ReadStream(TStream& aStream) {
  // The guard is held for this whole call. Nested documents read through object and array values
  // come back here, and each counts one more level.
  TReadDepth depth;
  Clear();
  const int32_t totalLength = TStreamEx::ReadInt32(aStream);
  // Only a declared length beyond the stream's whole size is refused here.
  if (totalLength > aStream.Size()) throw Exception(kStructureError);
  // The declared length is not relied on otherwise: the elements run to the terminating zero.
  for (uint8_t type = TStreamEx::ReadUInt8(aStream); type != 0; type = TStreamEx::ReadUInt8(aStream)) {
    const std::string name = ReadCString(aStream);
    TRef<TBSONValue> value = TBSONValue::CreateByType(name, type);
    // Every element reads its payload, even one of a dropped type, so the next type byte is found
    // where it should be.
    value->ReadStream(aStream);
    // A failure part way raises with the elements read so far still in the document, since Clear
    // ran before the loop.
    if (!IsDropped(type)) FItems.Add(value.Get());
  }
}

void TBSONDocument::WriteStream(TStream& aStream) {
  // Elements go to a memory stream first so that the length can precede them. The total is the
  // elements + 4 for the length field + 1 for the terminating zero, so an empty document takes 5
  // bytes.
  TBytesStream elements;
  for (int32_t i = 0; i < FItems.Count(); ++i)
    FItems.Items(i)->WriteStream(elements);
  if (elements.Size() > std::numeric_limits<int32_t>::max() - 5)
    throw EBSONException("BSON document too large");
  TStreamEx::WriteInt32(aStream, static_cast<int32_t>(elements.Size() + 5));
  WriteBytesToStream(aStream, elements.Bytes());
  TStreamEx::WriteUInt8(aStream, 0);
}

void TBSONDocument::CheckNewName(const std::string& aName) {
  // Names are matched by a linear search, and a duplicate raises. The array adds skip this check,
  // so their items all share the empty name.
  if (IndexOf(aName) != -1) throw Exception(Format(kAlreadyExists, {aName}));
}

TRef<IBSONValue> TBSONDocument::AppendNamed(const std::string& aName, TRef<TBSONValue> aValue) {
  CheckNewName(aName);
  return AppendItem(std::move(aValue));
}

TRef<IBSONValue> TBSONDocument::AppendItem(TRef<TBSONValue> aValue) {
  FItems.Add(aValue.Get());
  return TRef<IBSONValue>(aValue.Get());
}

TRef<IBSONValue> TBSONDocument::Add(const std::string& aName, const TRef<IBSONValue>& aValue) {
  CheckNewName(aName);
  // A nil or null value is replaced by a new null element under aName, so the shared TBSON::Null()
  // value is never placed or renamed.
  if (!aValue || aValue->IsNull()) return AppendItem(MakeRef<TBSONValue>(aName, kNull));
  TBSONValue* value = ValueImp(aValue.Get());
  CheckNoCycle(value, this);
  // The caller's value itself is placed and renamed, not copied. A value already in another
  // document then carries aName there too.
  value->FName = aName;
  return AppendItem(TRef<TBSONValue>(value));
}

TRef<IBSONValue> TBSONDocument::AddNull(const std::string& aName) {
  return AppendNamed(aName, MakeRef<TBSONValue>(aName, kNull));
}
TRef<IBSONValue> TBSONDocument::AddInteger(const std::string& aName, int32_t aValue) {
  return AppendNamed(aName, MakeRef<TBSONIntValue>(aName, aValue));
}
TRef<IBSONValue> TBSONDocument::AddDouble(const std::string& aName, double aValue) {
  return AppendNamed(aName, MakeRef<TBSONDoubleValue>(aName, aValue));
}
TRef<IBSONValue> TBSONDocument::AddInt64(const std::string& aName, int64_t aValue) {
  return AppendNamed(aName, MakeRef<TBSONInt64Value>(aName, aValue));
}
TRef<IBSONValue> TBSONDocument::AddString(const std::string& aName, const std::string& aValue) {
  return AppendNamed(aName, MakeRef<TBSONStringValue>(aName, aValue));
}
TRef<IBSONValue> TBSONDocument::AddBoolean(const std::string& aName, bool aValue) {
  return AppendNamed(aName, MakeRef<TBSONBooleanValue>(aName, aValue));
}
TRef<IBSONValue> TBSONDocument::AddBinary(const std::string& aName, const TBytes& aValue) {
  return AppendNamed(aName, MakeRef<TBSONBinaryValue>(aName, aValue));
}
TRef<IBSONValue> TBSONDocument::AddGUID(const std::string& aName, const TGUID& aValue) {
  // A GUID element is stored as binary subtype 3 through SetAsGUID.
  TRef<TBSONBinaryValue> value = MakeRef<TBSONBinaryValue>(aName);
  value->SetAsGUID(aValue);
  return AppendNamed(aName, value);
}
TRef<IBSONValue> TBSONDocument::AddDateTime(const std::string& aName, TDateTime aValue) {
  return AppendNamed(aName, MakeRef<TBSONDatetimeValue>(aName, aValue));
}
TRef<IBSONValue> TBSONDocument::AddTimestamp(const std::string& aName, const TBSONTimestamp& aValue) {
  return AppendNamed(aName, MakeRef<TBSONTimestampValue>(aName, aValue));
}
TRef<IBSONValue> TBSONDocument::AddObjectID(const std::string& aName, const std::string& aValue) {
  CheckNewName(aName);
  // The name is checked before the text is converted, so a duplicate name raises before a bad
  // identifier does.
  return AppendItem(MakeRef<TBSONObjectIDValue>(aName, ObjectIDFromText(aValue)));
}

TRef<IBSONObject> TBSONDocument::AddObject(const std::string& aName, const TRef<IBSONObject>& anObject) {
  CheckNewName(aName);
  // The passed document, or a new one when it is nil, is linked to this one and returned. The
  // caller then fills the very document stored here, which JSONToBSONObject relies on when it
  // passes nil.
  TRef<TBSONDocument> document = LinkDocument(anObject.Get(), this);
  AppendItem(MakeRef<TBSONObjectValue>(aName, document));
  return TRef<IBSONObject>(document.Get());
}

TRef<IBSONArray> TBSONDocument::AddArray(const std::string& aName, const TRef<IBSONArray>& anArray) {
  CheckNewName(aName);
  TRef<TBSONDocument> document = LinkDocument(anArray.Get(), this);
  AppendItem(MakeRef<TBSONArrayValue>(aName, document));
  return TRef<IBSONArray>(document.Get());
}

int32_t TBSONDocument::IndexOf(const std::string& aName) {
  for (int32_t i = 0; i < FItems.Count(); ++i)
    if (FItems.Items(i)->FName == aName) return i;
  return -1;
}

TRef<IBSONValue> TBSONDocument::Values(const std::string& aName) {
  const int32_t index = IndexOf(aName);
  // A missing name gives the shared null value, not nil.
  return index == -1 ? TBSON::Null() : Items(index);
}

void TBSONDocument::SetValues(const std::string& aName, const TRef<IBSONValue>& aValue) {
  QEL_ASSERT(aValue, "TBSONDocument.Values: no value given");
  TRef<TBSONValue> value(ValueImp(aValue.Get()));
  // The shared null value never takes a name: a new null value goes in in its place.
  if (aValue == TBSON::Null()) value = MakeRef<TBSONValue>(aName, kNull);
  const int32_t index = IndexOf(aName);
  if (index != -1) {
    TBSONValue* existing = FItems.Items(index);
    // A named element can be replaced only by a value of the same type, unless the existing one is
    // null: an Int under "n" cannot become a String.
    if (!existing->IsNull() && existing->FType != value->FType) throw EInvalidCast(kInvalidCast);
  }
  CheckNoCycle(value.Get(), this);
  value->FName = aName;
  if (index == -1)
    FItems.Add(value.Get());
  else
    FItems.SetItem(index, value.Get());
}

TRef<IBSONValue> TBSONDocument::AddNull() {
  return AppendItem(MakeRef<TBSONValue>(std::string(), kNull));
}
TRef<IBSONValue> TBSONDocument::AddInteger(int32_t aValue) {
  // Array elements are stored with empty names and without the duplicate check.
  return AppendItem(MakeRef<TBSONIntValue>("", aValue));
}
TRef<IBSONValue> TBSONDocument::AddDouble(double aValue) {
  return AppendItem(MakeRef<TBSONDoubleValue>("", aValue));
}
TRef<IBSONValue> TBSONDocument::AddInt64(int64_t aValue) {
  return AppendItem(MakeRef<TBSONInt64Value>("", aValue));
}
TRef<IBSONValue> TBSONDocument::AddString(const std::string& aValue) {
  return AppendItem(MakeRef<TBSONStringValue>("", aValue));
}
TRef<IBSONValue> TBSONDocument::AddBoolean(bool aValue) {
  return AppendItem(MakeRef<TBSONBooleanValue>("", aValue));
}
TRef<IBSONValue> TBSONDocument::AddBinary(const TBytes& aValue) {
  return AppendItem(MakeRef<TBSONBinaryValue>("", aValue));
}
TRef<IBSONValue> TBSONDocument::AddGUID(const TGUID& aValue) {
  TRef<TBSONBinaryValue> value = MakeRef<TBSONBinaryValue>("");
  value->SetAsGUID(aValue);
  return AppendItem(value);
}
TRef<IBSONValue> TBSONDocument::AddDateTime(TDateTime aValue) {
  return AppendItem(MakeRef<TBSONDatetimeValue>("", aValue));
}
TRef<IBSONValue> TBSONDocument::AddTimestamp(const TBSONTimestamp& aValue) {
  return AppendItem(MakeRef<TBSONTimestampValue>("", aValue));
}
TRef<IBSONValue> TBSONDocument::AddObjectID(const std::string& aValue) {
  return AppendItem(MakeRef<TBSONObjectIDValue>("", ObjectIDFromText(aValue)));
}
TRef<IBSONObject> TBSONDocument::AddObject(const TRef<IBSONObject>& anObject) {
  TRef<TBSONDocument> document = LinkDocument(anObject.Get(), this);
  AppendItem(MakeRef<TBSONObjectValue>("", document));
  return TRef<IBSONObject>(document.Get());
}
TRef<IBSONArray> TBSONDocument::AddArray(const TRef<IBSONArray>& anArray) {
  TRef<TBSONDocument> document = LinkDocument(anArray.Get(), this);
  AppendItem(MakeRef<TBSONArrayValue>("", document));
  return TRef<IBSONArray>(document.Get());
}

void TBSONDocument::Delete(int32_t anIndex) {
  // An index out of range is ignored without raising.
  if (anIndex >= 0 && anIndex < FItems.Count()) FItems.Delete(anIndex);
}

// ---- TBSON ----

TRef<IBSONObject> TBSON::CreateBSONObject() {
  return TRef<IBSONObject>(MakeRef<TBSONDocument>().Get());
}
TRef<IBSONArray> TBSON::CreateBSONArray() {
  return TRef<IBSONArray>(MakeRef<TBSONDocument>().Get());
}
TRef<IBSONValue> TBSON::IntValue(int32_t aValue) {
  return MakeRef<TBSONIntValue>("", aValue);
}
TRef<IBSONValue> TBSON::DoubleValue(double aValue) {
  return MakeRef<TBSONDoubleValue>("", aValue);
}
TRef<IBSONValue> TBSON::Int64Value(int64_t aValue) {
  return MakeRef<TBSONInt64Value>("", aValue);
}
TRef<IBSONValue> TBSON::StringValue(const std::string& aValue) {
  return MakeRef<TBSONStringValue>("", aValue);
}
TRef<IBSONValue> TBSON::BooleanValue(bool aValue) {
  return MakeRef<TBSONBooleanValue>("", aValue);
}
TRef<IBSONValue> TBSON::BinaryValue(const TBytes& aValue) {
  return MakeRef<TBSONBinaryValue>("", aValue);
}
TRef<IBSONValue> TBSON::GUIDValue(const TGUID& aValue) {
  TRef<TBSONBinaryValue> value = MakeRef<TBSONBinaryValue>("");
  value->SetAsGUID(aValue);
  return value;
}
TRef<IBSONValue> TBSON::DateTimeValue(TDateTime aValue) {
  return MakeRef<TBSONDatetimeValue>("", aValue);
}
TRef<IBSONValue> TBSON::TimestampValue(const TBSONTimestamp& aValue) {
  return MakeRef<TBSONTimestampValue>("", aValue);
}
TRef<IBSONValue> TBSON::ObjectValue(const TRef<IBSONObject>& aValue) {
  return MakeRef<TBSONObjectValue>("", LinkDocument(aValue.Get(), nullptr));
}
TRef<IBSONValue> TBSON::ArrayValue(const TRef<IBSONArray>& aValue) {
  return MakeRef<TBSONArrayValue>("", LinkDocument(aValue.Get(), nullptr));
}

TRef<IBSONValue> TBSON::Null() {
  // One null value shared by the whole program and made on first use. SetValues compares against
  // it, and Values returns it for missing names.
  static const TRef<IBSONValue> kNullValue = MakeRef<TBSONValue>(std::string(), kNull);
  return kNullValue;
}

TRef<IBSONArray> TBSON::ToBSONArray(const std::vector<std::string>& aValue, bool aNullIfEmpty) {
  // With the flag set, an empty input gives nil instead of an empty array.
  if (aNullIfEmpty && aValue.empty()) return nullptr;
  TRef<IBSONArray> array = CreateBSONArray();
  for (const std::string& text : aValue)
    array->AddString(text);
  return array;
}

std::vector<std::string> TBSON::ToStringArray(const TRef<IBSONArray>& aValue) {
  std::vector<std::string> texts;
  if (!aValue) return texts;
  const int32_t count = aValue->Count();
  texts.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    texts.push_back(aValue->Items(i)->AsString());
  return texts;
}

TRef<IBSONObject> TBSON::LoadBSONObjectFromFile(const std::string& aFileName) {
  // The file is opened for reading and denies writes by others while the document is read.
  TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
  TRef<IBSONObject> object = CreateBSONObject();
  object->ReadStream(stream);
  return object;
}

TRef<IBSONArray> TBSON::LoadBSONArrayFromFile(const std::string& aFileName) {
  TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
  TRef<IBSONArray> array = CreateBSONArray();
  array->ReadStream(stream);
  return array;
}

void TBSON::SaveToFile(IBSONAncestor* aBSONDocument, const std::string& aFileName) {
  if (!aBSONDocument) return;
  // Written in memory first, so that a value that cannot be written leaves an existing file alone.
  TBytesStream bytes;
  aBSONDocument->WriteStream(bytes);
  TFileStream file(aFileName, fmCreate);
  WriteBytesToStream(file, bytes.Bytes());
}

TBytes TBSON::BSONObjectToBytes(const TRef<IBSONObject>& aBSONObject) {
  // Nil gives empty bytes, and BSONObjectFromBytes turns empty bytes into an empty object, not
  // nil.
  if (!aBSONObject) return TBytes();
  TBytesStream stream;
  aBSONObject->WriteStream(stream);
  return stream.TakeBytes();
}

TBytes TBSON::BSONArrayToBytes(const TRef<IBSONArray>& aBSONArray) {
  if (!aBSONArray) return TBytes();
  TBytesStream stream;
  aBSONArray->WriteStream(stream);
  return stream.TakeBytes();
}

TRef<IBSONObject> TBSON::BSONObjectFromBytes(const TBytes& aValue) {
  TRef<IBSONObject> object = CreateBSONObject();
  // Empty input gives an empty document without reading. Any other input must hold a whole
  // document.
  if (!aValue.empty()) {
    TBytesStream stream(aValue);
    object->ReadStream(stream);
  }
  return object;
}

TRef<IBSONArray> TBSON::BSONArrayFromBytes(const TBytes& aValue) {
  TRef<IBSONArray> array = CreateBSONArray();
  if (!aValue.empty()) {
    TBytesStream stream(aValue);
    array->ReadStream(stream);
  }
  return array;
}

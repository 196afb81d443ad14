/*
 * Implements a JSON document model of values, objects with named pairs and arrays, along with a
 * compact text writer and a parser built on the RapidJSON SAX reader. Each value holds a tagged
 * TInternalJSONValue, objects keep their pairs in a TJSONPairList with a lazy name index, and
 * arrays keep value references in a vector. Every insertion passes through TJSONLinks. It refuses
 * an object or array that is already flagged as linked, and any insertion that would let a
 * container reach itself. Text is produced by recursion through AppendValueText, AppendObjectText
 * and AppendArrayText. Parsing feeds reader events into TJSONBuilder, which grows the tree
 * top-down through the same Add methods, so parsed trees obey the same link and name rules.
 */
#include "Libraries/QelLib/serial/QelLib.JSON.Classes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <locale.h>
#include <unordered_set>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "Libraries/QelLib/foundation/GuidUtils.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"

namespace {

// Format pattern whose single %s is filled with the property name by CheckNewName.
const char* const kAlreadyExists = "Свойство с именем \"%s\" уже существует";
// Raised by TJSONLinks::Link when the object being added already carries the linked flag.
const char* const kObjectLinked =
    "Ошибка добавления объекта: добавляемый JSON-объект уже принадлежит другому "
    "JSON-объекту или JSON-массиву";
// Raised by TJSONLinks::Link when the array being added already carries the linked flag.
const char* const kArrayLinked = "Ошибка добавления массива: добавляемый JSON-массив уже принадлежит другому "
                                 "JSON-объекту или JSON-массиву";
// Raised by CheckNoCycle whenever an insertion would make a holder reachable from the item added
// to it.
const char* const kContainsItself =
    "Ошибка добавления: JSON-объект или JSON-массив не может содержать сам себя";

// Deeper texts are refused: every level costs native stack in copying, comparing and freeing the model.
constexpr size_t kMaxParseDepth = 512;

// Wraps raw content in a new reference-counted value of this file's value implementation.
TRef<IJSONValue> NewValue(TInternalJSONValue aContent) {
  return MakeRef<TJSONValueImp>(std::move(aContent));
}

// The type tag comes from whichever TJSONValue constructor accepts T, so the overload chosen for
// aValue decides the stored JSON type.
template <class T> TRef<IJSONValue> NewValueOf(const T& aValue) {
  return NewValue(TJSONValue(aValue).FInternalJSONValue);
}

// Shared by TJSONObjectImp::Pairs and TJSONArrayImp::CheckIndex for any index outside
// 0..Count()-1.
[[noreturn]] void RaiseOutOfRange() {
  throw EArgumentOutOfRangeException("Argument out of range");
}

} // namespace

// ---- Links between holders and containers ----

// Keeps the model free of cycles: a container is linked into one holder only, and nothing may come to
// hold itself (the text, copy and comparison would never end, and the counts would never drop).
class TJSONLinks {
public:
  // Whether aTarget is aStart or lies anywhere inside it; aStart and aTarget are values or containers.
  static bool Reaches(const IInterface* aStart, const IInterface* aTarget) {
    // A null start reaches nothing, even when aTarget is null too.
    if (!aStart) return false;
    // The identity test catches adding a value, object or array directly into itself before any
    // walk starts.
    if (aStart == aTarget) return true;
    std::vector<const IInterface*> pending;
    PushChildren(aStart, pending);
    // Scalars and empty containers have no children, so the visited set is never allocated for
    // them.
    if (pending.empty()) return false;
    // The same container can be reached through several wrappers (AsJSONValue makes a new one per
    // call), so each node is expanded once at most.
    std::unordered_set<const IInterface*> visited;
    while (!pending.empty()) {
      // Depth-first with an explicit stack, so a deep tree costs heap rather than native stack.
      const IInterface* node = pending.back();
      pending.pop_back();
      if (node == aTarget) return true;
      // A node is compared with aTarget every time it is popped, but its children are pushed only
      // on its first visit.
      if (visited.insert(node).second) PushChildren(node, pending);
    }
    return false;
  }

  // Example: object A holds array B; adding A into B calls Reaches(A, B), which finds B through
  // A's pair value and throws.
  static void CheckNoCycle(const IInterface* anAdded, const IInterface* aHolder) {
    if (Reaches(anAdded, aHolder)) throw EQelSysJSONException(kContainsItself);
  }

  // Raises when the container is linked already; otherwise checks the cycle and marks it linked.
  static void Link(const TRef<IJSONObject>& anObject, const IInterface* aHolder) {
    // Only this file's implementations carry the linked flag; any other implementation gets the
    // cycle check alone.
    auto* imp = dynamic_cast<TJSONObjectImp*>(anObject.Get());
    // The linked test comes before the cycle test, so an already linked container always reports
    // the linked error.
    if (imp && imp->FAlreadyLinked) throw EQelSysJSONAlreadyLinkedException(kObjectLinked);
    CheckNoCycle(anObject.Get(), aHolder);
    // The flag is set only after the cycle check passes, so a refused insertion leaves the
    // container free to be linked elsewhere.
    if (imp) imp->FAlreadyLinked = true;
  }

  static void Link(const TRef<IJSONArray>& anArray, const IInterface* aHolder) {
    auto* imp = dynamic_cast<TJSONArrayImp*>(anArray.Get());
    if (imp && imp->FAlreadyLinked) throw EQelSysJSONAlreadyLinkedException(kArrayLinked);
    CheckNoCycle(anArray.Get(), aHolder);
    if (imp) imp->FAlreadyLinked = true;
  }

private:
  // A value contributes its object or array, an object its pair values, and an array its items.
  // Nodes of other implementations add nothing, so the walk cannot see inside them.
  static void PushChildren(const IInterface* aNode, std::vector<const IInterface*>& aPending) {
    if (auto* value = dynamic_cast<const TJSONValueImp*>(aNode)) {
      const TInternalJSONValue& content = value->Content();
      if (content.JVType == jtObject && content.AsObject)
        aPending.push_back(content.AsObject.Get());
      else if (content.JVType == jtArray && content.AsArray)
        aPending.push_back(content.AsArray.Get());
    } else if (auto* object = dynamic_cast<const TJSONObjectImp*>(aNode)) {
      for (TJSONPair* pair : object->PairList())
        if (pair->Value()) aPending.push_back(pair->Value().Get());
    } else if (auto* array = dynamic_cast<const TJSONArrayImp*>(aNode)) {
      for (const auto& item : array->ItemList())
        if (item) aPending.push_back(item.Get());
    }
  }
};

// ---- Model text ----

namespace {

// Appends the text of a string in double quotes. '"', '\' and '/' always get a backslash. Without
// output options control characters are copied as they are; with either option backspace, tab, line
// feed, form feed and carriage return become \b, \t, \n, \f, \r, other characters below 32 \u escapes
// under EncodeBelow32, and characters above 127 \u escapes (surrogate pairs beyond the BMP) under
// EncodeAbove127; everything else is copied. Bytes that are not UTF-8 become U+FFFD.
void AppendQuoted(std::string& aOut, std::string_view aText, const TJSONOutputOptions& anOptions) {
  const bool escapes = !anOptions.IsEmpty();
  const bool anEncodeBelow32 = anOptions.Contains(EncodeBelow32);
  const bool anEncodeAbove127 = anOptions.Contains(EncodeAbove127);
  static const char kHex[] = "0123456789ABCDEF";
  auto appendU = [&aOut](uint32_t aUnit) {
    aOut += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
      aOut.push_back(kHex[(aUnit >> shift) & 0xF]);
  };
  aOut.push_back('"');
  const size_t n = aText.size();
  // Unescaped bytes are copied in bulk; the pending run from `run` to i is flushed before every
  // escape or replacement.
  size_t run = 0; // start of the bytes not yet copied
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(aText[i]);
    // Fast path: printable ASCII other than the three characters that always need a backslash
    // stays in the pending run.
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '/') {
      ++i;
      continue;
    }
    // Control characters stay raw when no option is set, or when EncodeBelow32 is off and the byte
    // is not one of the five named escapes. With only EncodeAbove127 set, a tab still becomes \t.
    if (c < 0x20 && (!escapes || (!anEncodeBelow32 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r'))) {
      ++i;
      continue;
    }
    // The ASCII bytes reaching here are '"', '\\', '/', the five named controls, or other controls
    // under EncodeBelow32.
    if (c < 0x80) {
      aOut.append(aText.data() + run, i - run);
      switch (c) {
      case '"':
        aOut += "\\\"";
        break;
      case '\\':
        aOut += "\\\\";
        break;
      case '/':
        aOut += "\\/";
        break;
      case '\b':
        aOut += "\\b";
        break;
      case '\t':
        aOut += "\\t";
        break;
      case '\n':
        aOut += "\\n";
        break;
      case '\f':
        aOut += "\\f";
        break;
      case '\r':
        aOut += "\\r";
        break;
      default:
        appendU(c);
        break;
      }
      // The pending run restarts just after the escaped byte.
      run = ++i;
      continue;
    }
    // A multi-byte sequence: its length and code point, or 0 when it is not well-formed UTF-8.
    size_t len = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF match no branch and keep len 0. C0 and C1 could only
    // start overlong forms. `min` is the smallest code point each length may encode.
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07, min = 0x10000;
    // A sequence cut off by the end of the text counts as not well-formed.
    if (len && i + len <= n) {
      for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(aText[i + k]);
        if ((cc & 0xC0) != 0x80) {
          len = 0;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF, and
      // UTF-8-encoded surrogates.
      if (len && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) len = 0;
    } else {
      len = 0;
    }
    // Only the lead byte is replaced and the scan resumes at the next byte. A bad sequence of
    // three bytes can therefore yield up to three U+FFFD characters, one per byte that fails in
    // turn.
    if (len == 0) {
      aOut.append(aText.data() + run, i - run);
      if (anEncodeAbove127)
        appendU(0xFFFD);
      else
        aOut += "\xEF\xBF\xBD";
      run = ++i;
      continue;
    }
    // Without EncodeAbove127 a valid sequence is left in the pending run and is copied unchanged
    // later.
    if (anEncodeAbove127) {
      aOut.append(aText.data() + run, i - run);
      if (cp >= 0x10000) {
        appendU(0xD800 + ((cp - 0x10000) >> 10));
        appendU(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        appendU(cp);
      }
      run = i + len;
    }
    i += len;
  }
  // Flushes whatever run remains after the last escape.
  aOut.append(aText.data() + run, n - run);
  aOut.push_back('"');
}

// Declared ahead because object and array text recurse back into values.
void AppendValueText(std::string& aOut, IJSONValue* aValue, const TJSONStrParams& aParams);

// Works through the IJSONObject interface, so any implementation can be written. No whitespace is
// emitted, names use the same escaping options as string values, and a pair with no value writes
// null.
void AppendObjectText(std::string& aOut, IJSONObject* anObject, const TJSONStrParams& aParams) {
  aOut.push_back('{');
  const int32_t count = anObject->Count();
  for (int32_t i = 0; i < count; ++i) {
    TJSONPair* pair = anObject->Pairs(i);
    if (i > 0) aOut.push_back(',');
    AppendQuoted(aOut, pair->Name(), aParams.OutputOptions);
    aOut.push_back(':');
    AppendValueText(aOut, pair->Value().Get(), aParams);
  }
  aOut.push_back('}');
}

void AppendArrayText(std::string& aOut, IJSONArray* anArray, const TJSONStrParams& aParams) {
  aOut.push_back('[');
  // For this file's arrays the vector is walked directly; other implementations go through Items,
  // which wraps each item in a TJSONValue.
  if (auto* imp = dynamic_cast<TJSONArrayImp*>(anArray)) {
    bool first = true;
    for (const auto& item : imp->ItemList()) {
      if (!first) aOut.push_back(',');
      first = false;
      AppendValueText(aOut, item.Get(), aParams);
    }
  } else {
    const int32_t count = anArray->Count();
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) aOut.push_back(',');
      AppendValueText(aOut, anArray->Items(i).FJSONValue.Get(), aParams);
    }
  }
  aOut.push_back(']');
}

// JSON has no literal for NaN or infinity, so these are written as quoted strings; reading such
// text back yields string values, not doubles.
void AppendDoubleText(std::string& aOut, double aValue) {
  if (std::isnan(aValue))
    aOut += "\"NAN\"";
  else if (std::isinf(aValue))
    aOut += aValue > 0 ? "\"INF\"" : "\"-INF\"";
  else
    aOut += FloatToStrInv(aValue);
}

// Writes the content by its type tag. GUIDs and binary data are emitted as quoted strings, so
// parsing the text back gives jtString values; GetAsGUID and GetAsBinary convert them on demand.
void AppendContentText(std::string& aOut, const TInternalJSONValue& aContent, const TJSONStrParams& aParams) {
  switch (aContent.JVType) {
  case jtNull:
    aOut += "null";
    break;
  case jtInt:
    aOut += std::to_string(aContent.AsInt());
    break;
  case jtInt64:
    aOut += std::to_string(aContent.AsInt64());
    break;
  case jtDouble:
    AppendDoubleText(aOut, aContent.AsDouble());
    break;
  case jtBool:
    aOut += aContent.AsBool() ? "true" : "false";
    break;
  case jtString:
    AppendQuoted(aOut, aContent.AsString, aParams.OutputOptions);
    break;
  case jtGUID:
    AppendQuoted(aOut, GUIDToString(aContent.AsGUID()), aParams.OutputOptions);
    break;
  case jtBinary:
    AppendQuoted(aOut, BytesToBase64(aContent.AsBinary, 0), aParams.OutputOptions);
    break;
  case jtObject:
    // A jtObject tag with no object reference is written as null.
    if (aContent.AsObject)
      AppendObjectText(aOut, aContent.AsObject.Get(), aParams);
    else
      aOut += "null";
    break;
  case jtArray:
    if (aContent.AsArray)
      AppendArrayText(aOut, aContent.AsArray.Get(), aParams);
    else
      aOut += "null";
    break;
  default:
    // Any tag outside the ten handled types raises rather than emitting partial text.
    throw Exception("Unknown JSON Type");
  }
}

void AppendValueText(std::string& aOut, IJSONValue* aValue, const TJSONStrParams& aParams) {
  if (!aValue) {
    aOut += "null";
    return;
  }
  // This file's values are written straight from their content, without copying.
  if (auto* imp = dynamic_cast<TJSONValueImp*>(aValue)) {
    AppendContentText(aOut, imp->Content(), aParams);
    return;
  }
  // Another implementation: a copy of its content through its getters.
  TRef<TJSONValueImp> copy = MakeRef<TJSONValueImp>();
  // AssignJSONValue reads the foreign value only through the getters matching its type, so only
  // that part of its state is copied.
  AssignJSONValue(*copy, TJSONValue(TRef<IJSONValue>(aValue)));
  AppendContentText(aOut, copy->Content(), aParams);
}

} // namespace

// ---- AssignJSONValue ----

void AssignJSONValue(IJSONValue& aTarget, const TJSONValue& aSource) {
  // Dispatches on the source's type and calls the matching setter, which receives aSource through
  // TJSONValue's conversion to that setter's parameter type.
  switch (aSource.GetType()) {
  case jtNull:
    // A null source leaves the target as it was; the target is not reset to null, so SetValues
    // with a null value keeps the old content.
    break;
  case jtInt:
    aTarget.SetAsInt(aSource);
    break;
  case jtInt64:
    aTarget.SetAsInt64(aSource);
    break;
  case jtDouble:
    aTarget.SetAsDouble(aSource);
    break;
  case jtBool:
    aTarget.SetAsBool(aSource);
    break;
  case jtString:
    aTarget.SetAsString(aSource);
    break;
  case jtGUID:
    aTarget.SetAsGUID(aSource);
    break;
  case jtBinary:
    aTarget.SetAsBinary(aSource);
    break;
  case jtObject:
    // On TJSONValueImp this setter runs the cycle check, so assigning a container into its own
    // content raises.
    aTarget.SetAsObject(aSource);
    break;
  case jtArray:
    aTarget.SetAsArray(aSource);
    break;
  }
}

// ---- TJSONPairList ----

void TJSONPairList::BuildIndex() const {
  // Maps each name to its position. emplace keeps the first entry for a repeated name, which
  // matches the linear scan returning the first match.
  FIndex.clear();
  const int32_t count = Count();
  FIndex.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    FIndex.emplace(Items(i)->Name(), i);
  FIndexValid = true;
}

int32_t TJSONPairList::IndexOf(const std::string& aName) const {
  const int32_t count = Count();
  // Short lists are scanned linearly and never build the index.
  if (count < kIndexFrom) {
    for (int32_t i = 0; i < count; ++i)
      if (Items(i)->Name() == aName) return i;
    return -1;
  }
  // The first pass trusts a valid index. If the entry it finds is beyond Count() or names a
  // different pair, the second pass rebuilds the index and looks again. A name missing from the
  // index returns -1 at once, so the index must hold every name.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!FIndexValid || attempt > 0) BuildIndex();
    const auto found = FIndex.find(aName);
    if (found == FIndex.end()) return -1;
    // Both the range test and the name comparison are needed: the index may hold a stale position
    // after changes that bypassed Notify.
    if (found->second < count && Items(found->second)->Name() == aName) return found->second;
  }
  return -1;
}

// An append at the end extends a valid index by one entry, for example the name mapped to 5 when a
// sixth pair is added. Every other change discards the index, and IndexOf rebuilds it lazily.
void TJSONPairList::Notify(TJSONPair* anItem, TCollectionNotification anAction) {
  if (FIndexValid) {
    const int32_t last = Count() - 1;
    if (anAction == cnAdded && anItem && last >= 0 && Items(last) == anItem) {
      FIndex.emplace(anItem->Name(), last);
    } else {
      FIndex.clear();
      FIndexValid = false;
    }
  }
  // The index is updated before the base class handles the notification.
  TBase::Notify(anItem, anAction);
}

TRef<IJSONValue> TJSONPairList::GetByName(const std::string& aName) const {
  const int32_t index = IndexOf(aName);
  return index < 0 ? TRef<IJSONValue>() : Items(index)->Value();
}

// Only the first pair with the name is deleted; later duplicates stay.
bool TJSONPairList::Remove(const std::string& aName) {
  const int32_t index = IndexOf(aName);
  if (index < 0) return false;
  Delete(index);
  return true;
}

// ---- TJSONValueImp ----

void TJSONValueImp::Clear() {
  // Keeps the type tag but resets the content. Object and array values get a fresh empty container
  // instead of emptying the shared one, so other holders of the old container are unaffected.
  const TJSONType type = FValue.JVType;
  if (type == jtNull) return;
  FValue = TInternalJSONValue();
  FValue.JVType = type;
  if (type == jtObject)
    FValue.AsObject = TJSON::JSONObject();
  else if (type == jtArray)
    FValue.AsArray = TJSON::JSONArray();
}

std::string TJSONValueImp::ToString() {
  return ToString(TJSONStrParams());
}

std::string TJSONValueImp::ToString(const TJSONStrParams& aParams) {
  std::string text;
  AppendContentText(text, FValue, aParams);
  return text;
}

// The clone gets its own content produced by TInternalJSONValue::Clone and is never linked
// anywhere.
TRef<IJSONValue> TJSONValueImp::Clone() {
  TInternalJSONValue content;
  FValue.Clone(content);
  return MakeRef<TJSONValueImp>(std::move(content));
}

// Types must match exactly: an int 1 and an int64 1 compare unequal.
bool TJSONValueImp::IsEqual(const TRef<IJSONValue>& aJSONValue) {
  if (!aJSONValue) return false;
  // The identity test is the only way a NaN double equals anything, since fabs(NaN - x) <= 1e-8 is
  // false.
  if (aJSONValue.Get() == static_cast<IJSONValue*>(this)) return true;
  IJSONValue& other = *aJSONValue;
  if (other.GetType() != FValue.JVType) return false;
  switch (FValue.JVType) {
  case jtNull:
    return true;
  case jtInt:
    return FValue.AsInt() == other.GetAsInt();
  case jtInt64:
    return FValue.AsInt64() == other.GetAsInt64();
  case jtDouble:
    // Absolute tolerance: 0.1 + 0.2 and 0.3 compare equal, as do any two values closer than 1e-8.
    return std::fabs(FValue.AsDouble() - other.GetAsDouble()) <= 1e-8;
  case jtBool:
    return FValue.AsBool() == other.GetAsBool();
  case jtString:
    return FValue.AsString == other.GetAsString();
  case jtGUID:
    return FValue.AsGUID() == other.GetAsGUID();
  case jtBinary:
    return FValue.AsBinary == other.GetAsBinary();
  case jtObject: {
    TRef<IJSONObject> theirs = other.GetAsObject();
    // Two null references are equal; a null reference never equals a present one.
    if (!FValue.AsObject || !theirs) return !FValue.AsObject && !theirs;
    return FValue.AsObject->IsEqual(theirs);
  }
  case jtArray: {
    TRef<IJSONArray> theirs = other.GetAsArray();
    if (!FValue.AsArray || !theirs) return !FValue.AsArray && !theirs;
    return FValue.AsArray->IsEqual(theirs);
  }
  }
  return false;
}

int32_t TJSONValueImp::GetAsInt() {
  return FValue.AsInt();
}

int64_t TJSONValueImp::GetAsInt64() {
  // Widens a jtInt value so that either integer type reads through GetAsInt64.
  return FValue.JVType == jtInt ? int64_t(FValue.AsInt()) : FValue.AsInt64();
}

// jtInt64 values above 2^53 lose low bits in the conversion.
double TJSONValueImp::GetAsDouble() {
  if (FValue.JVType == jtInt) return FValue.AsInt();
  if (FValue.JVType == jtInt64) return static_cast<double>(FValue.AsInt64());
  return FValue.AsDouble();
}

bool TJSONValueImp::GetAsBool() {
  return FValue.AsBool();
}

std::string TJSONValueImp::GetAsString() {
  return FValue.AsString;
}

// Only a text value converts: a value that was text before holds its old text still, and that must not
// come back after another content was set.
TGUID TJSONValueImp::GetAsGUID() {
  TGUID guid{};
  if (FValue.JVType == jtString && !FValue.AsString.empty() && TGUIDEx::TryParseGUID(FValue.AsString, guid)) {
    // A successful parse retags the value as jtGUID, so later text output writes GUIDToString's
    // form instead of the original string.
    FValue.SetAsGUID(guid);
    FValue.JVType = jtGUID;
    return guid;
  }
  return FValue.AsGUID();
}

TBytes TJSONValueImp::GetAsBinary() {
  // Base64 text is decoded once and retagged jtBinary. When decoding fails the type stays jtString
  // and the stored binary field is returned as it is.
  if (FValue.JVType == jtString && !FValue.AsString.empty()) {
    TBytes bytes;
    if (TryBase64Decode(FValue.AsString, bytes)) {
      FValue.AsBinary = std::move(bytes);
      FValue.JVType = jtBinary;
    }
  }
  return FValue.AsBinary;
}

TRef<IJSONObject> TJSONValueImp::GetAsObject() {
  return FValue.AsObject;
}
TRef<IJSONArray> TJSONValueImp::GetAsArray() {
  return FValue.AsArray;
}

// Each setter writes its own field and then the tag; fields belonging to other types are not
// cleared.
void TJSONValueImp::SetAsInt(int32_t aValue) {
  FValue.SetAsInt(aValue);
  FValue.JVType = jtInt;
}

void TJSONValueImp::SetAsInt64(int64_t aValue) {
  FValue.SetAsInt64(aValue);
  FValue.JVType = jtInt64;
}

void TJSONValueImp::SetAsDouble(double aValue) {
  FValue.SetAsDouble(aValue);
  FValue.JVType = jtDouble;
}

void TJSONValueImp::SetAsBool(bool aValue) {
  FValue.SetAsBool(aValue);
  FValue.JVType = jtBool;
}

void TJSONValueImp::SetAsString(const std::string& aValue) {
  FValue.AsString = aValue;
  FValue.JVType = jtString;
}

void TJSONValueImp::SetAsGUID(const TGUID& aValue) {
  FValue.SetAsGUID(aValue);
  FValue.JVType = jtGUID;
}

void TJSONValueImp::SetAsBinary(const TBytes& aValue) {
  FValue.AsBinary = aValue;
  FValue.JVType = jtBinary;
}

void TJSONValueImp::SetAsObject(const TRef<IJSONObject>& aValue) {
  // A null object turns the value into jtNull but still stores a fresh empty object, so AsObject
  // is never left empty by this path.
  if (!aValue) {
    FValue.AsObject = TJSON::JSONObject();
    FValue.JVType = jtNull;
    return;
  }
  // Only the cycle is checked here: the linked flag is neither tested nor set, unlike AddObject.
  TJSONLinks::CheckNoCycle(aValue.Get(), this);
  FValue.AsObject = aValue;
  FValue.JVType = jtObject;
}

void TJSONValueImp::SetAsArray(const TRef<IJSONArray>& aValue) {
  // A null array turns the value into jtNull but still stores a fresh empty array.
  if (!aValue) {
    FValue.AsArray = TJSON::JSONArray();
    FValue.JVType = jtNull;
    return;
  }
  TJSONLinks::CheckNoCycle(aValue.Get(), this);
  FValue.AsArray = aValue;
  FValue.JVType = jtArray;
}

// ---- TJSONObjectImp ----

void TJSONObjectImp::Clear() {
  FPairs.Clear();
}

std::string TJSONObjectImp::ToString() {
  return ToString(TJSONStrParams());
}

std::string TJSONObjectImp::ToString(const TJSONStrParams& aParams) {
  std::string text;
  AppendObjectText(text, this, aParams);
  return text;
}

// Each pair value is cloned and re-added through AddValue, so names are checked again and a pair
// with no value becomes a fresh null value.
TRef<IJSONObject> TJSONObjectImp::Clone() {
  TRef<IJSONObject> result = TJSON::JSONObject();
  for (TJSONPair* pair : FPairs)
    result->AddValue(pair->Name(), pair->Value() ? pair->Value()->Clone() : nullptr);
  return result;
}

// Compares by name, ignoring order: counts must match and every name here must exist in the other
// object with an equal value. A pair here without a value makes the objects unequal.
bool TJSONObjectImp::IsEqual(const TRef<IJSONObject>& aJSONObject) {
  if (!aJSONObject) return false;
  if (aJSONObject.Get() == static_cast<IJSONObject*>(this)) return true;
  if (aJSONObject->Count() != Count()) return false;
  for (TJSONPair* pair : FPairs) {
    TJSONValue theirs;
    if (!aJSONObject->TryGetValue(pair->Name(), theirs)) return false;
    if (!pair->Value() || !pair->Value()->IsEqual(theirs.FJSONValue)) return false;
  }
  return true;
}

// Checked before anything is created or linked, so a duplicate name leaves both the object and the
// argument untouched.
void TJSONObjectImp::CheckNewName(const std::string& aName) {
  if (FPairs.HasPair(aName)) throw Exception(Format(kAlreadyExists, {aName}));
}

TRef<IJSONValue> TJSONObjectImp::AppendPair(const std::string& aName, TRef<IJSONValue> aValue) {
  // The pair is built around the same value reference, so the returned value and the stored one
  // are one object.
  FPairs.Add(MakeRef<TJSONPair>(aName, aValue).Get());
  return aValue;
}

TRef<IJSONValue> TJSONObjectImp::Add(const std::string& aName) {
  return AddValue(aName, nullptr);
}
TRef<IJSONValue> TJSONObjectImp::Add(const std::string& aName, int32_t aValue) {
  return AddValue(aName, NewValueOf(aValue));
}
TRef<IJSONValue> TJSONObjectImp::Add(const std::string& aName, double aValue) {
  return AddValue(aName, NewValueOf(aValue));
}
TRef<IJSONValue> TJSONObjectImp::Add(const std::string& aName, bool aValue) {
  return AddValue(aName, NewValueOf(aValue));
}
TRef<IJSONValue> TJSONObjectImp::Add(const std::string& aName, const std::string& aValue) {
  return AddValue(aName, NewValueOf(aValue));
}
TRef<IJSONValue> TJSONObjectImp::Add(const std::string& aName, const TGUID& aValue) {
  return AddValue(aName, NewValueOf(aValue));
}
TRef<IJSONValue> TJSONObjectImp::Add(const std::string& aName, const TBytes& aValue) {
  return AddValue(aName, NewValueOf(aValue));
}
TRef<IJSONValue> TJSONObjectImp::AddInt64(const std::string& aName, int64_t aValue) {
  return AddValue(aName, NewValueOf(aValue));
}

// A null argument creates a fresh object. The name check, the link and the append run in that
// order, so a refused link adds no pair. The container itself is returned, not its wrapping value.
TRef<IJSONObject> TJSONObjectImp::AddObject(const std::string& aName, const TRef<IJSONObject>& anObject) {
  CheckNewName(aName);
  TRef<IJSONObject> object = anObject ? anObject : TJSON::JSONObject();
  TJSONLinks::Link(object, this);
  AppendPair(aName, NewValueOf(object));
  return object;
}

// Same order as AddObject: name check, link, then append; a null argument creates a fresh array.
TRef<IJSONArray> TJSONObjectImp::AddArray(const std::string& aName, const TRef<IJSONArray>& anArray) {
  CheckNewName(aName);
  TRef<IJSONArray> array = anArray ? anArray : TJSON::JSONArray();
  TJSONLinks::Link(array, this);
  AppendPair(aName, NewValueOf(array));
  return array;
}

// Values carry no linked flag, so one value may be added under several names or holders; only
// cycles and duplicate names are refused. A null argument stores a fresh null value.
TRef<IJSONValue> TJSONObjectImp::AddValue(const std::string& aName, const TRef<IJSONValue>& aValue) {
  CheckNewName(aName);
  if (!aValue) return AppendPair(aName, TJSON::JSONValue());
  TJSONLinks::CheckNoCycle(aValue.Get(), this);
  return AppendPair(aName, aValue);
}

// Raises when the name is absent, unlike both TryGetValue overloads.
TJSONValue TJSONObjectImp::GetValue(const std::string& aName) {
  const int32_t index = FPairs.IndexOf(aName);
  if (index < 0) throw EQelSysJSONPropertyNotFoundException(Format("Property \"%s\" not found", {aName}));
  return TJSONValue(FPairs.Items(index)->Value());
}

TJSONValue TJSONObjectImp::TryGetValue(const std::string& aName) {
  // An absent name yields a fresh null value that is not added to the object.
  TRef<IJSONValue> value = FPairs.GetByName(aName);
  return TJSONValue(value ? value : TJSON::JSONValue());
}

bool TJSONObjectImp::TryGetValue(const std::string& aName, TJSONValue& aJSONValue) {
  const int32_t index = FPairs.IndexOf(aName);
  if (index < 0) return false;
  aJSONValue = TJSONValue(FPairs.Items(index)->Value());
  return true;
}

// Reading through Values therefore adds a null property whenever the name is missing.
TRef<IJSONValue> TJSONObjectImp::ValueOrNewNull(const std::string& aName) {
  TRef<IJSONValue> value = FPairs.GetByName(aName);
  return value ? value : Add(aName);
}

TJSONValue TJSONObjectImp::Values(const std::string& aName) {
  return TJSONValue(ValueOrNewNull(aName));
}

void TJSONObjectImp::SetValues(const std::string& aName, const TJSONValue& aValue) {
  // Writes into the existing value in place, so every other reference to that value sees the new
  // content.
  AssignJSONValue(*ValueOrNewNull(aName), aValue);
}

TJSONPair* TJSONObjectImp::Pairs(int32_t anIndex) {
  if (anIndex < 0 || anIndex >= FPairs.Count()) RaiseOutOfRange();
  return FPairs.Items(anIndex);
}

// Each call builds a new wrapping value around this object. The wrapper is not linked, and the
// object's linked flag is not touched.
TRef<IJSONValue> TJSONObjectImp::AsJSONValue() {
  return NewValueOf(TRef<IJSONObject>(this));
}

// ---- TJSONArrayImp ----

std::string TJSONArrayImp::ToString() {
  return ToString(TJSONStrParams());
}

std::string TJSONArrayImp::ToString(const TJSONStrParams& aParams) {
  std::string text;
  AppendArrayText(text, this, aParams);
  return text;
}

TRef<IJSONArray> TJSONArrayImp::Clone() {
  TRef<IJSONArray> result = TJSON::JSONArray();
  for (const auto& item : FItems)
    result->AddValue(item ? item->Clone() : nullptr);
  return result;
}

// Order is not compared and items are not paired one to one: every item of this array must have an
// equal item in the other (in this direction only, so [1, 1] equals [1, 2] but not the reverse).
bool TJSONArrayImp::IsEqual(const TRef<IJSONArray>& aJSONArray) {
  if (!aJSONArray) return false;
  if (aJSONArray.Get() == static_cast<IJSONArray*>(this)) return true;
  // Counts must match even though the item comparison itself is one-directional.
  if (aJSONArray->Count() != Count()) return false;
  std::vector<TRef<IJSONValue>> theirs;
  theirs.reserve(FItems.size());
  for (int32_t i = 0; i < Count(); ++i)
    theirs.push_back(aJSONArray->Items(i).FJSONValue);
  for (const auto& item : FItems) {
    const bool found =
        std::any_of(theirs.begin(), theirs.end(), [&](const auto& anOther) { return item && item->IsEqual(anOther); });
    if (!found) return false;
  }
  return true;
}

TRef<IJSONValue> TJSONArrayImp::AppendItem(TRef<IJSONValue> aValue) {
  // Appends the reference unchanged, so the caller's value object becomes the stored item.
  FItems.push_back(aValue);
  return aValue;
}

TRef<IJSONValue> TJSONArrayImp::Add() {
  return AddValue(nullptr);
}
TRef<IJSONValue> TJSONArrayImp::Add(int32_t aValue) {
  return AddValue(NewValueOf(aValue));
}
TRef<IJSONValue> TJSONArrayImp::Add(double aValue) {
  return AddValue(NewValueOf(aValue));
}
TRef<IJSONValue> TJSONArrayImp::Add(bool aValue) {
  return AddValue(NewValueOf(aValue));
}
TRef<IJSONValue> TJSONArrayImp::Add(const std::string& aValue) {
  return AddValue(NewValueOf(aValue));
}
TRef<IJSONValue> TJSONArrayImp::Add(const TGUID& aValue) {
  return AddValue(NewValueOf(aValue));
}
TRef<IJSONValue> TJSONArrayImp::Add(const TBytes& aValue) {
  return AddValue(NewValueOf(aValue));
}
TRef<IJSONValue> TJSONArrayImp::AddInt64(int64_t aValue) {
  return AddValue(NewValueOf(aValue));
}

// A null argument creates a fresh array item of object type. The link check runs before the push,
// so a refused object leaves the array unchanged.
TRef<IJSONObject> TJSONArrayImp::AddObject(const TRef<IJSONObject>& anObject) {
  TRef<IJSONObject> object = anObject ? anObject : TJSON::JSONObject();
  TJSONLinks::Link(object, this);
  AppendItem(NewValueOf(object));
  return object;
}

// Same as AddObject: the link check comes first, and the inner array itself is returned.
TRef<IJSONArray> TJSONArrayImp::AddArray(const TRef<IJSONArray>& anArray) {
  TRef<IJSONArray> array = anArray ? anArray : TJSON::JSONArray();
  TJSONLinks::Link(array, this);
  AppendItem(NewValueOf(array));
  return array;
}

// As in TJSONObjectImp::AddValue, only cycles are refused; the same value may sit in several
// places.
TRef<IJSONValue> TJSONArrayImp::AddValue(const TRef<IJSONValue>& aValue) {
  if (!aValue) return AppendItem(TJSON::JSONValue());
  TJSONLinks::CheckNoCycle(aValue.Get(), this);
  return AppendItem(aValue);
}

void TJSONArrayImp::CheckIndex(int32_t anIndex) const {
  // Valid indices are 0..size-1; an empty array rejects every index.
  if (anIndex < 0 || anIndex >= static_cast<int32_t>(FItems.size())) RaiseOutOfRange();
}

void TJSONArrayImp::Delete(int32_t anIndex) {
  CheckIndex(anIndex);
  // Later items shift down by one, so indices taken before the deletion move.
  FItems.erase(FItems.begin() + anIndex);
}

TJSONValue TJSONArrayImp::Items(int32_t anIndex) {
  CheckIndex(anIndex);
  return TJSONValue(FItems[static_cast<size_t>(anIndex)]);
}

TRef<IJSONValue> TJSONArrayImp::AsJSONValue() {
  return NewValueOf(TRef<IJSONArray>(this));
}

// ---- Parsing ----

namespace {

// An integer literal of the model's text: jtInt only when its magnitude is below 2147483647.
TRef<IJSONValue> IntegerValue(int64_t aValue) {
  // Both bounds are exclusive: 2147483646 becomes jtInt, while 2147483647, -2147483647 and
  // -2147483648 become jtInt64.
  if (aValue > -INT32_MAX && aValue < INT32_MAX) return NewValueOf(static_cast<int32_t>(aValue));
  return NewValueOf(aValue);
}

// A whole number of the text reader: a 32-bit integer, or the integer conversion error.
TRef<IJSONValue> WholeValue(std::string_view aLiteral, double aValue) {
  // Example: "1e3" gives the int 1000 and "2.0" gives 2, while "3e9" raises EConvertError, which
  // reaches the caller of TryParseText through the builder.
  if (aValue < INT32_MIN || aValue > INT32_MAX)
    throw EConvertError(Format("'%s' is not a valid integer value", {aLiteral}));
  return NewValueOf(static_cast<int32_t>(aValue));
}

// A literal that the parser has checked; False when it is beyond the range of a Double.
bool LiteralToDouble(std::string_view aLiteral, double& aValue) {
  // from_chars ignores the locale; on overflow or underflow it reports an error and TryParseText
  // falls back below.
  const auto result = std::from_chars(aLiteral.data(), aLiteral.data() + aLiteral.size(), aValue);
  if (result.ec == std::errc() && result.ptr == aLiteral.data() + aLiteral.size()) return true;
  // Out of range: underflow gives zero or a subnormal, overflow fails.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string text(aLiteral);
  aValue = strtod_l(text.c_str(), nullptr, cLocale);
  // "1e400" overflows to infinity and is refused; "1e-400" becomes 0 and is accepted.
  return !std::isinf(aValue);
}

// The value of a number literal; nil when it is beyond the range of a Double.
TRef<IJSONValue> NumberValue(std::string_view aLiteral, TJSONNumberTyping aTyping) {
  // Under jntByLiteral, a literal without '.', 'e' or 'E' is read as int64 first: "12" gives
  // jtInt, "12.0" gives a double, and "99999999999999999999" falls through to the double 1e20.
  // jntWholeAsInteger turns every whole double into a 32-bit integer or an error. The result is
  // null only when the double overflows.
  const char* begin = aLiteral.data();
  const char* end = begin + aLiteral.size();
  if (aTyping == jntByLiteral && aLiteral.find_first_of(".eE") == std::string_view::npos) {
    int64_t integer = 0;
    const auto result = std::from_chars(begin, end, integer);
    if (result.ec == std::errc() && result.ptr == end) return IntegerValue(integer);
    // beyond 64 bits: a Double
  }
  double value = 0;
  if (!LiteralToDouble(aLiteral, value)) return nullptr;
  if (aTyping == jntWholeAsInteger && std::trunc(value) == value) return WholeValue(aLiteral, value);
  return NewValueOf(value);
}

// Builds the model from the reader's events. Exceptions are kept and the parse stopped, so that nothing
// unwinds through the reader.
class TJSONBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TJSONBuilder> {
public:
  explicit TJSONBuilder(TJSONNumberTyping aTyping) : FTyping(aTyping) {}

  bool Null() {
    // Every event that creates something runs inside Guard, so an exception stops the reader
    // instead of unwinding through it.
    return Guard([&] { Append(TJSON::JSONValue()); });
  }
  bool Bool(bool aValue) {
    return Guard([&] { Append(NewValueOf(aValue)); });
  }
  bool RawNumber(const char* aText, rapidjson::SizeType aLength, bool) {
    return Guard([&] {
      TRef<IJSONValue> value = NumberValue(std::string_view(aText, aLength), FTyping);
      if (value)
        Append(value);
      else
        FMessage = rapidjson::GetParseError_En(rapidjson::kParseErrorNumberTooBig);
    });
  }
  bool String(const char* aText, rapidjson::SizeType aLength, bool) {
    return Guard([&] { Append(NewValueOf(std::string(aText, aLength))); });
  }
  bool Key(const char* aText, rapidjson::SizeType aLength, bool) {
    // The key waits in the innermost frame until the next value or container event consumes it.
    // The reader sends keys only inside an object, so a frame exists.
    FFrames.back().Key.assign(aText, aLength);
    return true;
  }
  bool StartObject() {
    return Guard([&] {
      // Depth is checked before the container is created, so nothing is attached beyond the limit.
      if (!CheckDepth()) return;
      TRef<TJSONObjectImp> object = MakeRef<TJSONObjectImp>();
      // The root container is wrapped through AsJSONValue. Nested ones go through AddObject, so a
      // repeated key raises from CheckNewName; Guard captures that exception and TryParseText
      // rethrows it.
      if (FFrames.empty())
        FRoot = object->AsJSONValue();
      else if (FFrames.back().Object)
        FFrames.back().Object->AddObject(FFrames.back().Key, object);
      else
        FFrames.back().Array->AddObject(object);
      // The frame is pushed only after the object is attached, so its raw pointer is kept alive by
      // the tree.
      FFrames.push_back({object.Get(), nullptr, {}});
    });
  }
  bool EndObject(rapidjson::SizeType) {
    // The reader pairs every end event with a start, so a frame is always there to pop.
    FFrames.pop_back();
    return true;
  }
  bool StartArray() {
    return Guard([&] {
      if (!CheckDepth()) return;
      TRef<TJSONArrayImp> array = MakeRef<TJSONArrayImp>();
      if (FFrames.empty())
        FRoot = array->AsJSONValue();
      else if (FFrames.back().Object)
        FFrames.back().Object->AddArray(FFrames.back().Key, array);
      else
        FFrames.back().Array->AddArray(array);
      FFrames.push_back({nullptr, array.Get(), {}});
    });
  }
  bool EndArray(rapidjson::SizeType) {
    FFrames.pop_back();
    return true;
  }
  // Events of other kinds do not occur with numbers passed as text.
  bool Default() { return false; }

  const TRef<IJSONValue>& Root() const { return FRoot; }
  const std::exception_ptr& Error() const { return FError; }
  const std::string& Message() const { return FMessage; }
  // True when the parse stopped at an opening bracket, which the reader has passed when it asks.
  bool StoppedAtBracket() const { return FStoppedAtBracket; }

private:
  struct TFrame {
    TJSONObjectImp* Object; // held by the tree under FRoot
    TJSONArrayImp* Array;
    std::string Key;
  };

  // The exception is stored for TryParseText to rethrow after Parse returns. A false result halts
  // the reader, and so does a message left by the step.
  template <class F> bool Guard(F aStep) {
    try {
      aStep();
    } catch (...) {
      FError = std::current_exception();
      return false;
    }
    return FMessage.empty();
  }

  bool CheckDepth() {
    // FFrames holds the open containers: with 512 open, the next opening bracket is refused.
    if (FFrames.size() < kMaxParseDepth) return true;
    FMessage = "Nesting deeper than " + std::to_string(kMaxParseDepth) + " levels.";
    // Records that the reader's offset lies just past the refused bracket.
    FStoppedAtBracket = true;
    return false;
  }

  // A scalar with no open container becomes the root of the document.
  void Append(const TRef<IJSONValue>& aValue) {
    if (FFrames.empty())
      FRoot = aValue;
    else if (FFrames.back().Object)
      FFrames.back().Object->AddValue(FFrames.back().Key, aValue);
    else
      FFrames.back().Array->AddValue(aValue);
  }

  TJSONNumberTyping FTyping;
  // Innermost open container last.
  std::vector<TFrame> FFrames;
  TRef<IJSONValue> FRoot;
  std::exception_ptr FError;
  std::string FMessage;
  bool FStoppedAtBracket = false;
};

} // namespace

bool TJSONStringConverter::TryParseText(std::string_view aText, TJSONNumberTyping aTyping,
                                        TRef<IJSONValue>& aValue, std::string& anError) {
  // In place over a private copy, recursively: the reader then never touches its internal stack, whose
  // first growth offsets a null pointer (undefined behaviour in this RapidJSON version). The builder
  // bounds the recursion at kMaxParseDepth. The encoding check takes the three tail bytes of a
  // character without looking for the end: the zero bytes after the text keep it inside the copy.
  constexpr unsigned kFlags =
      rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
  // Four zero bytes, so a three-byte tail read after any lead byte stays inside the copy.
  constexpr size_t kTailGuard = 4;
  TJSONBuilder builder(aTyping);
  // In-situ parsing writes into its buffer, so it works on a private copy and never on the
  // caller's text.
  std::string text(aText);
  text.append(kTailGuard, '\0');
  rapidjson::InsituStringStream stream(text.data());
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  // Exceptions raised while building pass out unchanged, before any error text is composed.
  if (builder.Error()) std::rethrow_exception(builder.Error());
  size_t offset = result.Offset();
  if (!builder.Message().empty()) {
    anError = builder.Message();
    // Steps back one byte so the reported offset points at the refused bracket itself.
    if (builder.StoppedAtBracket() && offset > 0) --offset;
  } else if (result.IsError()) {
    // The reader's own error, such as a syntax or encoding failure, gets its English message.
    anError = rapidjson::GetParseError_En(result.Code());
  } else if (stream.Tell() != aText.size()) {
    // The reader stops at a zero byte as at the end of the text.
    offset = stream.Tell();
    // Example: "[1]\0x" has size 5; the reader stops at the zero byte with Tell() = 3, so the
    // result is this error at offset 3.
    anError = rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular);
  } else {
    // aValue is assigned only on success; on failure it keeps whatever it held before.
    aValue = builder.Root();
    return true;
  }
  // Every failure message ends with the byte offset, for example " (offset 3)".
  anError += " (offset " + std::to_string(offset) + ")";
  return false;
}

// Parses with jntByLiteral and wraps any parse error in EQelSysJSONParseException. Exceptions
// rethrown from the builder, such as a duplicate property name, pass through without that
// wrapping.
TRef<IJSONValue> TJSONStringConverter::FromJSONString(std::string_view aJSONString) {
  TRef<IJSONValue> value;
  std::string error;
  if (!TryParseText(aJSONString, jntByLiteral, value, error))
    throw EQelSysJSONParseException(Format("Не удалось получить JSON из строки: %s", {error}));
  return value;
}

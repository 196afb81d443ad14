/*
 * Implements the table-driven reading and dumping of the agency element classes. ReadFields walks
 * a class's field table line by line. An inherited line runs the base table in its place, and a
 * scope narrows the node. Text, attribute, constant and object lines then select their node
 * through TXmlPath, with prefixes resolved from the run's namespace registry, and store through
 * the line's function pointers after its text filter. A lock-guarded open-addressing table records
 * each class's shared empty instance, so that TSubObject can recognise it and replace it before a
 * write. The value-error helpers run inside catch handlers and enrich a TTalmirValueFailure as it
 * propagates.
 */
#include "formats/core/TalmirElements.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/rtl/TextCase.h"
#include "platform/xml/XmlUnescape.h"

namespace {

// Whether aName is aPrefix then aText, compared in place.
bool IsName(std::string_view aName, std::string_view aPrefix, std::string_view aText) {
  // The size check makes the match exact: prefix "p:" and text "Area" match only "p:Area", never a
  // longer name that merely starts and ends that way.
  return aName.size() == aPrefix.size() + aText.size() && aName.ends_with(aText) && aName.starts_with(aPrefix);
}

// The first child element named aPrefix then aText; nil when none.
const TXMLNode* ChildNamed(const TXMLNode* aNode, std::string_view aPrefix, std::string_view aText) {
  // Only direct element children are searched, and the first in document order wins.
  for (const TXMLNode* child : aNode->ChildNodes())
    if (child->NodeType() == ntElement && IsName(child->NodeName(), aPrefix, aText)) return child;
  return nullptr;
}

// The platform's text-to-Boolean conversion: a number (non-zero is true) or the words true and false
// in any case.
bool TextToBoolean(const std::string& aText) {
  double number;
  // The number is tried first, so "0.0" gives false and "2" gives true; the words are compared
  // without regard to ASCII case, and any other text throws.
  if (TryStrToFloatInv(aText, number)) return number != 0;
  if (SameTextAscii(aText, "true")) return true;
  if (SameTextAscii(aText, "false")) return false;
  throw EConvertError(Format("'%s' is not a valid boolean value", {aText}));
}

// Applies the field's filter; False when the field is to keep its value.
bool Filter(const TElementField& aField, std::string& aText) {
  switch (aField.FFilter) {
  case tfNone:
    break;
  case tfXmlUnescape:
    aText = XmlUnescape(aText);
    break;
  case tfBoolean:
    // An empty text returns false, so Assign leaves the member untouched; the other filters always
    // assign.
    if (aText.empty()) return false;
    aText = TextToBoolean(aText) ? "1" : "0";
    break;
  }
  return true;
}

void Assign(TTalmirReadable& anObject, const TElementField& aField, std::string aText) {
  if (Filter(aField, aText)) aField.FAssign(aField.FMember(anObject), std::move(aText));
}

void ReadText(TTalmirReadable& anObject, const TElementField& aField, const TXMLNode* aNode) {
  std::string text;
  bool found = false;
  // Or fills the slots from the front, so the first unset slot ends the alternatives; a selected
  // child with an empty text lets the next path try.
  for (const TXmlPath& path : aField.FPaths) {
    if (!path.IsSet()) break;
    if (const TXMLNode* child = path.Select(aNode)) {
      found = true;
      text = child->Text();
      if (!text.empty()) break;
    }
  }
  // Without IfPresent a missing child still assigns an empty text, which overwrites an earlier
  // value.
  if (aField.FIfPresent && !found) return;
  Assign(anObject, aField, std::move(text));
}

void ReadAttribute(TTalmirReadable& anObject, const TElementField& aField, const TXMLNode* aNode) {
  const TXmlPath& name = aField.FPaths[0];
  // The prefix is looked up in the registry at read time; with no prefix member the attribute name
  // is the text alone.
  const std::string_view prefix = name.FPrefix ? std::string_view(NameSpace()->*name.FPrefix) : std::string_view();
  const TXMLAttribute* attribute = nullptr;
  for (const TXMLAttribute& candidate : aNode->Attributes())
    if (IsName(candidate.Name, prefix, name.Text())) {
      attribute = &candidate;
      break;
    }
  // A plain frAttribute line with no such attribute assigns an empty text.
  if (!attribute && aField.FRead == frAttributeIfPresent) return;
  Assign(anObject, aField, attribute ? std::string(attribute->Value) : std::string());
}

void ReadField(TTalmirReadable& anObject, const TElementField& aField, const TXMLNode* aNode) {
  // The base table is read at this line's position, so the base fields are read before or after
  // this class's own fields depending on where the line stands.
  if (aField.FRead == frInherited) {
    ReadFields(anObject, aField.FBase(), aNode);
    return;
  }
  // Construction lines act only in InitFields.
  if (aField.FRead == frCreate) return;
  // A scope that selects nothing skips the line, and the member keeps its value.
  if (aField.FScope.IsSet()) {
    aNode = aField.FScope.Select(aNode);
    if (!aNode) return;
  }
  switch (aField.FRead) {
  case frText:
    ReadText(anObject, aField, aNode);
    break;
  case frAttribute:
  case frAttributeIfPresent:
    ReadAttribute(anObject, aField, aNode);
    break;
  case frConstant:
    Assign(anObject, aField, aField.FArgument);
    break;
  case frObject:
  case frCustom:
    // FLoad runs only when the child exists; otherwise the sub-object or list stays as it was.
    if (const TXMLNode* child = aField.FPaths[0].Select(aNode)) aField.FLoad(aField.FMember(anObject), child, aField);
    break;
  default:
    break;
  }
}

// A member read by several lines (or by a base and a subclass) is dumped once.
void DumpFields(const TTalmirReadable& anObject, const TElementClass& aClass, TModelDump& aDump,
                std::vector<const void*>& aSeen) {
  for (const TElementField& field : aClass.Fields()) {
    if (field.FRead == frInherited) {
      DumpFields(anObject, field.FBase(), aDump, aSeen);
      continue;
    }
    // The table's accessors take the object as writable; the dump only reads through them.
    const void* member = field.FMember(const_cast<TTalmirReadable&>(anObject));
    // Members are identified by address, so two lines naming the same member produce one dump
    // entry.
    if (std::find(aSeen.begin(), aSeen.end(), member) != aSeen.end()) continue;
    aSeen.push_back(member);
    aDump.Enter(field.FName);
    field.FDump(member, aDump);
    aDump.Leave();
  }
}

} // namespace

TTalmirPlace PlaceOf(const TXMLNode* anElement) {
  return anElement ? TTalmirPlace{anElement->Line(), anElement->Column()} : TTalmirPlace{};
}

void RaiseNotANumber(std::string_view aText, TTalmirPlace aPlace) {
  throw ETalmirValueError<EConvertError>(Format("'%s' is not a valid floating point value", {aText}),
                                         std::string(aText), aPlace);
}

// Must be called inside a catch handler: the bare throw rethrows the current exception for
// inspection, and catch (...) ends that rethrow so the caller's own throw carries on. Only the
// first, innermost name is kept.
void NameValueObject(std::string_view aNumber) {
  try {
    throw;
  } catch (TTalmirValueFailure& failure) {
    if (failure.FObjectNumber.empty()) failure.FObjectNumber = aNumber;
  } catch (...) {
  }
}

void DescribeValueError(std::string_view aFileName) {
  try {
    throw;
  } catch (TTalmirValueFailure& failure) {
    // The flag keeps an outer file reader from rebuilding a message that an inner one has already
    // set.
    if (failure.FDescribed) return;
    failure.FDescribed = true;
    const TTalmirPlace place = failure.Place();
    // Each known part is appended in turn: the file name, then the line and column when the line
    // is positive, then the object number, then the bad value or a note that none was given.
    std::string text = "Ошибка данных";
    if (!aFileName.empty()) text += Format(" в файле \"%s\"", {aFileName});
    if (place.Line > 0) text += Format(", строка %d, столбец %d", {place.Line, place.Column});
    if (!failure.FObjectNumber.empty()) text += Format(" (объект %s)", {failure.FObjectNumber});
    text += failure.FValue.empty() ? std::string(": число не указано")
                                   : Format(": значение \"%s\" не является числом", {failure.FValue});
    failure.SetDescription(std::move(text));
  } catch (...) {
  }
}

namespace talmir_detail {

namespace {

// The shared empty instances with their makers: an open-addressing table that registrations fill under
// a lock and look-ups read without one (a slot, once filled, never changes).
struct TSharedSlot {
  // FObject is stored last with release ordering, so a reader that acquires a non-null FObject
  // also sees FMake.
  std::atomic<const TTalmirReadable*> FObject{nullptr};
  std::atomic<TMakeEmpty> FMake{nullptr};
};
constexpr size_t kSharedSlotBits = 12;
constexpr size_t kSharedSlots = size_t(1) << kSharedSlotBits;  // far more than there are element classes
TSharedSlot gSharedSlots[kSharedSlots];

// The low 4 bits (alignment) are dropped, the rest is multiplied by a fixed odd constant, and the
// top 12 bits are kept, giving an index from 0 to 4095.
size_t SharedSlot(const void* anObject) {
  return static_cast<size_t>(((reinterpret_cast<uintptr_t>(anObject) >> 4) * 0x9E3779B97F4A7C15ULL) >>
                             (64 - kSharedSlotBits));
}

} // namespace

void RegisterSharedEmpty(const TTalmirReadable* anObject, TMakeEmpty aMake) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  // Linear probing with wrap-around; the mutex serialises writers, so two registrations cannot
  // claim the same slot.
  for (size_t i = SharedSlot(anObject), n = 0; n < kSharedSlots; ++n, i = (i + 1) % kSharedSlots) {
    if (gSharedSlots[i].FObject.load(std::memory_order_relaxed)) continue;
    gSharedSlots[i].FMake.store(aMake, std::memory_order_relaxed);
    gSharedSlots[i].FObject.store(anObject, std::memory_order_release);
    return;
  }
  // Reached only when all 4096 slots are taken.
  QEL_ASSERT(false, "Too many element classes for the table of shared empty objects");
}

TMakeEmpty SharedEmptyMaker(const TTalmirReadable* anObject) {
  for (size_t i = SharedSlot(anObject), n = 0; n < kSharedSlots; ++n, i = (i + 1) % kSharedSlots) {
    const TTalmirReadable* object = gSharedSlots[i].FObject.load(std::memory_order_acquire);
    if (object == anObject) return gSharedSlots[i].FMake.load(std::memory_order_relaxed);
    // Slots are never cleared, so an empty slot ends the probe: a registered object would sit at
    // or before it.
    if (!object) return nullptr;
  }
  return nullptr;
}

} // namespace talmir_detail

const TElementClass& TTalmirReadable::ElementClass() const {
  // Classes without a table return this empty class, so the default DumpTo reports nothing for
  // them.
  static const TElementClass none("", {});
  return none;
}

void TTalmirReadable::DumpTo(TModelDump& aDump) const {
  // One seen list serves the whole walk, including inherited tables.
  std::vector<const void*> seen;
  DumpFields(*this, ElementClass(), aDump, seen);
}

std::string TXmlPath::Name() const {
  if (!FPrefix) return FText;
  // For example, the prefix "p:" plus "SpatialElement" gives "p:SpatialElement".
  return NameSpace()->*FPrefix + FText;
}

const TXMLNode* TXmlPath::Select(const TXMLNode* aNode) const {
  if (!aNode) return nullptr;
  const std::string_view text = Text();
  if (FPrefix) {
    const std::string_view prefix(NameSpace()->*FPrefix);
    // A single step is compared in place; a longer path goes to SelectNode with the prefix put in
    // front of the whole text.
    return FOneStep ? ChildNamed(aNode, prefix, text) : aNode->SelectNode(Name());
  }
  // An empty unprefixed path (kThisNode) selects the node itself.
  if (text.empty()) return aNode;
  return FOneStep ? ChildNamed(aNode, {}, text) : aNode->SelectNode(text);
}

TElementField TElementField::In(TXmlPath aScope) const {
  TElementField field = *this;
  field.FScope = aScope;
  return field;
}

TElementField TElementField::Or(TXmlPath aPath) const {
  QEL_ASSERT(FRead == frText, std::string("Alternative paths are for texts: ") + FName);
  TElementField field = *this;
  // There are three slots in all, so a Read line takes at most two Or alternatives.
  auto free = std::find_if(std::begin(field.FPaths), std::end(field.FPaths), [](const TXmlPath& p) { return !p.IsSet(); });
  QEL_ASSERT(free != std::end(field.FPaths), std::string("Too many alternative paths: ") + FName);
  *free = aPath;
  return field;
}

TElementField TElementField::IfPresent() const {
  QEL_ASSERT(FRead == frText, std::string("IfPresent is for child texts: ") + FName);
  TElementField field = *this;
  field.FIfPresent = true;
  return field;
}

TElementField TElementField::Unescaped() const {
  TElementField field = *this;
  field.FFilter = tfXmlUnescape;
  return field;
}

TElementField TElementField::AsBoolean() const {
  TElementField field = *this;
  field.FFilter = tfBoolean;
  return field;
}

TElementClass::TElementClass(const char* aName, std::vector<TElementField> aFields)
    : FName(aName), FFields(std::move(aFields)) {}

// Pieces are concatenated in order, so a group shared by several versions can sit between single
// lines.
TElementFields::TElementFields(std::initializer_list<TPiece> aPieces) {
  for (const TPiece& piece : aPieces) insert(end(), piece.FFields.begin(), piece.FFields.end());
}

void InitFields(TTalmirReadable& anObject, const TElementClass& aClass) {
  for (const TElementField& field : aClass.Fields())
    if (field.FRead == frCreate) field.FCreate(field.FMember(anObject));
}

void ReadFields(TTalmirReadable& anObject, const TElementClass& aClass, const TXMLNode* aNode) {
  if (!aNode) return;
  for (const TElementField& field : aClass.Fields()) ReadField(anObject, field, aNode);
}

void TModelDump::Leaf(std::string_view aName, std::string_view aValue) {
  // An empty name reports at the current path; text members are dumped this way, under the name
  // their field line entered.
  if (aName.empty()) {
    FVisitor(FPath, aValue);
    return;
  }
  Enter(aName);
  FVisitor(FPath, aValue);
  Leave();
}

void TModelDump::Enter(std::string_view aName) {
  // FMarks saves the length before the step so that Leave restores it exactly: "FLocation" becomes
  // "FLocation.FAddress" and then returns to 9 characters.
  FMarks.push_back(FPath.size());
  if (!FPath.empty()) FPath += '.';
  FPath += aName;
}

void TModelDump::EnterItem(int32_t anIndex) {
  FMarks.push_back(FPath.size());
  // Items add "[n]" without a dot, as in "FOwners[0]".
  FPath += '[';
  FPath += std::to_string(anIndex);
  FPath += ']';
}

void TModelDump::Leave() {
  FPath.resize(FMarks.back());
  FMarks.pop_back();
}

TModelDump::TVisitor CollectLeaves(std::vector<std::string>& aLines) {
  // aLines is captured by reference and must outlive the visitor.
  return [&aLines](std::string_view aPath, std::string_view aValue) {
    aLines.push_back(std::string(aPath) + "=" + std::string(aValue));
  };
}

std::vector<std::string> ModelLeaves(const TTalmirReadable& anObject) {
  std::vector<std::string> lines;
  TModelDump dump(CollectLeaves(lines));
  DumpValue(dump, anObject);
  return lines;
}

void DumpValue(TModelDump& aDump, const std::string& aText) {
  // Empty texts produce no line at all.
  if (!aText.empty()) aDump.Leaf({}, aText);
}

void DumpValue(TModelDump& aDump, const TShortText& aText) {
  if (!aText.empty()) aDump.Leaf({}, aText.View());
}

void DumpValue(TModelDump& aDump, const TTalmirReadable& anObject) {
  anObject.DumpTo(aDump);
}

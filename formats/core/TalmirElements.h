#pragma once
// The common shape of the agency element classes and the field tables that describe them: a class
// lists its fields once (member, child path, how it is read) and reading, versioned construction and a
// generic dump of the loaded model all come from that list. docs/conventions.md shows how to declare one.

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/rtl/RefObjects.h"
#include "formats/core/NameSpaces.h"
#include "platform/xml/XmlNodes.h"

class TElementClass;
class TModelDump;

// Something of the agency model that reads itself from a node tree; a nil node reads nothing.
// A text member that most files leave empty or fill with a few bytes: 8 bytes in the object, up to 7
// bytes kept in place (first byte: length * 2 + 1), a longer text in one heap block (its length, then
// its bytes). Empty is all zeros.
class TShortText {
public:
  TShortText() noexcept = default;
  TShortText(std::string_view aText) { Set(aText); }
  TShortText(const TShortText& anOther) { Set(anOther.View()); }
  TShortText(TShortText&& anOther) noexcept : FWord(anOther.FWord) { anOther.FWord = 0; }
  ~TShortText() { Free(); }
  TShortText& operator=(const TShortText& anOther) {
    if (this != &anOther) Set(anOther.View());
    return *this;
  }
  TShortText& operator=(TShortText&& anOther) noexcept {
    if (this != &anOther) {
      Free();
      FWord = anOther.FWord;
      anOther.FWord = 0;
    }
    return *this;
  }
  TShortText& operator=(std::string_view aText) {
    Set(aText);
    return *this;
  }

  std::string_view View() const noexcept {
    if (FWord & 1) return std::string_view(Bytes() + 1, static_cast<size_t>((FWord & 0xFF) >> 1));
    if (!FWord) return {};
    const char* block = reinterpret_cast<const char*>(FWord);
    uint32_t length;
    std::memcpy(&length, block, sizeof(length));
    return std::string_view(block + sizeof(length), length);
  }
  operator std::string_view() const noexcept { return View(); }
  std::string Str() const { return std::string(View()); }
  bool empty() const noexcept { return FWord == 0; }
  size_t size() const noexcept { return View().size(); }

  friend bool operator==(const TShortText& aLeft, std::string_view aRight) noexcept { return aLeft.View() == aRight; }
  friend bool operator==(const TShortText& aLeft, const TShortText& aRight) noexcept {
    return aLeft.View() == aRight.View();
  }

private:
  static_assert(std::endian::native == std::endian::little, "the length byte is the word's lowest");
  static constexpr size_t kInPlace = sizeof(uintptr_t) - 1;

  const char* Bytes() const noexcept { return reinterpret_cast<const char*>(&FWord); }
  void Free() noexcept {
    if (FWord && !(FWord & 1)) delete[] reinterpret_cast<char*>(FWord);
    FWord = 0;
  }
  void Set(std::string_view aText) {
    uintptr_t word = 0;
    if (aText.size() > UINT32_MAX) throw std::length_error("TShortText");
    if (aText.size() > kInPlace) {
      char* block = new char[sizeof(uint32_t) + aText.size()];
      const uint32_t length = static_cast<uint32_t>(aText.size());
      std::memcpy(block, &length, sizeof(length));
      std::memcpy(block + sizeof(length), aText.data(), aText.size());
      word = reinterpret_cast<uintptr_t>(block);
    } else if (!aText.empty()) {
      char bytes[sizeof(uintptr_t)] = {static_cast<char>(aText.size() * 2 + 1)};
      std::memcpy(bytes + 1, aText.data(), aText.size());
      std::memcpy(&word, bytes, sizeof(word));
    }
    Free();
    FWord = word;
  }

  uintptr_t FWord = 0;
};

class TTalmirReadable {
public:
  virtual void LoadFromXml(const TXMLNode* aNode) = 0;
  // The field table of the dynamic class; an empty one for classes read by hand.
  virtual const TElementClass& ElementClass() const;
  // Hands every loaded text to aDump; by default the walk of the field table.
  virtual void DumpTo(TModelDump& aDump) const;

protected:
  virtual ~TTalmirReadable() = default;
};

// Base of the element classes: a counted object that reads itself from a node.
class TTalmirElement : public TRefObject, public TTalmirReadable {};

namespace talmir_detail {

using TMakeEmpty = TTalmirReadable* (*)();
// Records anObject as the shared empty instance of its class; aMake makes a new, unshared one of the
// same class with one reference for the caller.
void RegisterSharedEmpty(const TTalmirReadable* anObject, TMakeEmpty aMake);
// The maker of anObject's class when anObject is a shared empty instance; nil for every other object.
TMakeEmpty SharedEmptyMaker(const TTalmirReadable* anObject);

// The one empty instance of class U that the sub-objects nothing was read into share; it lives as long
// as the program.
template <class U> U* SharedEmpty() {
  static U* const instance = [] {
    // Not in the block of the load that happens to need it first: it would keep the block forever.
    TObjectPool::TSuspend outsidePools;
    U* object = MakeRef<U>().Detach();
    RegisterSharedEmpty(object, [] { return static_cast<TTalmirReadable*>(MakeRef<U>().Detach()); });
    return object;
  }();
  return instance;
}

} // namespace talmir_detail

// A sub-object held by one reference, never nil unless T is abstract (then a versioned class sets it
// with CreateAs in its field table, or it stays nil). Until something is read or written into it, it is
// the empty instance of its class that every holder shares: a parcel without a location builds no
// location and address chain. Reading through a const holder sees that instance; access through a
// non-const holder (Own, and Get, -> and * on a non-const sub-object) first gives the holder an empty
// object of its own, so a write never reaches the shared one.
template <class T> class TSubObject : public TRef<T> {
public:
  using TElement = T;

  TSubObject() {
    if constexpr (!std::is_abstract_v<T>) TRef<T>::operator=(talmir_detail::SharedEmpty<T>());
  }
  using TRef<T>::operator=;

  const T* Get() const noexcept { return TRef<T>::Get(); }
  const T* operator->() const noexcept { return TRef<T>::Get(); }
  const T& operator*() const noexcept { return *TRef<T>::Get(); }
  T* Get() { return Own(); }
  T* operator->() { return Own(); }
  T& operator*() { return *Own(); }

  // The object to write into: the holder's own, made now as an empty object of the same class when the
  // holder still has the shared one. Nil when the sub-object is nil.
  T* Own() {
    T* held = TRef<T>::Get();
    if (!held) return nullptr;
    if (talmir_detail::TMakeEmpty make = talmir_detail::SharedEmptyMaker(held)) {
      T* made = dynamic_cast<T*>(make());
      QEL_ASSERT(made, "The shared empty object's class is not the sub-object's");
      TRef<T>::operator=(TRef<T>::Adopt(made));
    }
    return TRef<T>::Get();
  }
};

// List of element objects that keeps its items alive: it takes a counted reference to each item it adds
// (the only one for the items it loads) and releases it when the item is removed or the list goes, so an
// item lives on while someone else still holds it. It does not dispose of items (OwnObjects is False):
// element objects hold no references that would need ReleaseReferences. T needs LoadFromXml
// (const TXMLNode*).
template <class T> class TTalmirElementList : public TRefObjectList {
public:
  using TItem = T;

  TTalmirElementList() : TRefObjectList(false) {}

  T* Items(int32_t anIndex) const { return static_cast<T*>(TRefObjectList::Items(anIndex)); }
  T* GetItems(int32_t anIndex) const { return Items(anIndex); }
  void SetItems(int32_t anIndex, T* anItem) { TRefObjectList::SetItems(anIndex, anItem); }
  int32_t Add(T* anItem) { return TRefObjectList::Add(anItem); }

  // Creates an item of class U, lets it read aNode and appends it; the list then holds the item's only
  // reference. An item whose reading raises is not appended.
  template <class U = T> U* AddLoaded(const TXMLNode* aNode) {
    TRef<U> item = MakeRef<U>();
    item->LoadFromXml(aNode);
    Add(item.Get());
    return item.Get();
  }

  // One item of class U per child element of aNode, whatever its name, appended in document order;
  // comments and stray text between the elements make no items.
  template <class U = T> void LoadChildren(const TXMLNode* aNode) { LoadItems<U>(aNode, {}); }

  // Every child element is an item. A list whose items are the children of one name hides this with a
  // LoadFromXml of its own.
  void LoadFromXml(const TXMLNode* aNode) { LoadChildren(aNode); }

  // One item of class U per child element named anItemName (every child element for an empty name),
  // appended in document order. Nothing for a nil node.
  template <class U = T> void LoadItems(const TXMLNode* aNode, std::string_view anItemName) {
    if (!aNode) return;
    for (const TXMLNode* child : aNode->ChildNodes())
      if (child->NodeType() == ntElement && (anItemName.empty() || child->NodeName() == anItemName))
        AddLoaded<U>(child);
  }
};

// A list that a new reading replaces: every child element of the node is an item, the items of an
// earlier reading are dropped first. Nothing, not even the clearing, for a nil node.
template <class T> class TReloadedElementList : public TTalmirElementList<T> {
public:
  void LoadFromXml(const TXMLNode* aNode) {
    if (!aNode) return;
    this->Clear();
    this->LoadChildren(aNode);
  }
};

// A list most holders of it leave empty (a plan's parcel has no rights, parts or members): held as one
// pointer, the list itself made when something is loaded or added, so that each empty one costs 8 bytes
// instead of a list object. Reads as the list L; an empty one reads as a shared empty L.
template <class L> class TOptionalList {
public:
  using TList = L;
  using TItem = typename L::TItem;

  int32_t Count() const { return FList ? FList->Count() : 0; }
  bool IsEmpty() const { return Count() == 0; }
  // Out of range raises as the list does.
  TItem* Items(int32_t anIndex) const { return List().Items(anIndex); }
  TItem* GetItems(int32_t anIndex) const { return Items(anIndex); }
  void SetItems(int32_t anIndex, TItem* anItem) { Own().SetItems(anIndex, anItem); }
  int32_t Add(TItem* anItem) { return Own().Add(anItem); }
  void Clear() {
    if (FList) FList->Clear();
  }
  // The list's own reading, on the list made for it.
  template <class... TArgs> void LoadFromXml(const TXMLNode* aNode, TArgs&&... anArgs) {
    if (aNode) Own().LoadFromXml(aNode, std::forward<TArgs>(anArgs)...);
  }

  const L& List() const { return FList ? *FList : Empty(); }
  operator const L&() const { return List(); }
  // The list to write into, made now when there is none.
  L& Own() {
    if (!FList) FList = std::make_unique<L>();
    return *FList;
  }

private:
  static const L& Empty() {
    static const L empty;
    return empty;
  }

  std::unique_ptr<L> FList;
};

// ---------------------------------------------------------------------------------------------------------
// Paths

// A relative path of child steps ("Area", "address_fias/level_settlement"), or "" for the node itself.
// With a prefix it is a namespaced name: the prefix under which the current file declares that
// namespace (TNameSpace), then the text (":District"); an undeclared prefix makes a name that matches
// nothing.
struct TXmlPath {
  const char* FText = nullptr;
  std::string TNameSpace::*FPrefix = nullptr;

  constexpr TXmlPath() = default;
  constexpr TXmlPath(const char* aText) : FText(aText), FLength(Length(aText)), FOneStep(IsOneStep(Text())) {}
  constexpr TXmlPath(std::string TNameSpace::*aPrefix, const char* aText)
      : FText(aText), FPrefix(aPrefix), FLength(Length(aText)), FOneStep(IsOneStep(Text())) {}

  bool IsSet() const { return FText != nullptr; }
  constexpr std::string_view Text() const { return std::string_view(FText ? FText : "", FLength); }
  // The name as matched in the current file (prefix resolved).
  std::string Name() const;
  // The first node the path selects under aNode (aNode itself for ""); nil when none or aNode is nil.
  const TXMLNode* Select(const TXMLNode* aNode) const;

private:
  static constexpr size_t Length(const char* aText) { return aText ? std::char_traits<char>::length(aText) : 0; }
  // A path of one step, compared as it stands (SelectNode would find nothing else for it).
  static constexpr bool IsOneStep(std::string_view aPath) {
    return !aPath.empty() && aPath.find('/') == std::string_view::npos &&
           static_cast<unsigned char>(aPath.front()) > 32 && static_cast<unsigned char>(aPath.back()) > 32;
  }

  // Known with the text, so that a read neither measures nor searches it.
  size_t FLength = 0;
  bool FOneStep = false;
};

// The node an element reads for a sub-object that is not a child of its own (a person's name parts).
inline constexpr TXmlPath kThisNode{""};

// Namespaced names of the newer cadastral schemas.
constexpr TXmlPath AddressNS(const char* aName) { return {&TNameSpace::FAddressNS, aName}; }
constexpr TXmlPath EntitySpatialNS(const char* aName) { return {&TNameSpace::FEntitySpatialNS, aName}; }
constexpr TXmlPath DocumentNS(const char* aName) { return {&TNameSpace::FDocumentNS, aName}; }
constexpr TXmlPath ParametersOksNS(const char* aName) { return {&TNameSpace::FParametersOksNS, aName}; }

// ---------------------------------------------------------------------------------------------------------
// Values that do not read

// Where an element of an agency file lies: its line and column (TXMLNode::Line, Column; 0 when unknown).
struct TTalmirPlace {
  int Line = 0;
  int Column = 0;
};
TTalmirPlace PlaceOf(const TXMLNode* anElement);

// What the error raised for a value of an agency file that does not read carries beside its own message,
// so that the readers above can tell it in the words a user reads: the value's text and the place of the
// element that holds it, and the number of the object it belongs to once the object's reader names it.
class TTalmirValueFailure {
public:
  TTalmirValueFailure(std::string aValue, TTalmirPlace aPlace) : FValue(std::move(aValue)), FPlace(aPlace) {}
  virtual ~TTalmirValueFailure() = default;

  const std::string& Value() const { return FValue; }
  TTalmirPlace Place() const { return FPlace; }

private:
  friend void NameValueObject(std::string_view aNumber);
  friend void DescribeValueError(std::string_view aFileName);
  virtual void SetDescription(std::string aText) = 0;

  std::string FValue;
  TTalmirPlace FPlace;
  std::string FObjectNumber;
  bool FDescribed = false;
};

// An error of class E (its message the reader's own) raised for a value of an agency file.
template <class E> class ETalmirValueError final : public E, public TTalmirValueFailure {
public:
  ETalmirValueError(std::string aMessage, const TTalmirValueFailure& aFailure)
      : E(std::move(aMessage)), TTalmirValueFailure(aFailure.Value(), aFailure.Place()) {}
  ETalmirValueError(std::string aMessage, std::string aValue, TTalmirPlace aPlace)
      : E(std::move(aMessage)), TTalmirValueFailure(std::move(aValue), aPlace) {}

private:
  void SetDescription(std::string aText) override { E::SetMessage(std::move(aText)); }
};

// A coordinate or another geometric number of an agency file, aText held by the element at aPlace (as its
// text or one of its attributes), that does not read or is not finite (an infinity or NaN, which the
// number conversion takes): raises the number conversion's EConvertError "'%s' is not a valid floating
// point value" with the place.
[[noreturn]] void RaiseNotANumber(std::string_view aText, TTalmirPlace aPlace);
// In a handler, by the reader of an object: the value error being handled belongs to the object aNumber,
// unless a reader inside it named another object. Other errors are left as they are.
void NameValueObject(std::string_view aNumber);
// aLoad, the reading of an object: a value error it raises belongs to the object whose number aNumber
// holds by then, when it has been read.
template <class TLoad> void LoadNamingObject(const std::string& aNumber, TLoad&& aLoad) {
  try {
    aLoad();
  } catch (...) {
    NameValueObject(aNumber);
    throw;
  }
}
// In a handler, by the reader of a whole file: the value error being handled gets the message a user
// reads, "Ошибка данных в файле "F", строка L, столбец C (объект N): ...", the parts not known left
// out; a value error described already and other errors are left as they are.
void DescribeValueError(std::string_view aFileName);

// ---------------------------------------------------------------------------------------------------------
// Field tables

enum TFieldRead : uint8_t {
  frText,               // the Text of the child at the path, assigned in every case
  frAttribute,          // an attribute of the node, assigned in every case
  frAttributeIfPresent, // an attribute of the node, assigned only when the node has it
  frConstant,           // a fixed text, assigned without reading
  frObject,             // a sub-object or list reads the child at the path when there is one
  frCustom,             // a hand-written reader gets the child at the path when there is one
  frCreate,             // construction only: the sub-object is created as a versioned class
  frInherited,          // the base class's reads, at this place
};

enum TTextFilter : uint8_t {
  tfNone,
  tfXmlUnescape, // entity texts left by the XML layer are unescaped once more (XmlUnescape)
  tfBoolean,     // a Boolean word or number, stored as "1" or "0"; an empty text leaves the field
};

// One line of a field table. Built by the functions of namespace TalmirFields, never by hand.
struct TElementField {
  TFieldRead FRead = frText;
  TTextFilter FFilter = tfNone;
  bool FIfPresent = false;   // frText: assigned only when the path selects a child
  const char* FName = "";    // the member's name, for the dump
  TXmlPath FScope;           // when set: read below the first node it selects, nothing when none
  TXmlPath FPaths[3];        // frText: alternatives, tried in order until one gives a non-empty text
  const char* FArgument = nullptr; // attribute name, constant text or list item name
  void* (*FMember)(TTalmirReadable&) = nullptr;
  void (*FLoad)(void* aMember, const TXMLNode* aNode, const TElementField& aField) = nullptr;
  void (*FDump)(const void* aMember, TModelDump& aDump) = nullptr;
  void (*FCreate)(void* aMember) = nullptr;
  const TElementClass& (*FBase)() = nullptr;
  void (*FCustom)() = nullptr; // the hand-written reader, restored to its type by FLoad
  void (*FAssign)(void* aMember, std::string&& aText) = nullptr; // text lines: stores the text read

  // Reads below the first node aScope selects; nothing (the field keeps its value) when there is none.
  TElementField In(TXmlPath aScope) const;
  // Another path tried when the ones before gave an empty text.
  TElementField Or(TXmlPath aPath) const;
  // Assigns the text only when the path selects a child.
  TElementField IfPresent() const;
  TElementField Unescaped() const;
  TElementField AsBoolean() const;
};

// The field table of one class; ClassInfo of an element class gives it.
class TElementClass {
public:
  TElementClass(const char* aName, std::vector<TElementField> aFields);
  const char* Name() const { return FName; }
  const std::vector<TElementField>& Fields() const { return FFields; }

private:
  const char* FName;
  std::vector<TElementField> FFields;
};

// Fields given as single lines or as groups shared by several versions.
class TElementFields : public std::vector<TElementField> {
public:
  struct TPiece {
    TPiece(const TElementField& aField) : FFields{aField} {}
    TPiece(std::vector<TElementField> aFields) : FFields(std::move(aFields)) {}
    std::vector<TElementField> FFields;
  };
  TElementFields(std::initializer_list<TPiece> aPieces);
};

// Runs the construction lines (CreateAs) of aClass's own table on anObject.
void InitFields(TTalmirReadable& anObject, const TElementClass& aClass);
// Reads aNode into anObject line by line; nothing for a nil node.
void ReadFields(TTalmirReadable& anObject, const TElementClass& aClass, const TXMLNode* aNode);

// ---------------------------------------------------------------------------------------------------------
// Dump of a loaded model

// Walks a model and hands on every non-empty text with the path of member names that leads to it
// ("FLocation.FAddress.FCity.FName", list items as "FOwners[0]"); a nil sub-object is reported as
// "<nil>". Meant for tests and diagnostics.
class TModelDump {
public:
  using TVisitor = std::function<void(std::string_view aPath, std::string_view aValue)>;
  explicit TModelDump(TVisitor aVisitor) : FVisitor(std::move(aVisitor)) {}

  void Leaf(std::string_view aName, std::string_view aValue);
  // Steps into member aName or list item anIndex ("[n]") for the walk of its content; Leave steps out.
  void Enter(std::string_view aName);
  void EnterItem(int32_t anIndex);
  void Leave();

private:
  TVisitor FVisitor;
  std::string FPath;
  std::vector<size_t> FMarks;
};

// A visitor that appends "path=value" lines to aLines.
TModelDump::TVisitor CollectLeaves(std::vector<std::string>& aLines);
// "path=value" lines of the dump of anObject, in walk order.
std::vector<std::string> ModelLeaves(const TTalmirReadable& anObject);

void DumpValue(TModelDump& aDump, const std::string& aText);
void DumpValue(TModelDump& aDump, const TShortText& aText);
void DumpValue(TModelDump& aDump, const TTalmirReadable& anObject);
// A place is no loaded text: the dump passes over it.
inline void DumpValue(TModelDump&, TTalmirPlace) {}
template <class T> void DumpValue(TModelDump& aDump, const TRef<T>& aRef) {
  if (!aRef) {
    aDump.Leaf({}, "<nil>");
    return;
  }
  DumpValue(aDump, static_cast<const TTalmirReadable&>(*aRef));
}
template <class T> void DumpValue(TModelDump& aDump, const TTalmirElementList<T>& aList) {
  for (int32_t i = 0; i < aList.Count(); ++i) {
    aDump.EnterItem(i);
    DumpValue(aDump, static_cast<const TTalmirReadable&>(*aList.Items(i)));
    aDump.Leave();
  }
}
template <class L> void DumpValue(TModelDump& aDump, const TOptionalList<L>& aList) {
  DumpValue(aDump, aList.List());
}
template <class T> std::vector<std::string> ModelLeaves(const TTalmirElementList<T>& aList) {
  std::vector<std::string> lines;
  TModelDump dump(CollectLeaves(lines));
  DumpValue(dump, aList);
  return lines;
}

// ---------------------------------------------------------------------------------------------------------
// Building field tables

namespace TalmirFields {

template <class M> struct TMemberPointer;
template <class V, class C> struct TMemberPointer<V C::*> {
  using TValue = V;
  using TClass = C;
};

template <class T> struct TIsSubObject : std::false_type {};

template <class T> struct TIsText : std::false_type {};
template <> struct TIsText<std::string> : std::true_type {};
template <> struct TIsText<TShortText> : std::true_type {};

template <class V> void AssignText(void* aMember, std::string&& aText) {
  if constexpr (std::is_same_v<V, std::string>) *static_cast<std::string*>(aMember) = std::move(aText);
  else *static_cast<V*>(aMember) = std::string_view(aText);
}
template <class T> struct TIsSubObject<TSubObject<T>> : std::true_type {};

// A member of the class being described, with its name; made by QEL_F.
template <auto M> struct TMember {
  const char* FName;
};

template <auto M> void* MemberOf(TTalmirReadable& anObject) {
  using TClass = typename TMemberPointer<decltype(M)>::TClass;
  static_assert(std::is_base_of_v<TTalmirReadable, TClass>, "fields belong to agency element classes");
  return &(static_cast<TClass&>(anObject).*M);
}

template <class V> void DumpMember(const void* aMember, TModelDump& aDump) {
  DumpValue(aDump, *static_cast<const V*>(aMember));
}

template <class V> void LoadMember(void* aMember, const TXMLNode* aNode, const TElementField& aField) {
  V& member = *static_cast<V*>(aMember);
  if constexpr (TIsSubObject<V>::value) {
    typename V::TElement* object = member.Own();
    QEL_ASSERT(object, std::string("Sub-object not created: ") + aField.FName);
    object->LoadFromXml(aNode);
  } else {
    member.LoadFromXml(aNode);
  }
}

template <class V> void LoadNamedItems(void* aMember, const TXMLNode* aNode, const TElementField& aField) {
  static_cast<V*>(aMember)->LoadFromXml(aNode, std::string_view(aField.FArgument));
}

template <auto M> TElementField Line(TFieldRead aRead, TMember<M> aMember) {
  TElementField field;
  field.FRead = aRead;
  field.FName = aMember.FName;
  field.FMember = &MemberOf<M>;
  using V = typename TMemberPointer<decltype(M)>::TValue;
  field.FDump = &DumpMember<V>;
  if constexpr (TIsText<V>::value) field.FAssign = &AssignText<V>;
  return field;
}

template <auto M> TElementField TextLine(TFieldRead aRead, TMember<M> aMember, const char* anArgument) {
  static_assert(TIsText<typename TMemberPointer<decltype(M)>::TValue>::value, "a text field");
  TElementField field = Line(aRead, aMember);
  field.FArgument = anArgument;
  return field;
}

// A text (the child's Text), a sub-object or a list (read from the child when there is one).
template <auto M> TElementField Read(TMember<M> aMember, TXmlPath aPath) {
  using V = typename TMemberPointer<decltype(M)>::TValue;
  TElementField field = Line(TIsText<V>::value ? frText : frObject, aMember);
  field.FPaths[0] = aPath;
  if constexpr (!TIsText<V>::value) field.FLoad = &LoadMember<V>;
  return field;
}

// A list whose items are the children named anItemName (its LoadFromXml (node, item name)).
template <auto M> TElementField Read(TMember<M> aMember, TXmlPath aPath, const char* anItemName) {
  using V = typename TMemberPointer<decltype(M)>::TValue;
  static_assert(!TIsText<V>::value && !TIsSubObject<V>::value, "a list with an item name");
  TElementField field = Line(frObject, aMember);
  field.FPaths[0] = aPath;
  field.FArgument = anItemName;
  field.FLoad = &LoadNamedItems<V>;
  return field;
}

template <auto M> TElementField Attribute(TMember<M> aMember, TXmlPath aName) {
  TElementField field = TextLine(frAttribute, aMember, nullptr);
  field.FPaths[0] = aName;
  return field;
}

template <auto M> TElementField AttributeIfPresent(TMember<M> aMember, TXmlPath aName) {
  TElementField field = Attribute(aMember, aName);
  field.FRead = frAttributeIfPresent;
  return field;
}

template <auto M> TElementField Constant(TMember<M> aMember, const char* aValue) {
  return TextLine(frConstant, aMember, aValue);
}

// The sub-object is created as a U (a versioned class) by the constructor of the class described.
template <class U, auto M> TElementField CreateAs(TMember<M> aMember) {
  using V = typename TMemberPointer<decltype(M)>::TValue;
  static_assert(TIsSubObject<V>::value, "CreateAs replaces a sub-object");
  static_assert(std::is_base_of_v<typename V::TElement, U>, "CreateAs creates a subclass of the member's class");
  TElementField field = Line(frCreate, aMember);
  field.FCreate = [](void* aMember) { *static_cast<V*>(aMember) = talmir_detail::SharedEmpty<U>(); };
  return field;
}

// The reads of base class B at this place ("inherited, then ...").
template <class B> TElementField Inherited() {
  TElementField field;
  field.FRead = frInherited;
  field.FBase = &B::ClassInfo;
  return field;
}

// aReader (member, node) runs on the child at aPath when there is one; for what a table cannot say
// (contours by kind and version, converted coordinates).
template <auto M, class V = typename TMemberPointer<decltype(M)>::TValue>
TElementField Custom(TMember<M> aMember, TXmlPath aPath,
                     std::type_identity_t<void (*)(V& aValue, const TXMLNode* aNode)> aReader) {
  TElementField field = Line(frCustom, aMember);
  field.FPaths[0] = aPath;
  field.FCustom = reinterpret_cast<void (*)()>(aReader);
  field.FLoad = [](void* aMember, const TXMLNode* aNode, const TElementField& aField) {
    V& member = *static_cast<V*>(aMember);
    // A hand-written reader writes into the sub-object it is given.
    if constexpr (TIsSubObject<V>::value) member.Own();
    reinterpret_cast<void (*)(V&, const TXMLNode*)>(aField.FCustom)(member, aNode);
  };
  return field;
}

} // namespace TalmirFields

// Declares an element class read through its field table: its constructor (runs the table's CreateAs
// lines), LoadFromXml, ClassInfo and ElementClass. Put it first in the class body.
#define QEL_TALMIR_ELEMENT(aClass)                                                                           \
public:                                                                                                      \
  using Self = aClass;                                                                                       \
  aClass();                                                                                                  \
  void LoadFromXml(const TXMLNode* aNode) override;                                                          \
  static const TElementClass& ClassInfo();                                                                   \
  const TElementClass& ElementClass() const override { return ClassInfo(); }                                 \
                                                                                                             \
private:                                                                                                     \
  static TElementFields DeclareFields();                                                                     \
                                                                                                             \
public:

// Defines what QEL_TALMIR_ELEMENT declared from the table lines that follow the class name, in the
// order of reading: QEL_TALMIR_FIELDS(TElaboration, Read(QEL_F(FReferenceMark), "ReferenceMark"), ...).
#define QEL_TALMIR_FIELDS(aClass, ...)                                                                       \
  aClass::aClass() { InitFields(*this, ClassInfo()); }                                                       \
  void aClass::LoadFromXml(const TXMLNode* aNode) { ReadFields(*this, ClassInfo(), aNode); }                 \
  const TElementClass& aClass::ClassInfo() {                                                                 \
    static const TElementClass info(#aClass, DeclareFields());                                               \
    return info;                                                                                             \
  }                                                                                                          \
  TElementFields aClass::DeclareFields() {                                                                   \
    using namespace TalmirFields;                                                                            \
    return {__VA_ARGS__};                                                                                    \
  }

// A member of the class being described (Self), with its name for the dump.
#define QEL_F(aMember) ::TalmirFields::TMember<&Self::aMember>{#aMember}
